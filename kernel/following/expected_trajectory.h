#pragma once
// What the kernel does with a vehicle's expected trajectory (the pieces of
// constant acceleration it expects for its coming steps, part of the vehicle
// record: simdata/records/trajectory_pieces.h): read the distance and speed
// at a time ahead, and rewrite its tail.

#include "simdata/records/trajectory_pieces.h"

#include <span>

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;
struct DriverLimits;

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
