/*
 * Collects the numbers of the graph edges that hold a position on a link, and the nodes next to a
 * node over open edges. FindEdgesAtLinkPosition scans each node's firstList for edges; if that
 * yields none, it scans the secondList for turns and takes the edges joined to them. On request
 * clean_similar_links then thins the set by comparing link sequences in pairs. Nothing is kept
 * between calls.
 */
#include "assignment/edges_at_position.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"

#include <string>

namespace zolvan::assignment {

namespace {

// Both ends count, so a position on the border of two adjoining segments of one link is held by
// both.
bool holds(const TLinkSection& segment, const CLink* link, double position) {
  return segment.link == link && segment.fromPos <= position && position <= segment.toPos;
}

bool holds(const TLinkSection& segment, uint32_t linkNumber, double position) {
  return segment.link && segment.link->GetNo() == linkNumber && segment.fromPos <= position &&
         position <= segment.toPos;
}

// Whether a parking lot of the assignment (a zone connector or an abstract
// lot: a point in the middle of its extent) lies on `link` after `from` and
// up to `to` (m).
bool parkingLotDownstream(const CLink& link, double from, double to) {
  const CNetworkBase* network = link.GetNetwork();
  if (network == nullptr) return false;
  for (const CParkingLot& lot : network->GetManager<CParkingLot>()) {
    if (lot.GetLink() != &link || lot.GetType() == ParkingLotTypeRealParkingSpace) continue;
    const double point = (lot.GetStartPosition() + lot.GetEndPosition()) / 2.0;
    // A lot from 100 to 120 m counts as the point 110: it is found for 105 to 110, but not for 110
    // to 130.
    if (from < point && point <= to) return true;
  }
  return false;
}

// Pass over the edges between nodes.
void findOnEdges(const NodeGraph& graph, const CLink& link, double position, bool includeClosed,
                 std::set<uint32_t>& edges, const EdgePathFilter* filter, bool parkingLotTest) {
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    if (filter && node.nodeNumber != filter->node) continue;
    for (const TLink* edge : node.firstList) {
      if (!includeClosed && edge->closed) continue;
      bool found = false;
      bool excluded = false;
      for (std::size_t i = 0; i < edge->segments.size(); ++i) {
        const TLinkSection& segment = edge->segments[i];
        const bool on = holds(segment, &link, position);
        if (filter) {
          // Up to the hit the edge must match the filter segment by segment. In the segment
          // holding the position toPos may differ, so a filter path cut off inside it still
          // matches. A mismatch before the hit leaves found false, and the edge is not entered.
          if (i >= filter->segments.size()) break;
          const TLinkSection& wanted = filter->segments[i];
          if (wanted.link != segment.link || wanted.fromPos != segment.fromPos || (!on && wanted.toPos != segment.toPos))
            break;
        }
        // The first segment holding the position is searched for lots from the position on, each
        // later one from its own start. With a hit at 50 m in a segment 0 to 200, followed by one
        // 0 to 80, the ranges are 50 to 200 and 0 to 80.
        const bool hitHere = on && !found;
        found = found || on;
        if (parkingLotTest && found &&
            parkingLotDownstream(*segment.link, hitHere ? position : segment.fromPos, segment.toPos)) {
          excluded = true;
          break;
        }
        // Without the lot test the first hit settles the edge; with it, later segments must be
        // searched too.
        if (found && !parkingLotTest) break;
      }
      if (found && !excluded) edges.insert(static_cast<uint32_t>(edge->number));
    }
  }
}

// Pass over the turns: a turn that holds the position stands for the edges
// that follow it (origin side) or precede it (destination side).
void findOnTurns(const NodeGraph& graph, const CLink& link, double position, bool destinationSide, bool includeClosed,
                 std::set<uint32_t>& edges, bool& insideNode, std::vector<uint32_t>* turnNumbers) {
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    for (const TLink* turn : node.secondList) {
      if (!includeClosed && turn->closed) continue;
      for (const TLinkSection& segment : turn->segments) {
        if (!holds(segment, &link, position)) continue;
        if (turnNumbers) {
          turnNumbers->push_back(static_cast<uint32_t>(turn->number));
          insideNode = true;
        }
        const std::vector<TLink*>& neighbours = destinationSide ? turn->precedingEdges : turn->followingEdges;
        // If the first neighbour is already in the set, the whole group is taken as entered.
        if (neighbours.empty() || edges.count(static_cast<uint32_t>(neighbours.front()->number))) continue;
        for (const TLink* e : neighbours) edges.insert(static_cast<uint32_t>(e->number));
      }
    }
  }
}

// Index of the first segment holding the position; the size when none does.
std::size_t firstHolding(const TLink& edge, uint32_t linkNumber, double position) {
  std::size_t i = 0;
  while (i < edge.segments.size() && !holds(edge.segments[i], linkNumber, position)) ++i;
  return i;
}

