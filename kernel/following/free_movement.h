#pragma once
// Movement without interaction: elements whose driving behaviour has no car
// following (typically pedestrians walking on links) move at their desired
// speed and brake in proportion to the room left when the object ahead is
// closer than one second at the desired speed plus their personal minimum
// distance.

#include "kernel/following/expected_trajectory.h"

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;

// Braking when the room is used up, m/s².
inline constexpr double kNoRoomDeceleration = -9.99;
// Weakest braking towards an object ahead, m/s².
inline constexpr double kMinRoomDeceleration = -0.1;

// bearbeite_fussgaenger ("handle pedestrian"): writes the element's decided
// acceleration, interaction state (0 free, 5 braking), its leader and first
// follower, and the expected trajectory into its record and `trajectory`.
// An element without record is an internal error.
void bearbeite_fussgaenger(TFahrzeug& element, const CDrivingBehavior& behavior, TaskSpecificData& task,
                           TExpectedTrajectory& trajectory);

}  // namespace zolvan::kernel
