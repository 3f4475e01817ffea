/*
 * Evaluates and rewrites the piecewise trajectory a vehicle is expected to follow. Each piece has
 * a constant acceleration, an end speed and a duration, and a negative duration marks the piece
 * that holds for ever and closes the list. One operation integrates the pieces to a distance and
 * speed at a given time. Another uses it to find where braking must begin and replaces the tail
 * with a stop behind the leader. The last cuts the trajectory at a release time and appends the
 * return to the desired speed.
 */
#include "kernel/following/expected_trajectory.h"

#include "kernel/following/acceleration.h"
#include "kernel/following/car_following_warning.h"
#include "kernel/following/relation.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr double kStopTolerance = 0.001;  // m: already at the stopping point
constexpr double kMaxCreepSpeed = 3.0;    // m/s, and m/s² over the one second of creeping
constexpr double kCreepDuration = 1.0;    // s
// Entries the adaptation and the append leave for their own pieces.
constexpr int kLastRewritableEntry = 5;

double speedOf(const TFahrzeug& vehicle) { return vehicle.simVehicle ? vehicle.simVehicle->speed : 0.0; }

// A first piece without acceleration runs at its own end speed, even if that differs from the
// current speed.
double startSpeed(std::span<const TrajectoryPiece> trajectory, double speedNow) {
  return trajectory[0].acceleration != 0.0 ? speedNow : trajectory[0].endSpeed;
}

}  // namespace

void get_expected_x_v(const TFahrzeug& vehicle, double t, std::span<const TrajectoryPiece> trajectory,
                      double speedNow, double& x, double& v) {
  if (t <= 0.0) {
    x = 0.0;
    v = speedNow;
    return;
  }
  double f = startSpeed(trajectory, speedNow);
  double g = 0.0;
  double h = 0.0;
  for (const TrajectoryPiece& piece : trajectory) {
    const double l = piece.duration;
    if (l < 0.0) {
      if (piece.acceleration != 0.0) {
        writeVehicleWarning(
            "Simulationszeit %.1f: Für Fahrzeug %li auf Strecke %lu bei Koordinate %.1lf ist der erwartete "
            "Fahrtverlauf inkonsistent.",
            vehicle);
      }
      // The last piece is taken as constant speed even when it carries an acceleration; that case
      // only adds the warning.
      x = g + piece.endSpeed * (t - h);
      v = piece.endSpeed;
      return;
    }
    if (t <= h + l) {
      const double c = t - h;
      x = g + f * c + piece.acceleration * c * c / 2.0;
      // The speed is held at 0 or above, but the distance formula beside it is not clamped.
      v = std::max(f + piece.acceleration * c, 0.0);
      return;
    }
    g += f * l + piece.acceleration * l * l / 2.0;
    // The next piece starts from the stored end speed, not from an integrated one, so whoever
    // changes a duration must update the end speed too.
    f = piece.endSpeed;
    h += l;
  }
  ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
}

