/*
 * Finds cheapest paths through the node graph with a form of Dijkstra's search that keeps its
 * queue in cost buckets. KurzwegInit sizes the control block and lets werte_belegen copy costs and
 * arcs into it, ZieleBelegen marks the targets, KurzWegRechnen settles edges in order of distance,
 * and GebeKurzweg follows the predecessors back to build the path. The steps share one block and
 * depend on this order, since each reads what the earlier ones left there. A search clears the
 * flags of the targets it reaches, so targets are marked anew before the next one.
 */
#include "assignment/shortest_paths.h"

#include "assignment/edge_values.h"
#include "assignment/path_sets.h"
#include "simdata/records/report.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "kurzweg";
// One more than the highest exact cost, because cost 0 has a bucket too. The coarse array has the
// same size, which suffices: the highest distance ever queued is 9999998, and 9999998 / 100 =
// 99999.
constexpr int32_t kBucketCount = kKurzwegExactBuckets + 1;

// A cost as a bucket index may take it: the integer part, never negative and
// never beyond the unreachable mark, so no sum of two costs along a path can
// overflow or point past the last bucket.
int32_t clampCost(double value) {
  if (!(value > 0.0)) return 0;  // also NaN
  if (value >= kKurzwegUnreachable) return kKurzwegUnreachable;
  // The fraction is dropped, so 12.9 counts as 12 and paths with slightly different values can tie
  // in the search.
  return static_cast<int32_t>(value);
}

bool isOpen(const TLink& link) { return link.closedForCurrentSet == 0; }

int32_t& bucketHead(KurzwegControlBlockT& block, int32_t cost) {
  if (cost <= kKurzwegExactBuckets) return block.exactBuckets[cost];
  // Costs 100001 to 100099 share bucket 1000, and 250050 goes to bucket 2500. Coarse buckets below
  // 1000 stay empty.
  return block.coarseBuckets[cost / kKurzwegCoarseWidth];
}

// Each bucket is a singly linked list threaded through bucketLinks, with 0 as its end. An edge has
// just one link entry, so it may be in only one bucket at a time.
void pushBucket(KurzwegControlBlockT& block, int32_t edge, int32_t cost) {
  int32_t& head = bucketHead(block, cost);
  block.bucketLinks[edge] = head;
  head = edge;
}

// `cost` must be the distance under which the edge was queued, or the wrong list is searched and
// nothing is removed. Walking over the address of each link lets the head and inner entries be
// unlinked in the same way.
void removeFromBucket(KurzwegControlBlockT& block, int32_t edge, int32_t cost) {
  int32_t* link = &bucketHead(block, cost);
  while (*link != 0 && *link != edge) link = &block.bucketLinks[*link];
  if (*link == edge) *link = block.bucketLinks[edge];
}

// The queued edge with the smallest distance at or above `from`, taken out
// of its bucket; 0 when the queue is empty.
int32_t popNext(KurzwegControlBlockT& block, int32_t from, int32_t highest) {
  const int32_t exactEnd = std::min(highest, kKurzwegExactBuckets);
  // Costs are never negative, so nothing queued lies below `from`, the distance settled last, and
  // the scan need not go back to lower buckets.
  for (int32_t c = from; c <= exactEnd; ++c) {
    const int32_t head = block.exactBuckets[c];
    if (head != 0) {
      // All edges in an exact bucket have the same distance, so the head can be taken without
      // comparing.
      block.exactBuckets[c] = block.bucketLinks[head];
      return head;
    }
  }
  // `highest` is the largest distance queued in this search; if it has an exact bucket, no coarse
  // bucket is in use.
  if (highest <= kKurzwegExactBuckets) return 0;
  const int32_t coarseEnd = std::min(kKurzwegExactBuckets, highest / kKurzwegCoarseWidth + 1);
  for (int32_t i = from / kKurzwegCoarseWidth; i <= coarseEnd; ++i) {
    int32_t best = 0;
    // A coarse bucket mixes up to 100 different distances, so its whole list is searched for the
    // smallest. Taking the head could settle an edge too early.
    for (int32_t e = block.coarseBuckets[i]; e != 0; e = block.bucketLinks[e]) {
      if (best == 0 || block.distance[e] < block.distance[best]) best = e;
    }
    if (best != 0) {
      removeFromBucket(block, best, block.distance[best]);
      return best;
    }
  }
  return 0;
}

