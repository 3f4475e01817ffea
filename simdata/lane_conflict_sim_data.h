#pragma once
// CLaneConflictSimData: the run-time record of one lane conflict of a conflict
// area. It places one lane-conflict marker (kind 11) on each of the two lanes
// of the conflict, just upstream of the conflict zone's downstream end; the
// marker's record carries the zone length, the lane conflict and the gap list
// that the conflict-area logic fills. The markers belong to their lane lists
// and are released with the lane records.

#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "simdata/lane_sim_data.h"

#include <cstdint>
#include <list>
#include <vector>

class CLaneConflict;
class CSignalHead;

namespace zolvan::pedestrians {
class CMinSpeedMembrane;
}

namespace zolvan::kernel {

// The vehicle in the other zone of a lane conflict: searched this far
// downstream of the other marker, m (by the gap-list rebuild and by the
// conflict's reach).
inline constexpr double kInZoneSearchM = 100.0;

}  // namespace zolvan::kernel

namespace zolvan::simdata {

// Conflict-area status values.
inline constexpr int32_t kConflictAreaStatusTwoYieldsOne = 1;  // lane 2 yields to lane 1
inline constexpr int32_t kConflictAreaStatusOneYieldsTwo = 2;  // lane 1 yields to lane 2
inline constexpr int32_t kConflictAreaStatusUndetermined = 3;
inline constexpr int32_t kConflictAreaStatusPassive = 4;

// What a marker's gap list is built from, fixed at run start.
struct GapListSource {
  bool otherOnPedestrianLink = false;  // the other lane's link is a pedestrian area: crowds, not vehicles
  double lookBackM = 0.0;              // m before the other zone in which approaching vehicles count
};

// What the record needs of the conflict and its area, read by the conflict-area
// handler from the network model.
struct LaneConflictLayout {
  CLaneSimData* lane1 = nullptr;
  CLaneSimData* lane2 = nullptr;
  double xMinLane1 = 0.0, xMaxLane1 = 0.0;  // m, conflict zone on lane 1
  double xMinLane2 = 0.0, xMaxLane2 = 0.0;  // m, conflict zone on lane 2
  int32_t status = kConflictAreaStatusUndetermined;
  double visibilityLink1 = 0.0;  // m
  double visibilityLink2 = 0.0;  // m
  double stopOffset = 0.0;       // m upstream of the zone where the yielding lane waits
  bool includeLaneChangers = false;  // vehicles changing into the other lane count in the gap lists
  GapListSource source1, source2;    // of the gap lists of the markers on lane 1 and lane 2
  CNetObjectRef area;        // the conflict area, referenced by both markers
  int32_t number = 0;        // the record's number, from 1 in creation order
};

// The markers sit this far upstream of the zone's end, m, so that a vehicle
// reaching the end has passed its marker.
inline constexpr double kMarkerSetBackM = 0.001;

class CLaneConflictSimData {
 public:
  // Creates both markers, each with an empty gap list, sets their positions and
  // zone lengths (the yielding lane's zone is longer by the stop offset) and
  // inserts them, sorted, into the two lanes. Throws std::bad_alloc when the
  // records cannot be had.
  CLaneConflictSimData(CLaneConflict* conflict, const LaneConflictLayout& layout);
  ~CLaneConflictSimData();
  CLaneConflictSimData(const CLaneConflictSimData&) = delete;
  CLaneConflictSimData& operator=(const CLaneConflictSimData&) = delete;

  CLaneConflict* GetLaneConflict() const { return conflict_; }
  int32_t GetNumber() const { return number_; }
  kernel::TFahrzeug* firstMarker() const { return first_; }
  kernel::TFahrzeug* secondMarker() const { return second_; }
  bool IncludeLaneChangers() const { return includeLaneChangers_; }
  const GapListSource& FirstSource() const { return source1_; }
  const GapListSource& SecondSource() const { return source2_; }
  // The conflict area both markers reference.
  const CNetObjectRef& GetConflictArea() const { return first_->object; }

  // Each checks that `marker` is one of the two markers (else an internal
  // assertion "LaneConflictSimData") and answers for the second marker then.
  // True when the marker's lane has the right of way.
  bool GetRightOfWay(const kernel::TFahrzeug* marker) const;
  // The visibility, m, from the marker's link.
  double GetVisibility(const kernel::TFahrzeug* marker) const;
  // The marker on the other lane.
  kernel::TFahrzeug* GetOtherVehicle(const kernel::TFahrzeug* marker) const;

  // True when `marker`'s gap list, rebuilt now, would stay empty because no
  // lane on which its searches could meet a vehicle holds one: the lanes
  // within kInZoneSearchM downstream of the other marker and within
  // `lookBack` m upstream of it, across every exit point and connector entry
  // on the way. Those lanes are gathered on first use from the elements that
  // stay in the lane lists for the whole run (exit points, connector
  // entries), so the answer rests only on the lanes' vehicle counts. False
  // where the lanes cannot be told (a chain of crossings too long to follow).
  // The lanes beside, from which lane changers come, are not looked at: ask
  // only for lists that leave lane changers out.
  bool ApproachHoldsNoVehicle(const kernel::TFahrzeug* marker, double lookBack) {
    Reach& reach = reach_[marker == second_ ? 1 : 0];
    if (reach.lookBack != lookBack) gatherReach(marker, lookBack);
    if (!reach.known) return false;
    for (const CLaneSimData* lane : reach.lanes)
      if (lane->vehicleCount() != 0) return false;
    return true;
  }

  // Pedestrian crossing data, set (and owned) by the pedestrian crossing
  // handler at run start; null without pedestrians. The ground from the
  // pedestrians' waiting point over the zone, on the pedestrian lane.
  CLaneConflictPedestrianSimulationGeometry* pedestrianGeometry = nullptr;
  // The minimum-speed line at the pedestrians' waiting point, where they yield.
  pedestrians::CMinSpeedMembrane* membrane = nullptr;
  // m/s: what the crossing update wants that line to ask of pedestrians.
  double minimumWalkingSpeed = 0.0;
  // The signal heads on the pedestrian lane up to the waiting point.
  std::list<CSignalHead*> signalHeads;

 private:
  void checkMarker(const kernel::TFahrzeug* marker, const char* signature) const;
  // Gathers the lanes of `marker`'s list for `lookBack` (m).
  void gatherReach(const kernel::TFahrzeug* marker, double lookBack);

  // The lanes the searches from the other marker of one marker can reach.
  struct Reach {
    double lookBack = -1.0;  // m, what `lanes` was gathered for; negative before
    bool known = false;      // false: the lanes could not be told
    std::vector<const CLaneSimData*> lanes;
  };

  CLaneConflict* conflict_;
  int32_t number_;
  kernel::TFahrzeug* first_ = nullptr;
  kernel::TFahrzeug* second_ = nullptr;
  int32_t status_;
  double visibilityLink1_;
  double visibilityLink2_;
  bool includeLaneChangers_;
  GapListSource source1_;
  GapListSource source2_;
  Reach reach_[2];  // of the first and the second marker's list
};

}  // namespace zolvan::simdata
