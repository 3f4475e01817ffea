/*
 * Keeps one node graph per network, creates it on first request and decides when it must be built
 * again. A holder per network listens for network changes: changes to links, lanes or nodes mark
 * the graph stale, a read empties it, and clearing the network erases holder and graph together.
 * The graph owns its edges and turns through two vectors, while nodes and neighbouring records
 * refer to them by plain pointers. Filling it has a fixed order: nodes first, then edges, then
 * turns, because turn numbers continue after the last edge number. The lookups at the end scan
 * these vectors or index them by number.
 */
#include "platform/opcore/node_graph.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <map>

namespace {

// Keeps the order of first insertion and ignores repeats. The search is linear, over the few
// neighbours an edge has at one node.
void addOnce(std::vector<TLink*>& list, TLink* link) {
  if (std::find(list.begin(), list.end(), link) == list.end()) list.push_back(link);
}

// The graph of one network. It listens to the network so that a change of
// what edges are made of marks the graph stale, and so that it goes when
// the network goes.
class GraphHolder : public CNetworkListenerBase {
 public:
  // Registration lasts exactly as long as the holder: the destructor takes back what this
  // constructor registers. The network must therefore still exist when the holder is destroyed.
  explicit GraphHolder(CNetworkBase& network) : network_(network) { network_.AddNetworkListener(this); }
  ~GraphHolder() override { network_.RemoveNetworkListener(this); }
  GraphHolder(const GraphHolder&) = delete;
  GraphHolder& operator=(const GraphHolder&) = delete;

  void NetObjectInserted(const CNetObjectRef& object) override { touch(object); }
  void NetObjectRemoved(const CNetObjectRef& object) override { touch(object); }
  void NetObjectAttributeChanged(const CNetObjectRef& object, const std::string&, const std::string&) override {
    touch(object);
  }
  // Reading replaces every link: the edges' segments would point at freed ones.
  void NetworkRead() override { graph.Clear(); }
  void NetworkCleared() override;

  NodeGraph graph;
  // Set by touch and reset by InitializeDTANodeEdges just before it builds. A stale graph keeps
  // its records, so pointers to them stay usable until that rebuild.
  bool stale = false;

 private:
  // The attribute's name is not looked at, so changing any attribute of a link, lane or node makes
  // the graph stale. Other object types leave it as it is.
  void touch(const CNetObjectRef& object) {
    const int32_t type = object.GetTypeNumber();
    if (type == kNetObjectTypeLink || type == kNetObjectTypeLane || type == kNetObjectTypeNode) stale = true;
  }

  CNetworkBase& network_;
};

// Keyed by the network's address. The static inside the function is constructed at first use, so
// it does not depend on the initialization order of other source files.
std::map<const CNetworkBase*, std::unique_ptr<GraphHolder>>& holders() {
  static std::map<const CNetworkBase*, std::unique_ptr<GraphHolder>> all;
  return all;
}

void GraphHolder::NetworkCleared() {
  // Last statement: this erases the holder itself.
  holders().erase(&network_);
}

// The reference into the map creates an empty slot for an unknown network, which is then filled.
// Callers that only want to ask use find on holders() instead, so that asking registers no
// listener.
GraphHolder& holderOf(const CNetworkBase& network) {
  std::unique_ptr<GraphHolder>& holder = holders()[&network];
  // The holder only listens; the network stays unchanged by it.
  if (!holder) holder = std::make_unique<GraphHolder>(const_cast<CNetworkBase&>(network));
  return *holder;
}

}  // namespace

NodeGraph::~NodeGraph() { releaseLinkSequences(); }

NodeGraph& NodeGraph::ForNetwork(const CNetworkBase& network) { return holderOf(network).graph; }

