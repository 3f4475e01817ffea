/*
 * Works out the acceleration of a vehicle for one interaction situation, along with the trajectory
 * it then expects. The situations are free driving, closing up, following, braking and
 * reduced-speed areas, and some of them have a second form that uses the W99 parameters. Distances
 * and thresholds arrive ready in Relation, and most methods fill the acceleration and the
 * trajectory from its first entry on. Many read maxDecelerationCache directly, so it must be up to
 * date before they are called. LimitToReducedSpeedArea differs in that it tightens an acceleration
 * and trajectory that are already there.
 */
#include "kernel/following/car_following.h"

#include "kernel/following/acceleration.h"
#include "kernel/following/car_following_warning.h"
#include "kernel/following/relation.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";

// The three texts carry the same four placeholders in the same order, because writeVehicleWarning
// is handed nothing but the text and the vehicle.
constexpr const char* kZeroAccelerationWarning =
    "Simulationszeit %.1f: Für Fahrzeug %li auf Strecke %lu bei Koordinate %.1lf kann kein erwarteter Fahrtverlauf "
    "berechnet werden, weil die errechnete Beschleunigung null ist.";
constexpr const char* kPositiveDecelerationWarning =
    "Simulationszeit %.1f: Für Fahrzeug %li auf Strecke %lu bei Koordinate %.1lf kann kein erwarteter Fahrtverlauf "
    "berechnet werden, weil die errechnete Verzögerung positiv ist.";
constexpr const char* kCannotCloseUpWarning =
    "Simulationszeit %.1f: Fahrzeug %li auf Strecke %lu bei Koordinate %.1lf kann nicht bremsen zum Aufrücken, weil "
    "die Wunschverzögerung positiv ist.";

// Free driving.
constexpr double kFullAccelerationShare = 1.1;  // of ABX: full acceleration from there on
// Tied to the share above: the ramp has to span exactly the stretch from ABX to 1.1 ABX, or the
// acceleration would jump at its end.
constexpr double kAccelerationRampShare = 0.1;  // of ABX: the ramp from 0 to full acceleration
constexpr double kOscillationBand = 0.4;        // m/s inside the tolerance
constexpr double kSignTolerance = 0.001;        // m/s²
constexpr double kSlowLeaderSpeed = 2.0;        // m/s: a leader this slow may make the vehicle stop
constexpr double kSlowLeaderGap = 20.0;         // m, net of both lengths
constexpr double kW99SpeedCap = 22.2;           // m/s: cc9's gain applies up to this speed
constexpr double kHgvShare = 0.5;               // HGVs accelerate with half the W99 value
// Closing up.
constexpr double kGentleSpeedOffset = 0.2;      // m/s
constexpr double kGentleGapPerSpeed = 0.25;     // s
constexpr double kGentleMinGap = 0.1;           // m
constexpr double kGentleNearGap = 5.0;          // m: half the desired deceleration below this
constexpr double kGentleFarGap = 15.0;          // m: full desired deceleration from here
constexpr double kGentleRampLength = 20.0;      // m
constexpr double kGentleNearShare = 0.5;
constexpr double kLeaderStartsAcc = 0.1;        // m/s²: a leader accelerating harder is moving off
constexpr double kNegligibleAcc = 0.001;        // m/s²
constexpr double kTinyAcc = 0.0001;             // m/s²
// Braking.
constexpr double kMinBrakeGap = 1.0;            // m
constexpr double kLeaderHardBrake = -1.0;       // m/s²
constexpr double kLeaderBrakeShare = 0.5;
constexpr double kW99MinBrake = -0.01;          // m/s²
constexpr double kCreepSpeed = 0.1;             // m/s: stop within one step below this
constexpr double kMinAxGap = 0.1;               // m
constexpr double kAxApproachGain = 0.4;         // 1/s²
constexpr double kLeaderStopsSpeed = 1.0;       // m/s
// Reduced-speed areas.
constexpr double kMinZxDistance = 0.01;         // m
constexpr double kReducedSpeedHorizon = 4.0;    // s of driving at the current speed
// Stopping test.
constexpr double kStopTestDecelLimit = -4.6;    // m/s²

