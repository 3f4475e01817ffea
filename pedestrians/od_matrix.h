#pragma once
// The pedestrian OD matrix: not a stored matrix but a view over the
// pedestrian demand. The inputs on an origin area give the volume that
// leaves it in an interval of set 5; the static routes of the one static
// routing decision on that area split it among the destination areas by
// their relative flows in the paired interval of set 11 (the i-th of each
// set). PedODMatrixHandler computes the cells and turns every edit of the
// matrix (a cell set or emptied, an origin or destination added or removed)
// into undoable changes of inputs, routes, decisions and two area flags.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CNetworkBase;
class CPedestrianArea;
class CPedestrianRouteStatic;
class CTimeInterval;

namespace zolvan::pedestrians {

// One cell; volume -1 means no relation (an empty cell).
struct CPedestrianODMatrixField {
  CPedestrianArea* origin = nullptr;
  CPedestrianArea* destination = nullptr;
  double volume = -1.0;
};

class CPedestrianODMatrix {
 public:
  const std::vector<CPedestrianODMatrixField>& GetFields() const { return fields_; }
  void Clear() { fields_.clear(); }
  void Append(const CPedestrianODMatrixField& field) { fields_.push_back(field); }
  const CPedestrianODMatrixField* GetEntry(const CPedestrianArea* origin, const CPedestrianArea* destination) const;
  // Replaces the cell of the field's origin and destination, or appends it.
  void SetEntry(const CPedestrianODMatrixField& field);
  void RemoveEntry(const CPedestrianArea* origin, const CPedestrianArea* destination);

 private:
  std::vector<CPedestrianODMatrixField> fields_;
};

// Areas ordered by number.
struct AreaKeyLess {
  bool operator()(const CPedestrianArea* a, const CPedestrianArea* b) const;
};
using PedestrianAreaSet = std::set<CPedestrianArea*, AreaKeyLess>;

namespace PedODMatrixHandler {

// The area has the origin flag or an input.
bool IsOriginCandidate(const CPedestrianArea& area);
// No continued input volume, at most one static decision, no route of it
// ending on a ramp; otherwise false with the reason in `reason` (if given).
bool IsValidOrigin(const CPedestrianArea& area, std::wstring* reason = nullptr);
bool IsUsableOrigin(const CPedestrianArea& area);
// The destination flag, or a static route of a usable origin ends there.
bool IsDestinationCandidate(const CPedestrianArea& area);
// Fills both sets from all areas; with `report`, lists the unusable origins
// on the message bus and warns once that there are some.
void CollectPedODMatrixOrigins(CNetworkBase& network, PedestrianAreaSet& origins, PedestrianAreaSet& destinations,
                               bool report);
// The origin check of the pedestrian OD travel-time measurement.
void CheckPedODTravelTimeOrigins(CNetworkBase& network);
bool IsMatrixRoute(const CPedestrianRouteStatic& route);
bool GetStaticRouteDestinationArea(const CPedestrianRouteStatic& route, CPedestrianArea*& origin,
                                   CPedestrianArea*& destination);

// Pedestrians per interval from origin to destination; -1 without relation.
double GetPedODCellVolume(const CPedestrianArea& origin, const CPedestrianArea& destination,
                          const CTimeInterval* inputInterval, const CTimeInterval* routeInterval);
void BuildPedODMatrix(CPedestrianODMatrix& matrix, const PedestrianAreaSet& origins,
                      const PedestrianAreaSet& destinations, const CTimeInterval* inputInterval,
                      const CTimeInterval* routeInterval);
void UpdatePedODMatrixVolumes(std::vector<CPedestrianODMatrixField>& fields, const CTimeInterval* inputInterval,
                              const CTimeInterval* routeInterval);

bool AddOrigin(CNetworkBase& network, uint32_t areaNo);
bool AddDestination(CNetworkBase& network, uint32_t areaNo);
bool RemoveOrigin(CNetworkBase& network, uint32_t areaNo);
bool RemoveDestination(CNetworkBase& network, uint32_t areaNo);

// One edited cell: set, or emptied when its volume is -1.
bool ApplyPedODMatrixEdit(const CPedestrianODMatrix& matrix, const CPedestrianODMatrixField& field,
                          const CTimeInterval* inputInterval, const CTimeInterval* routeInterval);
bool ApplyPedODMatrixEdits(const CPedestrianODMatrix& matrix, const std::vector<CPedestrianODMatrixField>& fields,
                           const CTimeInterval* inputInterval, const CTimeInterval* routeInterval);
// Sets a cell, creating the origin's decision and the route when missing.
bool SetPedODCellVolume(const CPedestrianODMatrixField* current, const CPedestrianODMatrixField& field,
                        const CTimeInterval* inputInterval, const CTimeInterval* routeInterval);
// Gives the cell `volume` and keeps the other cells of its row.
bool PedODMatrixChangeVolume(const CPedestrianODMatrixField& field, const CTimeInterval* inputInterval,
                             const CTimeInterval* routeInterval, double volume);
// Empties a cell for all intervals: its routes are deleted.
bool RemovePedODRelation(CPedestrianArea& origin, CPedestrianArea& destination);

}  // namespace PedODMatrixHandler
}  // namespace zolvan::pedestrians
