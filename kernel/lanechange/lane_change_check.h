#pragma once
// PruefeSpw ("check lane change"): once per step for a vehicle that is not
// changing lanes, after its car-following decision, whether it starts a lane
// change to the left or the right now.

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct IntacData;
struct NeighbourLists;
class TaskSpecificData;

// `mergeLeft`: a leader on the left lane wants to merge to the right;
// `mergeRight`: one on the right lane wants to merge to the left. On true
// the lane change is started in the vehicle's record and `targetLane` holds
// the target. `direction` receives the direction (+1/-1) of a necessary
// change that waits for a cooperating follower and `demandedDeceleration`
// (m/s²) a braking that makes the change possible; both only from a side
// the vehicle has to or is asked to change to. `laneEndDistance` (m) is the
// distance to the end of the usable stretch of the lane.
bool PruefeSpw(TFahrzeug& vehicle, const IntacData& best, bool hasLeft, bool hasRight, bool mergeLeft,
               bool mergeRight, NeighbourLists& lists, int32_t& targetLane, TFahrzeug* follower,
               const CDrivingBehavior& behavior, double laneEndDistance, int32_t& direction,
               double& demandedDeceleration, TaskSpecificData& task);

}  // namespace zolvan::kernel
