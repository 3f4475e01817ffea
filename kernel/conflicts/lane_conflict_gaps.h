#pragma once
// The gap list of a lane-conflict marker (kind 11): the vehicles of the other
// lane of the conflict that are in the conflict zone or approach it, with the
// simulation seconds at which they will enter and leave it. The list is
// rebuilt for every marker at the end of each time step (RebuildGapList, one
// lane conflict per task, each writing only its own markers' lists) and read
// without locks by the interaction pass of the next step: the leader search
// takes other-lane vehicles of merging conflicts as leaders from it, the
// conflict-area gap check accepts or rejects gaps from it.
//
// Storage: a circular list of scalable-allocator nodes behind the sentinel
// that the marker's record owns (TSimFahrzeug::laneConflictList); each node
// carries one entry right behind its links, so the reserve frees the nodes
// with the marker.

#include "kernel/following/expected_trajectory.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/lane_conflict_sim_data.h"

#include <cstddef>
#include <iterator>
#include <span>

namespace zolvan::kernel {

class TaskSpecificData;

// One entry of a gap list.
struct LaneConflictGap {
  TFahrzeug* vehicle = nullptr;  // the other lane's vehicle
  double gap = 0.0;              // m, its front to the end of the zone on its lane; negative past the end
  double frontIn = 0.0;          // s, when its front reaches the zone start; now when already in the zone
  double rearIn = -1.0;          // s, when its rear reaches the zone start; -1 for crossing conflicts
  double out = 0.0;              // s, when its rear leaves the zone
  // m, added to a position on the vehicle's link to give the position on the
  // other marker's lane (the vehicle may stand on a link up- or downstream).
  double linkOffset = 0.0;
  // Its commitment to drive through a zone reaches beyond the start of this
  // one: it will not stop before it.
  bool committed = false;
  // Its expected trajectory when the list was built, up to the piece that
  // ends it (all pieces when none does); empty in the lists of crossing and
  // branching conflicts, whose checks read none. In a list the pieces are
  // the node's own.
  std::span<const TrajectoryPiece> trajectory;
};

// A gap-list node: its links first, so a GapListNode* of an entry node is the
// entry's address. The entry's trajectory pieces follow the node in the same
// block, as many as the trajectory uses: most vehicles expect one to three
// pieces, so a node takes a half or less of the block that all eight would.
struct GapListEntryNode {
  GapListNode links;
  LaneConflictGap entry;
};

// The entries of one gap list, nearest to the zone's end first; a
// bidirectional range, so readers may walk it from either end.
class GapListRange {
 public:
  class iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = LaneConflictGap;
    using difference_type = std::ptrdiff_t;
    using pointer = const LaneConflictGap*;
    using reference = const LaneConflictGap&;

    iterator() = default;
    explicit iterator(const GapListNode* node) : node_(node) {}
    reference operator*() const { return reinterpret_cast<const GapListEntryNode*>(node_)->entry; }
    pointer operator->() const { return &**this; }
    iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    iterator& operator--() {
      node_ = node_->previous;
      return *this;
    }
    iterator operator--(int) {
      iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    const GapListNode* node_ = nullptr;
  };
  using reverse_iterator = std::reverse_iterator<iterator>;

  GapListRange() = default;
  explicit GapListRange(const GapListNode* sentinel) : sentinel_(sentinel) {}

  iterator begin() const { return iterator(sentinel_ ? sentinel_->next : nullptr); }
  iterator end() const { return iterator(sentinel_); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  bool empty() const { return begin() == end(); }
  std::size_t size() const;

 private:
  const GapListNode* sentinel_ = nullptr;
};

struct LaneConflictGaps {
  // merging, branching, or crossing the lane beside after leaving its link
  // part-way: the other lane's vehicles are leaders
  bool leadersFromOtherLane = false;
  TFahrzeug* otherMarker = nullptr;   // null without the conflict's run-time record
  GapListRange entries;               // nearest to the zone's end first
};

// The marker's conflict type, its other marker and its gap list. A marker
// without record or conflict gives no entries and no other marker.
LaneConflictGaps LaneConflictGapsOf(const TFahrzeug& marker);

// The marker's gap list alone, without its conflict's other settings.
inline GapListRange GapListOf(const TFahrzeug& marker) {
  return GapListRange(marker.simVehicle ? marker.simVehicle->laneConflictList : nullptr);
}

// Empties the marker's gap list; the nodes go back to the scalable allocator.
void ClearGapList(TFahrzeug& marker);

// Enters `entry` in the marker's gap list before the first entry with a
// greater or equal gap; a vehicle already listed is not entered twice. False
// when no node could be had (reported as lack of memory).
bool InsertGap(TFahrzeug& marker, const LaneConflictGap& entry);

// Enters a crowd of pedestrians on the other (pedestrian) lane at the end of
// the marker's list: an entry without vehicle that holds the zone from
// `frontIn` to `out` (s). The caller enters crowds in time order. False when
// no node could be had.
bool AppendCrowdGap(TFahrzeug& marker, double frontIn, double out);

// What the rebuild needs of the conflict area.
struct GapListSettings {
  double lookBackM = 100.0;          // m beyond the other zone's start in which approaching vehicles count
  bool includeLaneChangers = false;  // vehicles changing into the other lane from its neighbours count too
  double simulationPeriodS = 0.0;    // s; a time later than it means never
};
// How far downstream of the other marker the vehicle in the other zone is
// searched: kInZoneSearchM (simdata/lane_conflict_sim_data.h), which the
// lane conflict's own reach uses as well.
// The approaching vehicles the list holds at most (besides the one in the zone
// and lane changers).
inline constexpr int32_t kApproachingVehicles = 3;

// Rebuilds the gap list of `marker` from the other lane of its conflict, whose
// marker is `other`: the vehicle whose front has passed the other zone's end
// while its rear is still in it, then the approaching vehicles within the
// look-back, nearest first. Called after the vehicles have moved, so every
// distance handed to the arrival-time estimate is lengthened by the distance
// the vehicle covered in this step. The searches take their list nodes from
// `pool`, which belongs to the calling thread; lack of memory is reported
// and leaves the list as far as it got.
void RebuildGapList(TFahrzeug& marker, const TFahrzeug& other, const GapListSettings& settings,
                    TaskSpecificData& task, NeighbourNodePool& pool);

}  // namespace zolvan::kernel
