/*
 * Turns the positions and speeds of a vehicle and the object ahead into car-following thresholds,
 * then picks a regime class by comparing the actual distance and speed difference with them.
 * Bewertung is the entry point and hands over to WBewertung when the behaviour selects W99. Both
 * build AX through the same standstill helper, scale BX by the same safety factor and derive the
 * remaining thresholds from those two. ClassifyRegime only reads the filled Relation, so it must
 * run after the evaluation and with the same behaviour.
 */
#include "kernel/following/relation.h"

#include "kernel/following/behavior.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr char kCodeParkingSpace = 'O';
constexpr double kParkingSpaceAX = 0.01;        // m: close up to a real parking space
constexpr double kDefaultObstacleAX = 0.0;      // m, plus z1
constexpr double kLaneChangeMaxBX = 0.1;        // m, while changing lanes away from a slower leader
constexpr double kMinSpeedForBX = 0.1;          // m/s under the square root
constexpr double kMaxSafetyFactor = 1.0;
// W74.
constexpr double kW74OscillationPerZ3 = 0.4;      // m/s² per z3
constexpr double kW74ReductionFrom = 1.4;       // m/s of speed excess
constexpr double kW74ReductionBase = 0.5;       // m/s²
constexpr double kW74ReductionPerExcess = 0.1;  // 1/s
constexpr double kW74AxPerZ1 = 2.0;             // m
constexpr double kW74CxBase = 20.0;             // m
constexpr double kW74CxPerSpeed = 0.5;          // s
constexpr double kW74MinSdxMargin = 2.0;        // m
constexpr double kW74SdxBxBase = 2.5;
constexpr double kW74OpdvPerSdv = -2.0;
// W99.
constexpr double kW99HardLeaderBrake = -1.0;    // m/s²
constexpr double kW99Z1Centre = 0.5;
// Regime classes.
constexpr double kW74BrakeAxMinDv = -2.0;       // m/s
constexpr double kW99BrakeAxMinDv = -2.0;       // m/s

constexpr int kZ1 = 0;
constexpr int kZ2 = 1;
constexpr int kZ3 = 2;

bool isParkingSpace(const TFahrzeug* leader) {
  return leader && leader->kind == kKindStopObject && leader->code == kCodeParkingSpace;
}

double lengthOf(const TFahrzeug& e) { return e.simVehicle ? e.simVehicle->length : 0.0; }
double speedOf(const TFahrzeug& e) { return e.simVehicle ? e.simVehicle->speed : 0.0; }

// The part shared by both models: AX without the model's own standstill
// value (`vehicleAX` for a vehicle leader or none), the leader's length and
// the staggered-queue reduction.
double standstillDistance(const TFahrzeug& vehicle, const TFahrzeug* leader, const CDrivingBehavior& behavior,
                          double vehicleAX) {
  const TSimFahrzeug& own = *vehicle.simVehicle;
  double ax;
  if (leader == nullptr || leader->isVehicle()) {
    ax = vehicleAX;
  } else if (isParkingSpace(leader)) {
    ax = kParkingSpaceAX;
  } else {
    ax = behavior.staticObstacleDistanceOn ? behavior.staticObstacleDistance
                                           : kDefaultObstacleAX + own.driverRandomValues[kZ1];
  }
  // Written as a negated test so that a NaN also becomes zero. The clamp comes before the leader's
  // length is added, so a negative setting cannot eat into that length.
  if (!(ax > 0.0)) ax = 0.0;
  if (leader && !isParkingSpace(leader)) {
    ax += lengthOf(*leader);
    if (behavior.DiamondQueuing && leader->isVehicle() && leader->simVehicle) {
      const CDrivingBehavior* leaderBehavior = drivingBehaviorOf(*leader);
      const TSimFahrzeug& other = *leader->simVehicle;
      if (leaderBehavior && leaderBehavior->DiamondQueuing && other.width > 0.0) {
        const double laneWidth =
            vehicle.lane && vehicle.lane->GetLane() ? vehicle.lane->GetLane()->GetWidthAt(vehicle.position) : 0.0;
        // Lateral positions are fractions of the lane width, and the offset is capped at half the
        // leader's width, so AX shrinks by at most half the leader's length. With a 3.5 m lane,
        // positions 0.2 and 0.6 and a leader 2 m wide and 4 m long, 1.4 m is capped to 1 m and AX
        // drops by 2 m.
        const double lateralOffset =
            std::min(laneWidth * std::fabs(own.lateralPosition - other.lateralPosition), 0.5 * other.width);
        ax -= lateralOffset * other.length / other.width;
      }
    }
  }
  return ax;
}

