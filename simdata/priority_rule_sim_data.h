#pragma once
// Run-time records of priority rules and their conflict markers.
//
// CPriorityRuleSimData places a stop-line element (kind 8, code 'Q') at the
// rule's stop line on every lane the rule covers. The element's record shows
// the stop line's state to approaching vehicles in its signal state: 3
// (green) = free, 1 (red) = closed. The kernel's per-step evaluation sets
// every stop line free and closes it again while a conflict marker of the
// rule sees traffic within its minimum gap time or headway.
//
// CConflictMarkerSimData places a marker element (kind 13) at the marker's
// position on every lane the marker covers, and keeps per lane the road user
// that blocks the marker in this step (PrioLeafLaneT), which the deadlock
// search follows.
//
// The elements belong to their lane lists and are released with the lane
// records; the records here only point at them.

#include "platform/netmodel/pedestrian_simulation_geometry.h"

#include <cstdint>
#include <map>
#include <vector>

class CConflictMarker;
class CLane;
class CLink;
class CNetworkBase;
class CPedestrian;
class CPriorityRule;

namespace zolvan::pedestrians {
class CStateMembrane;
}

namespace zolvan::kernel {
struct TFahrzeug;

// The speed bound of the priority-rule markers' look-back, m/s: the highest
// desired speed at run start (set where the rules' records are made), then in
// every step the highest speed of the vehicles on the active lanes (set by
// the kernel's priority-rule pass). Written only outside the parallel
// evaluation. Inline, as the markers' checks read it.
namespace detail {
inline double gPriorityRuleSpeedBound = 0.0;
}
inline double PriorityRuleSpeedBound() { return detail::gPriorityRuleSpeedBound; }
inline void SetPriorityRuleSpeedBound(double speedMs) { detail::gPriorityRuleSpeedBound = speedMs; }

}  // namespace zolvan::kernel

namespace zolvan::simdata {

inline constexpr char kCodePriorityStopLine = 'Q';
// Stop-line states, numbered like the signal states they are shown as.
inline constexpr int32_t kStopLineFree = 3;    // green
inline constexpr int32_t kStopLineClosed = 1;  // red

// The lanes a rule or marker covers, in lane order: every lane of `link` for
// lane number 0, else lane `lane` alone; none without a link or for a lane
// number the link does not have.
std::vector<CLane*> CoveredLanes(const CLink* link, uint32_t lane);

class CPriorityRuleSimData {
 public:
  // Creates one green stop-line element per covered lane that has a lane
  // record and inserts it sorted into that lane. An element that cannot be
  // had is reported by the element reserve and left out.
  explicit CPriorityRuleSimData(CPriorityRule& rule);
  CPriorityRuleSimData(const CPriorityRuleSimData&) = delete;
  CPriorityRuleSimData& operator=(const CPriorityRuleSimData&) = delete;

  // Sets the state of every stop line (kStopLineFree or kStopLineClosed).
  void SetStopLineState(int32_t state);

  std::vector<kernel::TFahrzeug*> stopLines;
  // A rule used for pedestrians: per covered lane (by number) the line that
  // holds pedestrians at the stop line and the ground in front of it, set
  // (and owned) by the pedestrian crossing handler at run start.
  struct PedestrianCrossing {
    pedestrians::CStateMembrane* membrane = nullptr;
    CPriorityRulePedestrianSimulationGeometry* geometry = nullptr;
  };
  std::map<uint32_t, PedestrianCrossing> pedestrianCrossings;
  // Whether the rule lets pedestrians pass in this step; the kernel's
  // evaluation closes it while the rule holds traffic, and the pedestrian
  // side shows it on the membranes before the next advance of the models.
  bool pedestriansMayPass = true;
  // Set by the deadlock search while it follows the rules that wait on this one.
  bool visited = false;
};

// One lane of a conflict marker.
struct PrioLeafLaneT {
  kernel::TFahrzeug* marker = nullptr;           // the marker element on this lane
  kernel::TFahrzeug* blockingVehicle = nullptr;  // null: none
  CPedestrian* blockingPedestrian = nullptr;     // null: none
};

class CConflictMarkerSimData {
 public:
  // Creates one marker element per covered lane that has a lane record,
  // inserts it sorted into that lane and adds its lane entry (an element that
  // cannot be had is reported by the element reserve and left out);
  // `maxVehicleLength` (m) is the longest vehicle of the network.
  CConflictMarkerSimData(CConflictMarker& marker, double maxVehicleLength);
  CConflictMarkerSimData(const CConflictMarkerSimData&) = delete;
  CConflictMarkerSimData& operator=(const CConflictMarkerSimData&) = delete;

  // A pedestrian left the simulation: no lane entry keeps it as its blocker.
  void PedestrianGetsDeleted(const CPedestrian* pedestrian);

  std::vector<PrioLeafLaneT> lanes;
  // A marker used for pedestrians: per covered lane (by number) the ground
  // on which it watches them, set (and owned) by the pedestrian crossing
  // handler at run start.
  std::map<uint32_t, CConflictMarkerPedestrianSimulationGeometry*> pedestrianGeometries;
  // m: how far ahead of the marker a vehicle may stand and still cover it.
  double maxLength = 0.0;
};

// The longest object a marker has to look for, m. The network's longest
// vehicle `maxVehicleLength`, unless that is at least 100 m and the marker
// affects only some vehicle classes: then the longest model of the types in
// those classes (0 when they have none), so that one very long type elsewhere
// does not lengthen every marker's search.
double ConflictMarkerMaxLength(const CConflictMarker& marker, const CNetworkBase& network, double maxVehicleLength);

}  // namespace zolvan::simdata
