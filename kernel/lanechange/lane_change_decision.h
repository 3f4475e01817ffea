#pragma once
// FzWechseltSpur ("vehicle changes lane"): whether a vehicle changes now to
// one neighbouring lane. A necessary change (route, desired lane, a merging
// neighbour) is accepted when the gap to the new leader is safe and the new
// follower accepts it; a free change (overtaking) is not made by this
// decision yet and gives up its wish.

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;
class TaskSpecificData;
class Vordermaenner;

// The caller's view of the decision: the target-lane lists and what decided
// the vehicle's acceleration on its own lane.
struct LaneChangeInputs {
  TFahrzeug* deciding = nullptr;    // C: object that decided the acceleration (null: none)
  double decidingDistance = 0.0;    // dx, m front to front
  double acceleration = 0.0;        // a0, m/s² decided for this step
  Vordermaenner* targetLeaders = nullptr;     // Lt
  Vordermaenner* targetFollowers = nullptr;   // Ft
  const Vordermaenner* beyondLeaders = nullptr;  // L2, the lane beyond the target (may be null)
  TFahrzeug* follower = nullptr;    // F0, the direct follower on the own lane (may be null)
  const Relation* relation = nullptr;  // R of the deciding object
  bool wanted = false;
  double laneEndDistance = 0.0;     // dE, m
};

// The allowed deceleration (m/s², negative) of a necessary change `dE` m
// before the end of the lane.
double NecessaryLaneChangeDeceleration(const TFahrzeug& vehicle, const CDrivingBehavior& behavior, double dE);

// `side` is kLaneChangeWishLeft or kLaneChangeWishRight. `preparedDirection`
// (+1/-1) is set when the vehicle should wait for a cooperating follower,
// `demandedDeceleration` (m/s², largest double: none) when the vehicle
// should brake to make the change possible.
bool FzWechseltSpur(TFahrzeug& vehicle, const LaneChangeInputs& in, int32_t side, const CDrivingBehavior& behavior,
                    int32_t& preparedDirection, double& demandedDeceleration, TaskSpecificData& task);

}  // namespace zolvan::kernel