// The safety factor W, and the lane-change limit of BX; returns W and scales `bx`.
double applySafetyFactor(const TFahrzeug& vehicle, const TFahrzeug* leader, const CDrivingBehavior& behavior,
                         double safetyFactor, bool sideFlag, double dv, double& bx) {
  const TSimFahrzeug& own = *vehicle.simVehicle;
  const TSimFahrzeug* other = leader ? leader->simVehicle : nullptr;
  double w = std::min(safetyFactor, kMaxSafetyFactor);
  const bool signalZone = sideFlag ? own.inSignalZone : own.inSignalZonePrevious;
  const int32_t ownLaneChange = sideFlag ? own.pendingLaneChange : own.laneChange;
  const int32_t leaderLaneChange = other ? (sideFlag ? other->laneChange : other->pendingLaneChange) : 0;
  if (signalZone) w = std::min(w, behavior.SafetyDistFactorSignals);
  // The reductions do not multiply: the smallest factor wins. A signal factor of 0.8 and a
  // lane-change factor of 0.6 give 0.6, not 0.48.
  if (ownLaneChange != 0 || leaderLaneChange != 0) w = std::min(w, behavior.SafetyDistFactorLaneChg);
  bx *= w;
  // The cap follows the scaling and is not reflected in the returned factor, which Bewertung goes
  // on to use for SDX.
  if (ownLaneChange != 0 && (leader == nullptr || dv < 0.0)) bx = std::min(bx, kLaneChangeMaxBX);
  return w;
}

// Internal-error report without a record; false when nothing is to be done.
bool canEvaluate(const TFahrzeug& vehicle) {
  if (vehicle.simVehicle == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, "void Bewertung(const TFahrzeug&, const TFahrzeug*, double, Relation&, ...)");
    return false;
  }
  return vehicle.isVehicle();
}

}  // namespace

