#pragma once
// Aktion ("action"): for one vehicle and one object ahead of it, picks the
// car-following regime and lets the regime's operation (kernel/car_following.h)
// compute the acceleration and the expected trajectory. Adds what is not
// plain car following: behaviours without interaction, overlaps, passing and
// overtaking within the lane, reduced-speed areas, block signals, and closing
// up to a slow or standing leader.
//
// IntacData: a decision of the interaction pass, the relation to the deciding
// object together with the acceleration and interaction state it gives.

#include "kernel/following/expected_trajectory.h"
#include "kernel/following/relation.h"

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct DriverLimits;
struct TFahrzeug;
class TaskSpecificData;

// The largest double: no acceleration decided yet.
inline constexpr double kNoAccelerationYet = 1.7976931348623157e308;

struct IntacData {
  Relation relation;
  double acceleration = kNoAccelerationYet;  // m/s²
  double distance = 0.0;         // m, to the deciding object
  double speedDifference = 0.0;  // m/s
  double nearDistance = 0.0;     // m, ABX of the deciding relation
  bool braking = false;          // a closing-up distance was set
  double brakedDistance = 0.0;   // m, the closing-up distance (AX)
  int32_t state = 0;             // IntacProcTyp
  TFahrzeug* object = nullptr;
};

// The decision record at its start: a fresh relation (InitRelation) and
// every further field zero or null.
void InitRelationScratch(IntacData& scratch);

// Everything Aktion decides for one object.
struct ActionResult {
  double distance = 0.0;         // m
  double speedDifference = 0.0;  // m/s
  double acceleration = 0.0;     // m/s²
  double nearDistance = 0.0;     // m
  int32_t state = 0;             // IntacProcTyp
  bool closingUpPastLeader = false;
  double closingUpDistance = 0.0;  // m, AX when closing up past the leader
};

// `relation` has been evaluated (Bewertung) and classified. `ownLane` is set
// for the real evaluation of an object on the vehicle's own lane; clear for
// hypothetical evaluations, which leave the speed-reduction state alone and
// never pass or overtake. `follower` is the vehicle directly behind on the
// own lane (or null). Writes only the vehicle's record, `result` and
// `trajectory`.
void Aktion(TFahrzeug& vehicle, TFahrzeug* object, Relation& relation, ActionResult& result, TFahrzeug* follower,
            const CDrivingBehavior& behavior, int32_t laneNumber, bool ownLane, TaskSpecificData& task,
            TExpectedTrajectory& trajectory);
// The same with the vehicle's limits under `behavior` (driverLimitsOf) as the
// caller already has them for this step.
void Aktion(TFahrzeug& vehicle, TFahrzeug* object, Relation& relation, ActionResult& result, TFahrzeug* follower,
            const CDrivingBehavior& behavior, int32_t laneNumber, bool ownLane, TaskSpecificData& task,
            TExpectedTrajectory& trajectory, const DriverLimits& limits);

}  // namespace zolvan::kernel
