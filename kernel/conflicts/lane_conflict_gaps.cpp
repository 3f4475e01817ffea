#include "kernel/conflicts/lane_conflict_gaps.h"

#include "kernel/following/follower_search.h"
#include "kernel/following/interaction_helpers.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/scalable_memory.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace zolvan::kernel {
namespace {

// An exit point this close to its lane's end leads on to the next link.
constexpr double kLaneEndToleranceM = 0.01;
// Approaching vehicles follow the lane back across a connector entry this far
// short of the zone's start, m.
constexpr double kConnectorEntryMarginM = 0.5;

const CLink* linkOf(const TFahrzeug& element) {
  return element.lane && element.lane->GetLane() ? element.lane->GetLane()->GetLink() : nullptr;
}

double lengthOf(const TFahrzeug& element) { return element.simVehicle ? element.simVehicle->length : 0.0; }

// The distance the vehicle covered in this step, m.
double movedThisStep(const TFahrzeug& vehicle) {
  return vehicle.simVehicle ? vehicle.position - vehicle.simVehicle->previousPosition : 0.0;
}

// Exit points whose lane-end test a walk downstream put off, at most this many.
constexpr int kDeferredExitPoints = 8;

// Whether the vehicle's body still reaches back onto `lane`, a lane its
// front has left: its rear has not yet passed that lane's exit.
bool bodyReachesBackOnto(const TFahrzeug& vehicle, const simdata::CLaneSimData* lane) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  for (int32_t i = 0; i < r.ringCount; ++i) {
    const PassedLane& entry = r.passedLanes[static_cast<std::size_t>((r.ringStart + i) % kPassedLanesRingSize)];
    if (entry.lane == lane && r.odometer < entry.releaseOdometer) return true;
  }
  return false;
}

// Where the walk came onto a lane part-way along it (`crossed`, the exit point
// it crossed to come onto it: a connector that joins a link mid-way), a
// vehicle whose rear (`rear`, m on that lane) reaches back over the joining
// point came along that lane itself, unless its body still reaches back onto
// the connector: it is beside the zone, not in it.
bool besideZone(const TFahrzeug& vehicle, double rear, const TFahrzeug* crossed) {
  return crossed && crossed->partner->position > kLaneEndToleranceM && rear < crossed->partner->position &&
         !bodyReachesBackOnto(vehicle, crossed->lane);
}

// The nearest vehicle on the connector that leaves the walk's lane at the
// exit point `exit` part-way along it, when its rear still reaches back over
// `exit` and upstream of `other`; `shift` (m) as for vehicleInZone, updated
// to the connector's lane when one is found. `crossed` as for besideZone.
TFahrzeug* turnedOffInZone(const TFahrzeug& other, const TFahrzeug& exit, double& shift, const TFahrzeug* crossed) {
  const double branchShift = shift + exit.partner->position - exit.position;
  for (const TFahrzeug* e = exit.partner->next; e && !e->isSentinel(); e = e->next) {
    if (!e->isVehicle() || !e->simVehicle) continue;
    const double rear = e->position - e->simVehicle->length;
    if (!(rear - branchShift < other.position)) return nullptr;
    const double rearOnLane = rear - exit.partner->position + exit.position;
    if (!bodyReachesBackOnto(*e, exit.lane) || besideZone(*e, rearOnLane, crossed)) return nullptr;
    shift = branchShift;
    return const_cast<TFahrzeug*>(e);
  }
  return nullptr;
}

