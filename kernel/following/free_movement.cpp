/*
 * Decides the acceleration of an element that moves without car following. It first assumes free
 * movement and fills the record and trajectory for it, then looks for an object ahead and
 * overwrites those values with braking if the room is short. The result is stored in the record
 * along with the target, and a last search upstream notes the nearest follower.
 */
#include "kernel/following/free_movement.h"

#include "kernel/conflicts/conflict_area_gap.h"
#include "kernel/following/car_following.h"
#include "kernel/following/expected_trajectory.h"
#include "kernel/following/follower_search.h"
#include "kernel/following/interaction_helpers.h"
#include "kernel/following/leader_search.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/lane_change_check.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"

#include <algorithm>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "fussgaenger";
constexpr const char* kSignature =
    "void bearbeite_fussgaenger(TFahrzeug&, const CDrivingBehavior&, TaskSpecificData&, TExpectedTrajectory&)";
constexpr int kLineNoRecord = 301;
constexpr int kMinimumDistanceValue = 0;  // the driver value that holds the personal minimum distance
constexpr double kOneSecond = 1.0;        // s of movement at the desired speed kept as room

}  // namespace

void bearbeite_fussgaenger(TFahrzeug& element, const CDrivingBehavior& behavior, TaskSpecificData& task,
                           TExpectedTrajectory& trajectory) {
  TSimFahrzeug* record = element.simVehicle;
  if (!record) {
    kernelAssert(kSource, kLineNoRecord, kSignature);
    return;
  }
  const double v = record->speed;
  const double vd = record->desiredSpeed;
  const double e = record->driverRandomValues[kMinimumDistanceValue];

  // The missing speed is taken as an acceleration over one second: at 1.0 m/s with a desired 1.4
  // m/s, a is 0.4 m/s².
  double a = vd - v;
  record->gapToTarget = behavior.LookAheadDistMax;
  record->speedDifference = 0.0;
  record->interactionState = kIntacFree;
  if (a != 0.0) {
    trajectory[0] = {a, vd, run::TimeStepLength()};
    trajectory[1] = {0.0, vd, kForever};
  } else {
    trajectory[0] = {0.0, vd, kForever};
  }

  double d = 0.0;
  TFahrzeug* leader = IntacLeader(element, d, behavior, task);
  while (leader && leader->kind == kKindLaneConflict) {
    double timeToConflict = -1.0;
    // A false answer keeps the conflict as the object to brake for; a true one resumes the search
    // from it towards the next object ahead.
    if (!check_conflict_area_gap(element, *leader, d, true, timeToConflict, nullptr, 0.0)) break;
    double more = 0.0;
    leader = IntacVordermannRumpf(element, leader, more, nullptr,
                                  behavior.LookAheadDistMax + std::max(element.position, 0.0), record->route,
                                  record->routePosition, false, behavior, task, true);
    // Each search reports its own shift of the position frame; the sum is needed to measure the
    // distance from the element itself.
    d += more;
  }

  if (!leader) {
    record->targetNumber = 0;
    record->targetObject = CNetObjectRef::GetInvalidRef();
  } else {
    record->targetNumber = leader->number;
    record->targetObject = GetElementObjectRef(*leader);
    const double distance = leader->position - element.position - d;
    record->gapToTarget = distance;
    record->speedDifference = v - (leader->simVehicle ? leader->simVehicle->speed : 0.0);
    const double s = distance - (leader->simVehicle ? leader->simVehicle->length : 0.0);
    // With e 0.5 m, v and vd 1.4 m/s and s 1.5 m, the threshold is 1.9 m, so the element brakes
    // with -1.96 / 2.0 = -0.98 m/s². A standing element with s above e gets -0.1 from the clamp.
    if (s < e + vd * kOneSecond) {
      // The proportional rule grows without bound as the room nears e; no
      // room at all is the strongest braking, so room just above e is too.
      a = s <= e ? kNoRoomDeceleration
                 : std::clamp(-v * v / (2.0 * (s - e)), kNoRoomDeceleration, kMinRoomDeceleration);
      record->interactionState = kIntacBrakeZX;
      trajectory[0] = {a, 0.0, kOneSecond};
      trajectory[1] = {0.0, 0.0, kForever};
    }
  }
  record->decidedAcceleration = a;
  record->expectedTrajectory = trajectory;

  record->reportedTargetNumber = record->targetNumber;
  record->reportedTargetObject = record->targetObject;
  record->reportedGap = record->gapToTarget;

  // A count of 1 can still yield several entries, because the minimum look-back must be covered
  // too; the first entry is the one used. Red heads do not end this search, and the 0.0 sets no
  // minimum distance for connector entries.
  Vordermaenner followers(TBBTLS::getTBBTLS().neighbourNodes);
  IntacHintermaenner(followers, element, behavior.LookBackDistMin, behavior.LookBackDistMax, 0.0, 1, nullptr, task,
                     true, 0.0);
  if (followers.First() && followers.First()->element) record->followerNumber = followers.First()->element->number;
}

}  // namespace zolvan::kernel
