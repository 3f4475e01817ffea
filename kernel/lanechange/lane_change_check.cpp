/*
 * Tries the left side first and then the right, and starts the first change that passes, so the
 * right is not judged once the left is accepted. The wish and the merge requests settle whether a
 * side counts as wanted or as a free change; FzWechseltSpur then judges the gaps with the
 * neighbour lists of that side. Both tries share one set of inputs, whose side fields are
 * overwritten for each.
 */
#include "kernel/lanechange/lane_change_check.h"

#include "kernel/following/interaction_helpers.h"
#include "kernel/following/regime_action.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/lane_change_decision.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/zutils/post_assert.h"

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "lane_change_check";

bool changesLanes(int32_t kind) {
  return kind == kKindCar || kind == kKindHgv || kind == kKindBus || kind == kKindPedestrian || kind == kKindBike;
}

}  // namespace

bool PruefeSpw(TFahrzeug& vehicle, const IntacData& best, bool hasLeft, bool hasRight, bool mergeLeft,
               bool mergeRight, NeighbourLists& lists, int32_t& targetLane, TFahrzeug* follower,
               const CDrivingBehavior& behavior, double laneEndDistance, int32_t& direction,
               double& demandedDeceleration, TaskSpecificData& task) {
  if (!changesLanes(vehicle.kind)) return false;
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  // Cleared before the early return below, so that a vehicle without a lane beside it keeps no
  // value from an earlier step; an accepted change sets forcingInBeside anew.
  vehicle.simVehicle->lateralStep = 0.0;
  vehicle.simVehicle->forcingInBeside = false;
  // With no lane beside it there is no side to change to: the wish and the
  // acceptance checks would be walked for nothing.
  if (!hasLeft && !hasRight) return false;
  bool leftClosed = false;
  bool rightClosed = false;
  const int32_t wish = CurrentWish(vehicle, leftClosed, rightClosed, laneEndDistance);

  LaneChangeInputs in;
  in.deciding = best.object;
  in.decidingDistance = best.distance;
  in.acceleration = best.acceleration;
  in.follower = follower;
  in.relation = &best.relation;
  in.laneEndDistance = laneEndDistance;

  auto trySide = [&](int32_t side, bool wanted, Vordermaenner& leaders, Vordermaenner& followers,
                     const Vordermaenner& beyond, const Vordermaenner& beyondFollowers, int32_t step) {
    in.targetLeaders = &leaders;
    in.targetFollowers = &followers;
    in.beyondLeaders = &beyond;
    in.beyondFollowers = &beyondFollowers;
    in.wanted = wanted;
    int32_t prepared = 0;
    double demanded = 0.0;
    const bool accepted = FzWechseltSpur(vehicle, in, side, behavior, prepared, demanded, task);
    // After an abort the result is dropped, before the outputs or the record's target are written.
    if (run::IsAbortRequested()) return false;
    // Written even when the change is refused. If both sides are wanted (no wish, merge requests
    // from both), the right side's values replace the left's, with 0 and the largest double where
    // it found nothing.
    if (wanted) {
      direction = prepared;
      demandedDeceleration = demanded;
    }
    // A wanted change skips the permission check for the target lane; a free one needs it.
    if (accepted && (wanted || IsVehicleAllowedToDriveOnTargetLane(vehicle, step))) {
      StartLaneChange(vehicle, targetLane, step);
      return true;
    }
    return false;
  };

  if (hasLeft && !LeftNeighbourBlocks(vehicle, lists.own, behavior.OvertakingRightIsPossible)) {
    bool wanted = wish == kLaneChangeWishLeft;
    // A leader on the right merging left makes this vehicle clear its lane to the left, unless it
    // wishes to go right itself.
    if (behavior.coopLaneChange && wish != kLaneChangeWishRight && !leftClosed && mergeRight) wanted = true;
    if (trySide(kLaneChangeWishLeft, wanted, lists.left, lists.leftFollowers, lists.left2, lists.left2Followers, +1)) return true;
    if (run::IsAbortRequested()) return false;
  }
  if (hasRight) {
    if (RightNeighbourBlocks(vehicle, lists.own, behavior.OvertakingLeftIsPossible)) return false;
    bool wanted = wish == kLaneChangeWishRight;
    if (behavior.coopLaneChange && wish != kLaneChangeWishLeft && !rightClosed && mergeLeft) wanted = true;
    if (trySide(kLaneChangeWishRight, wanted, lists.right, lists.rightFollowers, lists.right2, lists.right2Followers, -1)) return true;
  }
  return false;
}

}  // namespace zolvan::kernel