void expand(KurzwegControlBlockT& block, int32_t u, int32_t base, int32_t& highest) {
  for (int32_t k = block.firstArc[u]; k < block.firstArc[u + 1]; ++k) {
    const int32_t v = block.arcSuccessor[k];
    // Every term is clamped, so the sum stays far inside int32_t.
    const int32_t d = base + block.edgeCost[v] + block.arcCost[k];
    if (d >= block.distance[v]) continue;
    // A finite distance here means that the edge is still queued, since a settled one cannot be
    // improved. It has to leave its old bucket before its distance changes, because that distance
    // locates the bucket.
    if (block.distance[v] < kKurzwegUnreachable) removeFromBucket(block, v, block.distance[v]);
    // Must cover every queued distance: popNext stops its scan there, and the next search clears
    // the buckets only up to it.
    highest = std::max(highest, d);
    pushBucket(block, v, d);
    block.predecessor[v] = u;
    block.distance[v] = d;
  }
}

// Works from the highest distance of the previous search. A negative value means that nothing was
// queued; the unreachable mark set by KurzwegInit makes the first search clear everything.
void clearUsedBuckets(KurzwegControlBlockT& block) {
  const int32_t h = block.highestDistance;
  if (h < 0) return;
  if (h <= kKurzwegExactBuckets) {
    std::fill(block.exactBuckets.begin(), block.exactBuckets.begin() + h + 1, 0);
    return;
  }
  std::fill(block.exactBuckets.begin(), block.exactBuckets.end(), 0);
  // The fill excludes its end, so + 2 clears up to one bucket past the last used: for h = 250050,
  // buckets 0 to 2501.
  const int32_t coarseEnd = std::min(kBucketCount, h / kKurzwegCoarseWidth + 2);
  std::fill(block.coarseBuckets.begin(), block.coarseBuckets.begin() + coarseEnd, 0);
}

// The turn of `edge` (its incoming turns for the origin, its outgoing ones
// for the destination) whose segments hold `position` on link `linkNumber`.
TLink* turnAtPosition(const std::vector<TLink*>& turns, uint32_t linkNumber, double position) {
  for (TLink* turn : turns) {
    for (const TLinkSection& s : turn->segments) {
      // Both ends of a segment count as inside, so a position on the border of two turns goes to
      // the one listed first.
      if (s.link != nullptr && s.link->GetNo() == linkNumber && s.fromPos <= position && position <= s.toPos) {
        return turn;
      }
    }
  }
  ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  return nullptr;
}

}  // namespace

double LinkWertOfValueMode(const TLink& link) { return GetLinkWert(&link); }

bool KurzwegInit(KurzwegControlBlockT& block, const NodeGraph& graph, const LinkWertSource& value,
                 const PathSets* sets) {
  KurzwegFree(block);
  int32_t n = 0;
  int32_t m = 0;
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    n += static_cast<int32_t>(node.firstList.size());
    // The successor counts give an upper limit for the arcs, as parallel turns between the same
    // two edges are merged into one arc later.
    for (const TLink* edge : node.firstList) m += static_cast<int32_t>(edge->followingEdges.size());
  }
  if (n < 1) return false;
  try {
    block.predecessor.assign(n + 1, 0);
    block.distance.assign(n + 1, kKurzwegUnreachable);
    // Two extra entries: one for the unused index 0 and one for n + 1, which closes the arc range
    // of the last edge.
    block.firstArc.assign(n + 2, 1);
    block.arcSuccessor.assign(m + 1, 0);
    block.edgeCost.assign(n + 1, 0);
    block.arcCost.assign(m + 1, 0);
    block.targetFlags.assign(n + 1, 0);
    block.noThroughFlags.assign(n + 1, 0);
    block.bucketLinks.assign(n + 1, 0);
    block.exactBuckets.assign(kBucketCount, 0);
    block.coarseBuckets.assign(kBucketCount, 0);
  } catch (const std::bad_alloc&) {
    kernel::reportOutOfMemory();
    KurzwegFree(block);
    return false;
  }
  block.n = n;
  block.m = m;
  block.targetCounter = 0;
  block.searchSize = n;
  block.highestDistance = kKurzwegUnreachable;
  werte_belegen(block, graph, value, sets);
  return true;
}

void KurzwegFree(KurzwegControlBlockT& block) {
  block = KurzwegControlBlockT{};
}