constexpr int kZ1 = 0;

void report(int line, const char* signature) { ZUtils::PostAssert(kModule, line, signature); }

// The zero defaults let a method go on after it has reported a leader without a record.
double speedOf(const TFahrzeug* e) { return e && e->simVehicle ? e->simVehicle->speed : 0.0; }
double accelerationOf(const TFahrzeug& e) { return e.simVehicle ? e.simVehicle->acceleration : 0.0; }
double lengthOf(const TFahrzeug* e) { return e && e->simVehicle ? e->simVehicle->length : 0.0; }

// Writes this one entry and leaves later ones as they were.
void setForever(TExpectedTrajectory& t, int index, double speed) { t[index] = {0.0, speed, kForever}; }

// -dv² / (2 g), the deceleration that matches the speeds over g; a zero gap
// brakes as hard as possible unless the speeds already match.
double matchSpeedOver(double dv, double g) {
  // Callers bound the infinite value with the maximum deceleration afterwards. For other gaps, dv
  // = 4 and g = 8 give -1.
  if (g == 0.0) return dv == 0.0 ? 0.0 : -std::numeric_limits<double>::infinity();
  return -dv * dv / (2.0 * g);
}

// Step 6 of free driving: a slow leader close ahead ends the trajectory behind it.
void stopBehindSlowLeader(TExpectedTrajectory& trajectory, const TFahrzeug& vehicle, const TFahrzeug* leader,
                          const Relation& r) {
  // Distance counts here without the two lengths: dx = 28 m with two vehicles of 4.5 m leaves 19
  // m, which is close enough to adapt the trajectory.
  if (leader && leader->simVehicle && leader->simVehicle->speed < kSlowLeaderSpeed &&
      r.dx - lengthOf(&vehicle) - lengthOf(leader) < kSlowLeaderGap) {
    adapt_trajectory(trajectory, vehicle, *leader, r);
  }
}

// Trajectory and leader-stops flag of the four braking operations.
void brakingTrajectory(const TFahrzeug& vehicle, const TFahrzeug& leader, double a, TExpectedTrajectory& trajectory,
                       bool& leaderStops) {
  const double v = speedOf(&vehicle);
  const double vLeader = speedOf(&leader);
  if (a < 0.0) {
    // Braking lasts until the leader's speed is reached: from 15 to 10 m/s at -2 takes 2.5 s. If
    // the leader is faster the quotient is negative, and the piece gets no duration instead of
    // ending the trajectory.
    trajectory[0] = {a, vLeader, std::max(0.0, (vLeader - v) / a)};
    setForever(trajectory, 1, vLeader);
  } else if (a == 0.0) {
    setForever(trajectory, 0, vLeader);
  } else {
    trajectory[0] = {a, v, kForever};
    writeVehicleWarning(kPositiveDecelerationWarning, vehicle);
  }
  // The flag is only ever set here, so the caller has to clear it beforehand.
  if (vLeader < kLeaderStopsSpeed && accelerationOf(leader) <= 0.0) leaderStops = true;
}

// The stand-still case shared by the AX operations.
bool standing(const TFahrzeug& vehicle, double& a, TExpectedTrajectory& trajectory) {
  // On true the acceleration and trajectory are complete and the caller must return; leaderStops
  // is left untouched in that case.
  if (speedOf(&vehicle) > 0.0) return false;
  a = 0.0;
  setForever(trajectory, 0, 0.0);
  return true;
}

}  // namespace

