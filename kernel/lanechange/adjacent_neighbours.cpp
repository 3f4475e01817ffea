#include "kernel/lanechange/adjacent_neighbours.h"

#include "kernel/following/follower_search.h"
#include "kernel/following/leader_search.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/driving_behavior.h"

#include <algorithm>

namespace zolvan::kernel {
namespace {

constexpr int32_t kDriverModelFollowers = 2;  // followers per lane a driver model is told about
constexpr int32_t kDecisionFollowers = 1;     // followers per adjacent lane the own decisions need
constexpr uint32_t kBeyondLeadersPerObserved = 2;  // leaders seen on a lane beyond, per observed vehicle

bool aborted() { return run::IsAbortRequested(); }

struct SideLists {
  Vordermaenner* leaders;
  Vordermaenner* followers;
  TFahrzeug** nearest;
  double* nearestOffset;
};

// Leaders and followers of `lane`, seen from `vehicle`. False on abort.
// `decisionFollowers` is how many followers the own decisions need there.
bool collectLane(const CDrivingBehavior& behavior, TFahrzeug& vehicle, int32_t lane, std::span<LaneCursor> cursors,
                 bool ignoreSignals, uint32_t observed, int32_t decisionFollowers, TaskSpecificData& task,
                 SideLists side, NeighbourLists& lists) {
  if (lane < 1 || static_cast<std::size_t>(lane) >= cursors.size()) return true;
  TFahrzeug* start = cursors[static_cast<std::size_t>(lane)].nextUpstream;
  if (!start) return true;
  while (start->next && (start->next->kind == kKindMarker || start->next->position <= vehicle.position))
    start = start->next;
  while (start->kind == kKindMarker && start->previous) start = start->previous;
  TFahrzeug* ahead = start->next;
  while (ahead && ahead->kind == kKindMarker) ahead = ahead->next;
  lists.elementAhead = ahead;

  IntacLeadersFrom(*side.leaders, vehicle, start, ignoreSignals, behavior, observed, task);
  if (aborted()) return false;
  if (side.nearest) {
    const Vordermann* first = side.leaders->First();
    *side.nearest = first ? first->element : nullptr;
    *side.nearestOffset = first && first->element ? first->distanceOffset : 0.0;
  }

  // The lane change is judged on these followers, so a vehicle placed on
  // that lane in this step is one of them; and so is one behind a red head
  // beside the vehicle's body, which it may draw up to.
  TFahrzeug* from = start;
  while (from->next && from->position <= vehicle.position) from = from->next;
  const double rear = vehicle.position - (vehicle.simVehicle ? vehicle.simVehicle->length : 0.0);
  IntacHintermaenner(*side.followers, *from, behavior.LookBackDistMin,
                     behavior.LookBackDistMax + (from->position - vehicle.position), 0.0,
                     ignoreSignals ? kDriverModelFollowers : decisionFollowers, nullptr, task, false, 0.0, true, rear);
  return !aborted();
}

}  // namespace

void NeighbourLists::ReleaseAll() {
  // Called for every vehicle in every step, mostly with all but a few lists
  // empty: one test per list, without building a list of the lists.
  const auto release = [](Vordermaenner& list) {
    if (!list.Empty()) list.ReleaseNodes();
  };
  release(own);
  release(ownFollowers);
  release(left);
  release(leftFollowers);
  release(right);
  release(rightFollowers);
  release(left2);
  release(left2Followers);
  release(right2);
  release(right2Followers);
  nearestLeft = nullptr;
  nearestLeftOffset = 0.0;
  nearestRight = nullptr;
  nearestRightOffset = 0.0;
  elementAhead = nullptr;
}

bool CollectNeighbours(const CDrivingBehavior& behavior, TFahrzeug& vehicle, int32_t laneNumber, int32_t laneCount,
                       std::span<LaneCursor> cursors, bool ignoreSignals, bool overtakingPossible,
                       TaskSpecificData& task, bool hasLeft, bool hasRight, NeighbourLists& lists) {
  const uint32_t observed = behavior.ObservedVehicles;
  if (hasLeft && !collectLane(behavior, vehicle, laneNumber + 1, cursors, ignoreSignals, observed + 1,
                              kDecisionFollowers, task,
                              {&lists.left, &lists.leftFollowers, &lists.nearestLeft, &lists.nearestLeftOffset},
                              lists))
    return false;
  if (hasRight && !collectLane(behavior, vehicle, laneNumber - 1, cursors, ignoreSignals, observed + 1,
                               kDecisionFollowers, task,
                               {&lists.right, &lists.rightFollowers, &lists.nearestRight, &lists.nearestRightOffset},
                               lists))
    return false;

  int32_t count = 0;
  if (overtakingPossible) {
    count = ignoreSignals ? kDriverModelFollowers : static_cast<int32_t>(observed);
  } else if (ignoreSignals) {
    count = kDriverModelFollowers;
  } else if (behavior.lateralRearCorrectionOn || run::AutomationRunFlag()) {
    count = static_cast<int32_t>(observed);
  }
  if (count > 0)
    IntacHintermaenner(lists.ownFollowers, vehicle, behavior.LookBackDistMin, behavior.LookBackDistMax, 0.0, count,
                       nullptr, task, false, 0.0);

  // On the lanes beyond, a vehicle behind that is about to cross into the
  // lane between is judged against the vehicle's rear; the nearest one
  // behind often stays where it is and would hide it, so as many are seen
  // behind as ahead (at least one: a count of 0 would take every one in
  // sight).
  // Ahead, likewise, one crossing over from farther up the lane beyond is
  // hidden by a queue standing there: twice the observed vehicles are seen.
  const int32_t beyondFollowers = std::max(static_cast<int32_t>(observed), kDecisionFollowers);
  const uint32_t beyondLeaders = observed * kBeyondLeadersPerObserved;
  if (laneNumber < laneCount - 1 &&
      !collectLane(behavior, vehicle, laneNumber + 2, cursors, ignoreSignals, beyondLeaders, beyondFollowers, task,
                   {&lists.left2, &lists.left2Followers, nullptr, nullptr}, lists))
    return false;
  if (laneNumber > 2 && !collectLane(behavior, vehicle, laneNumber - 2, cursors, ignoreSignals, beyondLeaders,
                                     beyondFollowers, task, {&lists.right2, &lists.right2Followers, nullptr, nullptr},
                                     lists))
    return false;
  return true;
}

}  // namespace zolvan::kernel
