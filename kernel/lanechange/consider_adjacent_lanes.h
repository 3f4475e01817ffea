#pragma once
// The traffic beside a vehicle, as the last word on its acceleration in the
// interaction pass: vehicles on an adjacent lane that must not be passed on
// that side, vehicles beside it that are changing into its lane, vehicles
// ahead beside it in a bend that a long body cuts across, vehicles it lets
// merge in front of it by braking cooperatively, the lateral room to
// vehicles it passes, and the conflict markers on the lane it is moving to.
//
// Runs inside the parallel interaction pass. It reads the records of the
// vehicles beside only in values that no decision of this pass writes (speed,
// lane change under way, lateral position, route wish), and writes only the
// deciding vehicle's own record, so the result does not depend on which
// thread decided which link first.

#include "kernel/following/expected_trajectory.h"

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct TSimFahrzeug;
struct IntacData;
struct NeighbourLists;
class TaskSpecificData;

// m the vehicle drives after braking cooperatively for one partner before it
// brakes for another.
inline constexpr double kCooperationReach = 50.0;

// Whether `vehicle` came over to its lane from the neighbouring lane against
// `direction` (+1: it moved to the left) a short while ago: its front has
// crossed, but its body still reaches back into the lane it left (the rear
// follows the front's path, the more so the slower and longer the vehicle).
// A vehicle on that lane behind it keeps its distance as to a leader there.
// Its last change that way aims at no further lane and started less than
// 5 s ago, or, later, was its last change and the vehicle has not yet driven
// its length (and 1 m) on since the sideways movement ended, however long it
// stands. All as the step began, so that no decision of the interaction pass
// changes the answer.
bool CameOverLately(const TSimFahrzeug& vehicle, int32_t direction);

// `lists` are the vehicle's neighbour lists (CollectNeighbours). `decision`
// is a copy of the vehicle's decision so far: its acceleration becomes the
// largest double and its object null at the start, and it ends up holding
// the lowest acceleration found beside the vehicle, with the relation,
// object and interaction state that gave it; `trajectory` receives that
// decision's expected trajectory. Returns at once when the run aborts.
void consider_adjacent_lanes(TFahrzeug& vehicle, const CDrivingBehavior& behavior, bool hasLeft, bool hasRight,
                             NeighbourLists& lists, IntacData& decision, TaskSpecificData& task,
                             TExpectedTrajectory& trajectory);

}  // namespace zolvan::kernel
