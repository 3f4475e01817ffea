#include "kernel/conflicts/lane_conflict_gaps.h"

#include "kernel/following/follower_search.h"
#include "kernel/following/interaction_helpers.h"
#include "kernel/records/neighbour_list.h"
#include "kernel/records/report.h"
#include "kernel/records/reserve.h"
#include "kernel/records/scalable_memory.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"

#include <new>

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

// The nearest vehicle downstream of `other` within kInZoneSearchM whose rear
// is still upstream of it, with the offset `shift` (m) at which it was found:
// its position minus `shift` lies on the other marker's lane. The walk
// follows the lane across the exit point at its end, not across branching
// connectors, whose vehicles have left this lane.
TFahrzeug* vehicleInZone(const TFahrzeug& other, double& shift) {
  shift = 0.0;
  const TFahrzeug* e = &other;
  for (;;) {
    e = e->next;
    if (!e || e->isSentinel()) return nullptr;
    if (e->position - shift - other.position > kInZoneSearchM) return nullptr;
    if (e->kind == kKindExitPoint) {
      const CLink* link = linkOf(*e);
      if (!e->partner || !link || e->position < link->GetLength() - kLaneEndToleranceM) continue;
      shift += e->partner->position - e->position;
      e = e->partner;
      continue;
    }
    if (!e->isVehicle() || !e->simVehicle) continue;
    if (e->position - shift - e->simVehicle->length < other.position) return const_cast<TFahrzeug*>(e);
    return nullptr;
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

void freeNodes(GapListNode* node) {
  while (node) {
    GapListNode* next = node->next;
    scalableFree(node);
    node = next;
  }
}

// InsertGap, taking the node from the chain `spare` (linked by next) while
// it lasts.
bool insertGap(TFahrzeug& marker, const LaneConflictGap& entry, GapListNode*& spare) {
  GapListNode* sentinel = sentinelOf(marker);
  if (!sentinel) return false;
  GapListNode* before = sentinel->next;
  for (GapListNode* n = sentinel->next; n != sentinel; n = n->next)
    if (reinterpret_cast<GapListEntryNode*>(n)->entry.vehicle == entry.vehicle) return true;
  while (before != sentinel && reinterpret_cast<GapListEntryNode*>(before)->entry.gap < entry.gap)
    before = before->next;
  GapListEntryNode* node = nullptr;
  if (spare) {
    node = reinterpret_cast<GapListEntryNode*>(spare);
    spare = spare->next;
    node->entry = entry;
  } else {
    void* memory = scalableMalloc(sizeof(GapListEntryNode));
    if (!memory) {
      reportOutOfMemory();
      return false;
    }
    node = new (memory) GapListEntryNode{GapListNode{}, entry};
  }
  node->links.next = before;
  node->links.previous = before->previous;
  before->previous->next = &node->links;
  before->previous = &node->links;
  return true;
}

// The rebuild of an emptied list, its new nodes taken from `spare` first.
void rebuildGapList(TFahrzeug& marker, const TFahrzeug& other, const GapListSettings& settings,
                    TaskSpecificData& task, NeighbourNodePool& pool, GapListNode*& spare) {
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  if (!conflict || !other.simVehicle) return;
  const bool crossing = conflict->GetType() == LaneConflictTypeCrossing;
  const double zone = other.simVehicle->length;
  const double now = run::SimulationSecond();
  const double period = settings.simulationPeriodS;
  auto at = [period](const TFahrzeug& v, double distance) {
    return time_when_vehicle_passes(v, distance + movedThisStep(v), period);
  };

  double shift = 0.0;
  if (TFahrzeug* inZone = vehicleInZone(other, shift)) {
    LaneConflictGap e;
    e.vehicle = inZone;
    e.gap = other.position - (inZone->position - shift);
    e.frontIn = now;
    e.rearIn = crossing ? -1.0 : at(*inZone, e.gap - zone + inZone->simVehicle->length);
    e.out = at(*inZone, e.gap + inZone->simVehicle->length);
    e.linkOffset = -shift;
    e.trajectory = inZone->simVehicle->expectedTrajectory;
    if (!insertGap(marker, e, spare)) return;
  }

  const double lookBack = settings.lookBackM + zone;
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
    const double length = v->simVehicle->length;
    LaneConflictGap e;
    e.vehicle = v;
    e.gap = other.position - v->position + n->distanceOffset;
    e.frontIn = at(*v, e.gap - zone);
    e.rearIn = crossing ? -1.0 : at(*v, e.gap - zone + length);
    e.out = at(*v, e.gap + length);
    e.linkOffset = -n->distanceOffset;
    e.trajectory = v->simVehicle->expectedTrajectory;
    if (!insertGap(marker, e, spare)) return;
  }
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
  gaps.entries = GapListRange(sentinelOf(marker));
  return gaps;
}

void ClearGapList(TFahrzeug& marker) { FreeGapListEntries(sentinelOf(marker)); }

bool InsertGap(TFahrzeug& marker, const LaneConflictGap& entry) {
  GapListNode* spare = nullptr;
  return insertGap(marker, entry, spare);
}

void RebuildGapList(TFahrzeug& marker, const TFahrzeug& other, const GapListSettings& settings,
                    TaskSpecificData& task, NeighbourNodePool& pool) {
  GapListNode* spare = detachNodes(marker);
  rebuildGapList(marker, other, settings, task, pool, spare);
  freeNodes(spare);
}

}  // namespace zolvan::kernel
