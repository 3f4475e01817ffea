#include "kernel/step/vehicle_movement.h"

#include "core/message_log.h"
#include "kernel/following/acceleration.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/movement_services.h"
#include "kernel/step/vehicle_type_traits.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/parallel.h"
#include "kernel/step/structure_update.h"
#include "kernel/step/lane_transfer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/numeric.h"
#include "simdata/lane_sim_data.h"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "fahren";
constexpr int kLineNoRecordLaneChange = 212;
constexpr int kLineLeftWithoutPlusOne = 291;
constexpr int kLineNoRecordMove = 560;
constexpr const char* kLaneChangesSignature = "void lane_changes_on_lane(CLaneSimData*)";
constexpr const char* kMoveSignature = "void move_vehicles_on_lane(CLaneSimData*, TaskSpecificData&)";

constexpr int32_t kStopStateHalted = 2;
constexpr int32_t kInteractionBrakeAX = 3;
constexpr int32_t kInteractionBrakeBX = 4;
constexpr int32_t kExternalControlStopped = 2;  // an external file holds the vehicle
constexpr double kRightEdgeCrossed = 1e-6;      // lateral share
constexpr double kLeftEdgeCrossed = 0.999999;   // lateral share
constexpr double kLaneCentre = 0.5;             // lateral share
constexpr double kSidewaysUnderWay = -1.0;      // m: no end odometer while a lane change moves sideways
constexpr double kSmoothingStepLimit = 0.5;     // s: no smoothing from this step length on
constexpr double kSmoothingMaxChange = 0.2;     // m/s² per step, at most
constexpr double kSmoothedClosingSpeedBelow = 10.0;  // m/s: harder braking while closing in is eased in below it
constexpr double kAtRestSpeed = 1e-6;           // m/s
constexpr double kRemovedDeceleration = -9.9;   // m/s²
constexpr double kReferenceSpeedZero = 1e-11;   // m/s
constexpr double kDesiredSpeedChanged = 0.001;  // m/s
constexpr double kAreaBrakingSlack = 0.05;      // m/s² off the area's deceleration
constexpr double kKmhPerMs = 3.6;
constexpr double kMetresPerKm = 1000.0;

constexpr std::size_t kCacheLineBytes = 64;

tbb::spin_mutex gLaneChangeLock;

// The vehicles on the lanes of the links moved in this step, for the vehicle
// seconds, summed per thread of the region (slot = arena thread index, each
// in its own cache line; a thread outside the slots adds to the shared
// counter). A link's vehicle count is final once its lane changes are done:
// a vehicle changes lanes only within its link, and the moves take no
// vehicle out of a list and put none in. Every lane that holds a vehicle is
// a lane of a link of the work list, so the sum equals the count over the
// active lanes, which would otherwise be one more walk on one thread over
// records other cores had just written. Integers: the order does not matter.
struct alignas(kCacheLineBytes) VehicleCountSlot {
  int64_t vehicles = 0;
};
std::vector<VehicleCountSlot> gMovedVehicles;
std::atomic<int64_t> gMovedVehiclesElsewhere{0};

void addMovedVehiclesOfThisThread(int64_t vehicles) {
  const int index = tbb::this_task_arena::current_thread_index();
  if (index >= 0 && static_cast<std::size_t>(index) < gMovedVehicles.size())
    gMovedVehicles[static_cast<std::size_t>(index)].vehicles += vehicles;
  else
    gMovedVehiclesElsewhere.fetch_add(vehicles, std::memory_order_relaxed);
}

constexpr double kmhToMs(double kmh) { return kmh / kKmhPerMs; }

// The time (s) a vehicle loses braking from its target speed T to the area
// speed v < T at the area's deceleration b (m/s²): braking takes (T - v) / b
// over (T² - v²) / 2b metres, which at T take (T² - v²) / 2bT, so the loss is
// (T - v)² / 2bT. Vehicles brake a little softer than b, so b less the slack
// is used; an area that brakes no harder than the slack gets its own b, and
// one with no deceleration no correction, so the result is never infinite or
// negative.
double areaBrakingLoss(double T, double v, double b) {
  const double braking = b > kAreaBrakingSlack ? b - kAreaBrakingSlack : b;
  if (!(braking > 0.0) || !(T > v)) return 0.0;
  return (T - v) * (T - v) / (2.0 * braking * T);
}

