#include "platform/opcore/node_graph.h"

#include "platform/zutils/post_assert.h"

#include <algorithm>

namespace {

void addOnce(std::vector<TLink*>& list, TLink* link) {
  if (std::find(list.begin(), list.end(), link) == list.end()) list.push_back(link);
}

}  // namespace

CNodeDynamicData& NodeGraph::AddNode(uint32_t nodeNumber) {
  nodes_.push_back(CNodeDynamicData{nodeNumber, {}, {}});
  return nodes_.back();
}

CNodeDynamicData* NodeGraph::FindNode(uint32_t nodeNumber) {
  for (CNodeDynamicData& node : nodes_) {
    if (node.nodeNumber == nodeNumber) return &node;
  }
  return nullptr;
}

TLink* NodeGraph::AddEdge(uint32_t fromNode, uint32_t toNode, std::vector<TLinkSection> segments) {
  CNodeDynamicData* from = FindNode(fromNode);
  // Turn numbers follow the edge count, so edges cannot come after turns.
  if (from == nullptr || FindNode(toNode) == nullptr || fromNode == toNode || !turns_.empty()) {
    ZUtils::PostAssert("nodegraph", __LINE__, __PRETTY_FUNCTION__);
    return nullptr;
  }
  auto edge = std::make_unique<TLink>();
  edge->number = static_cast<int32_t>(edges_.size() + 1);
  edge->fromNode = fromNode;
  edge->toNode = toNode;
  edge->segments = std::move(segments);
  for (const TLinkSection& s : edge->segments) edge->length += s.toPos - s.fromPos;
  from->firstList.push_back(edge.get());
  edges_.push_back(std::move(edge));
  return edges_.back().get();
}

TLink* NodeGraph::AddTurn(TLink* from, TLink* to, std::vector<TLinkSection> segments) {
  CNodeDynamicData* node = from == nullptr ? nullptr : FindNode(from->toNode);
  if (node == nullptr || to == nullptr || to->fromNode != from->toNode || from->fromNode == from->toNode ||
      to->fromNode == to->toNode) {
    ZUtils::PostAssert("nodegraph", __LINE__, __PRETTY_FUNCTION__);
    return nullptr;
  }
  auto turn = std::make_unique<TLink>();
  turn->number = static_cast<int32_t>(ErsteAbbiegeNr() + turns_.size());
  turn->fromNode = node->nodeNumber;
  turn->toNode = node->nodeNumber;
  turn->segments = std::move(segments);
  for (const TLinkSection& s : turn->segments) turn->length += s.toPos - s.fromPos;
  turn->precedingEdges.push_back(from);
  turn->followingEdges.push_back(to);
  from->outgoingTurns.push_back(turn.get());
  to->incomingTurns.push_back(turn.get());
  addOnce(from->followingEdges, to);
  addOnce(to->precedingEdges, from);
  node->secondList.push_back(turn.get());
  turns_.push_back(std::move(turn));
  return turns_.back().get();
}

TLink* NodeGraph::LinkNr(uint32_t number) const {
  if (number >= 1 && number <= edges_.size()) return edges_[number - 1].get();
  const uint32_t first = ErsteAbbiegeNr();
  if (number >= first && number - first < turns_.size()) return turns_[number - first].get();
  return nullptr;
}