// The nearest vehicle downstream of `other` within kInZoneSearchM whose rear
// is still upstream of it, with the offset `shift` (m) at which it was found:
// its position minus `shift` lies on the other marker's lane. The walk
// follows the lane across the exit point at its end. Across a branching
// connector it takes only the connector's nearest vehicle whose body still
// reaches back over the branch: a lorry that came onto a roundabout's inner
// lane and leaves it again at the next exit, its rear still across the outer
// lane where it entered, is in that zone; other vehicles of the connector
// have left this lane.
//
// Whether an exit point lies at its lane's end needs the link's length, whose
// lookup checks the link's points; most walks need not know. At an exit point
// that is the last element of its lane, staying on the lane finds nothing, so
// the walk crosses at once and tests the lane end only when it finds a
// vehicle: found behind an exit point short of the lane's end, the vehicle
// counts only as one that turned off there.
TFahrzeug* vehicleInZone(const TFahrzeug& other, double& shift) {
  shift = 0.0;
  std::array<const TFahrzeug*, kDeferredExitPoints> deferred;
  int deferredCount = 0;
  const TFahrzeug* crossed = nullptr;        // the exit point the walk crossed last
  const TFahrzeug* crossedBefore = nullptr;  // and the one before it
  const TFahrzeug* e = &other;
  for (;;) {
    e = e->next;
    if (!e || e->isSentinel()) return nullptr;
    if (e->position - shift - other.position > kInZoneSearchM) return nullptr;
    if (e->kind == kKindExitPoint) {
      const CLink* link = linkOf(*e);
      if (!e->partner || !link) continue;
      const bool lastOnLane = !e->next || e->next->isSentinel();
      if (lastOnLane && deferredCount < kDeferredExitPoints) {
        deferred[static_cast<std::size_t>(deferredCount++)] = e;
      } else if (e->position < link->GetLength() - kLaneEndToleranceM) {
        double branchShift = shift;
        TFahrzeug* turned = turnedOffInZone(other, *e, branchShift, crossed);
        if (!turned) continue;
        for (int i = 0; i < deferredCount; ++i) {
          const TFahrzeug* exit = deferred[static_cast<std::size_t>(i)];
          if (exit->position < linkOf(*exit)->GetLength() - kLaneEndToleranceM) return nullptr;
        }
        shift = branchShift;
        return turned;
      }
      shift += e->partner->position - e->position;
      crossedBefore = crossed;
      crossed = e;
      e = e->partner;
      continue;
    }
    if (!e->isVehicle() || !e->simVehicle) continue;
    const double rear = e->position - e->simVehicle->length;
    if (!(rear - shift < other.position)) return nullptr;
    bool turnedOff = false;
    for (int i = 0; i < deferredCount; ++i) {
      const TFahrzeug* exit = deferred[static_cast<std::size_t>(i)];
      if (exit->position >= linkOf(*exit)->GetLength() - kLaneEndToleranceM) continue;
      // A branch: only the one that turned off there while its body still
      // reaches back over it counts.
      if (exit != crossed || !bodyReachesBackOnto(*e, exit->lane)) return nullptr;
      turnedOff = true;
    }
    if (turnedOff ? besideZone(*e, rear - crossed->partner->position + crossed->position, crossedBefore)
                  : besideZone(*e, rear, crossed))
      return nullptr;
    return const_cast<TFahrzeug*>(e);
  }
}

// Vehicles on the lanes beside the other marker's that are changing into its
// lane, appended to `approaching` when not yet in it.
void addLaneChangers(Vordermaenner& approaching, const TFahrzeug& other, double lookBack, TaskSpecificData& task,
                     NeighbourNodePool& pool) {
  const CLink* link = linkOf(other);
  if (!link) return;
  for (const int32_t side : {-1, +1}) {
    const CLane* lane = link->GetLane(static_cast<std::size_t>(other.laneNumber + side));
    auto* record = lane ? lane->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
    if (!record) continue;
    const TFahrzeug* start = record->head()->next;
    while (!start->isSentinel() && start->position < other.position) start = start->next;
    // The look-backs count from `start`, d past the other marker. The lanes
    // of one link share its positions, so the entries carry no offset: an
    // offset of d would move every lane changer d farther from the zone.
    const double d = start->position - other.position;
    const double zone = lengthOf(other);
    Vordermaenner beside(pool);
    IntacHintermaenner(beside, *start, d + zone, d + lookBack, 0.0, 0, nullptr, task, true,
                       d + zone - kConnectorEntryMarginM);
    // From the lower (right) lane a change towards the other lane goes left (+1).
    const int32_t towards = -side;
    for (const Vordermann* n = beside.First(); n; n = n->next) {
      const TFahrzeug* v = n->element;
      if (!v || !v->simVehicle || v->simVehicle->laneChange != towards || approaching.Contains(v)) continue;
      approaching.Append(n->element, n->distanceOffset);
    }
  }
}