void Wunsch(TFahrzeug& vehicle, const TFahrzeug* leader, const Relation& r, const DriverLimits& limits, double& a,
            TExpectedTrajectory& trajectory) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) {
    report(__LINE__, __PRETTY_FUNCTION__);
    return;
  }
  if (leader && !leader->simVehicle) report(__LINE__, __PRETTY_FUNCTION__);
  const double v = own->speed;
  const double vdes = own->desiredSpeed;
  const double tol = VWunschToleranz(vehicle);
  const double bmax = bMaximal(vehicle, limits, kCurrentSpeed, true);
  const double bdes = wunsch_verzoegerung(vehicle, limits);
  const double d = r.vexc;
  double acc;
  // The speed deviation selects a band. With a tolerance of 1.0 the vehicle accelerates below
  // -1.0, drifts up until -0.6, keeps the direction of its last acceleration until 0.6, drifts
  // down until 1.0 and reduces speed from there on. With a tolerance of 0.4 or less the middle
  // band is empty.
  if (d < -tol) {
    if (r.dx < r.ABX) {
      acc = 0.0;
    } else if (r.dx >= kFullAccelerationShare * r.ABX) {
      acc = bmax;
    } else if (r.ABX == 0.0) {
      report(__LINE__, __PRETTY_FUNCTION__);
      acc = bmax;
    } else {
      // With ABX = 20 m, a distance of 21 m gives 1 x bmax / 2, half the acceleration, and 22 m
      // would give all of it.
      acc = (r.dx - r.ABX) * bmax / (kAccelerationRampShare * r.ABX);
    }
    // Near the desired speed the remaining difference limits the acceleration, which keeps the
    // vehicle from shooting past it.
    acc = std::min(acc, vdes - v);
  } else if (vehicle.kind == kKindTram) {
    acc = vdes - v;
  } else if (d < kOscillationBand - tol) {
    acc = r.oscillationAcc;
  } else if (d < tol - kOscillationBand) {
    // The small offset makes a last acceleration of exactly zero count as positive, so that a
    // vehicle at constant speed starts to drift upwards.
    const double last = own->acceleration + kSignTolerance;
    acc = last > 0.0 ? r.oscillationAcc : (last == 0.0 ? 0.0 : -r.oscillationAcc);
  } else if (d < tol) {
    acc = -r.oscillationAcc;
  } else {
    acc = -r.reductionDecel;
  }
  // The lower bound is applied last, so the desired deceleration wins if the two bounds conflict.
  acc = std::max(std::min(acc, bmax), bdes);
  a = acc;

  if (std::fabs(acc) <= r.oscillationAcc) {
    // Not accelerating: at the desired speed within the tolerance, or held
    // below it (too close behind its leader); then it goes on as fast as it
    // drives now, not at once as fast as it wishes.
    setForever(trajectory, 0, d < -tol ? v : vdes);
  } else {
    // From 10 to 15 m/s at 2 m/s² this lasts 2.5 s. An acceleration pointing away from the desired
    // speed would give a negative time, which the trajectory reads as its end, hence the clamp to
    // 0.
    trajectory[0] = {acc, vdes, std::max(0.0, (vdes - v) / acc)};
    setForever(trajectory, 1, vdes);
  }
  // Runs last because it works on the finished trajectory.
  stopBehindSlowLeader(trajectory, vehicle, leader, r);
}

