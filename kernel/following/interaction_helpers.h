#pragma once
// Small operations that the interaction pass and the lateral, passing and
// movement decisions share: collision-time estimates, the lateral
// collision-time profile used to place a vehicle within its lane, the curve
// radius of a polyline corner, the passing conflict of next turns, starting a
// lane change, the rear-end lateral correction after one, the reported front
// vehicle, and the neighbour groups of a lane-change protocol row.

#include "platform/netmodel/net_object_ref.h"

#include <cstdint>
#include <span>

class CDrivingBehavior;
class CWorldPoint;

namespace zolvan::kernel {

struct TFahrzeug;
struct TListeFahrzeuge;
struct TSimFahrzeug;
class Vordermaenner;

// Collision times are capped here (s): "no collision in sight".
inline constexpr double kMaxCollisionTime = 20.0;

// Time (s) until `vehicle` would reach the rear of `other` ahead, `correction`
// (m) subtracted from the distance: the gap over the closing speed (over the
// vehicle's desired speed minus the other's speed when the vehicle is not
// faster than the other or the other does not accelerate). 0 for a closed
// gap; kMaxCollisionTime when not closing or further off. Missing vehicles or
// records are an internal error (result kMaxCollisionTime).
double calculate_t_collision(const TFahrzeug& vehicle, const TFahrzeug& other, double correction);

// Simulation time (s) at which the vehicle's front reaches `distance` (m)
// ahead along its expected trajectory. A distance not reached within the
// trajectory gives `simulationPeriod` + 1 (never within the run).
double time_when_vehicle_passes(const TFahrzeug& vehicle, double distance, double simulationPeriod);

// One band of the lateral collision-time profile: lateral positions (shares
// of the lane width) and the collision time on them.
struct CollisionTimeBand {
  double start = 0.0;
  double end = 0.0;
  double time = kMaxCollisionTime;  // s
  CollisionTimeBand* next = nullptr;
};
inline constexpr int32_t kMaxCollisionTimeBands = 1000;

// Lowers the profile (bands sorted by position) to `time` on [bandStart,
// bandEnd]: every position there carries min(old time, time) afterwards,
// bands are split where needed and neighbours of equal time merged. New
// bands come from `bands`, counted in `used`; with kMaxCollisionTimeBands
// (or all of `bands`) in use the lack of memory is reported and the lowering
// stops there.
void LowerCollisionTimeProfile(CollisionTimeBand*& profile, double bandEnd, double bandStart, double time,
                               std::span<CollisionTimeBand> bands, int32_t& used);

// Radius (m) of the arc tangent to both legs of the corner p1 between p0 and
// p2, touching them at half the shorter leg (half the longer one when the
// shorter is below 0.1 m), returned in `halfLength`. 0 for a leg of length 0;
// positive infinity for collinear legs (no curve).
double CurveRadius(const CWorldPoint& p0, const CWorldPoint& p1, const CWorldPoint& p2, double& halfLength);

// Whether the next turns of `vehicle` and `other` forbid passing `other` on
// the left (`leftSide` true) or on the right; `correction` (m) as in the
// neighbour lists.
bool TurnConflict(bool leftSide, double correction, const TFahrzeug& vehicle, const TFahrzeug& other);

// Starts a lane change to the left (`direction` +1) or right (-1): the target
// lane, the lane change and relative target lane decided in this step, one
// third of a lane width per second of lateral movement; a pending reduced-
// speed area is dropped.
void StartLaneChange(TFahrzeug& vehicle, int32_t& targetLane, int32_t direction);

// Whether the vehicle's link has a lane to the left of the vehicle's lane.
bool HasLaneToLeft(const TFahrzeug& vehicle);

// The element's network object for kinds 8 to 11, else the invalid reference.
CNetObjectRef GetElementObjectRef(const TFahrzeug& element);
// A copy of the record's target object reference.
CNetObjectRef GetTargetObjectRef(const TSimFahrzeug& record);

// Whether `element` is a stop sign that makes `vehicle` halt for one step
// only: the vehicle has a record with a vehicle type, the sign is active (a
// sign without a controlling signal group always; one with a group while its
// lane element shows red) and it has no dwell-time distribution for the
// vehicle's type.
bool StopSignWithoutDwell(const TFahrzeug& element, const TFahrzeug& vehicle);
// Whether the searches step over the stop sign `stop` for `vehicle`: the
// sign is restricted to some vehicle types and has no dwell-time
// distribution for the vehicle's type. False for any other element and for
// a vehicle without a type.
bool StopSignSkipsVehicle(const TFahrzeug& stop, const TFahrzeug& vehicle);

// Node chains of the vehicle lists (visited lists, spare chains): a chain is
// a pointer to its first node, null when empty.
// Puts the whole `chain` in front of `freeList` and empties `chain`.
void ReturnNodeChain(TListeFahrzeuge*& chain, TListeFahrzeuge*& freeList);
// Appends `node` (its `next` cleared) at the end of `chain`.
void AppendNode(TListeFahrzeuge*& chain, TListeFahrzeuge* node);

// The previous-step stop state of every vehicle on an active lane becomes its
// stop state: once per time step, after the vehicles have moved.
void RememberDrivingStates();

// Sets the record's in-lane lateral step of the rear end (value 1) after a
// lane change: towards the side the vehicle came from while the behaviour's
// correction window is open, -10.0 when a neighbour overlaps the vehicle, 0
// otherwise (kRearStepBlocked, with the record). The lists may be null.
void RearEndLateralCorrection(const CDrivingBehavior& behavior, TFahrzeug& vehicle, const Vordermaenner* ownLeaders,
                              const Vordermaenner* ownFollowers, const Vordermaenner* leftLeaders,
                              const Vordermaenner* leftFollowers, const Vordermaenner* rightLeaders,
                              const Vordermaenner* rightFollowers);

// Reports the first node of `leaders` as the vehicle's target: number,
// object and gap (m); 0, invalid and 0 when it holds no element.
void set_front_vehicle(const Vordermaenner& leaders, TFahrzeug& vehicle);

// One neighbour group of a lane-change protocol row.
struct LaneChangeRowNeighbour {
  uint32_t number = 0;
  double speed = -1.0;       // m/s
  double speedDiff = -1.0;   // m/s, own speed minus the neighbour's
  double gap = -1.0;         // m
};
// The row of one executed lane change: the vehicle, its lanes, and the
// leader and follower on the old and the new lane.
struct LaneChangeRow {
  uint32_t vehicleNumber = 0;
  double speed = 0.0;  // m/s
  uint32_t linkNumber = 0;
  int32_t oldLane = 0;
  int32_t newLane = 0;
  LaneChangeRowNeighbour oldLeader, oldFollower, newLeader, newFollower;
};
// Composes the row for a change to `newLane` (the vehicle's lane + 1 or - 1;
// anything else is an internal error and gives false). The protocol writer
// decides whether and where it is written.
bool composeLaneChangeRow(const TFahrzeug& vehicle, const TFahrzeug* oldFollower, const TFahrzeug* leftLeader,
                          const TFahrzeug* rightLeader, int32_t newLane, const Vordermaenner* ownLeaders,
                          const Vordermaenner* leftFollowers, const Vordermaenner* rightFollowers,
                          double leftCorrection, double rightCorrection, LaneChangeRow& row);

}  // namespace zolvan::kernel