CLink* linkOf(const simdata::CLaneSimData* lane) {
  const CLane* l = lane ? lane->GetLane() : nullptr;
  return l ? l->GetLink() : nullptr;
}

void cancelLaneChange(TSimFahrzeug& r) {
  r.lateralPosition = kLaneCentre;
  r.laneChange = 0;
  r.relativeTargetLane = 0;
  r.pendingRelativeTargetLane = 0;
  r.pendingLaneChange = 0;
}

// Half the vehicle's width as a share of the lane's width at its position.
double halfWidthShare(const TFahrzeug& e, const TSimFahrzeug& r) {
  const CLane* lane = e.lane ? e.lane->GetLane() : nullptr;
  const double width = lane ? lane->GetWidthAt(e.position) : 0.0;
  return width > 0.0 ? 0.5 * r.width / width : 0.0;
}

template <class F>
void forEachActiveTravelTime(TSimFahrzeug& r, F&& f) {
  for (TLetzteReisezeit* t = r.travelTimeRecords; t && t->active != 0; t = t->next) f(*t);
}

}  // namespace

tbb::spin_mutex& laneChangeLock() { return gLaneChangeLock; }

void shift_rear_end_lane_offsets(double delta, TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) return;
  for (int32_t i = 0; i < r->ringCount; ++i)
    r->passedLanes[static_cast<size_t>((r->ringStart + i) % kPassedLanesRingSize)].laneOffset +=
        static_cast<int32_t>(delta);
}

// A vehicle may finish crossing into the target lane a few metres beyond the
// point where its route leaves that lane (the lane-end rule grants that room).
// The transfer finds a vehicle that passed an exit point only by walking
// upstream from it, so sorted in beyond the exit point the vehicle would miss
// its connector and leave the network at the link's end. It goes just
// upstream of the passed exit point of its route instead; the structure
// update sorts the list again at the end of the step. Under the lane-change
// lock.
void keepUpstreamOfPassedExit(TFahrzeug& e) {
  TSimFahrzeug& r = *e.simVehicle;
  for (TFahrzeug* p = e.previous; p && !p->isSentinel() && p->position < e.position; p = p->previous) {
    if (p->kind != kKindExitPoint || !RouteContinuesToElementLink(*p, e, r.route, r.routePosition)) continue;
    e.Unlink();
    p->InsertBefore(&e);
    return;
  }
}

