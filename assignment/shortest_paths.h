#pragma once
// The shortest-path search of the assignment ("Kurzweg", short path). It
// runs on a compact copy of the node graph, the control block: every edge
// between nodes is a vertex, every open turn joining two of them an arc.
// Costs are whole numbers, so the priority queue is a bucket queue: exact
// buckets for costs 0 .. 100000 and buckets of width 100 above. A search
// allocates nothing; it clears only the buckets the previous one used.

#include "platform/opcore/node_graph.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace zolvan::assignment {

struct PathSets;

// Where the search takes the value of an edge or turn from.
using LinkWertSource = std::function<double(const TLink&)>;
// The value in the current value mode (GetLinkWert): the assignment's
// costs, or those of a route-guidance system.
double LinkWertOfValueMode(const TLink& link);

// Distance of an edge that the search has not reached.
inline constexpr int32_t kKurzwegUnreachable = 9999999;
// Highest cost with a bucket of its own; above, buckets are this wide.
inline constexpr int32_t kKurzwegExactBuckets = 100000;
inline constexpr int32_t kKurzwegCoarseWidth = 100;

// Control block of a search ("KurzwegControlBlockT"). Arrays are indexed by
// edge number (entry 0 unused) or by arc position (from 1).
struct KurzwegControlBlockT {
  std::vector<int32_t> predecessor;  // n + 1 marks the start
  std::vector<int32_t> distance;
  int32_t n = 0;  // edges between nodes
  int32_t m = 0;  // arc capacity
  int32_t targetCounter = 0;
  int32_t searchSize = 0;
  std::vector<int32_t> firstArc;     // entry n + 1 ends the arcs of edge n
  std::vector<int32_t> arcSuccessor;
  std::vector<int32_t> edgeCost;
  std::vector<int32_t> arcCost;
  std::vector<uint8_t> targetFlags;
  std::vector<uint8_t> noThroughFlags;  // reached but not left
  int32_t highestDistance = kKurzwegUnreachable;
  std::vector<int32_t> bucketLinks;
  std::vector<int32_t> exactBuckets;
  std::vector<int32_t> coarseBuckets;
};

// Sizes and fills the block for `graph` ("KurzwegInit"), with werte_belegen;
// false for a graph without edges or when memory is out (the block is left
// empty then).
bool KurzwegInit(KurzwegControlBlockT& block, const NodeGraph& graph,
                 const LinkWertSource& value = LinkWertOfValueMode, const PathSets* sets = nullptr);
// Frees the arrays and resets the sizes ("KurzwegFree").
void KurzwegFree(KurzwegControlBlockT& block);
// Fills costs, arcs and no-through flags from the graph ("werte_belegen",
// assign values). Costs are clamped to 0 .. kKurzwegUnreachable. With
// `sets`, the edges where paths of a parking lot with a zone begin or end
// may be reached but not passed, unless the lot lies inside a node: paths
// end at a lot but do not drive through it. A lot of real parking spaces
// counts only when it has spaces.
void werte_belegen(KurzwegControlBlockT& block, const NodeGraph& graph,
                   const LinkWertSource& value = LinkWertOfValueMode, const PathSets* sets = nullptr);
// Marks the targets ("ZieleBelegen", set targets): the list form stops at a
// number 0. The target flags are cleared first; the counter is not.
void ZieleBelegen(KurzwegControlBlockT& block, const std::vector<uint32_t>& edgeNumbers);
void ZieleBelegen(KurzwegControlBlockT& block, const std::set<uint32_t>& edgeNumbers);
// Cheapest costs from edge `start` ("KurzWegRechnen", compute short path),
// until every marked target is reached or nothing is left to expand.
void KurzWegRechnen(KurzwegControlBlockT& block, uint32_t start);

// The path from `start` to `target` of the last search ("GebeKurzweg", give
// short path) as edges in driving order: edges between nodes and the
// cheapest open turn joining each pair. With `startInsideNode` it begins
// with the turn of `start`'s from-node that holds the origin position
// (link `originLink`, `originPos`); with `targetInsideNode` it ends with the
// turn of `target`'s to-node holding the destination position. Empty when
// there is no path. The caller makes the path record of these edges with
// the same link numbers and positions.
std::vector<TLink*> GebeKurzweg(const KurzwegControlBlockT& block, const NodeGraph& graph, const LinkWertSource& value,
                                uint32_t start, uint32_t target, bool startInsideNode, bool targetInsideNode,
                                uint32_t originLink, uint32_t destinationLink, double originPos, double destinationPos);
// The same with the turns' values in the current value mode.
std::vector<TLink*> GebeKurzweg(const KurzwegControlBlockT& block, const NodeGraph& graph, uint32_t start,
                                uint32_t target, bool startInsideNode, bool targetInsideNode, uint32_t originLink,
                                uint32_t destinationLink, double originPos, double destinationPos);

}  // namespace zolvan::assignment
