#include "kernel/following/stop_at_signal.h"

#include "kernel/following/car_following.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "kernel/step/clock.h"
#include "kernel/step/signal_heads.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/vehicle_class.h"
#include "simdata/lane_sim_data.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "interakt";
constexpr const char* kSignature = "bool halt_an_lsa(TFahrzeug&, TFahrzeug&, double, const CDrivingBehavior&, bool)";
constexpr int kLineNoRecord = 2071;
constexpr int kLineNoReach = 2132;
constexpr int kLineUnknownAmberBehavior = 2170;

// Threshold model at amber: the distance covered in this time at the current
// speed is compared with the distance to the line.
constexpr double kAmberLookTimeS = 2.0;
// The stopping distance of that model is taken at this deceleration (m/s²),
// so that v² / kTwiceStopDecel is the distance to stand still.
constexpr double kTwiceStopDecel = 9.2;
// Logistic model: one decision holds this long (s), so that one approach to
// an amber signal yields one decision.
constexpr double kAmberDecisionHoldS = 5.0;
constexpr double kKmhPerMs = 3.6;
// Stop lines of one approach (the heads of its lanes) lie within this of
// one another, m.
constexpr double kSameLineM = 3.0;
// A vehicle that cannot stop any more at red shows as ignoring red for this
// long (s).
constexpr double kIgnoreRedS = 3.0;

// The classes the element applies to: its object's, or every vehicle type
// for an object without classes.
struct AffectedClasses {
  bool allTypes = true;
  const std::vector<uint32_t>* classes = nullptr;
  const CNetworkBase* network = nullptr;
};

AffectedClasses affectedClassesOf(const TFahrzeug& element) {
  if (const CSignalHead* head = element.object.Get<CSignalHead>())
    return {head->allVehTypes, &head->vehClasses, head->GetNetwork()};
  if (const CPriorityRule* rule = element.object.Get<CPriorityRule>())
    return {rule->allVehTypes, &rule->vehClasses, rule->GetNetwork()};
  return {};
}

const CLink* linkOf(const TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  return lane ? lane->GetLink() : nullptr;
}

// Pedestrians, lane sentinels and markers searching ahead (block-signal and
// probe searches) stop at every red and amber.
bool searchesForAnyStop(const TFahrzeug& vehicle) {
  return vehicle.kind == kKindPedestrian || vehicle.kind == kKindSentinel || vehicle.kind == kKindMarker;
}

// Step 4: a signal restricted to some vehicle classes. Answers when the
// restriction decides, else nothing.
std::optional<bool> classesDecide(const TFahrzeug& vehicle, const TFahrzeug& signal, int32_t state) {
  const AffectedClasses affected = affectedClassesOf(signal);
  if (affected.allTypes) return std::nullopt;
  const TSimFahrzeug* own = vehicle.simVehicle;
  if (!own || !own->vehicleType)
    return state == kSignalStateRed || state == kSignalStateAmber || state == kSignalStateFlashingRed;
  if (!IsVehicleTypeInClasses(affected.network, false, *affected.classes, own->vehicleType)) return false;
  return std::nullopt;
}

// Step 5: a priority rule's stop line holds only the curb lane on a flagged
// link, and nobody whose release mark lies ahead. Answers "go" or nothing.
bool priorityStopLineReleases(const TFahrzeug& vehicle, const TFahrzeug& signal) {
  const CLink* link = linkOf(vehicle);
  if (link && link->IsCurbLaneOnly() && link == linkOf(signal)) {
    const CNetworkBase* network = link->GetNetwork();
    const bool leftHand = network && network->GetNetPara().IsLeftHandTraffic();
    const auto laneCount = static_cast<int32_t>(link->GetNumLanes());
    return leftHand ? vehicle.laneNumber < laneCount : vehicle.laneNumber > 1;
  }
  return vehicle.simVehicle && vehicle.simVehicle->odometer < vehicle.simVehicle->priorityPosition;
}

int32_t ignoreRedSteps() {
  const double step = run::TimeStepLength();
  const double stepsPerSecond = step > 0.0 ? std::round(1.0 / step) : 1.0;
  return static_cast<int32_t>(kIgnoreRedS * stepsPerSecond);
}

// Red or flashing red: stop while the vehicle can still stop, otherwise go on
// and show as ignoring red for a while.
bool decideAtRed(TFahrzeug& vehicle, double distance, bool alwaysStop) {
  if (searchesForAnyStop(vehicle) || alwaysStop) return true;
  TSimFahrzeug* own = vehicle.simVehicle;
  if (CanStopBefore(vehicle, distance)) {
    if (own) own->ignoresRed = 0;
    return true;
  }
  if (own) own->ignoresRed = ignoreRedSteps();
  return false;
}

