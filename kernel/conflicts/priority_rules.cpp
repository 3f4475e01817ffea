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
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "simdata/lane_sim_data.h"
#include "simdata/priority_rule_sim_data.h"
#include "simdata/signal_group_sim_data.h"

#include <algorithm>
#include <optional>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "struktur";
constexpr const char* kLookUpSignature =
    "bool LookUpVehsOnPrioLeaf(CConflictMarker*, PrioLeafLaneT*, double, TaskSpecificData&, double&, double&)";
constexpr int kLineVehicleWithoutRecord = 3038;
constexpr int kLineVehicleWithoutType = 3039;

constexpr double kKmhPerMs = 3.6;
constexpr double kMovingSpeedMs = 0.00001;  // m/s: slower counts as standing for the gap time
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
  for (const auto& marker : rule.GetConflictMarkers()) {
    auto* markerRecord = marker->GetSimDataAs<simdata::CConflictMarkerSimData>();
    if (!markerRecord) continue;
    for (simdata::PrioLeafLaneT& leaf : markerRecord->lanes) {
      double gapDistance = kNoPriorityGap;
      double gapTime = kNoPriorityGap;
      if (marker->GetUseForPedestrians())
        LookUpPedsOnPrioLeaf(*marker, leaf, gapDistance, gapTime);
      else
        LookUpVehsOnPrioLeaf(*marker, leaf, markerRecord->maxLength, task, gapDistance, gapTime);
      if (marker->minGapTime <= gapTime && marker->minHeadway <= gapDistance) {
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
                          TaskSpecificData& task, double& gapDistance, double& gapTime) {
  TFahrzeug& markerElement = *leaf.marker;
  const double lookBack = std::max(marker.minGapTime * PriorityRuleSpeedBound(), marker.minHeadway);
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