void WWunsch(TFahrzeug& vehicle, const TFahrzeug* leader, const Relation& r, const CDrivingBehavior& behavior,
             const DriverLimits& limits, double& a, TExpectedTrajectory& trajectory) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) {
    report(__LINE__, __PRETTY_FUNCTION__);
    return;
  }
  if (leader && !leader->simVehicle) report(__LINE__, __PRETTY_FUNCTION__);
  const double v = own->speed;
  const double vdes = own->desiredSpeed;
  // a1 applies to the coming step and a2 to the time after it. Both start at 0 and stay there at a
  // distance of ABX or less, apart from the bounds applied further down.
  double a1 = 0.0;
  double a2 = 0.0;
  if (r.dx > r.ABX) {
    double acc = behavior.W99cc8 + own->driverRandomValues[kZ1] + behavior.GetW99cc9Internal() * std::min(v, kW99SpeedCap);
    // Inside SDX the acceleration is tied to the speed difference: dv = 2 with 8 m missing to SDX
    // allows 0.5. The comparison also keeps the divisor positive.
    if (r.dx < r.SDX) acc = std::min(acc, r.dv * r.dv / (r.SDX - r.dx));
    a1 = a2 = acc;
    // A vehicle that was interacting until now is eased into free driving: cc7 caps the first step
    // only, and a2 keeps the full value for the trajectory.
    if (own->interactionState != kIntacFree && (!behavior.gentleCloseUp || own->acceleration <= 0.0)) {
      a1 = std::min(a1, behavior.W99cc7);
    }
    if (vehicle.kind == kKindHgv) {
      a1 *= kHgvShare;
      a2 *= kHgvShare;
    }
    a1 = std::min(a1, vdes - v);
    a2 = std::min(a2, vdes - v);
  }
  const double bmax = bMaximal(vehicle, limits, kCurrentSpeed, true);
  const double bdes = wunsch_verzoegerung(vehicle, limits);
  a1 = std::max(std::min(a1, bmax), bdes);
  a2 = std::max(std::min(a2, bmax), bdes);
  a = a1;

  if (a1 == 0.0) {
    setForever(trajectory, 0, vdes);
  } else {
    const double dt = run::TimeStepLength();
    const double vEnd = v + a1 * dt;
    // At 10 m/s with a1 = 0.5, a2 = 1, a step of 0.1 s and a desired speed of 15, the first piece
    // ends at 10.05 and the second lasts 4.95 s.
    trajectory[0] = {a1, vEnd, dt};
    // Reached when the bounds leave a2 at zero although a1 is not; dividing by it would give no
    // usable duration.
    if (a2 == 0.0) {
      setForever(trajectory, 1, vEnd);
      writeVehicleWarning(kZeroAccelerationWarning, vehicle);
    } else {
      trajectory[1] = {a2, vdes, std::fabs((vdes - vEnd) / a2)};
      setForever(trajectory, 2, vdes);
    }
  }
  stopBehindSlowLeader(trajectory, vehicle, leader, r);
}

