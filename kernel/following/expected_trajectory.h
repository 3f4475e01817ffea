#pragma once
// TExpectedTrajectory: the motion a vehicle expects for its coming steps, as up
// to eight pieces of constant acceleration. The first entry with a negative
// duration ends the trajectory and holds for ever; its acceleration is 0.
//
// The speed at the start of entry 0 is the vehicle's current speed when
// entry 0 accelerates, and entry 0's own speed otherwise; every later entry
// starts at the speed of the entry before it.

#include <array>
#include <span>

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;
struct DriverLimits;

struct TrajectoryPiece {
  double acceleration = 0.0;  // m/s², constant during the piece
  double endSpeed = 0.0;      // m/s at the end of the piece; the constant speed of the last one
  double duration = -1.0;     // s; negative ends the trajectory
};

inline constexpr int kTrajectoryPieces = 8;
inline constexpr double kForever = -1.0;  // duration of the piece that ends the trajectory

using TExpectedTrajectory = std::array<TrajectoryPiece, kTrajectoryPieces>;

// The distance `x` (m) the vehicle covers from now until `t` seconds from now
// along `trajectory`, starting at `speedNow` (m/s), and its speed `v` then
// (never below 0). A last piece that still accelerates is warned about and
// its speed used. A trajectory without an end among its pieces is an
// internal error and leaves x and v unwritten.
void get_expected_x_v(const TFahrzeug& vehicle, double t, std::span<const TrajectoryPiece> trajectory,
                      double speedNow, double& x, double& v);

// Rewrites the tail of `trajectory` so that the vehicle stops behind
// `leader` (dx and AX of `relation`): at the first point where it would be
// within the stopping distance it brakes to 0 (or, standing, creeps up and
// brakes). False when the trajectory's final speed is not positive (nothing
// changed) or it is inconsistent (internal error), true otherwise.
bool adapt_trajectory(TExpectedTrajectory& trajectory, const TFahrzeug& vehicle, const TFahrzeug& leader,
                      const Relation& relation);

// From the absolute simulation time `releaseTime` (s, after now) on, the
// vehicle accelerates freely to its desired speed and keeps it. Does nothing
// for a time at or before now, or when the trajectory has no room left.
void append_acceleration_to_trajectory(TExpectedTrajectory& trajectory, TFahrzeug& vehicle,
                                       const DriverLimits& limits, double releaseTime);

}  // namespace zolvan::kernel