// The result only says that a graph exists: Build marks it built even when it recorded problems.
// After Clear the graph counts as not built, so the next call builds it even if nothing is stale.
bool NodeGraph::InitializeDTANodeEdges(const CNetworkBase& network, CProgress* /*progress*/, bool rebuild) {
  GraphHolder& holder = holderOf(network);
  if (!rebuild && holder.graph.IsBuilt() && !holder.stale) return true;
  holder.stale = false;
  holder.graph.Build(network);
  return holder.graph.IsBuilt();
}

bool NodeGraph::GetGraphIsValid(const CNetworkBase& network, int32_t edgeType) {
  if (edgeType != EdgeTypeDynamicAssignment) return false;
  const auto found = holders().find(&network);
  if (found == holders().end()) return false;
  const GraphHolder& holder = *found->second;
  return holder.graph.IsBuilt() && !holder.stale && holder.graph.GetProblems().empty();
}

void NodeGraph::ClearNodeEdges(const CNetworkBase& network, int32_t edgeType) {
  if (edgeType != EdgeTypeDynamicAssignment) return;
  const auto found = holders().find(&network);
  if (found != holders().end()) found->second->graph.Clear();
}

// The records hold their chains as raw pointers, so destroying a record does not free its chain.
// This has to run before the vectors are emptied; setting null keeps a second pass from freeing a
// chain twice.
void NodeGraph::releaseLinkSequences() {
  for (auto* list : {&edges_, &turns_})
    for (const std::unique_ptr<TLink>& link : *list) {
      FreigebenStreckenfolge(link->linkSequence);
      link->linkSequence = nullptr;
    }
}

void NodeGraph::Clear() {
  releaseLinkSequences();
  turns_.clear();
  edges_.clear();
  nodes_.clear();
  problems_.clear();
  built_ = false;
}

// The reference points into a vector and holds only until the next AddNode, which may move the
// nodes.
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

namespace {

constexpr double kMetresPerKm = 1000.0;

// Length (m) and link cost of an edge or turn from its sections: each
// section costs its link's cost per km over the section's length.
void addSections(TLink& edge) {
  for (const TLinkSection& s : edge.segments) {
    const double length = s.toPos - s.fromPos;
    edge.length += length;
    if (s.link != nullptr) edge.linkCost += s.link->costPerKm * length / kMetresPerKm;
  }
}

}  // namespace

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
  addSections(*edge);
  // The node's list takes the raw pointer before ownership moves into edges_. The record itself
  // stays in place on the heap, even when the vector grows.
  from->firstList.push_back(edge.get());
  edges_.push_back(std::move(edge));
  return edges_.back().get();
}

TLink* NodeGraph::AddTurn(TLink* from, TLink* to, std::vector<TLinkSection> segments) {
  // The turn's node is the one where `from` ends. Both partners must run between different nodes,
  // so a turn can't be joined to another turn.
  CNodeDynamicData* node = from == nullptr ? nullptr : FindNode(from->toNode);
  if (node == nullptr || to == nullptr || to->fromNode != from->toNode || from->fromNode == from->toNode ||
      to->fromNode == to->toNode) {
    ZUtils::PostAssert("nodegraph", __LINE__, __PRETTY_FUNCTION__);
    return nullptr;
  }
  auto turn = std::make_unique<TLink>();
  // With three edges the first turn gets number 4 and the second 5. The size is read before the
  // turn is appended.
  turn->number = static_cast<int32_t>(ErsteAbbiegeNr() + turns_.size());
  turn->fromNode = node->nodeNumber;
  turn->toNode = node->nodeNumber;
  turn->segments = std::move(segments);
  addSections(*turn);
  node->secondList.push_back(turn.get());
  turns_.push_back(std::move(turn));
  JoinTurn(turns_.back().get(), from, to);
  return turns_.back().get();
}