// Threshold model: a driver who can stop and would not reach the line within
// 2 s stops; in between, the share of the line that the driver would overrun
// is compared with the driver's own amber threshold.
bool thresholdStops(TFahrzeug& vehicle, double distance) {
  if (!CanStopBefore(vehicle, distance)) return false;
  const double v = vehicle.simVehicle ? vehicle.simVehicle->speed : 0.0;
  const double reach = kAmberLookTimeS * v;
  if (reach <= distance) return true;
  const double span = reach - v * v / kTwiceStopDecel;
  if (span == 0.0) {
    kernelAssert(kSource, kLineNoReach, kSignature, "amber decision without a stopping span");
    return false;
  }
  // Above 18.4 m/s the span turns negative and the share with it: stop.
  const double threshold = vehicle.simVehicle ? vehicle.simVehicle->driverRandomValues[kDriverRandomValues - 1] : 0.0;
  return (reach - distance) / span <= threshold;
}

// The threshold model's decision is the driver's one decision at this
// approach: taken once and kept, stop or go, until the front has passed the
// line or the vehicle stands. Taken anew every step, a driver braking for
// amber would find the rule turn to "go" as the speed falls, accelerate and
// cross at red. Heads of neighbouring lanes at about the same line share the
// decision.
bool thresholdModelStops(TFahrzeug& vehicle, double distance) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) return thresholdStops(vehicle, distance);
  const double line = own->odometer + distance;
  if (own->speed > 0.0 && own->odometer < own->amberLineOdometer &&
      std::abs(line - own->amberLineOdometer) <= kSameLineM)
    return own->stopsAtAmber;
  own->stopsAtAmber = thresholdStops(vehicle, distance);
  own->amberLineOdometer = line;
  return own->stopsAtAmber;
}

// Logistic model: p = 1 / (1 + exp(-alpha - beta1 * v[km/h] - beta2 * d[m]))
// is the probability of stopping; the driver stops when p reaches the
// driver's amber quantile. One decision holds for 5 s.
bool logisticModelStops(TFahrzeug& vehicle, double distance, const CDrivingBehavior& behavior) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) return false;
  const double now = run::SimulationSecond();
  if (now - own->amberDecisionTime > kAmberDecisionHoldS) {
    own->amberDecisionTime = now;
    const double p = 1.0 / (1.0 + std::exp(-behavior.AmberAlpha - behavior.AmberBeta1 * kKmhPerMs * own->speed -
                                           behavior.AmberBeta2 * distance));
    own->stopsAtAmber = p >= own->desiredSpeedQuantile;
  }
  return own->stopsAtAmber;
}

bool decideAtAmber(TFahrzeug& vehicle, double distance, const CDrivingBehavior& behavior, bool alwaysStop) {
  if (searchesForAnyStop(vehicle) || alwaysStop) return true;
  switch (behavior.AmberBehavior) {
    case AmberBehaviorContinuousCheck:
      return thresholdModelStops(vehicle, distance);
    case AmberBehaviorOneDecision:
      return logisticModelStops(vehicle, distance, behavior);
    default:
      kernelAssert(kSource, kLineUnknownAmberBehavior, kSignature, "unknown amber behaviour");
      return false;
  }
}

}  // namespace

bool halt_an_lsa(TFahrzeug& vehicle, TFahrzeug& signal, double offset, const CDrivingBehavior& behavior,
                 bool alwaysStop) {
  if (signal.code == kCodeBlockSignalHead) return true;
  if (!signal.simVehicle) kernelAssert(kSource, kLineNoRecord, kSignature, "signal element without record");
  int32_t state = signal.simVehicle ? signal.simVehicle->signalState : kSignalStateUndefined;

  // Drivers whose compliance number lies above the head's compliance share
  // ignore it. The compliance number is the vehicle's second uniform draw.
  if (vehicle.simVehicle) {
    if (const CSignalHead* head = signal.object.Get<CSignalHead>())
      if (vehicle.simVehicle->secondQuantile > head->complianceRate) return false;
  }
  if (const std::optional<bool> answer = classesDecide(vehicle, signal, state)) return *answer;
  if (signal.code == kCodePriorityRuleStopLine && priorityStopLineReleases(vehicle, signal)) return false;

  if (state == kSignalStateRedAmber) state = behavior.RedAmberGo ? kSignalStateGreen : kSignalStateRed;
  const double distance = signal.position - (vehicle.position + offset);
  switch (state) {
    case kSignalStateRed:
    case kSignalStateFlashingRed:
      return decideAtRed(vehicle, distance, alwaysStop);
    case kSignalStateAmber:
      return decideAtAmber(vehicle, distance, behavior, alwaysStop);
    default:
      return false;
  }
}

}  // namespace zolvan::kernel