void Aufruecken(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& r, const CDrivingBehavior& behavior,
                const DriverLimits& limits, bool capByLeader, double& a, TExpectedTrajectory& trajectory,
                bool& closeUp) {
  // Set before any check, so it also holds on the early returns.
  closeUp = true;
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own || !leader.simVehicle) {
    report(__LINE__, __PRETTY_FUNCTION__);
    if (!own) return;
  }
  if (r.dx <= r.AX) report(__LINE__, __PRETTY_FUNCTION__);
  const double v = own->speed;
  const double vdes = own->desiredSpeed;
  const double bmin = own->maxDecelerationCache;
  const double leaderPrevious = leader.simVehicle ? leader.simVehicle->previousAcceleration : 0.0;
  double b = wunsch_verzoegerung(vehicle, limits);
  // The formulas below divide by b or rely on its sign, so they need a negative value.
  if (b >= 0.0) {
    writeVehicleWarning(kCannotCloseUpWarning, vehicle);
    a = 0.0;
    setForever(trajectory, 0, v);
    return;
  }
  const double gap = r.dx - r.AX;
  if (behavior.gentleCloseUp) {
    // Part of the gap is kept in reserve, 0.25 s of driving: a gap of 10 m at 4.2 m/s counts as 9
    // m. When the reserve would use up the gap, the plain gap is taken again.
    double g = gap - kGentleGapPerSpeed * std::max(v - kGentleSpeedOffset, 0.0);
    if (g < kGentleMinGap) g = gap;
    if (g < kGentleNearGap) {
      b *= kGentleNearShare;
    } else if (g < kGentleFarGap) {
      // Rises from half of b at 5 m to all of it at 15 m without a jump at either end; 9 m gives 4
      // / 20 + 0.5 = 0.7.
      b *= (g - kGentleNearGap) / kGentleRampLength + kGentleNearShare;
    }
    const double required = -0.5 * v * v / g;
    // closeUpTarget remembers the leader for which braking has begun, 0 meaning none. A leader
    // that moves off releases it, and the vehicle may accelerate again.
    if (own->closeUpTarget == leader.number && leaderPrevious > kLeaderStartsAcc) own->closeUpTarget = 0;
    // Once begun, braking behind this leader goes on even if a weaker deceleration would do for a
    // moment. Without the memory the vehicle could swap between accelerating and braking from step
    // to step.
    if (required <= b || own->closeUpTarget == leader.number || g < kGentleMinGap) {
      if (v == 0.0) {
        own->closeUpTarget = 0;
        a = 0.0;
        setForever(trajectory, 0, 0.0);
        return;
      }
      own->closeUpTarget = leader.number;
      // Brakes at least as hard as the oscillation value but never beyond the maximum
      // deceleration.
      const double acc = std::max(std::min(required, -r.oscillationAcc), bmin);
      a = acc;
      if (acc < 0.0) {
        trajectory[0] = {acc, 0.0, -v / acc};
        setForever(trajectory, 1, 0.0);
      } else {
        setForever(trajectory, 0, v);
        writeVehicleWarning(kPositiveDecelerationWarning, vehicle);
      }
      return;
    }
  }
  // The acceleration for one second after which braking at b stops at the
  // gap: v1 = v + a, s = v + a/2 + v1²/(-2b) = gap. A gap too short to stop
  // in gives no real root: brake as hard as the limits allow.
  const double radicand = b * b / 4.0 + b * v - 2.0 * b * gap;
  double acc = std::sqrt(std::max(radicand, 0.0)) - v + b / 2.0;
  if (behavior.gentleCloseUp && acc > 0.0 && acc < kNegligibleAcc) acc = 0.0;
  acc = std::min(acc, bNormal(vehicle, limits));
  // Above the desired speed a tram slows by the whole difference, other vehicles by no more than
  // the reduction deceleration.
  acc = vehicle.kind == kKindTram ? std::min(acc, vdes - v) : std::min(acc, std::max(vdes - v, -r.reductionDecel));
  if (behavior.gentleCloseUp && capByLeader) acc = std::min(acc, leaderPrevious > 0.0 ? leaderPrevious : 0.0);
  acc = std::max(acc, bmin);
  a = acc;

  double tAcc = 0.0;
  double vEnd = v;
  double s = 0.0;
  if (acc > 0.0) {
    tAcc = run::TimeStepLength();
    // Smaller values would make the divisions below unstable, so the piece then simply lasts one
    // step.
    if (acc >= kTinyAcc) {
      const double ta = (std::sqrt(v * v + 2.0 * acc * gap) - v) / acc;
      const double tb = (vdes - v) / acc;
      // The shortest of three times ends the acceleration: the gap is used up, the desired speed
      // is reached, or braking at b must begin to stop at the gap. From standstill with acc = 1, b
      // = -2 and a gap of 12 m, the last is 4 s: 8 m of accelerating to 4 m/s, then 16 / 4 = 4 m
      // of braking.
      const double tc = std::sqrt(v * v / (acc * acc) - (2.0 * b * gap + v * v) / (acc * acc - acc * b)) - v / acc;
      tAcc = std::min({ta, tb, tc});
    }
    s = v * tAcc + acc * tAcc * tAcc / 2.0;
    vEnd = v + acc * tAcc;
  }
  // Without acceleration this piece has zero duration and ends at the current speed; braking
  // follows directly.
  trajectory[0] = {acc, vEnd, tAcc};
  // Recalculated from the distance left, so that the trajectory ends at the gap whichever of the
  // times was shortest. In the example above, -16 / (2 x 4) gives b again.
  const double b2 = -vEnd * vEnd / (2.0 * (gap - s));
  if (b2 == 0.0) {
    trajectory[1] = {b2, 0.0, kForever};
  } else {
    trajectory[1] = {b2, 0.0, vEnd / -b2};
    setForever(trajectory, 2, 0.0);
  }
}

