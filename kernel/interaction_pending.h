#pragma once
// Decisions of the interaction pass that are built with the lane-change,
// signal-control, conflict-area, lateral-behaviour, public-transport and
// driver-model parts of the model. Until each is built here it does the
// neutral thing stated at it, so that the pass runs whole: no lane change is
// ever decided, vehicles keep their lateral position, conflict areas are
// passed, and signals stop vehicles only at red.

#include "kernel/expected_trajectory.h"
#include "kernel/neighbour_list.h"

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
// Neutral: when the element shows red.
bool halt_an_lsa(TFahrzeug& vehicle, TFahrzeug& signal, double offset, const CDrivingBehavior& behavior,
                 bool alwaysStop);
// Whether the stop object applies to the vehicle. Neutral: not while the
// vehicle's odometer is still below its stop-ignore mark; stop signs apply,
// public-transport stops and parking lots do not.
bool StopObjectApplies(const TFahrzeug& stop, double offset, const TFahrzeug& vehicle);
// Whether a stop sign is restricted to other vehicle types. Neutral: false.
bool StopSignSkipsVehicle(const TFahrzeug& stop, const TFahrzeug& vehicle);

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
// The marker's conflict type and gap list. Neutral: the type as the network
// gives it, no other marker and no entries.
LaneConflictGaps LaneConflictGapsOf(const TFahrzeug& marker);

// Whether the vehicle may pass the conflict object at D = `offset`; writes
// the time until it reaches the conflict (s, -1 unknown). Neutral: true.
bool check_conflict_area_gap(TFahrzeug& vehicle, TFahrzeug& conflict, double offset, bool commit,
                             double& timeToConflict, TFahrzeug* next, double nextOffset);

// --- Passing and overtaking, lateral position ---

// Passing `object` within the lane; true when it decided (acceleration,
// state, trajectory written). Neutral: false.
bool PassWithinLane(TFahrzeug& vehicle, TFahrzeug& object, const Relation& relation, int32_t laneNumber,
                    const CDrivingBehavior& behavior, double& a, int32_t& state, TExpectedTrajectory& trajectory);
// Overtaking `object` while changing lanes away from it; true when it
// decided. Neutral: false (car following as usual).
bool OvertakeVehicle(TFahrzeug& vehicle, TFahrzeug& object, const Relation& relation,
                     const CDrivingBehavior& behavior, double& a, int32_t& state, TExpectedTrajectory& trajectory);
// The desired lateral position (share of the lane width). Neutral: the
// current one.
double DesiredYPosOnLane(const TFahrzeug& vehicle, const Vordermaenner& leaders, const CDrivingBehavior& behavior,
                         const Vordermaenner& leftLeaders, const Vordermaenner& rightLeaders);
// Sets the lateral step towards `desired`. Neutral: the step is left as it is.
void y_pos_change(TFahrzeug& vehicle, double desired, const Vordermaenner& followers,
                  const CDrivingBehavior& behavior);

// --- Neighbours and lane change ---

// The ten neighbour lists of one vehicle, all from one node pool, and the
// nearest leaders beside it.
struct NeighbourLists {
  explicit NeighbourLists(NeighbourNodePool& pool)
      : own(pool), ownFollowers(pool), left(pool), leftFollowers(pool), right(pool), rightFollowers(pool),
        left2(pool), left2Followers(pool), right2(pool), right2Followers(pool) {}
  Vordermaenner own, ownFollowers;
  Vordermaenner left, leftFollowers;
  Vordermaenner right, rightFollowers;
  Vordermaenner left2, left2Followers;
  Vordermaenner right2, right2Followers;
  TFahrzeug* nearestLeft = nullptr;
  double nearestLeftOffset = 0.0;
  TFahrzeug* nearestRight = nullptr;
  double nearestRightOffset = 0.0;
  TFahrzeug* elementAhead = nullptr;  // found just ahead of the vehicle on an adjacent lane

  // Gives every node back to the pool and clears the nearest leaders.
  void ReleaseAll();
};

// Fills the follower lists and the lists of the adjacent lanes; false when
// the run aborted. Neutral: only the own-lane followers are collected (as
// many as the behaviour watches when overtaking within the lane or the
// lateral correction after a lane change needs them, two for a driver
// model); the adjacent lanes stay empty.
bool CollectNeighbours(const CDrivingBehavior& behavior, TFahrzeug& vehicle, int32_t laneNumber, int32_t laneCount,
                       std::span<LaneCursor> cursors, bool ignoreSignals, bool overtakingPossible,
                       TaskSpecificData& task, bool hasLeft, bool hasRight, NeighbourLists& lists);

// Whether the vehicle wants to change lanes: 9999 no wish, 0 right, 100
// left. Neutral: 9999.
inline constexpr int32_t kNoLaneChangeWish = 9999;
int32_t WunschSpwRichtung(const TFahrzeug& vehicle);

// The lane-change check. Decides whether the vehicle changes lanes now
// (`targetLane` becomes the target); `direction` receives a wished
// direction and `demandedDeceleration` a braking the vehicle needs to make
// the change possible (kNoAccelerationYet: none). Neutral: no change, no
// wish, no braking.
bool PruefeSpw(TFahrzeug& vehicle, const IntacData& best, bool hasLeft, bool hasRight, bool mergeLeft,
               bool mergeRight, NeighbourLists& lists, int32_t& targetLane, TFahrzeug* follower,
               const CDrivingBehavior& behavior, double laneEndDistance, int32_t& direction,
               double& demandedDeceleration, TaskSpecificData& task);

// One row of the lane-change protocol. Neutral: no row.
void write_lanechange(const TFahrzeug& vehicle, const TFahrzeug* follower, int32_t targetLane,
                      const NeighbourLists& lists);

// Lowers the decision in `decision` for the traffic on the adjacent lanes,
// writing its trajectory. Neutral: nothing changes.
void consider_adjacent_lanes(TFahrzeug& vehicle, const CDrivingBehavior& behavior, bool hasLeft, bool hasRight,
                             NeighbourLists& lists, IntacData& decision, TaskSpecificData& task,
                             TExpectedTrajectory& trajectory);

// --- Driver models and public transport ---

// Hands the vehicle to its driver-model library for this step. Neutral:
// the decision stays as it is.
void DriverModelExchange(TFahrzeug& vehicle, NeighbourLists& lists, const CDrivingBehavior& behavior,
                         TaskSpecificData& task);

// One row of the public-transport waiting-time protocol. Neutral: no row.
void SchreibeOEVHalteDatei(const TFahrzeug& vehicle);

}  // namespace zolvan::kernel
