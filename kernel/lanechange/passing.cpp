#include "kernel/lanechange/passing.h"

#include "kernel/following/acceleration.h"
#include "kernel/following/behavior.h"
#include "kernel/following/car_following.h"
#include "kernel/following/relation.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr double kLeaderClearance = 0.1;        // m added to the leader's length for the room ahead
constexpr double kSideMoveRate = 1.0 / 3.0;     // lane widths per second of a lane change
constexpr double kNoOvertakeLimit = 9.999;      // m/s²: above any acceleration a vehicle can reach
constexpr double kHalf = 0.5;

// Width (m) of the element's lane at its position; 0 outside any lane.
double laneWidthAt(const TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  return lane ? lane->GetWidthAt(element.position) : 0.0;
}

// Free driving as if nothing were ahead: the look-ahead distance stands in
// for the gap, so the leader does not bend the trajectory.
void driveFree(TFahrzeug& vehicle, const Relation& relation, const CDrivingBehavior& behavior,
               const DriverLimits& limits, double& a, TExpectedTrajectory& trajectory) {
  Relation free = relation;
  free.dx = behavior.LookAheadDistMax;
  if (behavior.CarFollowingModelType == CarFollowingModelTypeW99) {
    WWunsch(vehicle, nullptr, free, behavior, limits, a, trajectory);
  } else {
    Wunsch(vehicle, nullptr, free, limits, a, trajectory);
  }
}

}  // namespace

const Vordermann* LeaderDecidingTheStart(const Vordermaenner& leaders, const TFahrzeug& vehicle, int32_t laneNumber,
                                         const CDrivingBehavior& behavior, bool skipLaneConflicts) {
  for (const Vordermann* node = leaders.First(); node; node = node->next) {
    const TFahrzeug* e = node->element;
    if (!e || e->kind == kKindReducedSpeedArea || (skipLaneConflicts && e->kind == kKindLaneConflict)) continue;
    double passingSpeed = 0.0;
    if (CanPassOnLane(vehicle, *e, laneNumber, behavior, passingSpeed) && vehicle.simVehicle->desiredSpeed <= passingSpeed)
      continue;
    return node;
  }
  return nullptr;
}

