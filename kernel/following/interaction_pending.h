#pragma once
// Decisions of the interaction pass that belong to the signal-control,
// conflict-area, lateral-behaviour, public-transport and driver-model parts
// of the model and to the rest of the lane change. Each answers as stated at
// it, and its definition names in a Pending line what it waits for, so that
// the pass runs whole: vehicles keep their lateral position, conflict areas
// are passed, signals stop vehicles only at red, and a vehicle passes another
// as if it were not there.

#include "kernel/following/expected_trajectory.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/lane_change_check.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/records/neighbour_list.h"

#include <cstdint>
#include <span>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;
struct IntacData;
struct DriverLimits;
struct LaneCursor;
class TaskSpecificData;
class Vordermaenner;

// --- Signals and stop objects ---

// Whether the vehicle stops at the signal element `signal` (D = `offset`).
// Stops when the element shows red.
bool halt_an_lsa(TFahrzeug& vehicle, TFahrzeug& signal, double offset, const CDrivingBehavior& behavior,
                 bool alwaysStop);
// Whether the stop object applies to the vehicle: not while the vehicle's
// odometer is still below its stop-ignore mark; stop signs apply,
// public-transport stops and parking lots do not.
bool StopObjectApplies(const TFahrzeug& stop, double offset, const TFahrzeug& vehicle);

// --- Conflict areas ---

// One entry of a lane-conflict marker's gap list: a vehicle on the other
// lane, its distance to the end of the other lane's zone, and the offset of
// the link it stands on.
struct LaneConflictGap {
  TFahrzeug* vehicle = nullptr;
  double gap = 0.0;         // m; negative once its front is past the zone's end
  double linkOffset = 0.0;  // m
};
struct LaneConflictGaps {
  bool leadersFromOtherLane = false;  // merging or branching: the other lane's vehicles are leaders
  TFahrzeug* otherMarker = nullptr;
  std::span<const LaneConflictGap> entries;  // oldest first
};
// The marker's conflict type and gap list: the type as the network gives it,
// no other marker and no entries.
LaneConflictGaps LaneConflictGapsOf(const TFahrzeug& marker);

// Whether the vehicle may pass the conflict object at D = `offset`; writes
// the time until it reaches the conflict (s, -1 unknown). Answers true.
bool check_conflict_area_gap(TFahrzeug& vehicle, TFahrzeug& conflict, double offset, bool commit,
                             double& timeToConflict, TFahrzeug* next, double nextOffset);

// --- Passing and overtaking, lateral position ---

// Passing `object` within the lane; true when it decided (acceleration,
// state, trajectory written). Answers false.
bool PassWithinLane(TFahrzeug& vehicle, TFahrzeug& object, const Relation& relation, int32_t laneNumber,
                    const CDrivingBehavior& behavior, double& a, int32_t& state, TExpectedTrajectory& trajectory);
// Overtaking `object` while changing lanes away from it; true when it
// decided. Answers false (car following as usual).
bool OvertakeVehicle(TFahrzeug& vehicle, TFahrzeug& object, const Relation& relation,
                     const CDrivingBehavior& behavior, double& a, int32_t& state, TExpectedTrajectory& trajectory);
// The desired lateral position (share of the lane width): the current one.
double DesiredYPosOnLane(const TFahrzeug& vehicle, const Vordermaenner& leaders, const CDrivingBehavior& behavior,
                         const Vordermaenner& leftLeaders, const Vordermaenner& rightLeaders);
// Sets the lateral step towards `desired`; the step is left as it is.
void y_pos_change(TFahrzeug& vehicle, double desired, const Vordermaenner& followers,
                  const CDrivingBehavior& behavior);

// --- Neighbours and lane change ---

// Driving past `leader` (a vehicle beside or ahead) at no more than
// `passingSpeed` (m/s): acceleration, state and trajectory. Answers free
// driving towards the desired speed, state 0.
void PassVehicle(TFahrzeug& vehicle, TFahrzeug& leader, Relation& relation, double& a, double passingSpeed,
                 const CDrivingBehavior& behavior, int32_t& state, TExpectedTrajectory& trajectory);

// --- Driver models and public transport ---

// Hands the vehicle to its driver-model library for this step; the decision
// stays as it is.
void DriverModelExchange(TFahrzeug& vehicle, NeighbourLists& lists, const CDrivingBehavior& behavior,
                         TaskSpecificData& task);

// One row of the public-transport waiting-time protocol; writes none.
void SchreibeOEVHalteDatei(const TFahrzeug& vehicle);

}  // namespace zolvan::kernel