void Bewertung(const TFahrzeug& vehicle, const TFahrzeug* leader, double correction, Relation& r,
               const CDrivingBehavior& behavior, double safetyFactor, bool sideFlag) {
  // The model switch precedes the record check because WBewertung makes that check itself.
  if (behavior.CarFollowingModelType == CarFollowingModelTypeW99) {
    WBewertung(vehicle, leader, correction, r, behavior, safetyFactor, sideFlag);
    return;
  }
  if (!canEvaluate(vehicle)) return;
  // A sentinel counts as no leader, so dx becomes the look-ahead distance and dv zero instead of
  // values measured against the sentinel.
  if (leader && leader->isSentinel()) leader = nullptr;
  const TSimFahrzeug& own = *vehicle.simVehicle;
  const double v = own.speed;
  const double z1 = own.driverRandomValues[kZ1];
  const double z2 = own.driverRandomValues[kZ2];

  r.vexc = v - own.desiredSpeed;
  r.oscillationAcc = kW74OscillationPerZ3 * own.driverRandomValues[kZ3];
  // The value jumps at the limit rather than growing from it. With an oscillation of 0.2, an
  // excess of 1.3 m/s gives 0.2, while 2.0 m/s gives 0.2 + 0.5 + 0.2 = 0.9 m/s².
  r.reductionDecel = r.vexc < kW74ReductionFrom
                         ? r.oscillationAcc
                         : r.oscillationAcc + kW74ReductionBase + kW74ReductionPerExcess * r.vexc;
  if (leader) {
    r.dx = leader->position - vehicle.position - correction;
    r.dv = v - speedOf(*leader);
  } else {
    r.dx = behavior.LookAheadDistMax;
    r.dv = 0.0;
  }
  r.AX = standstillDistance(vehicle, leader, behavior, behavior.GetW74axAddInternal() + kW74AxPerZ1 * z1);

  double bx = 0.0;
  if (!isParkingSpace(leader)) {
    // This is the slower of the two speeds, since dv above zero means the leader is slower: own 15
    // and leader 10 m/s give 10. The floor below keeps some BX at standstill.
    double s = leader && r.dv > 0.0 ? speedOf(*leader) : v;
    if (!(s > kMinSpeedForBX)) s = kMinSpeedForBX;
    bx = (behavior.W74bxAdd + behavior.W74bxMult * z1) * std::sqrt(s);
    if (!(bx > 0.0)) bx = 0.0;
  }
  const double w = applySafetyFactor(vehicle, leader, behavior, safetyFactor, sideFlag, r.dv, bx);
  r.BX = bx;
  r.ABX = r.AX + r.BX;

  const double cx = kW74CxBase * (1.0 + z1 + z2) + kW74CxPerSpeed * v;
  // BX already carries the safety factor here. With w = 1, AX = 6, BX = 3 and z2 = 0.5 this gives
  // 6 + max(2, 2 * 3) = 12 m.
  r.SDX = r.SDXlc = w * (r.AX + std::max(kW74MinSdxMargin, (kW74SdxBxBase - z2) * r.BX));
  if (cx == 0.0) {
    // Only driver random values outside [0, 1] get here. No approach
    // threshold can be formed; zero ones keep the previous evaluation's
    // values from deciding this relation.
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    r.SDV = r.SDVlc = r.CLDV = r.OPDV = 0.0;
    return;
  }
  // With z1 = z2 = 0.5 and 10 m/s, cx is 45. For dx = 51 and AX = 6 the ratio is 1, so SDV and
  // CLDV are 1 m/s and OPDV is -2 m/s; at twice that distance beyond AX they are four times as
  // large.
  const double ratio = (r.dx - r.AX) / cx;
  r.SDV = r.SDVlc = ratio * ratio;
  r.CLDV = r.SDV;
  r.OPDV = kW74OpdvPerSdv * r.SDV;
}

