#pragma once
// CPedODMatrixDLG: what the pedestrian OD-matrix dialog reads and does. The
// window shows the matrix of one interval (the i-th of the input set and of
// the static-route set, when the two sets match) and hands every user
// action to this object, which turns it into the handler's edits.
// PedODMatrixDLG runs the dialog once inside one transaction: everything
// done while it is open is kept when the window ends with OK (result 1) and
// taken back otherwise.

#include "pedestrians/od_matrix.h"

#include <functional>
#include <list>
#include <string>
#include <vector>

class CNetworkBase;
class CTimeIntervalSet;

namespace zolvan::pedestrians {

class CPedODMatrixDLG {
 public:
  explicit CPedODMatrixDLG(CNetworkBase& network);

  // Operations a data object of the window toolkit has that this dialog
  // does not offer: each posts an internal-error assertion.
  void Read(int);
  int Save(int);
  int DeleteItem(int);
  void New();
  void Copy(int);

  int GetTimeIntervalCount() const;
  std::vector<std::wstring> GetTimeIntervalTexts() const;
  std::wstring GetTimeIntervalInfo() const;
  void ChangeTimeInterval(int index);
  uint32_t GetCurrentTimeInterval() const { return current_; }

  const PedestrianAreaSet& GetOrigins() const { return origins_; }
  const PedestrianAreaSet& GetDestinations() const { return destinations_; }
  const CPedestrianODMatrix& GetMatrix();
  void UpdateVolumes(std::vector<CPedestrianODMatrixField>& fields) const;
  void GetNonDestinationAreas(std::list<CPedestrianArea*>& areas) const;
  void GetNonOriginAreas(std::list<CPedestrianArea*>& areas) const;

  bool AddOrigin(uint32_t areaNo);
  bool AddDestination(uint32_t areaNo);
  bool RemoveOrigins(const std::vector<uint32_t>& areaNos);
  bool RemoveDestinations(const std::vector<uint32_t>& areaNos);
  bool ChangeCells(const std::vector<CPedestrianODMatrixField>& fields);
  bool ChangeCell(const CPedestrianODMatrixField& field);

 private:
  const CTimeInterval* inputInterval() const;
  const CTimeInterval* routeInterval() const;
  void refresh();
  bool changed(const CPedestrianODMatrixField& field) const;
  void store(const CPedestrianODMatrixField& field);
  bool removeAll(const std::vector<uint32_t>& areaNos, const std::wstring& name,
                 bool (*remove)(CNetworkBase&, uint32_t));

  CNetworkBase& network_;
  const CTimeIntervalSet* inputs_;
  const CTimeIntervalSet* routes_;
  bool aligned_ = false;
  uint32_t current_ = 1;
  PedestrianAreaSet origins_, destinations_;
  CPedestrianODMatrix matrix_;
};

// The window: given the dialog object, answers the dialog result (1 is OK).
// Headless, the program has no window; callers (and tests) supply one.
using PedODMatrixWindow = std::function<int(CPedODMatrixDLG&, CNetworkBase&)>;

// Runs the dialog once; true when it ended with OK and its changes stay.
bool PedODMatrixDLG(CNetworkBase& network, const PedODMatrixWindow& window);

}  // namespace zolvan::pedestrians