// The approaching vehicles as the follower search finds them with the gap
// list's settings (at most kApproachingVehicles, red signals passed, no
// marker, no vehicle of this step), gathered without list nodes. Anything
// the search would report, and more vehicles than fit, leave `unsure` set:
// the caller then runs the follower search itself.
struct Approaching {
  struct Found {
    TFahrzeug* vehicle;
    double offset;
  };
  static constexpr int kCapacity = 16;
  std::array<Found, kCapacity> found;
  int count = 0;
  bool unsure = false;
};

// Below this the search takes no minimum look-back, m.
constexpr double kNoMinimumLookBack = -0.0001;

// One level of the search from `start`. A connector entry that is the last
// element the level would look at continues the walk in the same loop on
// the connector's lane, as the search's nested level would.
void walkUpstream(Approaching& out, const TFahrzeug& start, double minLookBack, double maxLookBack, double offset,
                  int32_t count, double connectorDistance, double now) {
  const TFahrzeug* element = &start;
  int32_t appended = 0;
  if (minLookBack == 0.0) minLookBack = kNoMinimumLookBack;
  for (const TFahrzeug* p = element->previous; p; p = p->previous) {
    const double behind = element->position - p->position;
    if (behind > maxLookBack) return;
    const int32_t kind = p->kind;
    if (kind <= 0 || kind > kKindMarker) {
      out.unsure = true;
      return;
    }
    if (kind == kKindSentinel) return;
    if (kind == kKindMarker) {
      if (p->code != kCodeConnectorEntry || !p->partner) continue;
      if (!FollowsConnectorEntry(*p, behind, connectorDistance)) continue;
      const int32_t rest = (count == 0 || appended >= count) ? 0 : count - appended;
      const double nestedMin = minLookBack - behind;
      const double nestedMax = maxLookBack - behind;
      const double nestedOffset = offset - (p->position - p->partner->position);
      const TFahrzeug* before = p->previous;
      if (!before || before->kind == kKindSentinel || element->position - before->position > maxLookBack) {
        element = p->partner;
        minLookBack = nestedMin == 0.0 ? kNoMinimumLookBack : nestedMin;
        maxLookBack = nestedMax;
        offset = nestedOffset;
        count = rest;
        connectorDistance = 0.0;
        appended = 0;
        p = element;  // the loop steps on to the element before it
        continue;
      }
      walkUpstream(out, *p->partner, nestedMin, nestedMax, nestedOffset, rest, 0.0, now);
      if (out.unsure) return;
      continue;
    }
    if (!isVehicleKind(kind)) continue;
    if (!p->simVehicle) {
      out.unsure = true;
      return;
    }
    if (!(p->simVehicle->creationTime < now)) continue;
    if (out.count == Approaching::kCapacity) {
      out.unsure = true;
      return;
    }
    out.found[static_cast<std::size_t>(out.count++)] = {const_cast<TFahrzeug*>(p), offset};
    ++appended;
    if (count != 0 && appended >= count && behind > minLookBack) return;
  }
}

GapListNode* sentinelOf(const TFahrzeug& marker) {
  return marker.simVehicle ? marker.simVehicle->laneConflictList : nullptr;
}

// Nodes of a list being rebuilt, kept for its new entries instead of going
// back to the allocator and coming out again for every entry of every step.
GapListNode* detachNodes(TFahrzeug& marker) {
  GapListNode* sentinel = sentinelOf(marker);
  if (!sentinel) return nullptr;
  GapListNode* first = sentinel->next == sentinel ? nullptr : sentinel->next;
  if (first) sentinel->previous->next = nullptr;
  sentinel->next = sentinel->previous = sentinel;
  return first;
}