void WBewertung(const TFahrzeug& vehicle, const TFahrzeug* leader, double correction, Relation& r,
                const CDrivingBehavior& behavior, double safetyFactor, bool sideFlag) {
  if (!canEvaluate(vehicle)) return;
  if (leader && leader->isSentinel()) leader = nullptr;
  const TSimFahrzeug& own = *vehicle.simVehicle;
  const double v = own.speed;

  r.vexc = v - own.desiredSpeed;
  r.oscillationAcc = r.reductionDecel = behavior.W99cc7;
  double gap;
  if (leader) {
    r.dx = leader->position - vehicle.position - correction;
    r.dv = v - speedOf(*leader);
    // dx reaches to the leader's front, so its length is taken off to get the net gap that CLDV
    // and OPDV use.
    gap = r.dx - lengthOf(*leader);
  } else {
    r.dx = behavior.LookAheadDistMax;
    r.dv = 0.0;
    gap = behavior.LookAheadDistMax;
  }
  r.AX = standstillDistance(vehicle, leader, behavior, behavior.W99cc0);

  double bx = 0.0;
  if (!isParkingSpace(leader)) {
    const double leaderAcceleration = leader && leader->simVehicle ? leader->simVehicle->acceleration : 0.0;
    // The own speed counts unless the vehicle is closing in on a leader that is not braking hard.
    // Otherwise the leader's speed is shifted by a driver-dependent share of dv: own 20, leader 15
    // and z1 = 0.2 give 15 + 0.3 * 5 = 16.5 m/s. That branch needs dv above zero, which implies a
    // leader, so the pointer is not null there.
    if (r.dv <= 0.0 || leaderAcceleration < kW99HardLeaderBrake) {
      bx = behavior.W99cc1 * v;
    } else {
      bx = behavior.W99cc1 * (speedOf(*leader) + (kW99Z1Centre - own.driverRandomValues[kZ1]) * r.dv);
    }
    if (!(bx > 0.0)) bx = 0.0;
  }
  // The returned factor is dropped: in W99 it acts on SDX only through BX, whereas W74 scales the
  // whole of SDX.
  applySafetyFactor(vehicle, leader, behavior, safetyFactor, sideFlag, r.dv, bx);
  r.BX = bx;
  r.ABX = r.AX + r.BX;
  r.SDX = r.SDXlc = r.ABX + behavior.W99cc2;
  r.SDV = r.SDVlc = (r.SDX - r.dx) / behavior.W99cc3 - behavior.W99cc4;
  const double cc6 = behavior.GetW99cc6Internal();
  // Behind a standing leader the threshold is zero, so any closing speed exceeds it, however large
  // the gap.
  r.CLDV = leader && speedOf(*leader) <= 0.0 ? 0.0 : cc6 * gap * gap - behavior.W99cc4;
  r.OPDV = v > behavior.W99cc5 ? -cc6 * gap * gap - behavior.W99cc5 : -cc6 * gap * gap;
}

int32_t ClassifyRegimeW74(const Relation& r, const CDrivingBehavior& behavior) {
  // Tested first, so it overrides the speed thresholds. A leader pulling away by 2 m/s or more
  // falls through to the tests below even when dx is under ABX.
  if (r.dx <= r.ABX && r.dv > kW74BrakeAxMinDv) return kRegimeBrakeAX;
  if (r.dx <= r.SDX) {
    // The order matters, as each test relies on the previous one having failed. With OPDV = -2 and
    // CLDV = 1, a dv of -3 is free approach, 0.5 is following and 1 is braking.
    if (r.dv < r.OPDV) return kRegimeFreeApproach;
    if (r.dv < r.CLDV) return kRegimeFollow;
    return kRegimeBrakeBX;
  }
  // Straight after Bewertung the copies equal SDX and SDV, so only the second condition can hold
  // here and the result is braking. Free approach needs copies that have been rewritten.
  if (r.dx <= r.SDXlc || (r.dx < behavior.LookAheadDistMax && r.dv >= r.SDVlc)) {
    return r.dv < r.SDV ? kRegimeFreeApproach : kRegimeBrakeBX;
  }
  return kRegimeFree;
}

int32_t ClassifyRegimeW99(const Relation& r, const CDrivingBehavior& behavior) {
  if (r.dx <= r.ABX && r.dv >= kW99BrakeAxMinDv) return kRegimeBrakeAX;
  // For a negative W99cc3 the distance test is dv > SDV multiplied out, so braking requires dv to
  // exceed both CLDV and SDV.
  if (r.dv > r.CLDV && r.dx < r.SDX - (r.dv + behavior.W99cc4) * behavior.W99cc3) return kRegimeBrakeBX;
  // Reached only when neither braking test applied. W99 has no free-approach class, so whatever
  // fails here is free driving.
  if (r.dv > r.OPDV && r.dx < r.SDX) return kRegimeFollow;
  return kRegimeFree;
}

void ClassifyRegime(Relation& relation, const CDrivingBehavior& behavior) {
  relation.regimeClass = behavior.CarFollowingModelType == CarFollowingModelTypeW99
                             ? ClassifyRegimeW99(relation, behavior)
                             : ClassifyRegimeW74(relation, behavior);
}

}  // namespace zolvan::kernel
