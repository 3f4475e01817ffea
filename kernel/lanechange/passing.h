#pragma once
// Passing another vehicle within the lane, where the lane is wide enough and
// the driving behaviour lets the vehicle overtake the other's type on that
// side (two-wheelers, wide lanes), and overtaking the leader while changing
// lanes away from it. The interaction pass runs `PassVehicle` or
// `OvertakeVehicle` in place of the car-following regimes; both write only
// the acting vehicle's record, `a`, the state and the trajectory.
//
// Lateral positions are shares of the lane width from the lane's right edge
// (0 right edge, 0.5 centre, 1 left edge).

#include "kernel/following/expected_trajectory.h"
#include "simdata/records/neighbour_list.h"

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;

// Whether `vehicle` may pass `other` within lane `laneNumber` (its own lane
// or a neighbour it would enter). On the own lane the vehicle's lateral
// position counts; on a neighbour lane the position it would take just
// inside it (half its width from the edge it enters by). False unless
// `other` is a vehicle, the behaviour allows overtaking within the lane, and
// it allows it for the other's type on the side the vehicle is on. Writes
// the passing speed (m/s) as `can_pass_on_lane` does.
bool CanPassOnLane(const TFahrzeug& vehicle, const TFahrzeug& other, int32_t laneNumber,
                   const CDrivingBehavior& behavior, double& passingSpeed);

// The first of `leaders` that decides where a vehicle being placed may
// start: reduced-speed areas do not, nor (where `skipLaneConflicts`) the
// markers of lane conflicts, nor a vehicle that it may pass within lane
// `laneNumber` at its desired speed. Null when none does.
const Vordermann* LeaderDecidingTheStart(const Vordermaenner& leaders, const TFahrzeug& vehicle, int32_t laneNumber,
                                         const CDrivingBehavior& behavior, bool skipLaneConflicts);

// Whether `vehicle` at lateral position `ownY` may pass `other` at `otherY`
// in the lane of `other`: the lateral gap between the two bodies sets the
// highest passing speed (m/s) by the behaviour's lateral minimum distances.
// Equal positions: false, the passing speed unwritten. A passing speed
// below the other's speed becomes 0 and the answer false; otherwise the
// answer is whether it is above 0.
bool can_pass_on_lane(double ownY, double otherY, const CDrivingBehavior& behavior, double& passingSpeed,
                      const TFahrzeug& vehicle, const TFahrzeug& other);

// Drives by `leader` within the lane: when the vehicle is faster than the
// passing speed `passingSpeed` (m/s) and would just reach it at the leader
// braking at its desired deceleration from now on, it brakes to it (state
// Pass); otherwise it drives as if nothing were ahead (state Free).
void PassVehicle(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, double& a,
                 double passingSpeed, const CDrivingBehavior& behavior, int32_t& state,
                 TExpectedTrajectory& trajectory);

// While the vehicle changes lanes away from `leader` (its relative target
// lane +1 or -1), it need not stay behind the leader as long as its centre
// reaches the edge of its lane before it reaches the leader: free driving,
// limited by the acceleration that closes the room to the leader exactly
// when the sideways movement (a third of a lane width per second) is done.
// State Pass. Any other relative target lane is an internal error (free
// driving, state Free).
void OvertakeVehicle(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, double& a,
                     const CDrivingBehavior& behavior, int32_t& state, TExpectedTrajectory& trajectory);

}  // namespace zolvan::kernel