namespace {

// Fetches the whole record for writing, so that the vehicle's move finds it
// in the cache: with more than one thread its lines were mostly written by
// other cores in the sub-steps before, and the move writes all over it.
void prefetchRecordForTheMove(const TSimFahrzeug& r) {
  const char* bytes = reinterpret_cast<const char*>(&r);
  for (std::size_t offset = 0; offset < sizeof(TSimFahrzeug); offset += kCacheLineBytes)
    __builtin_prefetch(bytes + offset, 1, 3);
}

// Walks the lanes of a link side by side and fetches the lines of each
// vehicle's record that its lane change reads, so that the misses of the
// lanes' lists overlap instead of coming one after the other in the walks.
void touchLanesSideBySide(TFahrzeug** cursors, std::size_t lanes) {
  for (bool walking = true; walking;) {
    walking = false;
    for (std::size_t i = 0; i < lanes; ++i) {
      TFahrzeug* e = cursors[i];
      if (!e || e->kind == kKindSentinel) continue;
      if (e->isVehicle() && e->simVehicle) {
        __builtin_prefetch(&e->simVehicle->lateralPosition, 1, 3);
        __builtin_prefetch(&e->simVehicle->laneChange, 1, 3);
      }
      cursors[i] = e->previous;
      walking = true;
    }
  }
}

template <bool kPrefetch>
void laneChangesOnLane(simdata::CLaneSimData* lane) {
  CLink* link = linkOf(lane);
  TFahrzeug* e = lane->tail()->previous;
  while (e && e->kind != kKindSentinel) {
    if (!e->isVehicle()) {
      e = e->previous;
      continue;
    }
    TSimFahrzeug* r = e->simVehicle;
    if (!r) {
      kernelAssert(kSource, kLineNoRecordLaneChange, kLaneChangesSignature);
      e = e->previous;
      continue;
    }
    if (r->laneChangeStageDone) {
      e = e->previous;
      continue;
    }
    r->laneChangeStageDone = true;
    if constexpr (kPrefetch) prefetchRecordForTheMove(*r);
    r->laneChange = r->pendingLaneChange;
    r->relativeTargetLane = r->pendingRelativeTargetLane;
    r->previousLateralPosition = r->lateralPosition;
    if (r->laneChange != 0) r->laneChangeEndOdometer = kSidewaysUnderWay;
    if (r->laneChange == 0) {
      if (r->stopState != kStopStateHalted) r->lateralPosition += r->lateralStep;
      e = e->previous;
      continue;
    }
    r->lateralPosition += r->lateralStep;
    const double d = r->lateralStep;
    const VehicleTypeTraits traits = vehicleTypeTraits(r->vehicleType);
    // The end of a lane change is decided here unless an external driver
    // model does its own lane changes.
    const bool endsHere = !(traits.externalDriverModel && !traits.simpleLaneChange) && r->relativeTargetLane == 0;
    int32_t move = 0;
    if (d < 0.0) {
      if (r->lateralPosition < kRightEdgeCrossed) {
        if ((!traits.externalDriverModel && r->relativeTargetLane != -1) || e->laneNumber <= 1) {
          cancelLaneChange(*r);
        } else {
          r->lateralPosition += 1.0;
          r->relativeTargetLane += 1;
          r->pendingRelativeTargetLane += 1;
          r->rearLateralPosition += 1.0;
          r->previousLateralPosition += 1.0;
          move = -1;
        }
      } else if (endsHere) {
        const double share = halfWidthShare(*e, *r);
        const double end = d + 1.0 < share ? kLaneCentre : 1.0 - share;
        if (r->lateralPosition <= end) {
          r->lateralPosition = end;
          r->laneChange = 0;
          r->pendingLaneChange = 0;
          r->laneChangeEndOdometer = r->odometer;
        }
      }
    } else if (d > 0.0) {
      if (!traits.externalDriverModel && r->laneChange != 1)
        kernelAssert(kSource, kLineLeftWithoutPlusOne, kLaneChangesSignature, "left lane change without +1");
      if (r->lateralPosition > kLeftEdgeCrossed) {
        const int64_t lanes = link ? static_cast<int64_t>(link->GetNumLanes()) : 0;
        if ((traits.externalDriverModel || r->relativeTargetLane == 1) && e->laneNumber < lanes) {
          r->lateralPosition -= 1.0;
          r->relativeTargetLane -= 1;
          r->pendingRelativeTargetLane -= 1;
          r->rearLateralPosition -= 1.0;
          r->previousLateralPosition -= 1.0;
          move = 1;
        } else {
          cancelLaneChange(*r);
        }
      } else if (endsHere) {
        const double share = halfWidthShare(*e, *r);
        const double end = 1.0 - d < share ? kLaneCentre : share;
        if (r->lateralPosition >= end) {
          r->lateralPosition = end;
          r->laneChange = 0;
          r->pendingLaneChange = 0;
          r->laneChangeEndOdometer = r->odometer;
        }
      }
    }
    if (move == 0) {
      e = e->previous;
      continue;
    }
    CLane* targetLane = link ? link->GetLane(static_cast<size_t>(e->laneNumber + move)) : nullptr;
    auto* target = targetLane ? targetLane->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
    if (!target) {
      e = e->previous;
      continue;
    }
    const int32_t oldLaneNumber = e->laneNumber;
    TFahrzeug* downstream = e->next;
    {
      tbb::spin_mutex::scoped_lock lock(gLaneChangeLock);
      e->Unlink();
      target->InsertSorted(e);
      keepUpstreamOfPassedExit(*e);
    }
    CancelReducedSpeedArea(*r);
    if (abortFlag() == kAbortRun) return;
    shift_rear_end_lane_offsets(static_cast<double>(e->laneNumber - oldLaneNumber), *e);
    e = downstream->previous;
  }
}

}  // namespace