// Where an entry for `vehicle` with `gap` goes in the list: before the first
// entry with a greater or equal gap; null when the vehicle is already listed.
GapListNode* placeFor(GapListNode* sentinel, const TFahrzeug* vehicle, double gap) {
  for (GapListNode* n = sentinel->next; n != sentinel; n = n->next)
    if (reinterpret_cast<GapListEntryNode*>(n)->entry.vehicle == vehicle) return nullptr;
  GapListNode* before = sentinel->next;
  while (before != sentinel && reinterpret_cast<GapListEntryNode*>(before)->entry.gap < gap) before = before->next;
  return before;
}

// What an entry without a trajectory shows: the start value of a trajectory,
// one piece that holds for ever.
constexpr std::array<TrajectoryPiece, 1> kStartTrajectory{};

// The pieces of `trajectory` that a reader walks: up to and including the
// first with a negative duration, or all of them when none has one.
std::span<const TrajectoryPiece> usedPieces(std::span<const TrajectoryPiece> trajectory) {
  if (trajectory.empty()) return kStartTrajectory;
  std::size_t n = 0;
  while (n < trajectory.size() && !(trajectory[n].duration < 0.0)) ++n;
  return trajectory.first(n < trajectory.size() ? n + 1 : n);
}

// The pieces that follow `node` in its block.
TrajectoryPiece* piecesOf(GapListEntryNode* node) {
  std::byte* tail = reinterpret_cast<std::byte*>(node) + sizeof(GapListEntryNode);
  return std::launder(reinterpret_cast<TrajectoryPiece*>(tail));
}

// A node for a new entry with `pieces` trajectory pieces: the first node of
// the chain `spare` (linked by next) with room for exactly that many, or a
// new one; null, reported, when none can be had. Spares of other sizes stay
// in the chain.
GapListEntryNode* takeNode(GapListNode*& spare, std::size_t pieces) {
  for (GapListNode** link = &spare; *link; link = &(*link)->next) {
    auto* node = reinterpret_cast<GapListEntryNode*>(*link);
    if (node->entry.trajectory.size() == pieces) {
      *link = node->links.next;
      return node;
    }
  }
  void* memory = scalableMalloc(sizeof(GapListEntryNode) + pieces * sizeof(TrajectoryPiece));
  if (!memory) {
    reportOutOfMemory();
    return nullptr;
  }
  auto* node = new (memory) GapListEntryNode{};
  TrajectoryPiece* tail = std::uninitialized_value_construct_n(piecesOf(node), pieces) - pieces;
  node->entry.trajectory = {tail, pieces};
  return node;
}

// Copies `source` into the pieces of `node`, which has room for exactly them.
std::span<const TrajectoryPiece> copyPieces(GapListEntryNode* node, std::span<const TrajectoryPiece> source) {
  TrajectoryPiece* tail = piecesOf(node);
  std::copy(source.begin(), source.end(), tail);
  return {tail, source.size()};
}

void linkBefore(GapListNode* before, GapListEntryNode* node) {
  node->links.next = before;
  node->links.previous = before->previous;
  before->previous->next = &node->links;
  before->previous = &node->links;
}

// InsertGap, taking the node from `spare` first.
bool insertGap(TFahrzeug& marker, const LaneConflictGap& entry, GapListNode*& spare) {
  GapListNode* sentinel = sentinelOf(marker);
  if (!sentinel) return false;
  GapListNode* before = placeFor(sentinel, entry.vehicle, entry.gap);
  if (!before) return true;
  const std::span<const TrajectoryPiece> pieces = usedPieces(entry.trajectory);
  GapListEntryNode* node = takeNode(spare, pieces.size());
  if (!node) return false;
  node->entry = entry;
  node->entry.trajectory = copyPieces(node, pieces);
  linkBefore(before, node);
  return true;
}

