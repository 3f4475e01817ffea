#pragma once
// HOTLaneEvaluation: the managed-lanes result file ("mle"). A list of the
// facilities and their decisions, a legend, a column line, one row per
// facility and pricing update (vehicles that reached the end of a managed or
// a general-purpose route, time saving, mean speeds, tolls, revenue), and at
// the end of the run one total row per facility. The facility handler feeds
// it; it owns nothing but its file and its counts.

#include "services/result_file.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CNetwork;
class CVehicleRouteManagedLanes;
class CVehicleType;

namespace zolvan::evaluation {

// The evaluation attributes, numbered as the columns' indexes.
enum ManagedLanesEvalAttrEnumT : int32_t {
  ManagedLanesEvalAttrTime = 1,
  ManagedLanesEvalAttrFacilityNo = 2,
  ManagedLanesEvalAttrVehML = 3,
  ManagedLanesEvalAttrVehGP = 4,
  ManagedLanesEvalAttrTTS = 5,
  ManagedLanesEvalAttrAvsML = 6,
  ManagedLanesEvalAttrAvsGP = 7,
  ManagedLanesEvalAttrSOV = 8,
  ManagedLanesEvalAttrHOV2 = 9,
  ManagedLanesEvalAttrHOV3Plus = 10,
  ManagedLanesEvalAttrRevenue = 11,
};

// The column header and the legend of an attribute for vehicle class
// `vehicleClass` (0: all vehicle types); "?" for an unknown attribute.
std::wstring GetManagedLanesEvalAttColumnHeaderStr(const CNetwork& network, int32_t attribute, uint32_t vehicleClass);
std::wstring GetManagedLanesEvalAttLegendStr(const CNetwork& network, int32_t attribute, uint32_t vehicleClass);
// The columns of the file in their order.
ColumnList GetManagedLanesEvalColumns(const CNetwork& network);

class HOTLaneEvaluation {
 public:
  // Totals of one facility over the run.
  struct TotalData {
    double managedVehicles = 0.0;
    double generalVehicles = 0.0;
    double lastTime = 0.0;  // s, time of the facility's last row
    double lastTimeSavings = 0.0;
    double lastTollSOV = 0.0;
    double lastTollHOV2 = 0.0;
    double lastTollHOV3Plus = 0.0;
    std::vector<double> accumulators;  // one per column
  };

  explicit HOTLaneEvaluation(const CNetwork& network) : network_(network) {}
  // Closes the file.
  ~HOTLaneEvaluation();
  HOTLaneEvaluation(const HOTLaneEvaluation&) = delete;
  HOTLaneEvaluation& operator=(const HOTLaneEvaluation&) = delete;

  // Opens the file of run `run` and writes everything above the rows; true
  // without a file when the evaluation is off or the user goes on without
  // it; false when the run must not start.
  bool Initialize(uint32_t run);
  bool IsOpen() const { return file_ != nullptr; }

  // A vehicle that reached the end of `route`, in every configured class
  // that holds its type.
  void CountVehicle(const CVehicleRouteManagedLanes& route, const CVehicleType* type);
  void AddToll(uint32_t facility, double toll);
  // One row. Speeds in km/h, tolls in currency units, savings in minutes.
  void DoOutput(double time, uint32_t facility, uint32_t managedVehicles, uint32_t generalVehicles,
                double timeSavings, double managedSpeedKmh, double generalSpeedKmh, double tollSOV, double tollHOV2,
                double tollHOV3Plus);
  // An empty line, then one total row per facility in ascending number.
  void TotalDataOutput();

 private:
  void FacilityTotalDataOutput(uint32_t facility, const TotalData& totals);
  double externalSpeed(double kmh) const;

  const CNetwork& network_;
  std::wstring fileName_;
  std::FILE* file_ = nullptr;
  ColumnList columns_;
  std::map<uint32_t, double> revenue_;
  std::map<uint32_t, std::map<uint32_t, uint32_t>> managedCounts_;
  std::map<uint32_t, std::map<uint32_t, uint32_t>> generalCounts_;
  std::map<uint32_t, TotalData> totals_;
};

}  // namespace zolvan::evaluation