void lane_changes_on_lane(simdata::CLaneSimData* lane) { laneChangesOnLane<false>(lane); }

void update_speed_and_position(TFahrzeug& vehicle, double& distance, TaskSpecificData& task) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const double dt = stepLength();
  const double v = r.speed;

  if (r.externalControl > 0) {
    const double w = r.externalControl == kExternalControlStopped ? 0.0 : r.speed;
    if (w < 0.0) {
      distance = 0.0;
      r.speed = 0.0;
      r.acceleration = kRemovedDeceleration;
      AussetzAnmeldung(&vehicle, vehicle.position, task.spareChain());
      return;
    }
    const double a = (w - r.previousSpeed) / dt;
    r.acceleration = a;
    distance = v * dt + a * dt * dt / 2.0;
    vehicle.position += distance;
    r.speed = w;
    return;
  }

  // Smoothing: a decided acceleration may change by at most
  // max(L, 2 dt |change|) per step, L = min(0.2 m/s², 2 dt), so short steps
  // do not jerk. Not for external models, lane changes, emergency braking,
  // pedestrians, vehicles at rest or steps of 0.5 s and more.
  double a = r.acceleration;
  if (!vehicleTypeTraits(r.vehicleType).externalDriverModel && r.laneChange == 0 && dt < kSmoothingStepLimit &&
      v + a > kAtRestSpeed && r.interactionState != kInteractionBrakeAX && vehicle.kind != kKindPedestrian) {
    const double limit = std::min(kSmoothingMaxChange, 2.0 * dt);
    double change = a - r.previousAcceleration;
    if (change > limit) change = std::max(limit, 2.0 * dt * change);
    if (change < -limit) change = std::min(-limit, 2.0 * dt * change);
    // Braking harder towards a leader it still closes in on at speed, the
    // follower brakes as decided: eased in, the braking came too late for a
    // leader that braked hard in turn, and the gap ran out. At lower speeds
    // (queues, junctions) it is still eased in: braking at once there left
    // a car standing for good in a two-lane roundabout's hour.
    const bool closingInAtSpeed = r.interactionState == kInteractionBrakeBX && r.speedDifference > 0.0 &&
                                  v > kSmoothedClosingSpeedBelow;
    if (!(closingInAtSpeed && change < 0.0)) {
      a = r.previousAcceleration + change;
      r.acceleration = a;
    }
  }

  if (a == 0.0) {
    distance = v * dt;
  } else if (v / dt + a < kAtRestSpeed) {
    // Comes to rest within the step.
    distance = -v * v / (2.0 * a);
    r.speed = 0.0;
  } else {
    distance = v * dt + a * dt * dt / 2.0;
    r.speed = std::max(0.0, v + a * dt);
  }
  vehicle.position += distance;
}

namespace {

// The behaviour of `link` for the vehicle's type; null without one.
const CDrivingBehavior* drivingBehaviorOf(const CLink* link, const TSimFahrzeug& r) {
  const CLinkBehaviorType* type = link ? link->GetLinkBehaviorType() : nullptr;
  return type ? type->GetDrivingBehaviorForVehicleType(r.vehicleType) : nullptr;
}

}  // namespace

