#include "kernel/conflicts/priority_rules.h"

#include "kernel/conflicts/priority_deadlock.h"
#include "kernel/conflicts/priority_pedestrians.h"
#include "kernel/following/follower_search.h"
#include "kernel/following/leader_search.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/world_point.h"
#include "simdata/lane_sim_data.h"
#include "simdata/priority_rule_sim_data.h"
#include "simdata/signal_group_sim_data.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "struktur";
constexpr const char* kLookUpSignature =
    "bool LookUpVehsOnPrioLeaf(CConflictMarker*, PrioLeafLaneT*, double, TaskSpecificData&, double&, double&)";
constexpr int kLineVehicleWithoutRecord = 3038;
constexpr int kLineVehicleWithoutType = 3039;

constexpr double kKmhPerMs = 3.6;
constexpr double kMovingSpeedMs = 0.00001;  // m/s: slower counts as standing for the gap time
// A vehicle's clearing time counts it accelerating at least this much, m/s².
constexpr double kLowestClearingAccelerationMs2 = 0.5;
// A vehicle that needs longer than a marker's gap time to clear takes a gap
// this much longer than its clearing time, s: its acceleration falls as it
// gathers speed, its way across is longer than the straight line to the
// marker.
constexpr double kClearingMarginS = 0.5;
// Signal modes of a signal-controlled rule and the signal states in which it holds traffic.
constexpr int32_t kSignalModeRed = 0;
constexpr int32_t kSignalStateRed = 1;
constexpr int32_t kSignalStateRedAmber = 2;
constexpr int32_t kSignalStateGreen = 3;

// The signal that controls a rule: its mode and the current state of its group.
struct RuleSignal {
  int32_t mode = 0;
  int32_t state = 0;
};

std::optional<RuleSignal> controllingSignal(const CPriorityRule& rule) {
  const CSignalGroup* group = rule.GetSignalGroup();
  if (!group) return std::nullopt;
  return RuleSignal{static_cast<int32_t>(rule.signalMode), simdata::GetSignalGroupState(*group)};
}

// A signal-controlled rule holds traffic only in its active signal state:
// mode 0 while its group shows red, mode 1 while it shows red-amber or green.
bool activeInSignalState(const RuleSignal& signal) {
  if (signal.mode == kSignalModeRed) return signal.state == kSignalStateRed;
  return signal.state == kSignalStateRedAmber || signal.state == kSignalStateGreen;
}

double highestSpeedOnActiveLanes() {
  return MaxOverActiveLanesParallel("HandlePriorityRules", 0.0, [](const simdata::CLaneSimData& lane) {
    double highest = 0.0;
    for (const TFahrzeug* e = lane.head()->next; e != nullptr && !e->isSentinel(); e = e->next)
      if (e->isVehicle() && e->simVehicle) highest = std::max(highest, e->simVehicle->speed);
    return highest;
  });
}

// Every stop line free, every membrane open, no marker lane blocked.
void releaseRule(CPriorityRule& rule) {
  auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
  if (!record) return;
  record->SetStopLineState(simdata::kStopLineFree);
  if (rule.GetUseForPedestrians()) SetPedestrianMembranes(rule, true);
  for (const auto& marker : rule.GetConflictMarkers()) {
    auto* markerRecord = marker->GetSimDataAs<simdata::CConflictMarkerSimData>();
    if (!markerRecord) continue;
    for (simdata::PrioLeafLaneT& leaf : markerRecord->lanes) {
      leaf.blockingVehicle = nullptr;
      leaf.blockingPedestrian = nullptr;
    }
  }
}

// Whether the found vehicle's body covers the marker's position on the
// marker's own lane. A body that reaches back over earlier lanes covers each
// of them only between where it entered and where it left that lane; the
// passed-lanes ring (oldest first) tells which lane a point of the body is on.
bool bodyCoversMarker(const TFahrzeug& vehicle, const TFahrzeug& markerElement) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const simdata::CLaneSimData* markerLane = markerElement.lane;
  // The lane under the point `behind` metres behind the front.
  auto laneBehindFront = [&](double behind) {
    for (int32_t i = 0; i < r.ringCount; ++i) {
      const PassedLane& entry = r.passedLanes[static_cast<std::size_t>((r.ringStart + i) % kPassedLanesRingSize)];
      if (entry.lane && r.odometer < entry.releaseOdometer - r.length + behind) return entry.lane;
    }
    return vehicle.lane;
  };
  // `startOffset`: the vehicle's link position minus the position on the marker's lane.
  auto coversAt = [&](double startOffset) {
    const double behind = vehicle.position - (markerElement.position + startOffset);
    return behind >= 0.0 && behind <= r.length && laneBehindFront(behind) == markerLane;
  };
  if (vehicle.lane == markerLane && coversAt(0.0)) return true;
  for (int32_t i = 0; i < r.ringCount; ++i) {
    const PassedLane& entry = r.passedLanes[static_cast<std::size_t>((r.ringStart + i) % kPassedLanesRingSize)];
    if (entry.lane == markerLane && coversAt(entry.startOffset)) return true;
  }
  return false;
}

