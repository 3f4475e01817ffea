#pragma once
// The car-following regimes: given a vehicle, the object that governs its car
// following (its leader element: a vehicle, a signal head, a stop line, a
// reduced-speed area, or none), the evaluated `Relation` (kernel/relation.h)
// and the driving behaviour, each operation yields the acceleration the
// vehicle applies in this step and fills its expected trajectory
// (kernel/expected_trajectory.h) from the first entry.
//
// Two families of the same shape: W74 (`Wunsch` free driving, `Folgen`
// following, `BremsBX` braking between ABX and SDX, `BremsAX` braking near AX)
// and W99 (`WWunsch`, `WFolgen`, `WBremsBX`, `WBremsAX`); `Aufruecken`
// (closing up to a stop) and `BremsZX` (braking to a lower speed ahead) serve
// both. Limits come from kernel/acceleration.h with the vehicle's
// `DriverLimits`: bmax is bMaximal at the current speed (recomputed), bdes the
// desired deceleration, tol the desired-speed tolerance, bmin the maximum
// deceleration cached in the record for this step.
//
// Every operation writes only the acting vehicle's record (its close-up
// target), `a` and the trajectory; it reads the leader's record. A missing
// record is an internal error; the computation goes on.

#include "kernel/following/expected_trajectory.h"

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;
struct DriverLimits;

// IntacProcTyp: the interaction state stored in the vehicle record. Shown
// outside one higher (1 free .. 12 dwell).
enum IntacProcTyp : int32_t {
  kIntacFree = 0,
  kIntacCloseUp = 1,
  kIntacFollow = 2,
  kIntacBrakeAX = 3,
  kIntacBrakeBX = 4,
  kIntacBrakeZX = 5,
  kIntacBrakeLC = 6,     // lane-change braking
  kIntacBrakeCoop = 7,   // cooperative braking
  kIntacExternal = 8,    // external driver model
  kIntacPass = 9,        // passing within the lane
  kIntacSleep = 10,      // loss of attention
  kIntacDwell = 11,      // dwell at a stop
};
inline constexpr int32_t toInteractionState(IntacProcTyp state) { return static_cast<int32_t>(state) + 1; }

// W74 free driving towards the desired speed; the oscillation around it keeps
// its sign. A slow leader close ahead bends the trajectory into a stop behind it.
void Wunsch(TFahrzeug& vehicle, const TFahrzeug* leader, const Relation& relation, const DriverLimits& limits,
            double& a, TExpectedTrajectory& trajectory);
// W99 free driving.
void WWunsch(TFahrzeug& vehicle, const TFahrzeug* leader, const Relation& relation, const CDrivingBehavior& behavior,
             const DriverLimits& limits, double& a, TExpectedTrajectory& trajectory);

// Closing up to a standing leader, both models: the acceleration for one
// second after which braking at the desired deceleration stops exactly at AX.
// `closeUp` becomes true. `capByLeader` lets a gentle close-up not out-accelerate
// the leader. Writes the record's close-up target.
void Aufruecken(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation,
                const CDrivingBehavior& behavior, const DriverLimits& limits, bool capByLeader, double& a,
                TExpectedTrajectory& trajectory, bool& closeUp);

// Following: W74 oscillates around the leader's speed; W99 keeps the sign of
// its last acceleration at least at cc7.
void Folgen(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, const DriverLimits& limits,
            double& a, TExpectedTrajectory& trajectory);
void WFolgen(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, const CDrivingBehavior& behavior,
             const DriverLimits& limits, double& a, TExpectedTrajectory& trajectory);

// Braking between ABX and SDX: matches the leader's speed over the distance
// left. `leaderStops` becomes true (never false) when the leader is slower
// than 1 m/s and not accelerating.
void BremsBX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, const CDrivingBehavior& behavior,
             double& a, TExpectedTrajectory& trajectory, bool& leaderStops);
void WBremsBX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, double& a,
              TExpectedTrajectory& trajectory, bool& leaderStops);

// Braking near AX.
void BremsAX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, double& a,
             TExpectedTrajectory& trajectory, bool& leaderStops);
void WBremsAX(TFahrzeug& vehicle, const TFahrzeug& leader, const Relation& relation, const CDrivingBehavior& behavior,
              double& a, TExpectedTrajectory& trajectory, bool& leaderStops);

// Braking to the reduced speed of the record (reducedSpeed) reached at dx,
// then crossing the area and accelerating back to the saved desired speed.
void BremsZX(TFahrzeug& vehicle, const Relation& relation, const DriverLimits& limits, double& a,
             TExpectedTrajectory& trajectory);

// After a free-driving operation with a reduced-speed area ahead: once the
// area is nearer than 4 s of driving (4 v), limits `a` to reach its speed and
// sets `state` to BrakeZX.
void LimitToReducedSpeedArea(TFahrzeug& vehicle, const Relation& relation, const DriverLimits& limits, double& a,
                             TExpectedTrajectory& trajectory, int32_t& state);

// Whether the vehicle can still stop within `distance` (m), braking at its
// last acceleration, at least at its maximum deceleration but not harder than
// 4.6 m/s². True for an element without record or vehicle type.
bool CanStopBefore(const TFahrzeug& vehicle, double distance);

}  // namespace zolvan::kernel