void move_vehicles_on_lane(simdata::CLaneSimData* lane, TaskSpecificData& task) {
  const CLink* link = linkOf(lane);
  const double dt = stepLength();
  const double linkCostPerMetre = link ? link->costPerKm / kMetresPerKm : 0.0;
  double queueBeginSpeed = 0.0;
  double queueEndSpeed = 0.0;
  if (const CNetworkBase* network = link ? link->GetNetwork() : nullptr) {
    queueBeginSpeed = kmhToMs(network->GetEvaluation().queueBeginSpeed);
    queueEndSpeed = kmhToMs(network->GetEvaluation().queueEndSpeed);
  }

  for (TFahrzeug* e = lane->tail()->previous; e && e->kind != kKindSentinel; e = e->previous) {
    if (!e->isVehicle()) continue;
    TSimFahrzeug* rp = e->simVehicle;
    if (!rp) {
      kernelAssert(kSource, kLineNoRecordMove, kMoveSignature);
      continue;
    }
    TSimFahrzeug& r = *rp;
    if (r.movementDone) continue;
    r.movementDone = true;

    r.previousPosition = e->position;
    r.inSignalZonePrevious = r.inSignalZone;
    r.previousSpeed = r.speed;
    r.interactionStatePrevious = r.interactionState;
    r.forcingInBesidePrevious = r.forcingInBeside;
    r.previousAcceleration = r.acceleration;
    r.reservedParkingSpacePrevious = r.reservedParkingSpace;
    r.acceleration = r.decidedAcceleration;
    r.interactionWordPrevious = r.interactionWord;
    r.previousDesiredSpeed = r.desiredSpeed;
    r.interactionValuePrevious = r.interactionValue;
    r.lastLaneChangeLeftPrevious = r.lastLaneChangeLeft;
    r.lastLaneChangeRightPrevious = r.lastLaneChangeRight;
    r.dwellTimeRemainingPrevious = r.dwellTimeRemaining;
    r.gapToTargetAtStepStart = r.targetNumber != 0 ? r.gapToTarget : -1.0;

    double s = 0.0;
    update_speed_and_position(*e, s, task);

    r.interactionDistanceNext = r.interactionDistance - s;
    r.odometer += s;
    r.distanceSinceStandstill += s;

    const VehicleTypeTraits traits = vehicleTypeTraits(r.vehicleType);
    r.accumulatedCost += traits.costPerSecond * dt;
    r.accumulatedCost += traits.costPerMetre * s;
    r.accumulatedCost += traits.costPerLinkCost * s * linkCostPerMetre;

    const bool halting = PT_vehicle_in_stop(*e, 0);
    const bool parked = vehicle_in_parking_space(*e, true) || Vehicle_Stopped_At_Abstract_Parking_Lot(*e);
    const bool dwelling = halting || parked;

    // Queue with hysteresis: enter below the begin speed, stay up to the end speed.
    r.inQueuePrevious = r.inQueue;
    const bool inQueue = r.inQueue ? r.speed <= queueEndSpeed : r.speed < queueBeginSpeed;
    r.inQueue = inQueue;
    if (inQueue && !dwelling) {
      r.queueTime += dt;
      if (!r.inQueuePrevious) r.queueEntries += 1;
    }

    if (r.previousSpeed > 0.0 && r.speed == 0.0) {
      if (!dwelling) r.stopCount += 1;
      r.distanceSinceStandstill = 0.0;
      r.closeUpTarget = 0;
    }

    // Delay: dt less the time t that the distance s takes at the reference
    // speed T, which itself follows a changed desired speed at the free
    // acceleration.
    double t = dt;
    double reference = r.targetSpeed;
    if (dwelling || ZUtils::equalsNear(reference, 0.0, kReferenceSpeedZero)) {
      t = dt;
    } else if (std::abs(reference - r.desiredSpeed) > kDesiredSpeedChanged) {
      const double u = B_Frei(*e, driverLimitsOf(*e, drivingBehaviorOf(link, r)), reference, r.desiredSpeed);
      if (u == 0.0) {
        t = s / reference;
      } else if (u < 0.0 && (r.desiredSpeed - reference > u || 2.0 * u * s + reference * reference < 0.0)) {
        reference = r.desiredSpeed;
        t = dt;
      } else {
        t = std::min((std::sqrt(reference * reference + 2.0 * u * s) - reference) / u, dt);
        reference += u * t;
      }
      r.targetSpeed = reference;
    } else if (std::abs(r.previousSpeed - r.desiredSpeed) > VWunschToleranz(*e)) {
      t = s / reference;
    }
    const double delay = dt - t;
    r.delayLastStep = delay;
    r.delayTotal += delay;
    forEachActiveTravelTime(r, [&](TLetzteReisezeit& m) { m.delay += delay; });
    if (r.speed == 0.0 && !dwelling) {
      // The part of the step after the vehicle came to rest.
      const double stopped = r.acceleration == 0.0 ? dt : dt + r.previousSpeed / r.acceleration;
      forEachActiveTravelTime(r, [&](TLetzteReisezeit& m) {
        m.stoppedTime += stopped;
        if (r.previousSpeed > 0.0) m.stops += 1;
      });
    }

    r.standstillTime = r.speed != 0.0 ? 0.0 : r.standstillTime + dt;

    Hinterkante_PosZuruecksetzen(*e);

    if (r.speedArea.view().reducedSpeedStartOdometer > 0.0 &&
        r.odometer >= r.speedArea.view().reducedSpeedStartOdometer) {
      if (r.vehicleType && r.speedArea.view().pendingReducedSpeedArea) {
        double deceleration = 0.0;
        if (speedReductionDeceleration(r.speedArea.view().pendingReducedSpeedArea, r.vehicleType, deceleration)) {
          // Braking for the area is not a delay: take back the time it cost.
          const double areaSpeed = r.speedArea.view().reducedSpeed;
          const double T = r.targetSpeed;
          const double lost = areaSpeed < T ? areaBrakingLoss(T, areaSpeed, deceleration) : r.delayLastStep;
          r.delayTotal -= lost;
          forEachActiveTravelTime(r, [&](TLetzteReisezeit& m) { m.delay -= lost; });
        } else {
          ::LogWarningForObject(
              CNetObjectKey(kNetObjectTypeVehicle, {static_cast<uint32_t>(e->number)}),
              std::wstring(L"Vehicle type was changed while vehicle was approaching a reduced speed area. The "
                           L"computation of the delay time may be inaccurate."));
        }
      }
      r.speedArea.edit().pendingReducedSpeedArea = nullptr;
      r.desiredSpeed = r.speedArea.view().reducedSpeed;
      r.targetSpeed = r.speedArea.view().reducedSpeed;
      r.speedArea.edit().reducedSpeedStartOdometer = 0.0;
    }
    if (r.speedArea.view().reducedSpeedEndOdometer > 0.0 && r.odometer >= r.speedArea.view().reducedSpeedEndOdometer) {
      r.desiredSpeed = r.desiredSpeedOutsideAreas;
      r.speedArea.edit().reducedSpeed = 0.0;
      r.speedArea.edit().reducedSpeedEndOdometer = 0.0;
      r.speedArea.edit().reducedSpeedAnnouncement = r.desiredSpeed;
    }
  }
}