// The leader search from a marker needs a driving behaviour for its stop
// rules only; the reach is passed to it, so one read-only default serves
// every task.
const CDrivingBehavior& scratchBehavior() {
  static const CDrivingBehavior behavior;
  return behavior;
}

// The time a vehicle needs to drive `distance` (m) from `speed` (m/s) at a
// steady `acceleration` (m/s²), s.
double timeToDrive(double distance, double speed, double acceleration) {
  if (distance <= 0.0) return 0.0;
  return (std::sqrt(speed * speed + 2.0 * acceleration * distance) - speed) / acceleration;
}

// The vehicle that passes `stopLine` next: the nearest one behind it on its
// lane; null when there is none.
const TFahrzeug* nextToPass(const TFahrzeug& stopLine) {
  for (const TFahrzeug* e = stopLine.previous; e && !e->isSentinel(); e = e->previous)
    if (e->isVehicle() && e->simVehicle) return e;
  return nullptr;
}

// Where an element of a lane lies in the world.
std::optional<CWorldPoint> worldPointOf(const TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  if (!lane) return std::nullopt;
  return lane->GoForward(element.position);
}

// A vehicle next to pass one of a rule's stop lines: where the stop line
// lies and how far (m) the vehicle's front is from it.
struct Waiting {
  const TFahrzeug* vehicle;
  CWorldPoint stopLine;
  double toStopLine;
};

// The gap time a marker lane must see before the rule lets `waiting` go, s.
// A vehicle that clears the marker within the marker's minimum gap time
// takes that gap, as the marker's settings intend; one that needs longer (a
// long, slowly accelerating lorry turning across the main road) takes a gap
// as long as the time it needs to bring its rear past the marker, plus a
// margin: driving from its stop line as far as the marker lies from it and
// its own length on, from its speed, with its present acceleration. With
// the marker's gap alone it was still across the main road's lane when the
// vehicle it had let come arrived there. A marker without a minimum gap
// time (one that keeps the junction clear by its headway) asks for none.
double requiredGapTime(const CConflictMarker& marker, const simdata::PrioLeafLaneT& leaf,
                       const std::vector<Waiting>& waiting) {
  double required = marker.minGapTime;
  if (required <= 0.0 || waiting.empty() || !leaf.marker) return required;
  const std::optional<CWorldPoint> at = worldPointOf(*leaf.marker);
  if (!at) return required;
  for (const Waiting& w : waiting) {
    const TSimFahrzeug& r = *w.vehicle->simVehicle;
    const double acceleration = std::max(r.maxAccelerationCache, kLowestClearingAccelerationMs2);
    const double distance = w.toStopLine + w.stopLine.Distance2D(*at) + r.length;
    const double clearing = timeToDrive(distance, std::max(r.speed, 0.0), acceleration);
    if (clearing > marker.minGapTime) required = std::max(required, clearing + kClearingMarginS);
  }
  return required;
}

}  // namespace

void HandlePriorityRules(CNetwork& network) {
  // Without rules nothing below has work, and the speed bound has no reader:
  // no pass over every vehicle for it.
  if (network.GetManager<CPriorityRule>().IsEmpty()) return;
  SetPriorityRuleSpeedBound(highestSpeedOnActiveLanes());
  for (CPriorityRule& rule : network.GetManager<CPriorityRule>()) releaseRule(rule);
  HandleAllPrioTreesParallel();
  FindPedBeforeTree();
  ResolvePriorityRuleDeadlock(network);
}