// Enters the vehicle `v` with `gap` (m) and its three times (s) in the list,
// its trajectory copied straight into the node when `withTrajectory`; as
// InsertGap otherwise.
bool enterGap(GapListNode* sentinel, TFahrzeug* v, double gap, double frontIn, double rearIn, double out,
              double linkOffset, bool withTrajectory, bool committed, GapListNode*& spare) {
  GapListNode* before = placeFor(sentinel, v, gap);
  if (!before) return true;
  std::span<const TrajectoryPiece> pieces;
  if (withTrajectory) {
    pieces = v->simVehicle->expectedTrajectory.pieces();
  }
  GapListEntryNode* node = takeNode(spare, pieces.size());
  if (!node) return false;
  LaneConflictGap& e = node->entry;
  e.vehicle = v;
  e.gap = gap;
  e.frontIn = frontIn;
  e.rearIn = rearIn;
  e.out = out;
  e.linkOffset = linkOffset;
  e.committed = committed;
  e.trajectory = copyPieces(node, pieces);
  linkBefore(before, node);
  return true;
}

// The nodes of the list being rebuilt that its new entries have not taken;
// they go back to the allocator when the rebuild ends.
struct SpareNodes {
  GapListNode* chain;
  ~SpareNodes() { scalableFreeChain(chain); }
};

const CLink* linkOfMarker(const TFahrzeug& marker) {
  return marker.lane && marker.lane->GetLane() ? marker.lane->GetLane()->GetLink() : nullptr;
}

// Whether the marker lies on a connector that has left the other marker's
// link part-way and crosses the lane beside (a roundabout's exit from the
// inner lane across the outer one): the two lanes run side by side in one
// direction, at a shallow angle, so one who is in the zone ahead is a
// vehicle to follow, like one ahead at a merge. Stopping for it at the
// zone's start instead, a leaver would stand half out of the inner lane
// while the outer lane's queue kept the zone taken, and the circle would
// lock. Only the leaver follows: with the zones of unequal length, two
// level in the zone could each take the other as the one ahead and wait
// for each other for good.
bool crossesBesideAfterLeaving(const TFahrzeug& marker, const TFahrzeug& other) {
  const CLink* own = linkOfMarker(marker);
  const CLink* beside = linkOfMarker(other);
  return own && beside && own->IsConnector() && own->GetFromLink() == beside;
}

}  // namespace

std::size_t GapListRange::size() const {
  std::size_t count = 0;
  for (auto it = begin(); it != end(); ++it) ++count;
  return count;
}

LaneConflictGaps LaneConflictGapsOf(const TFahrzeug& marker) {
  LaneConflictGaps gaps;
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  if (!conflict) return gaps;
  const LaneConflictType type = conflict->GetType();
  gaps.leadersFromOtherLane = type == LaneConflictTypeMerging || type == LaneConflictTypeBranching;
  if (const auto* record = conflict->GetSimDataAs<simdata::CLaneConflictSimData>()) {
    if (&marker == record->firstMarker() || &marker == record->secondMarker())
      gaps.otherMarker = record->GetOtherVehicle(&marker);
  }
  if (type == LaneConflictTypeCrossing && gaps.otherMarker && crossesBesideAfterLeaving(marker, *gaps.otherMarker))
    gaps.leadersFromOtherLane = true;
  gaps.entries = GapListOf(marker);
  return gaps;
}

void ClearGapList(TFahrzeug& marker) { FreeGapListEntries(sentinelOf(marker)); }

bool InsertGap(TFahrzeug& marker, const LaneConflictGap& entry) {
  GapListNode* spare = nullptr;
  return insertGap(marker, entry, spare);
}

