#pragma once
// TExpectedTrajectory: the motion a vehicle expects for its coming steps, as up
// to eight pieces of constant acceleration. The first entry with a negative
// duration ends the trajectory.

#include <array>

namespace zolvan::kernel {

struct TrajectoryPiece {
  double acceleration = 0.0;  // m/s², constant during the piece
  double endSpeed = 0.0;      // m/s at the end of the piece
  double duration = -1.0;     // s; negative ends the trajectory
};

inline constexpr int kTrajectoryPieces = 8;

using TExpectedTrajectory = std::array<TrajectoryPiece, kTrajectoryPieces>;

}  // namespace zolvan::kernel