bool CanPassOnLane(const TFahrzeug& vehicle, const TFahrzeug& other, int32_t laneNumber,
                   const CDrivingBehavior& behavior, double& passingSpeed) {
  if (!other.isVehicle() || !behavior.OvertakingIsPossible()) return false;
  if (!vehicle.simVehicle || !other.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  const TSimFahrzeug& own = *vehicle.simVehicle;
  const TSimFahrzeug& its = *other.simVehicle;
  double y = own.lateralPosition;
  if (laneNumber != vehicle.laneNumber) {
    // Entering a neighbour lane: just inside the edge it crosses.
    const double width = laneWidthAt(vehicle);
    const double w = width > 0.0 ? own.width * kHalf / width : kHalf;
    y = laneNumber < vehicle.laneNumber ? 1.0 - w : w;
  }
  const bool onTheRight = y < its.lateralPosition;
  const bool allowed = onTheRight ? behavior.GetOvertakeRightForVehicleType(its.vehicleType)
                                  : behavior.GetOvertakeLeftForVehicleType(its.vehicleType);
  if (!allowed) return false;
  return can_pass_on_lane(y, its.lateralPosition, behavior, passingSpeed, vehicle, other);
}

bool can_pass_on_lane(double ownY, double otherY, const CDrivingBehavior& behavior, double& passingSpeed,
                      const TFahrzeug& vehicle, const TFahrzeug& other) {
  if (ownY == otherY) return false;
  if (!vehicle.simVehicle || !other.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  const TSimFahrzeug& own = *vehicle.simVehicle;
  const TSimFahrzeug& its = *other.simVehicle;
  const double gap =
      laneWidthAt(other) * std::fabs(ownY - otherY) - kHalf * own.width - kHalf * its.width;
  passingSpeed = GetMaxPassingSpeed(gap, its.vehicleType, behavior, own.driverRandomValues[0]);
  if (passingSpeed < its.speed) {
    passingSpeed = 0.0;
    return false;
  }
  return passingSpeed > 0.0;
}

void PassVehicle(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, double& a,
                 double passingSpeed, const CDrivingBehavior& behavior, int32_t& state,
                 TExpectedTrajectory& trajectory) {
  if (!vehicle.simVehicle || !leader.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  const TSimFahrzeug& own = *vehicle.simVehicle;
  const DriverLimits limits = driverLimitsOf(vehicle, &behavior);
  const double v = own.speed;
  const double vp = passingSpeed;
  if (vp < v) {
    // Braking at the desired deceleration from now on would just reach the
    // passing speed at the leader: brake to it over the distance left.
    const double vl = leader.simVehicle->speed;
    const double leaderLength = leader.simVehicle->length;
    const double dv = relation.dv;
    const double gap = relation.dx - leaderLength - v;
    const double s = ((vp - vl) * (vp - vl) - dv * dv) * kHalf;
    if (s / wunsch_verzoegerung(vehicle, limits) >= gap) {
      const double d =
          relation.dx > leaderLength + kLeaderClearance ? relation.dx - leaderLength : relation.dx + own.length;
      const double g = ((vp - vl) * (vp - vl) - dv * dv) * kHalf / d;
      a = std::max(std::min(g, 0.0), bMinimal(vehicle, limits, false));
      state = kIntacPass;
      trajectory = TExpectedTrajectory{};
      if (a == 0.0) {
        trajectory[0] = {0.0, vp, kForever};
      } else {
        trajectory[0] = {a, vp, std::fabs((vp - v) / a)};
        trajectory[1] = {0.0, vp, kForever};
      }
      return;
    }
  }
  driveFree(vehicle, relation, behavior, limits, a, trajectory);
  state = kIntacFree;
}

void OvertakeVehicle(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, double& a,
                     const CDrivingBehavior& behavior, int32_t& state, TExpectedTrajectory& trajectory) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  TSimFahrzeug& own = *vehicle.simVehicle;
  const DriverLimits limits = driverLimitsOf(vehicle, &behavior);
  const double room =
      leader.simVehicle ? relation.dx - (leader.simVehicle->length + kLeaderClearance) : relation.dx;
  driveFree(vehicle, relation, behavior, limits, a, trajectory);
  state = kIntacFree;

  // Sideways distance (share of the lane width) until the centre reaches the
  // edge towards the target lane, with the lateral minimum distance to the
  // leader where the behaviour keeps it.
  double e = 0.0;
  if (own.relativeTargetLane == 1) {
    e = 1.0 - own.lateralPosition - own.lateralStep;
  } else if (own.relativeTargetLane == -1) {
    e = own.lateralPosition + own.lateralStep;
  } else {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  const double width = laneWidthAt(vehicle);
  const TSimFahrzeug* its = leader.isVehicle() ? leader.simVehicle : nullptr;
  if (its && width > 0.0) {
    // The body is clear of the leader's only once its side is past the
    // leader's side. For a leader off the lane's centre towards the target
    // lane (one that has just come over from there) that lies beyond the
    // edge: moving towards it, the vehicle would otherwise run into its rear
    // before it is past it.
    const double halfWidths = kHalf * (own.width + its->width) / width;
    const double y = own.lateralPosition + own.lateralStep;
    const double clear =
        own.relativeTargetLane == 1 ? its->lateralPosition + halfWidths - y : y - its->lateralPosition + halfWidths;
    e = std::max(e, clear);
  }
  if (behavior.considerLateralDistance && leader.isVehicle() && width > 0.0)
    e += GetYMinDistance(vehicle, leader, behavior) / width;

  const double dt = run::TimeStepLength();
  const double v = own.speed;
  double dv = relation.dv;
  // Steps to cover e at a third of a lane width per second; a vehicle already
  // past the edge has none left.
  const int n = std::max(0, static_cast<int>(e / (dt * kSideMoveRate) + kHalf));
  const double bmin = bMinimal(vehicle, limits, false);
  double limit = kNoOvertakeLimit;
  if (n > 0) {
    const double duration = dt * n;
    // A leader that brakes (as the step began) covers less than its speed
    // says: the closing speed is taken over the way it actually drives, up to
    // its stop.
    if (its && its->acceleration < 0.0) {
      const double vl = std::max(its->speed, 0.0);
      const double stopTime = vl / -its->acceleration;
      const double driven = duration < stopTime ? duration * (vl + kHalf * its->acceleration * duration)
                                                : kHalf * vl * stopTime;
      dv += vl - driven / duration;
    }
    const double o = duration * dv;
    const double t = duration * duration;
    double u = 0.0;
    if (dv < 0.0 || room > kHalf * dv * duration) {
      u = 2.0 * (room - o) / t;  // closes the room exactly when the movement ends
    } else if (room <= 0.0) {
      u = bmin;
    } else {
      u = -dv * dv / (2.0 * room);  // matches the leader's speed at the leader
    }
    limit = std::max(u, bmin);
  }
  state = kIntacPass;
  if (limit < a) {
    a = limit;
    const double duration = dt * n;
    const double s1 = std::max(0.0, v + duration * limit);
    const double vdes = own.desiredSpeed;
    const double a2 = B_Frei(vehicle, limits, s1, vdes);
    trajectory = TExpectedTrajectory{};
    trajectory[0] = {limit, s1, duration};
    // Back to the desired speed afterwards; without an acceleration left the
    // speed is kept.
    if (a2 != 0.0) {
      trajectory[1] = {a2, vdes, std::fabs((vdes - s1) / a2)};
      trajectory[2] = {0.0, vdes, kForever};
    } else {
      trajectory[1] = {0.0, s1, kForever};
    }
  }
}

}  // namespace zolvan::kernel