bool AppendCrowdGap(TFahrzeug& marker, double frontIn, double out) {
  GapListNode* sentinel = sentinelOf(marker);
  if (!sentinel) return false;
  LaneConflictGap entry;
  entry.frontIn = frontIn;
  entry.out = out;
  const std::span<const TrajectoryPiece> pieces = usedPieces(entry.trajectory);
  GapListNode* spare = nullptr;
  GapListEntryNode* node = takeNode(spare, pieces.size());
  if (!node) return false;
  node->entry = entry;
  node->entry.trajectory = copyPieces(node, pieces);
  linkBefore(sentinel, node);
  return true;
}

void RebuildGapList(TFahrzeug& marker, const TFahrzeug& other, const GapListSettings& settings,
                    TaskSpecificData& task, NeighbourNodePool& pool) {
  // The list's nodes are kept for its new entries instead of going back to
  // the allocator and coming out again for every entry of every step.
  SpareNodes nodes{detachNodes(marker)};
  GapListNode*& spare = nodes.chain;
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  GapListNode* sentinel = sentinelOf(marker);
  if (!conflict || !other.simVehicle || !sentinel) return;
  const bool crossing = conflict->GetType() == LaneConflictTypeCrossing;
  // Only the gap check of a merge reads a listed vehicle's trajectory; the
  // entries of crossing and branching conflicts keep none.
  const bool merging = conflict->GetType() == LaneConflictTypeMerging;
  const double zone = other.simVehicle->length;
  const double now = run::SimulationSecond();
  const double period = settings.simulationPeriodS;
  auto at = [period](const TFahrzeug& v, double distance) {
    return time_when_vehicle_passes(v, distance + movedThisStep(v), period);
  };
  // Whether the vehicle's commitment mark lies beyond the zone's start, `gap`
  // - `zone` ahead of its front.
  auto committedThrough = [zone](const TFahrzeug& v, double gap) {
    return v.simVehicle->conflictGapOdometer > v.simVehicle->odometer + gap - zone;
  };

  double shift = 0.0;
  if (TFahrzeug* inZone = vehicleInZone(other, shift)) {
    const double length = inZone->simVehicle->length;
    const double gap = other.position - (inZone->position - shift);
    const double rearIn = crossing ? -1.0 : at(*inZone, gap - zone + length);
    const double out = at(*inZone, gap + length);
    if (!enterGap(sentinel, inZone, gap, now, rearIn, out, -shift, merging, committedThrough(*inZone, gap), spare))
      return;
  }

  const double lookBack = settings.lookBackM + zone;
  auto enter = [&](TFahrzeug* v, double offset) {
    const double length = v->simVehicle->length;
    const double gap = other.position - v->position + offset;
    const double frontIn = at(*v, gap - zone);
    const double rearIn = crossing ? -1.0 : at(*v, gap - zone + length);
    const double out = at(*v, gap + length);
    return enterGap(sentinel, v, gap, frontIn, rearIn, out, -offset, merging, committedThrough(*v, gap), spare);
  };
  if (!settings.includeLaneChangers) {
    Approaching found;
    walkUpstream(found, other, 0.0, lookBack, 0.0, kApproachingVehicles, zone - kConnectorEntryMarginM, now);
    if (!found.unsure) {
      for (int i = 0; i < found.count; ++i)
        if (!enter(found.found[static_cast<std::size_t>(i)].vehicle, found.found[static_cast<std::size_t>(i)].offset))
          return;
      return;
    }
  }
  Vordermaenner approaching(pool);
  IntacHintermaenner(approaching, other, 0.0, lookBack, 0.0, kApproachingVehicles, nullptr, task, true,
                     zone - kConnectorEntryMarginM);
  if (settings.includeLaneChangers) {
    try {
      addLaneChangers(approaching, other, lookBack, task, pool);
    } catch (const std::bad_alloc&) {
      reportOutOfMemory();
    }
  }
  for (const Vordermann* n = approaching.First(); n; n = n->next) {
    TFahrzeug* v = n->element;
    if (!v || !v->simVehicle) continue;
    if (!enter(v, n->distanceOffset)) return;
  }
}

}  // namespace zolvan::kernel