void Folgen(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& r, const DriverLimits& limits, double& a,
            TExpectedTrajectory& trajectory) {
  if (!vehicle.simVehicle || !leader.simVehicle) {
    report(__LINE__, __PRETTY_FUNCTION__);
    if (!vehicle.simVehicle) return;
  }
  // Lets the vehicle swing gently around the leader's speed: it keeps accelerating until dv
  // reaches SDV and its last acceleration is no longer positive, then falls back.
  const double acc = vehicle.simVehicle->acceleration > 0.0 || r.SDV > r.dv ? r.oscillationAcc : -r.reductionDecel;
  a = std::min(acc, bMaximal(vehicle, limits, kCurrentSpeed, true));
  setForever(trajectory, 0, speedOf(&leader));
}

void WFolgen(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& r, const CDrivingBehavior& behavior,
             const DriverLimits& limits, double& a, TExpectedTrajectory& trajectory) {
  (void)r;
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own || !leader.simVehicle) {
    report(__LINE__, __PRETTY_FUNCTION__);
    if (!own) return;
  }
  const double p = own->acceleration;
  double acc;
  // Keeps the direction of the last acceleration and gives it at least the size of cc7. With cc7 =
  // 0.25, a last value of -0.1 becomes -0.25, while -0.6 stays. For an HGV the accelerating side
  // is halved afterwards, so it can end below cc7.
  if (p <= 0.0) {
    acc = std::min(p, -behavior.W99cc7);
  } else {
    acc = std::max(p, behavior.W99cc7);
    if (vehicle.kind == kKindHgv) acc *= kHgvShare;
    acc = std::min(acc, own->desiredSpeed - own->speed);
  }
  a = std::min(acc, bMaximal(vehicle, limits, kCurrentSpeed, true));
  setForever(trajectory, 0, speedOf(&leader));
}

void BremsBX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& r, const CDrivingBehavior& behavior,
             double& a, TExpectedTrajectory& trajectory, bool& leaderStops) {
  if (!vehicle.simVehicle || !leader.simVehicle) {
    report(__LINE__, __PRETTY_FUNCTION__);
    if (!vehicle.simVehicle) return;
  }
  // Room for matching the speeds: up to ABX, but at least 1 m, and never more than up to AX. With
  // AX = 3 and ABX = 10, a distance of 12 gives 2 m, 10.5 gives 1 m and 3.4 gives 0.4 m.
  const double g = std::min(r.dx - r.AX, std::max(r.dx - r.ABX, kMinBrakeGap));
  double acc = matchSpeedOver(r.dv, g);
  const double leaderAcc = accelerationOf(leader);
  // A leader braking hard will be slower soon, so half its deceleration is added in advance: -3
  // contributes -1.5.
  if (!behavior.gentleCloseUp && leaderAcc < kLeaderHardBrake) acc += kLeaderBrakeShare * leaderAcc;
  // The maximum deceleration comes last, which also turns an infinite demand into a finite one.
  acc = std::max(std::min(acc, 0.0), vehicle.simVehicle->maxDecelerationCache);
  a = acc;
  brakingTrajectory(vehicle, leader, acc, trajectory, leaderStops);
}

void WBremsBX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& r, double& a,
              TExpectedTrajectory& trajectory, bool& leaderStops) {
  if (!vehicle.simVehicle || !leader.simVehicle) {
    report(__LINE__, __PRETTY_FUNCTION__);
    if (!vehicle.simVehicle) return;
  }
  const double g = std::min(r.dx - r.AX, std::max(r.dx - r.ABX, kMinBrakeGap));
  double acc = matchSpeedOver(r.dv, g);
  // Any braking is at least noticeable, while an exact zero, from equal speeds, stays zero.
  if (acc < 0.0) acc = std::min(acc, kW99MinBrake);
  acc = std::max(acc, vehicle.simVehicle->maxDecelerationCache);
  a = acc;
  brakingTrajectory(vehicle, leader, acc, trajectory, leaderStops);
}