// Links the three records in both directions. Repeating a pair is harmless, which matters because
// the builder joins the pair given to AddTurn a second time. Several turns may also connect the
// same two edges, which still list each other once.
bool NodeGraph::JoinTurn(TLink* turn, TLink* from, TLink* to) {
  if (turn == nullptr || from == nullptr || to == nullptr || turn->fromNode != turn->toNode ||
      from->toNode != turn->fromNode || to->fromNode != turn->fromNode || from->fromNode == from->toNode ||
      to->fromNode == to->toNode) {
    ZUtils::PostAssert("nodegraph", __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  addOnce(turn->precedingEdges, from);
  addOnce(turn->followingEdges, to);
  addOnce(from->outgoingTurns, turn);
  addOnce(to->incomingTurns, turn);
  addOnce(from->followingEdges, to);
  addOnce(to->precedingEdges, from);
  return true;
}

// With three edges and two turns, number 2 gives edges_[1] and number 5 gives turns_[1]; 0 and 6
// give null. The test against `first` comes before the subtraction, which would wrap around for
// smaller unsigned numbers.
TLink* NodeGraph::LinkNr(uint32_t number) const {
  if (number >= 1 && number <= edges_.size()) return edges_[number - 1].get();
  const uint32_t first = ErsteAbbiegeNr();
  if (number >= first && number - first < turns_.size()) return turns_[number - first].get();
  return nullptr;
}

std::vector<TLink*> NodeGraph::KantenZwischenKnoten(uint32_t fromNode, uint32_t toNode) const {
  std::vector<TLink*> found;
  for (const std::unique_ptr<TLink>& edge : edges_)
    if (edge->fromNode == fromNode && edge->toNode == toNode) found.push_back(edge.get());
  return found;
}

std::vector<TLink*> NodeGraph::AbbiegeImKnoten(uint32_t node, uint32_t previousNode, uint32_t nextNode) const {
  std::vector<TLink*> found;
  const auto comesFrom = [](const std::vector<TLink*>& edges, auto test) {
    return std::any_of(edges.begin(), edges.end(), test);
  };
  for (const std::unique_ptr<TLink>& turn : turns_) {
    if (turn->fromNode != node) continue;
    // One matching edge on each side is enough, since a turn may join several edges.
    if (comesFrom(turn->precedingEdges, [&](const TLink* e) { return e->fromNode == previousNode; }) &&
        comesFrom(turn->followingEdges, [&](const TLink* e) { return e->toNode == nextNode; }))
      found.push_back(turn.get());
  }
  return found;
}

TLink* NodeGraph::KantenZwischenKnotenMitSeq(uint32_t fromNode, uint32_t toNode, uint32_t previousNode,
                                             uint32_t nextNode, const std::vector<uint32_t>& linkNumbers,
                                             std::vector<TLink*>& candidates) const {
  candidates.clear();
  std::vector<TLink*> between;
  if (fromNode != toNode) {
    between = KantenZwischenKnoten(fromNode, toNode);
  } else if (previousNode != 0 && nextNode != 0) {
    between = AbbiegeImKnoten(fromNode, previousNode, nextNode);
  } else {
    for (const std::unique_ptr<TLink>& turn : turns_)
      if (turn->fromNode == fromNode) between.push_back(turn.get());
  }
  // The comparison is exact in length and order, so part of an edge's link sequence does not
  // match. The scans run in number order, so the result is the lowest-numbered match.
  for (TLink* edge : between)
    if (linkNumbers.empty() || EdgeLinkNumbers(*edge) == linkNumbers) candidates.push_back(edge);
  return candidates.empty() ? nullptr : candidates.front();
}

// Gives one number per segment, without merging: two successive segments on link 5 give 5, 5. A
// segment without a link gives 0, so positions still correspond to the segments.
std::vector<uint32_t> EdgeLinkNumbers(const TLink& edge) {
  std::vector<uint32_t> numbers;
  numbers.reserve(edge.segments.size());
  for (const TLinkSection& s : edge.segments) numbers.push_back(s.link ? s.link->GetNo() : 0u);
  return numbers;
}
