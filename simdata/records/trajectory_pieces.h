#pragma once
// TExpectedTrajectory: the motion a vehicle expects for its coming steps, as up
// to eight pieces of constant acceleration. The first entry with a negative
// duration ends the trajectory and holds for ever; its acceleration is 0.
//
// The speed at the start of entry 0 is the vehicle's current speed when
// entry 0 accelerates, and entry 0's own speed otherwise; every later entry
// starts at the speed of the entry before it.
//
// The pieces are part of the vehicle record; what reads and rewrites them is
// the kernel's (kernel/following/expected_trajectory.h).

#include <array>

namespace zolvan::kernel {

struct TrajectoryPiece {
  double acceleration = 0.0;  // m/s², constant during the piece
  double endSpeed = 0.0;      // m/s at the end of the piece; the constant speed of the last one
  double duration = -1.0;     // s; negative ends the trajectory
};

inline constexpr int kTrajectoryPieces = 8;
inline constexpr double kForever = -1.0;  // duration of the piece that ends the trajectory

using TExpectedTrajectory = std::array<TrajectoryPiece, kTrajectoryPieces>;

}  // namespace zolvan::kernel
