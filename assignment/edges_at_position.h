#pragma once
// The assignment edges at a position on a link: where a dynamic routing
// decision or a parking lot stands, as the origin of paths (the edges that
// leave from there) or their destination (the edges that lead there), and
// the nodes that neighbour a node over open edges.

#include "platform/netmodel/node_edge.h"

#include <cstdint>
#include <set>
#include <vector>

class CLink;
class NodeGraph;

namespace zolvan::assignment {

// Limits the search to edges leaving `node` whose segments follow
// `segments` from their start.
struct EdgePathFilter {
  uint32_t node = 0;
  std::vector<TLinkSection> segments;
};

// Fills `edges` with the numbers of the edges of `graph` that hold
// `position` (m) on `link` (from-position <= position <= to-position of one
// of their segments). Edges between nodes are searched first; only when none
// holds the position, the turns inside nodes that do stand for the edges
// following them (the origin side) or preceding them (`destinationSide`),
// and `insideNode` is set. Closed edges count only with `includeClosed`.
// `cleanSimilar` keeps one edge of each group that would give the same
// paths. `turnNumbers`, when given, receives the turns found. With
// `parkingLotTest`, an edge on which a parking lot of the assignment lies
// downstream of the position is left out.
void FindEdgesAtLinkPosition(const NodeGraph& graph, const CLink& link, double position, bool destinationSide,
                             bool includeClosed, bool cleanSimilar, std::set<uint32_t>& edges, bool& insideNode,
                             std::vector<uint32_t>* turnNumbers = nullptr, const EdgePathFilter* filter = nullptr,
                             bool parkingLotTest = false);

// Removes from `edges` every edge that gives the same paths as one with a
// smaller number: on the origin side the same links after the position, on
// the destination side the same links up to it.
void clean_similar_links(const NodeGraph& graph, uint32_t linkNumber, double position, bool destinationSide,
                         std::set<uint32_t>& edges);

// The nodes that open edges lead to from `node` / come from into `node`.
// False with an empty set when there are none; an unknown node is an
// internal error (assertion) and gives false.
bool Link_GetNeighborToNodes(const NodeGraph& graph, uint32_t node, std::set<uint32_t>& nodes);
bool Link_GetNeighborFromNodes(const NodeGraph& graph, uint32_t node, std::set<uint32_t>& nodes);

}  // namespace zolvan::assignment
