/*
 * Chooses how a vehicle reacts to one object ahead and has the matching routine fill in
 * acceleration, trajectory and interaction state. The cases are tested in a fixed order and the
 * first match returns: special models and empty road, then changing lanes or passing, overlap,
 * reduced speeds, closing up, and last the regime class found in the relation. The relation is
 * input and scratch at once: some branches change its dx and then either restore it or report it
 * in the result. The vehicle's speed-area state is written too, so a call is more than a query.
 */
#include "kernel/following/regime_action.h"

#include "kernel/following/acceleration.h"
#include "kernel/following/car_following.h"
#include "kernel/following/free_movement.h"
#include "kernel/lanechange/passing.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/speed_objects.h"

#include <algorithm>
#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "aktion";
constexpr const char* kSignature =
    "void Aktion(TFahrzeug&, TFahrzeug*, Relation&, ActionResult&, TFahrzeug*, const CDrivingBehavior&, ...)";
// These fixed numbers go to kernelAssert as its line argument, so a reported number stays the same
// when the code above it grows or shrinks.
constexpr int kLineNoRecord = 401;
constexpr int kLineBlockState = 402;

constexpr char kCodeBlockSignal = 'B';
constexpr int32_t kSignalRed = 1;
constexpr int32_t kSignalGreen = 3;
constexpr int32_t kSignalAmber = 4;
constexpr double kSlowLeaderSpeed = 1.0;        // m/s: a leader this slow counts as standing for closing up
constexpr double kW99CloseUpMaxSpeed = 10.0;    // m/s: W99 closes up only below this speed
constexpr double kCloseUpReactionTime = 2.0;    // s of own speed that the gap must exceed to close up
constexpr double kCloseUpMargin = 0.5;          // m
constexpr double kPastLeaderRange = 100.0;      // m over which a far leader's leader counts fully
constexpr double kPastLeaderMargin = 0.1;       // m
constexpr double kOverlapFollowerMargin = 0.5;  // m kept to an overlapping leader when a follower overlaps us
constexpr double kAmberBrakeFactor = 0.5;       // (v² - vr²) / 2 with a block deceleration of 1 m/s²

bool isW99(const CDrivingBehavior& behavior) { return behavior.CarFollowingModelType == CarFollowingModelTypeW99; }

}  // namespace

// The order matters: the whole scratch is reset first, and a reset after InitRelation would wipe
// the start values it gives the relation.
void InitRelationScratch(IntacData& scratch) {
  scratch = IntacData{};
  InitRelation(scratch.relation);
  scratch.acceleration = 0.0;  // zero like the rest; the pass sets its own start value
}

void Aktion(TFahrzeug& vehicle, TFahrzeug* object, Relation& relation, ActionResult& result, TFahrzeug* follower,
            const CDrivingBehavior& behavior, int32_t laneNumber, bool ownLane, TaskSpecificData& task,
            TExpectedTrajectory& trajectory) {
  Aktion(vehicle, object, relation, result, follower, behavior, laneNumber, ownLane, task, trajectory,
         driverLimitsOf(vehicle, &behavior));
}

