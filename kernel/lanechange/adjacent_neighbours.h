#pragma once
// The neighbours of one vehicle for its decisions in the interaction pass:
// the followers on its own lane and the leaders and followers on the first
// and second lane to each side.

#include "simdata/records/neighbour_list.h"

#include <cstdint>
#include <span>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct LaneCursor;
class TaskSpecificData;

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

// Fills the follower lists and the lists of the adjacent lanes (the lists
// must be empty); false when the run aborted. `cursors` are the interaction
// pass's lane cursors, indexed by lane number: each one's next vehicle lies
// at or behind the vehicle. `ignoreSignals` is set for the driver-model
// exchange, which is told about two followers per lane.
bool CollectNeighbours(const CDrivingBehavior& behavior, TFahrzeug& vehicle, int32_t laneNumber, int32_t laneCount,
                       std::span<LaneCursor> cursors, bool ignoreSignals, bool overtakingPossible,
                       TaskSpecificData& task, bool hasLeft, bool hasRight, NeighbourLists& lists);

}  // namespace zolvan::kernel