void werte_belegen(KurzwegControlBlockT& block, const NodeGraph& graph, const LinkWertSource& value,
                   const PathSets* sets) {
  // Arcs must lie in order of edge number for firstArc to delimit them, whatever the order of the
  // nodes, so the edges are first sorted into this table.
  std::vector<const TLink*> byNumber(block.n + 1, nullptr);
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    for (const TLink* edge : node.firstList) {
      if (edge->number < 1 || edge->number > block.n) {
        ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
        continue;
      }
      byNumber[edge->number] = edge;
    }
  }
  int32_t j = 1;
  for (int32_t e = 1; e <= block.n; ++e) {
    // Set before the test for a missing edge, so that a gap in the numbers gets an empty arc
    // range.
    block.firstArc[e] = j;
    const TLink* edge = byNumber[e];
    if (edge == nullptr) continue;
    block.edgeCost[e] = isOpen(*edge) ? clampCost(value(*edge)) : kKurzwegUnreachable;
    const int32_t firstOfEdge = j;
    for (const TLink* following : edge->followingEdges) {
      for (const TLink* turn : edge->outgoingTurns) {
        const auto& to = turn->followingEdges;
        if (!isOpen(*turn) || std::find(to.begin(), to.end(), following) == to.end()) continue;
        const int32_t cost = clampCost(value(*turn));
        // Looks for an arc to the same successor among those of this edge. Two open turns with
        // costs 40 and 25 thus become one arc with cost 25.
        int32_t k = firstOfEdge;
        while (k < j && block.arcSuccessor[k] != following->number) ++k;
        if (k < j) {
          block.arcCost[k] = std::min(block.arcCost[k], cost);
        } else if (j > block.m) {
          ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
        } else {
          block.arcSuccessor[j] = following->number;
          block.arcCost[j] = cost;
          ++j;
        }
      }
    }
  }
  block.firstArc[block.n + 1] = j;
  // Cleared before the return below, so that without path sets every edge may be passed.
  std::fill(block.noThroughFlags.begin(), block.noThroughFlags.end(), 0);
  if (sets == nullptr) return;
  for (const auto& data : sets->lots) {
    const CParkingLot* lot = data->lot;
    if (lot == nullptr || !lot->HasZone()) continue;
    if (lot->GetType() == ParkingLotTypeRealParkingSpace && lot->capacity == 0) continue;
    const uint8_t flag = data->onTurnEdge ? 0 : 1;
    for (const std::set<uint32_t>* edges : {&data->endEdges, &data->startEdges}) {
      for (uint32_t number : *edges) {
        if (number == 0 || number > static_cast<uint32_t>(block.n)) {
          ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
          continue;
        }
        block.noThroughFlags[number] = flag;
      }
    }
  }
}

namespace {

void markTarget(KurzwegControlBlockT& block, uint32_t number) {
  if (number > static_cast<uint32_t>(block.n)) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  // Counts an edge only when it is first marked, so duplicates in the list do not raise the number
  // of targets to be found.
  if (block.targetFlags[number] == 0) ++block.targetCounter;
  block.targetFlags[number] = 1;
}

}  // namespace

void ZieleBelegen(KurzwegControlBlockT& block, const std::vector<uint32_t>& edgeNumbers) {
  std::fill(block.targetFlags.begin(), block.targetFlags.end(), 0);
  for (uint32_t number : edgeNumbers) {
    if (number == 0) break;
    markTarget(block, number);
  }
}

void ZieleBelegen(KurzwegControlBlockT& block, const std::set<uint32_t>& edgeNumbers) {
  std::fill(block.targetFlags.begin(), block.targetFlags.end(), 0);
  for (uint32_t number : edgeNumbers) markTarget(block, number);
}

void KurzWegRechnen(KurzwegControlBlockT& block, uint32_t start) {
  if (start < 1 || start > static_cast<uint32_t>(block.n)) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  // Predecessors are not reset; an old entry does no harm as long as the distance is checked
  // before it is followed, as GebeKurzweg does.
  std::fill(block.distance.begin(), block.distance.begin() + block.searchSize + 1, kKurzwegUnreachable);
  std::fill(block.bucketLinks.begin(), block.bucketLinks.end(), 0);
  clearUsedBuckets(block);
  int32_t h = -1;
  const auto s = static_cast<int32_t>(start);
  block.distance[s] = 0;
  // The mark n + 1 is no edge number, so following predecessors cannot run past the start
  // unnoticed.
  block.predecessor[s] = block.n + 1;
  // Copied before a marked start is taken off the counter. In that case the copy stays above the
  // number of other targets, and the search runs until the queue is empty.
  int32_t remaining = block.targetCounter;
  if (block.targetFlags[s] != 0) {
    // The start is not a found target: the search goes on for the others.
    block.targetFlags[s] = 0;
    --block.targetCounter;
  }
  if (remaining > 0) {
    int32_t u = s;
    int32_t base = 0;
    // The start is expanded even if it carries a no-through flag, so that paths can begin at a
    // parking lot's edge.
    bool expandU = true;
    while (true) {
      if (expandU) expand(block, u, base, h);
      const int32_t next = popNext(block, base, h);
      if (next == 0) break;
      if (block.targetFlags[next] != 0) {
        block.targetFlags[next] = 0;
        --block.targetCounter;
        // Stops at the last target without expanding it. Edges still queued keep provisional
        // distances, so only settled edges are sure to have their cheapest cost.
        if (remaining-- == 1) break;
      }
      base = block.distance[next];
      // An edge that must not be passed is settled and can be a target, but the next round skips
      // its expansion and no path leads on from it.
      expandU = block.noThroughFlags[next] == 0;
      u = next;
    }
  }
  block.highestDistance = h;
}