namespace {

// LaneChangesOnLink, telling whether a lane of the link held a vehicle (a
// link without one has none after its lane changes either, and most links
// hold none: connectors above all).
// With kPrefetch (more than one thread, where the lists and records come
// from other cores' caches) the lanes are walked side by side first and the
// records fetched for the moves; one thread walks as before, with the
// instructions it had.
template <bool kPrefetch>
bool LaneChangesOnLinkHeldVehicles(CLink& link) {
  if constexpr (kPrefetch) {
    constexpr std::size_t kMostLanesSideBySide = 8;
    TFahrzeug* cursors[kMostLanesSideBySide];
    std::size_t lanes = 0;
    for (const auto& lane : link.GetLanes()) {
      const auto* data = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (data && data->vehicleCount() != 0 && lanes < kMostLanesSideBySide) cursors[lanes++] = data->tail()->previous;
    }
    if (lanes == 0) return false;
    if (lanes > 1) touchLanesSideBySide(cursors, lanes);
  }
  bool held = false;
  for (const auto& lane : link.GetLanes()) {
    auto* data = lane->GetSimDataAs<simdata::CLaneSimData>();
    if (!data || data->vehicleCount() == 0) continue;
    held = true;
    laneChangesOnLane<kPrefetch>(data);
  }
  return held;
}

}  // namespace

void LaneChangesOnLink(CLink& link) { LaneChangesOnLinkHeldVehicles<false>(link); }