void BremsAX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& r, double& a,
             TExpectedTrajectory& trajectory, bool& leaderStops) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own || !leader.simVehicle) {
    report(__LINE__, __PRETTY_FUNCTION__);
    if (!own) return;
  }
  if (standing(vehicle, a, trajectory)) return;
  const double v = own->speed;
  const double bmin = own->maxDecelerationCache;
  double acc;
  // Creeping vehicles stop exactly within this step: 0.05 m/s with a step of 0.1 s gives -0.5. The
  // formula further down would only approach standstill.
  if (v <= kCreepSpeed) {
    // Not held to the maximum deceleration, unlike the other branches.
    acc = -v / run::TimeStepLength();
  } else if (r.AX >= r.dx || r.BX == 0.0) {
    acc = bmin;
  } else {
    // Adds up three parts: the leader's braking, the deceleration that removes the speed
    // difference before AX, and a share for how far dx lies below ABX. With a leader at -0.5, dv =
    // 2, 4 m to AX, 1 m below ABX and BX = 4, this is -0.5 - 0.5 - 0.1 = -1.1.
    double m = std::min(accelerationOf(leader), 0.0);
    if (r.dv > 0.0) m -= r.dv * r.dv / (2.0 * std::max(r.dx - r.AX, kMinAxGap));
    m -= (r.ABX - r.dx) * kAxApproachGain / r.BX;
    // Beyond ABX the last part turns positive; the sum may then cancel the braking but not become
    // an acceleration.
    acc = m > 0.0 ? 0.0 : std::max(m, bmin);
  }
  a = acc;
  brakingTrajectory(vehicle, leader, acc, trajectory, leaderStops);
}

void WBremsAX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& r, const CDrivingBehavior& behavior,
              double& a, TExpectedTrajectory& trajectory, bool& leaderStops) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own || !leader.simVehicle) {
    report(__LINE__, __PRETTY_FUNCTION__);
    if (!own) return;
  }
  if (standing(vehicle, a, trajectory)) return;
  const double bmin = own->maxDecelerationCache;
  double h = own->acceleration;
  if (r.dv > 0.0) {
    // dx exceeds AX in this branch, so the quotient is negative: dv = 2 over 4 m adds -1 to the
    // leader's acceleration. At AX or closer the maximum deceleration is used, which also avoids
    // dividing by zero.
    h = r.AX < r.dx ? std::min(h, accelerationOf(leader) + r.dv * r.dv / (r.AX - r.dx)) : bmin;
  }
  // Brakes with at least cc7, even when the last acceleration was positive and no speed difference
  // has to be removed.
  double acc = h > -behavior.W99cc7 ? -behavior.W99cc7 : std::max(h, bmin);
  acc = std::min(acc, 0.0);
  a = acc;
  brakingTrajectory(vehicle, leader, acc, trajectory, leaderStops);
}