bool adapt_trajectory(TExpectedTrajectory& trajectory, const TFahrzeug& vehicle, const TFahrzeug& leader,
                      const Relation& relation) {
  // Start times of the entries, up to the one that holds for ever.
  std::array<double, kTrajectoryPieces> startTime{};
  int n = 0;
  double sum = 0.0;
  for (; n < kTrajectoryPieces && trajectory[n].duration >= 0.0; ++n) {
    startTime[n] = sum;
    sum += trajectory[n].duration;
  }
  if (n >= kTrajectoryPieces) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  startTime[n] = sum;
  // A trajectory that already ends at rest needs no stop added and is left unchanged.
  if (!(trajectory[n].endSpeed > 0.0)) return false;

  const double vNow = speedOf(vehicle);
  const double leaderLength = leader.simVehicle ? leader.simVehicle->length : 0.0;
  // With dx 30, AX 6 and a leader 4.5 long, the smaller value counts and the stopping point lies
  // 25.5 ahead.
  const double stopAt = relation.dx - std::min(relation.AX, leaderLength);
  double x = 0.0;
  double v = vNow;
  get_expected_x_v(vehicle, startTime[n], trajectory, vNow, x, v);
  // Back to the last entry that starts short of the stopping point. Entry 0
  // starts now: from there the vehicle brakes out of its current state.
  while (stopAt < x || n > kLastRewritableEntry) {
    if (n == 0) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      return false;
    }
    --n;
    get_expected_x_v(vehicle, startTime[n], trajectory, vNow, x, v);
  }

  // Not negative here, because the loop ends only at an entry that starts at or before the
  // stopping point.
  const double diff = stopAt - x;
  if (std::fabs(diff) < kStopTolerance) {
    trajectory[n] = {0.0, 0.0, kForever};
  } else if (v == 0.0) {
    // A standing vehicle must first gain speed to cover the rest. For 5 m, s is 3: one second of
    // acceleration covers 1.5 m, and braking at 9/7 m/s² uses the other 3.5 m. As s never exceeds
    // diff, at least half the distance is left for braking and the divisor stays positive.
    const double s = std::min(kMaxCreepSpeed, diff);
    trajectory[n] = {s, s, kCreepDuration};
    const double b = -s * s / (2.0 * (diff - 0.5 * s));
    trajectory[n + 1] = {b, 0.0, s / -b};
    trajectory[n + 2] = {0.0, 0.0, kForever};
  } else {
    // Constant braking from v to 0 over the remaining distance: 10 m/s with 25 m left gives -2
    // m/s² for 5 s.
    const double b = -v * v / (2.0 * diff);
    trajectory[n] = {b, 0.0, v / -b};
    trajectory[n + 1] = {0.0, 0.0, kForever};
  }
  return true;
}

void append_acceleration_to_trajectory(TExpectedTrajectory& trajectory, TFahrzeug& vehicle,
                                       const DriverLimits& limits, double releaseTime) {
  // The release time is absolute, while the pieces count from now. A release time already reached
  // changes nothing.
  const double a = releaseTime - run::SimulationSecond();
  if (a <= 0.0) return;
  double c = 0.0;
  int k = 0;
  bool beyond = false;
  for (; k < kTrajectoryPieces; ++k) {
    if (trajectory[k].duration < 0.0) {
      beyond = true;
      break;
    }
    c += trajectory[k].duration;
    if (a <= c) break;
  }
  if (k >= kTrajectoryPieces) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  if (k > kLastRewritableEntry) return;
  TrajectoryPiece& piece = trajectory[k];
  if (beyond) {
    if (piece.duration != kForever || piece.acceleration != 0.0) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      return;
    }
    // Gives the endless piece a finite length up to the release. It is positive, since a release
    // within the earlier pieces would have ended the search there.
    piece.duration = a - c;
  } else if (a < c) {
    // With pieces of 2 s and 3 s and a release in 4 s, the second is cut to 2 s and its end speed
    // recomputed. A release exactly at a piece's end needs no cut.
    const double shortened = piece.duration - (c - a);
    if (shortened < 0.0) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      return;
    }
    piece.duration = shortened;
    const double from = k == 0 ? speedOf(vehicle) : trajectory[k - 1].endSpeed;
    piece.endSpeed = from + piece.acceleration * piece.duration;
  }
  const int first = k + 1;
  const double u = piece.endSpeed;
  const double vdes = vehicle.simVehicle ? vehicle.simVehicle->desiredSpeed : 0.0;
  const double a2 = B_Frei(vehicle, limits, u, vdes);
  // From 10 to 15 m/s at 1 m/s² this gives 5 s. A zero or negative result means there is nothing
  // to gain, and the speed u is held instead.
  const double duration = a2 != 0.0 ? (vdes - u) / a2 : 0.0;
  if (duration <= 0.0) {
    trajectory[first] = {0.0, u, kForever};
  } else {
    trajectory[first] = {a2, vdes, duration};
    trajectory[first + 1] = {0.0, vdes, kForever};
  }
}

}  // namespace zolvan::kernel