// The relation must already describe this vehicle and object. After a missing record, a block
// signal in an unexpected state or an unlisted regime class, acceleration and state keep what the
// caller had put in the result.
void Aktion(TFahrzeug& vehicle, TFahrzeug* object, Relation& relation, ActionResult& result, TFahrzeug* follower,
            const CDrivingBehavior& behavior, int32_t laneNumber, bool ownLane, TaskSpecificData& task,
            TExpectedTrajectory& trajectory, const DriverLimits& limits) {
  TSimFahrzeug* own = vehicle.simVehicle;
  // The relation is not passed to bearbeite_fussgaenger; its outcome is read from the vehicle's
  // record and copied into both relation and result. A vehicle without a record leaves both as
  // they were.
  if (behavior.CarFollowingModelType == CarFollowingModelTypeNoInteraction) {
    bearbeite_fussgaenger(vehicle, behavior, task, trajectory);
    if (!own) return;
    relation.dx = own->gapToTarget;
    relation.dv = own->speedDifference;
    relation.ABX = own->desiredLeaderDistance;
    result.distance = relation.dx;
    result.speedDifference = relation.dv;
    result.nearDistance = relation.ABX;
    result.acceleration = own->decidedAcceleration;
    result.state = own->interactionState;
    return;
  }

  // Taken before a branch changes the relation, so a dx stretched for free driving does not reach
  // the result; only the closing-up branches write the distance again.
  result.distance = relation.dx;
  result.speedDifference = relation.dv;
  result.nearDistance = relation.ABX;
  result.closingUpPastLeader = false;
  const bool w99 = isW99(behavior);
  double& a = result.acceleration;

  auto freeDriving = [&](const TFahrzeug* leader) {
    if (w99) {
      WWunsch(vehicle, leader, relation, behavior, limits, a, trajectory);
    } else {
      Wunsch(vehicle, leader, relation, limits, a, trajectory);
    }
    result.state = kIntacFree;
  };

  if (object == nullptr || object->isSentinel()) {
    freeDriving(nullptr);
    return;
  }
  if (!own || !object->simVehicle) {
    kernelAssert(kSource, kLineNoRecord, kSignature);
    if (!own || !object->simVehicle) return;
  }
  const TSimFahrzeug& other = *object->simVehicle;
  const double v = own->speed;

  if (ownLane) {
    // Changing lanes away from the object: it need not be followed while the
    // sideways movement ends before the vehicle reaches it.
    if (object->kind != kKindReducedSpeedArea && own->relativeTargetLane != 0 &&
        own->relativeTargetLane != other.relativeTargetLane) {
      OvertakeVehicle(vehicle, *object, relation, a, behavior, result.state, trajectory);
      return;
    }
    double passingSpeed = 0.0;
    if (CanPassOnLane(vehicle, *object, laneNumber, behavior, passingSpeed)) {
      PassVehicle(vehicle, *object, relation, a, passingSpeed, behavior, result.state, trajectory);
      return;
    }
  }

  bool leaderStops = false;
  // The gap must be below both AX and the object's length, for example dx 4 with AX 6 and length
  // 4.5. On the own lane the leader must also stand; a moving one is left to the cases below.
  if (relation.AX > relation.dx && other.length > relation.dx && object->isVehicle() &&
      (other.speed == 0.0 || !ownLane)) {
    BremsAX(vehicle, *object, relation, a, trajectory, leaderStops);
    result.state = kIntacBrakeAX;
    return;
  }

  // Free driving towards a lower speed ahead: the trajectory decelerates to
  // it within reach of the object.
  auto freeTowardsReducedSpeed = [&](bool applyTrajectory) {
    const double dx = relation.dx;
    // The free-driving routine gets the largest look-ahead distance in place of the gap, and the
    // true gap is put back before LimitToReducedSpeedArea works with it.
    relation.dx = behavior.LookAheadDistMax;
    freeDriving(object);
    relation.dx = dx;
    if (applyTrajectory) LimitToReducedSpeedArea(vehicle, relation, limits, a, trajectory, result.state);
  };

  // An area without a speed distribution for this vehicle type falls through and is handled like
  // other objects.
  if (object->kind == kKindReducedSpeedArea && own->vehicleType) {
    CReducedSpeedArea* area = object->object.Get<CReducedSpeedArea>();
    const CVehClassSpeedReduction* reduction =
        area ? area->GetVehClassSpeedReductionForVehicleType(own->vehicleType) : nullptr;
    const CDesSpeedDistribution* distribution = reduction ? reduction->GetDesSpeedDistribution() : nullptr;
    if (reduction && distribution) {
      const double keptReducedSpeed = own->speedArea.view().reducedSpeed;
      const double areaSpeed = distribution->QuantileFunction_in_mps(own->desiredSpeedQuantile);
      bool testBraking = true;
      // On another lane the area's speed is only tried out: it stands in the record while the
      // routines below run, and the kept value returns before the function does.
      if (!ownLane) {
        own->speedArea.edit().reducedSpeed = areaSpeed;
      } else if (own->laneChange == 0) {
        // Both marks at 0 mean that no stretch is noted yet. The first sighting fixes it: odometer
        // 1200, dx 80 and length 50 give 1280 to 1330. Later calls keep these marks and the stored
        // speed.
        if (own->speedArea.view().reducedSpeedStartOdometer == 0.0 &&
            own->speedArea.view().reducedSpeedEndOdometer == 0.0) {
          own->speedArea.edit().pendingReducedSpeedArea = area;
          own->speedArea.edit().reducedSpeed = areaSpeed;
          own->speedArea.edit().reducedSpeedStartOdometer = own->odometer + relation.dx;
          own->speedArea.edit().reducedSpeedEndOdometer =
              own->speedArea.view().reducedSpeedStartOdometer + area->GetLength();
        }
      } else {
        // During a lane change on the own lane the area causes neither braking nor a limited
        // trajectory; the vehicle drives freely.
        testBraking = false;
      }
      const double vr = own->speedArea.view().reducedSpeed;
      // Braking starts when the braking distance reaches the gap less one second of travel. With v
      // 20, vr 10 and deceleration 2 it is 300 / 4 = 75, so braking starts at dx 95 or less.
      if (testBraking && (v * v - vr * vr) / (2.0 * reduction->GetDeceleration()) >= relation.dx - v) {
        BremsZX(vehicle, relation, limits, a, trajectory);
        result.state = kIntacBrakeZX;
      } else {
        freeTowardsReducedSpeed(!(ownLane && own->laneChange != 0));
      }
      if (!ownLane) own->speedArea.edit().reducedSpeed = keptReducedSpeed;
      return;
    }
  }

  // A red block signal skips this branch and is handled below like other objects ahead.
  if (object->kind == kKindSignal && object->code == kCodeBlockSignal && other.signalState != kSignalRed) {
    if (other.signalState == kSignalGreen) {
      const double dx = relation.dx;
      relation.dx = behavior.LookAheadDistMax;
      freeDriving(object);
      relation.dx = dx;
      own->desiredSpeed = own->desiredSpeedOutsideAreas;
      // Green lifts the restriction. Clearing both marks also lets the next reduced speed area be
      // noted, as that test needs them at 0; a vehicle without such state has nothing to clear.
      if (SpeedAreaState* state = own->speedArea.find()) {
        state->pendingReducedSpeedArea = nullptr;
        state->reducedSpeed = 0.0;
        state->reducedSpeedStartOdometer = 0.0;
        state->reducedSpeedEndOdometer = 0.0;
      }
    } else if (other.signalState == kSignalAmber) {
      own->speedArea.edit().pendingReducedSpeedArea = nullptr;
      own->speedArea.edit().reducedSpeed = other.desiredSpeed;
      own->speedArea.edit().reducedSpeedStartOdometer = own->odometer + relation.dx;
      // The signal's own record holds the end of its stretch as a position on the scale of
      // object->position. With the start at 1060, a stored end of 700 and the signal at 300, the
      // stretch ends at 1460.
      own->speedArea.edit().reducedSpeedEndOdometer = own->speedArea.view().reducedSpeedStartOdometer +
                                                      other.speedArea.view().reducedSpeedEndOdometer - object->position;
      const double vr = own->speedArea.view().reducedSpeed;
      if ((v * v - vr * vr) * kAmberBrakeFactor >= relation.dx - v) {
        BremsZX(vehicle, relation, limits, a, trajectory);
        result.state = kIntacBrakeZX;
      } else {
        freeTowardsReducedSpeed(true);
      }
    } else {
      kernelAssert(kSource, kLineBlockState, kSignature);
    }
    return;
  }

  bool closeUp = false;
  // The object's own gap as it stood when this step began: its record's
  // current gap may already be this step's, written by another thread.
  const double g = object->isVehicle() ? other.gapToTargetAtStepStart : -1.0;
  const bool leaderStanding = other.speed < kSlowLeaderSpeed && other.acceleration <= 0.0;
  // Closing up looks past the leader to the end of the leader's own gap; g is -1 for objects that
  // are not vehicles, which rules them out. With dx 20, AX 5, dv 6 and a desired deceleration of
  // 2, the room of 15 exceeds 36 / 4 = 9. With g 30 and a leader at 10 m/s it also exceeds 10 *
  // 0.5 + 0.1.
  if (behavior.closeUpPastLeader && g >= 0.0 && g + relation.dx <= behavior.LookAheadDistMax &&
      (relation.dv < 0.0 ||
       relation.dx - relation.AX > relation.dv * relation.dv / (2.0 * std::fabs(wunsch_verzoegerung(vehicle, limits)))) &&
      (relation.ABX < relation.dx ||
       relation.dx - relation.AX > other.speed * std::min((g + relation.dx) / kPastLeaderRange, 1.0) + kPastLeaderMargin)) {
    // Must come before dx is replaced, since it compares the leader's speed with the room up to
    // the leader itself.
    result.closingUpPastLeader = 2.0 * other.speed > relation.dx - relation.AX;
    relation.dx = g + relation.dx;
    // The target beyond the leader is taken as standing, so the closing speed is the vehicle's
    // full own speed.
    relation.dv = v;
    Aufruecken(vehicle, *object, relation, behavior, limits, result.closingUpPastLeader, a, trajectory, closeUp);
    result.state = kIntacCloseUp;
    result.distance = relation.dx;
    if (run::AbortFlag() == run::kAbortRun) return;
    result.closingUpDistance = relation.AX;
    return;
  }

  // Without closeUpPastLeader the gap must also leave two seconds of travel: at v 5 and AX 6, dx
  // has to exceed 16.5.
  const bool plainCloseUp =
      behavior.closeUpPastLeader
          ? relation.AX < relation.dx && leaderStanding
          : (!w99 || v < kW99CloseUpMaxSpeed) && relation.ABX < relation.dx && leaderStanding &&
                relation.dx - relation.AX > kCloseUpReactionTime * v + kCloseUpMargin;
  if (plainCloseUp) {
    // A follower whose front is less than this vehicle's length behind overlaps it. AX then
    // shrinks so that the vehicle moves up further, for example from 6 to 4.5 behind a leader of
    // length 4; a smaller AX stays.
    if (follower && follower->isVehicle() && vehicle.position - follower->position < own->length)
      relation.AX = std::min(other.length + kOverlapFollowerMargin, relation.AX);
    Aufruecken(vehicle, *object, relation, behavior, limits, false, a, trajectory, closeUp);
    result.state = kIntacCloseUp;
    result.distance = relation.dx;
    return;
  }

  // The class was set before the call. Unlike the reduced-speed cases, free driving here works
  // with the true gap to the object.
  switch (relation.regimeClass) {
    case kRegimeFree:
    case kRegimeFreeApproach:
      freeDriving(object);
      break;
    case kRegimeFollow:
      if (w99) {
        WFolgen(vehicle, *object, relation, behavior, limits, a, trajectory);
      } else {
        Folgen(vehicle, *object, relation, limits, a, trajectory);
      }
      result.state = kIntacFollow;
      break;
    case kRegimeBrakeBX:
      if (w99) {
        WBremsBX(vehicle, *object, relation, a, trajectory, leaderStops);
      } else {
        BremsBX(vehicle, *object, relation, behavior, a, trajectory, leaderStops);
      }
      result.state = kIntacBrakeBX;
      break;
    case kRegimeBrakeAX:
      if (w99) {
        WBremsAX(vehicle, *object, relation, behavior, a, trajectory, leaderStops);
      } else {
        BremsAX(vehicle, *object, relation, a, trajectory, leaderStops);
      }
      result.state = kIntacBrakeAX;
      break;
    default:
      break;
  }
}

}  // namespace zolvan::kernel