std::vector<TLink*> GebeKurzweg(const KurzwegControlBlockT& block, const NodeGraph& graph, const LinkWertSource& value,
                                uint32_t start, uint32_t target, bool startInsideNode, bool targetInsideNode,
                                uint32_t originLink, uint32_t destinationLink, double originPos, double destinationPos) {
  const auto n = static_cast<uint32_t>(block.n);
  if (target == 0 || target > n || start == 0 || start > n) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return {};
  }
  std::vector<TLink*> reversed;  // collected from the target backwards
  TLink* targetEdge = graph.LinkNr(target);
  TLink* startEdge = graph.LinkNr(start);
  if (target != start) {
    // Tested before any predecessor is read, since that entry may stem from an earlier search.
    if (block.distance[target] >= kKurzwegUnreachable) return {};
    // The chain of predecessors must lead back to the start.
    uint32_t c = target;
    for (uint32_t steps = 0; c != start; ++steps) {
      // A path without loops has fewer than n steps, so the limit ends the walk if the
      // predecessors form a cycle.
      if (c == 0 || c > n || steps > n) return {};
      c = static_cast<uint32_t>(block.predecessor[c]);
    }
  }
  if (targetInsideNode) {
    TLink* turn = turnAtPosition(targetEdge->outgoingTurns, destinationLink, destinationPos);
    if (turn == nullptr) return {};
    reversed.push_back(turn);
  }
  reversed.push_back(targetEdge);
  for (TLink* c = targetEdge; c != startEdge;) {
    TLink* p = graph.LinkNr(static_cast<uint32_t>(block.predecessor[c->number]));
    const auto& preceding = c->precedingEdges;
    // Checks that the graph still joins the two edges as it did when the block was filled.
    if (p == nullptr || std::find(preceding.begin(), preceding.end(), p) == preceding.end()) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      return {};
    }
    TLink* best = nullptr;
    double bestValue = 0.0;
    for (TLink* turn : p->outgoingTurns) {
      const auto& to = turn->followingEdges;
      // The arc does not record which turn gave its cost, so the turn is chosen again here.
      // `value` and the open turns must match those used in werte_belegen, or the path may differ
      // from the one the search costed.
      if (!isOpen(*turn) || std::find(to.begin(), to.end(), c) == to.end()) continue;
      const double v = value(*turn);
      // Compares the untruncated values, so turns of 12.2 and 12.9, equal in the search, are told
      // apart; on a true tie the first one stays.
      if (best == nullptr || v < bestValue) {
        best = turn;
        bestValue = v;
      }
    }
    if (best == nullptr) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      return {};
    }
    reversed.push_back(best);
    reversed.push_back(p);
    c = p;
  }
  // Added last because the list runs backwards; the reversal below puts this turn at the front.
  if (startInsideNode) {
    TLink* turn = turnAtPosition(startEdge->incomingTurns, originLink, originPos);
    if (turn == nullptr) return {};
    reversed.push_back(turn);
  }
  return {reversed.rbegin(), reversed.rend()};
}

std::vector<TLink*> GebeKurzweg(const KurzwegControlBlockT& block, const NodeGraph& graph, uint32_t start,
                                uint32_t target, bool startInsideNode, bool targetInsideNode, uint32_t originLink,
                                uint32_t destinationLink, double originPos, double destinationPos) {
  // Fits a block that was filled with the same value source, the default of KurzwegInit and
  // werte_belegen.
  return GebeKurzweg(block, graph, LinkWertOfValueMode, start, target, startInsideNode, targetInsideNode, originLink,
                     destinationLink, originPos, destinationPos);
}

}  // namespace zolvan::assignment