void EvaluatePriorityRule(CPriorityRule& rule, TaskSpecificData& task) {
  auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
  if (!record) return;
  if (const std::optional<RuleSignal> signal = controllingSignal(rule); signal && !activeInSignalState(*signal))
    return;
  std::vector<Waiting> waiting;
  for (const TFahrzeug* stopLine : record->stopLines) {
    const TFahrzeug* next = stopLine ? nextToPass(*stopLine) : nullptr;
    const std::optional<CWorldPoint> at = stopLine ? worldPointOf(*stopLine) : std::nullopt;
    if (next && at) waiting.push_back({next, *at, std::max(stopLine->position - next->position, 0.0)});
  }
  for (const auto& marker : rule.GetConflictMarkers()) {
    auto* markerRecord = marker->GetSimDataAs<simdata::CConflictMarkerSimData>();
    if (!markerRecord) continue;
    for (simdata::PrioLeafLaneT& leaf : markerRecord->lanes) {
      double gapDistance = kNoPriorityGap;
      double gapTime = kNoPriorityGap;
      double minGapTime = marker->minGapTime;
      if (marker->GetUseForPedestrians()) {
        LookUpPedsOnPrioLeaf(*marker, leaf, gapDistance, gapTime);
      } else {
        minGapTime = requiredGapTime(*marker, leaf, waiting);
        LookUpVehsOnPrioLeaf(*marker, leaf, markerRecord->maxLength, task, gapDistance, gapTime, minGapTime);
      }
      if (minGapTime <= gapTime && marker->minHeadway <= gapDistance) {
        leaf.blockingVehicle = nullptr;
        leaf.blockingPedestrian = nullptr;
        continue;
      }
      record->SetStopLineState(simdata::kStopLineClosed);
      if (rule.GetUseForPedestrians()) SetPedestrianMembranes(rule, false);
    }
  }
}

bool LookUpVehsOnPrioLeaf(const CConflictMarker& marker, simdata::PrioLeafLaneT& leaf, double lookAhead,
                          TaskSpecificData& task, double& gapDistance, double& gapTime, double minGapTime) {
  TFahrzeug& markerElement = *leaf.marker;
  if (minGapTime < 0.0) minGapTime = marker.minGapTime;
  const double lookBack = std::max(minGapTime * PriorityRuleSpeedBound(), marker.minHeadway);
  const double maxSpeed = marker.maxSpeed / kKmhPerMs;
  Vordermaenner approaching(TBBTLS::getTBBTLS().neighbourNodes);
  IntacHintermaenner(approaching, markerElement, 0.0, lookBack, 0.0, 0, &marker, task, marker.lookBeyondRedSignal,
                     0.0);
  for (const Vordermann* node = approaching.First(); node != nullptr; node = node->next) {
    const TFahrzeug* vehicle = node->element;
    if (!vehicle->simVehicle) {
      kernelAssert(kModule, kLineVehicleWithoutRecord, kLookUpSignature);
      continue;
    }
    const TSimFahrzeug& r = *vehicle->simVehicle;
    if (!r.vehicleType) {
      kernelAssert(kModule, kLineVehicleWithoutType, kLookUpSignature);
      continue;
    }
    if (!marker.GetVehicleTypeIsAffected(r.vehicleType)) continue;
    const double distance = markerElement.position + node->distanceOffset - vehicle->position;
    if (distance < gapDistance && r.speed <= maxSpeed) {
      gapDistance = distance;
      if (distance < marker.minHeadway) leaf.blockingVehicle = node->element;
    }
    // A vehicle too fast to count for the headway still arrives in time.
    if (r.speed > kMovingSpeedMs) gapTime = std::min(gapTime, distance / r.speed);
  }
  approaching.ReleaseNodes();
  if (TFahrzeug* standing = FindVehicleOnConflictArea(marker, markerElement, lookAhead, task)) {
    gapDistance = 0.0;
    leaf.blockingVehicle = standing;
  }
  return true;
}

TFahrzeug* FindVehicleOnConflictArea(const CConflictMarker& marker, TFahrzeug& markerElement, double lookAhead,
                                     TaskSpecificData& task) {
  double offset = 0.0;
  TFahrzeug* found = IntacVordermannRumpf(markerElement, &markerElement, offset, nullptr,
                                          markerElement.position + lookAhead, nullptr, nullptr, false,
                                          scratchBehavior(), task, false);
  if (!found || !found->isVehicle() || !found->simVehicle) return nullptr;
  const TSimFahrzeug& r = *found->simVehicle;
  if (!(found->position - offset - r.length < markerElement.position)) return nullptr;
  if (r.speed > marker.maxSpeed / kKmhPerMs) return nullptr;
  if (!marker.allVehTypes && !marker.GetVehicleTypeIsAffected(r.vehicleType)) return nullptr;
  if ((r.ringCount > 0 || found->lane != markerElement.lane) && !bodyCoversMarker(*found, markerElement))
    return nullptr;
  return found;
}

}  // namespace zolvan::kernel