// Only what follows the first holding segment is compared, so the edges may reach it by different
// ways. Links 1, 2, 3 and 7, 8, 2, 3 with the position on link 2 give k1 = 1 and k2 = 2, leave two
// segments each, and are similar. An edge that does not hold the position is similar to none.
bool similarFrom(const TLink& e1, const TLink& e2, uint32_t linkNumber, double position) {
  const std::size_t k1 = firstHolding(e1, linkNumber, position);
  const std::size_t k2 = firstHolding(e2, linkNumber, position);
  if (k1 == e1.segments.size() || k2 == e2.segments.size()) return false;
  if (e1.segments[k1].link != e2.segments[k2].link) {
    ZUtils::PostAssert("edges", __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  if (e1.segments.size() - k1 != e2.segments.size() - k2) return false;
  for (std::size_t a = k1 + 1, b = k2 + 1; a < e1.segments.size(); ++a, ++b)
    if (e1.segments[a].link != e2.segments[b].link) return false;
  return true;
}

// Stops with true at the first index where both edges hold the position. If there is none, both
// must have the same links throughout and end together; edges entered through a turn, which may
// not hold the position themselves, can match this way.
bool similarUpTo(const TLink& e1, const TLink& e2, uint32_t linkNumber, double position) {
  for (std::size_t k = 0;; ++k) {
    const bool end1 = k >= e1.segments.size();
    const bool end2 = k >= e2.segments.size();
    if (end1 || end2) return end1 && end2;
    if (e1.segments[k].link != e2.segments[k].link) return false;
    if (holds(e1.segments[k], linkNumber, position) && holds(e2.segments[k], linkNumber, position)) return true;
  }
}

// Scans the edges of all nodes, so one loop serves both directions. Edges that return to their own
// node are skipped, so a node is never its own neighbour.
bool neighbourNodes(const NodeGraph& graph, uint32_t node, std::set<uint32_t>& nodes, bool towards,
                    const char* message) {
  nodes.clear();
  bool known = false;
  for (const CNodeDynamicData& n : graph.GetNodes()) {
    if (n.nodeNumber == node) known = true;
    for (const TLink* edge : n.firstList) {
      if (edge->closed || edge->fromNode == edge->toNode) continue;
      if (towards && edge->fromNode == node) nodes.insert(edge->toNode);
      if (!towards && edge->toNode == node) nodes.insert(edge->fromNode);
    }
  }
  if (!known) {
    ZUtils::PostAssertWithMessage(std::string(message), "edges", __LINE__, __PRETTY_FUNCTION__);
    nodes.clear();
    return false;
  }
  return !nodes.empty();
}

}  // namespace

// Clears `edges` but only appends to `turnNumbers`, so a caller reusing that vector must empty it
// first.
void FindEdgesAtLinkPosition(const NodeGraph& graph, const CLink& link, double position, bool destinationSide,
                             bool includeClosed, bool cleanSimilar, std::set<uint32_t>& edges, bool& insideNode,
                             std::vector<uint32_t>* turnNumbers, const EdgePathFilter* filter, bool parkingLotTest) {
  edges.clear();
  insideNode = false;
  findOnEdges(graph, link, position, includeClosed, edges, filter, parkingLotTest);
  if (edges.empty()) {
    findOnTurns(graph, link, position, destinationSide, includeClosed, edges, insideNode, turnNumbers);
    // Without turnNumbers, findOnTurns leaves insideNode alone, so it is set here once a turn has
    // supplied edges.
    if (!edges.empty()) insideNode = true;
  }
  if (cleanSimilar && !edges.empty()) clean_similar_links(graph, link.GetNo(), position, destinationSide, edges);
}

void clean_similar_links(const NodeGraph& graph, uint32_t linkNumber, double position, bool destinationSide,
                         std::set<uint32_t>& edges) {
  if (edges.size() < 2) return;
  // The set yields ascending numbers, so numbers[j] is the larger of each pair and the one to go.
  // If 3, 5 and 9 are given and 3 is similar to 9, then 3 and 5 remain.
  const std::vector<uint32_t> numbers(edges.begin(), edges.end());
  std::set<uint32_t> similar;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const TLink* e1 = graph.LinkNr(numbers[i]);
    if (e1 == nullptr) continue;
    for (std::size_t j = i + 1; j < numbers.size(); ++j) {
      const TLink* e2 = graph.LinkNr(numbers[j]);
      if (e2 == nullptr) continue;
      const bool same = destinationSide ? similarUpTo(*e1, *e2, linkNumber, position)
                                        : similarFrom(*e1, *e2, linkNumber, position);
      if (same) similar.insert(numbers[j]);
    }
  }
  for (uint32_t number : similar) edges.erase(number);
}

bool Link_GetNeighborToNodes(const NodeGraph& graph, uint32_t node, std::set<uint32_t>& nodes) {
  return neighbourNodes(graph, node, nodes, true, "Internal error Link_GetNeighborToNodes: node == NULL!");
}

bool Link_GetNeighborFromNodes(const NodeGraph& graph, uint32_t node, std::set<uint32_t>& nodes) {
  return neighbourNodes(graph, node, nodes, false, "Internal error Link_GetNeighborFromNodes: node == NULL!");
}

}  // namespace zolvan::assignment