void BremsZX(TFahrzeug& vehicle, const Relation& r, const DriverLimits& limits, double& a,
             TExpectedTrajectory& trajectory) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) {
    report(__LINE__, __PRETTY_FUNCTION__);
    return;
  }
  const double v = own->speed;
  const double vt = own->speedArea.view().reducedSpeed;
  const double vsave = own->desiredSpeedOutsideAreas;
  const double d = std::max(r.dx, kMinZxDistance);
  // The constant deceleration that reaches the area's speed at its start: from 20 to 10 m/s over
  // 100 m gives (100 - 400) / 200 = -1.5.
  double b = (vt * vt - v * v) / (2.0 * d);
  // Keeps short distances from demanding extreme values: over 10 m the formula above gives -15,
  // which this limits to -10. The next lines rule out accelerating and apply the vehicle's own
  // limit.
  b = std::max(b, vt - v);
  b = std::min(b, 0.0);
  b = std::max(b, own->maxDecelerationCache);
  a = b;
  if (b < 0.0) {
    trajectory[0] = {b, vt, std::fabs((vt - v) / b)};
    // Ends here if the speed stays the same after the area; the second test also protects the
    // division by vt below.
    if (vsave == vt || vt <= 0.0) {
      setForever(trajectory, 1, vt);
      return;
    }
    trajectory[1] = {
        0.0, vt,
        std::fabs((own->speedArea.view().reducedSpeedEndOdometer - own->speedArea.view().reducedSpeedStartOdometer) /
                  vt)};
    // Asked for at vt, since that is the speed at which the vehicle will leave the area.
    const double a2 = B_Frei(vehicle, limits, vt, vsave);
    if (a2 == 0.0) {
      setForever(trajectory, 2, vt);
      return;
    }
    trajectory[2] = {a2, vsave, std::fabs((vsave - vt) / a2)};
    setForever(trajectory, 3, vsave);
  } else if (b == 0.0) {
    setForever(trajectory, 0, v);
  } else {
    trajectory[0] = {b, v, kForever};
    writeVehicleWarning(kPositiveDecelerationWarning, vehicle);
  }
}

void LimitToReducedSpeedArea(TFahrzeug& vehicle, const Relation& r, const DriverLimits& limits, double& a,
                             TExpectedTrajectory& trajectory, int32_t& state) {
  TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) {
    report(__LINE__, __PRETTY_FUNCTION__);
    return;
  }
  const double v = own->speed;
  // The area matters only within four seconds of driving: at 15 m/s from less than 60 m on.
  if (kReducedSpeedHorizon * v <= r.dx) return;
  const double vt = own->speedArea.view().reducedSpeed;
  const double vsave = own->desiredSpeedOutsideAreas;
  // Below the area's speed the difference is the most the vehicle may accelerate; above it, 0 is
  // the limit. Stronger braking decided earlier is kept.
  a = std::min(a, std::max(vt - v, 0.0));
  state = kIntacBrakeZX;
  if (a == 0.0) {
    setForever(trajectory, 0, vt);
    return;
  }
  // At or below the area's speed the existing trajectory stays. Past this line the acceleration is
  // negative, since it was capped at 0 and is not 0, so the division below is sound.
  if (v <= vt) return;
  trajectory[0] = {a, vt, std::fabs((vt - v) / a)};
  if (vt <= 0.0) {
    setForever(trajectory, 1, vt);
    return;
  }
  trajectory[1] = {
      0.0, vt, (own->speedArea.view().reducedSpeedEndOdometer - own->speedArea.view().reducedSpeedStartOdometer) / vt};
  const double a2 = B_Frei(vehicle, limits, vt, vsave);
  if (a2 == 0.0) {
    setForever(trajectory, 2, vt);
    return;
  }
  trajectory[2] = {a2, vsave, std::fabs((vsave - vt) / a2)};
  setForever(trajectory, 3, vsave);
}

bool CanStopBefore(const TFahrzeug& vehicle, double distance) {
  const TSimFahrzeug* own = vehicle.simVehicle;
  // Without a record or a type there is nothing to calculate, and the answer is yes.
  if (!own || !own->vehicleType) return true;
  const double v = own->speed;
  // Assumes braking at up to 4.6 m/s², or harder if the vehicle already does so. With a maximum of
  // -7.5, a vehicle at -1 is tested with -4.6 and one at -6 with -6.
  const double d = std::min(own->acceleration, std::max(own->maxDecelerationCache, kStopTestDecelLimit));
  if (v == 0.0) return 0.0 < distance;
  if (d >= 0.0) return false;  // not braking at all: no stop ahead
  // At 12 m/s and -4.6 the stop takes 144 / 9.2 = 15.7 m, so 20 m is enough. A distance exactly
  // equal to the stopping distance is not.
  return -v * v / (2.0 * d) < distance;
}

}  // namespace zolvan::kernel
