#pragma once
// Which neighbouring lane a vehicle wants for its route, whether it may use a
// neighbouring lane at all, and how the traffic on a target lane is judged
// before a lane change: the relation to the new leader, the relation of the
// vehicles that would follow it there, and whether a vehicle beside it in its
// own lane blocks the way.

#include "kernel/following/relation.h"

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
class Vordermaenner;

// Lane-change wish codes: to the lane with the next higher number (left), to
// the next lower one (right), none.
inline constexpr int32_t kLaneChangeWishLeft = 100;
inline constexpr int32_t kLaneChangeWishRight = 0;
inline constexpr int32_t kNoLaneChangeWish = 9999;

// Whether the vehicle's type may drive on the lane `offset` lanes beside its
// own (-1 right, 0 own, +1 left) and cross every lane boundary on the way.
// A lane outside the link is an internal error and gives false.
bool IsVehicleAllowedToDriveOnTargetLane(const TFahrzeug& vehicle, int32_t offset);

// WunschSpwRichtung ("desired lane-change direction"): kLaneChangeWishLeft,
// kLaneChangeWishRight or kNoLaneChangeWish, from the vehicle's desired lane
// or else from its route (the current or, `current` false, the previous
// step's route state). The optional outputs receive whether the lane to the
// left / right is unusable; `distance` (m), when it holds 0 and a desired
// lane decides, becomes kDesiredLaneDistance.
inline constexpr double kDesiredLaneDistance = 250.0;  // m
int32_t WunschSpwRichtung(const TFahrzeug& vehicle, bool current = false, bool* leftUnusable = nullptr,
                          bool* rightUnusable = nullptr, double* distance = nullptr);

// WunschSpwRichtung with `current` false and no outputs, worked out once per
// vehicle and step. The interaction pass asks it of the vehicles beside, often
// of one vehicle several times, and nothing it depends on (lane, position,
// previous route state, desired lane, lane closures) changes during the pass.
// Only for the interaction pass: within one step it keeps the first answer.
int32_t PreviousStepWish(const TFahrzeug& vehicle);
// WunschSpwRichtung with `current` true and all outputs. While the vehicle's
// route state is still the previous step's (as it is from the routing
// decisions until the vehicle moves on), the answer is also kept as the
// previous step's wish, which the vehicles behind beside then ask for.
// Interaction pass only.
int32_t CurrentWish(const TFahrzeug& vehicle, bool& leftUnusable, bool& rightUnusable, double& distance);

// calc_rel_vm: `relation` (to the object deciding on the own lane) copied
// into `adapted` with the thresholds of the lane-change side under the
// outside rule; under any other lane-change rule `adapted` is left as it is.
void calc_rel_vm(const TFahrzeug& vehicle, const Relation& relation, const CDrivingBehavior& behavior,
                 bool overtakingSide, Relation& adapted);

// The vehicle's relation to `leader` on the target lane (null: a free
// relation), evaluated with factor 1 and adapted under the outside rule.
void calc_rel_nvm(const TFahrzeug& vehicle, const TFahrzeug* leader, double offset, const CDrivingBehavior& behavior,
                  bool overtakingSide, Relation& relation);

// What the vehicles behind on the target lane make of the vehicle as their
// new leader.
struct FollowerJudgement {
  Relation relation;               // the strictest follower's view of the vehicle
  bool accepted = true;            // every judged follower accepts the gap
  double smallestGap = 0.0;        // m, vehicle's rear to the nearest follower's front
  TFahrzeug* nearest = nullptr;    // that follower (null: none)
};
// `wideCheck` selects the deceleration-based test of a necessary change;
// `waitingTime` (s) and `laneEndDistance` (m) loosen the tests as the
// respective rules say.
FollowerJudgement calc_rel_nhm_rel(const TFahrzeug& vehicle, const Vordermaenner& followers,
                                   const CDrivingBehavior& behavior, bool overtakingSide, bool wideCheck,
                                   double waitingTime, double laneEndDistance, int32_t targetLane);

// Whether a vehicle ahead in the own lane, lying to the left (right) of the
// vehicle, blocks a move that way; `withBraking` also counts one it could
// not brake for.
bool LeftNeighbourBlocks(const TFahrzeug& vehicle, const Vordermaenner& leaders, bool withBraking);
bool RightNeighbourBlocks(const TFahrzeug& vehicle, const Vordermaenner& leaders, bool withBraking);

// Whether the vehicle should make room for a leader on an adjacent lane that
// wants to come over into its lane and that it would reach, at its speed
// plus the behaviour's cooperative speed difference, within the cooperative
// collision time: `toLeft` for the first leader on the left lane wanting to
// go right, `toRight` for the first on the right lane wanting to go left.
void CooperativeLaneChangeCheck(const Vordermaenner& leftLeaders, const TFahrzeug& vehicle,
                                const CDrivingBehavior& behavior, const Vordermaenner& rightLeaders, bool& toLeft,
                                bool& toRight);

}  // namespace zolvan::kernel