void MoveVehiclesOnLink(CLink& link, TaskSpecificData& task) {
  for (const auto& lane : link.GetLanes()) {
    auto* data = lane->GetSimDataAs<simdata::CLaneSimData>();
    if (data && data->vehicleCount() != 0) move_vehicles_on_lane(data, task);
  }
}

namespace {

// MoveVehiclesOnLink, returning the vehicles on the link's lanes (a lane
// empty before its moves stays empty).
int64_t MoveVehiclesOnLinkCounted(CLink& link, TaskSpecificData& task) {
  int64_t vehicles = 0;
  for (const auto& lane : link.GetLanes()) {
    auto* data = lane->GetSimDataAs<simdata::CLaneSimData>();
    if (!data || data->vehicleCount() == 0) continue;
    move_vehicles_on_lane(data, task);
    vehicles += data->vehicleCount();
  }
  return vehicles;
}

}  // namespace

void AddVehicleSecondsOfActiveLanes() {
  // Counts are summed as integers so the total does not depend on the order
  // in which lanes joined the list.
  int64_t vehicles = 0;
  for (ActiveLaneNode* node = activeLanesHead(); node && node->lane; node = node->next)
    vehicles += node->lane->vehicleCount();
  addVehicleSeconds(stepLength() * static_cast<double>(vehicles));
}

void LaneChangesAndMovesOnLink(CLink& link, TaskSpecificData& task) {
  LaneChangesOnLink(link);
  MoveVehiclesOnLink(link, task);
}

namespace {

// One thread: the link's vehicles counted into the one slot.
void LaneChangesAndMovesOnLinkCounted(CLink& link, TaskSpecificData& task) {
  if (!LaneChangesOnLinkHeldVehicles<false>(link)) return;
  gMovedVehicles.front().vehicles += MoveVehiclesOnLinkCounted(link, task);
}

// With the transfer's look at the link's lanes taken at once, while they are
// in this thread's cache (see TransferLookTakenByMovement).
void LaneChangesMovesAndTransferLookOnLink(CLink& link, TaskSpecificData& task) {
  if (!LaneChangesOnLinkHeldVehicles<true>(link)) return;
  const int64_t vehicles = MoveVehiclesOnLinkCounted(link, task);
  if (vehicles == 0) return;
  addMovedVehiclesOfThisThread(vehicles);
  for (const auto& lane : link.GetLanes()) {
    const auto* data = lane->GetSimDataAs<simdata::CLaneSimData>();
    ActiveLaneNode* node = data ? data->activeLaneNode() : nullptr;
    if (!node) continue;
    // Mostly the marks of the step before: written only when they change, the
    // node's cache line stays shared, and the walks over the active-lanes
    // list that follow on other threads find it without a transfer.
    const uint8_t marks = TransferLookMarks(*data);
    if (node->transferMarks != marks) node->transferMarks = marks;
  }
}

}  // namespace

void Fahren() {
  gMovedVehicles.assign(static_cast<std::size_t>(std::max(CurrentThreadCount(), 1)), VehicleCountSlot{});
  gMovedVehiclesElsewhere.store(0, std::memory_order_relaxed);
  if (ParallelDispatchActive()) {
    HandleAllMoveVehiclesOnLinksParallel(&LaneChangesMovesAndTransferLookOnLink);
    // After an abort some links were left unmoved, without their look.
    if (abortFlag() != kAbortRun) TransferLookTakenByMovement();
  } else {
    HandleAllMoveVehiclesOnLinksParallel(&LaneChangesAndMovesOnLinkCounted);
  }
  // An abort leaves links unmoved and uncounted: then the lanes are counted.
  if (abortFlag() == kAbortRun || ParallelLinkList().empty()) {
    AddVehicleSecondsOfActiveLanes();
    return;
  }
  int64_t vehicles = gMovedVehiclesElsewhere.load(std::memory_order_relaxed);
  for (const VehicleCountSlot& slot : gMovedVehicles) vehicles += slot.vehicles;
  addVehicleSeconds(stepLength() * static_cast<double>(vehicles));
}

void CleanupMovementData() {}

}  // namespace zolvan::kernel
