// Building the assignment's node graph from a network: nodes, then the edges
// between them, then the turns inside them, then what every edge record
// carries besides its place (closures, link chain).

#include "platform/opcore/node_graph.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/link_sequence.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// An edge through more sections than this runs in a circle outside the
// nodes; the walk gives it up.
constexpr std::size_t kMaxEdgeSections = 64;

// A position on a link, where an edge and a turn meet. Both sides take it
// from the same border crossing, so the positions compare exactly.
struct Place {
  const CLink* link = nullptr;
  double pos = 0.0;  // m
  friend bool operator<(const Place& a, const Place& b) {
    return std::make_tuple(a.link->GetNo(), a.pos) < std::make_tuple(b.link->GetNo(), b.pos);
  }
};

struct InsideStretch {
  double from = 0.0;  // m
  double to = 0.0;    // m
  uint32_t node = 0;
};

class GraphBuilder {
 public:
  GraphBuilder(const CNetworkBase& network, NodeGraph& graph, std::vector<std::string>& problems)
      : network_(network), graph_(graph), problems_(problems) {}

  void Run() {
    collectNodes();
    collectLinks();
    for (const CNode* node : nodes_) turns_.push_back(CalculateEvaluationTurns(network_, *node));
    addEdges();
    addTurns();
  }

 private:
  void collectNodes() {
    for (const CNode& node : network_.GetManager<CNode>()) {
      if (!node.useForDynAssign) continue;
      if (node.polygon.size() < 3) {
        problems_.push_back("node " + std::to_string(node.GetNo()) + " has no polygon of at least three points");
        continue;
      }
      nodes_.push_back(&node);
    }
    std::sort(nodes_.begin(), nodes_.end(), [](const CNode* a, const CNode* b) { return a->GetNo() < b->GetNo(); });
    for (const CNode* node : nodes_) graph_.AddNode(node->GetNo());
  }

  void collectLinks() {
    for (const CLink& link : network_.GetLinkManager()) {
      if (link.IsConnector() && link.GetFromLink()) leaving_[link.GetFromLink()].push_back(&link);
      std::vector<InsideStretch>& inside = inside_[&link];
      for (const CNode* node : nodes_)
        for (const auto& [from, to] : CalculateInsideStretches(link, *node)) inside.push_back({from, to, node->GetNo()});
      std::sort(inside.begin(), inside.end(), [](const InsideStretch& a, const InsideStretch& b) { return a.from < b.from; });
      for (std::size_t i = 1; i < inside.size(); ++i)
        if (inside[i].from < inside[i - 1].to)
          problems_.push_back("link " + std::to_string(link.GetNo()) + " runs through nodes " +
                              std::to_string(inside[i - 1].node) + " and " + std::to_string(inside[i].node) +
                              " at once");
    }
    for (auto& [link, connectors] : leaving_)
      std::sort(connectors.begin(), connectors.end(), [](const CLink* a, const CLink* b) {
        return a->GetFromX() != b->GetFromX() ? a->GetFromX() < b->GetFromX() : a->GetNo() < b->GetNo();
      });
  }

  // Every edge starts where a turn of its node leaves the node's polygon.
  void addEdges() {
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      std::set<Place> exits;
      for (const std::unique_ptr<CEdge>& turn : turns_[n]) {
        const TLinkSection& last = turn->GetSections().back();
        exits.insert({last.link, last.toPos});
      }
      for (const Place& exit : exits) walk(*exit.link, exit.pos, {}, nodes_[n]->GetNo(), exit);
    }
  }

  // Follows the links and connectors from `from` on `link` until a node's
  // polygon begins; every way there is one edge.
  void walk(const CLink& link, double from, std::vector<TLinkSection> sections, uint32_t startNode, Place start) {
    if (sections.size() >= kMaxEdgeSections) return;
    const InsideStretch* entry = nullptr;
    for (const InsideStretch& stretch : inside_[&link])
      if (stretch.from > from) {
        entry = &stretch;
        break;
      }
    const double end = entry ? entry->from : link.GetLength();
    const auto connectors = leaving_.find(&link);
    if (connectors != leaving_.end())
      for (const CLink* connector : connectors->second) {
        if (connector->GetFromX() < from || connector->GetFromX() > end) continue;
        std::vector<TLinkSection> before = sections;
        before.push_back({&link, from, connector->GetFromX()});
        walk(*connector, 0.0, std::move(before), startNode, start);
      }
    if (entry) {
      sections.push_back({&link, from, entry->from});
      if (entry->node == startNode) {
        problems_.push_back("a way from node " + std::to_string(startNode) + " returns to it on link " +
                            std::to_string(link.GetNo()));
        return;
      }
      TLink* edge = graph_.AddEdge(startNode, entry->node, std::move(sections));
      if (edge == nullptr) return;
      startsAt_[start].push_back(edge);
      endsAt_[{&link, entry->from}].push_back(edge);
      return;
    }
    if (link.IsConnector() && link.GetToLink()) {
      sections.push_back({&link, from, link.GetLength()});
      walk(*link.GetToLink(), link.GetToX(), std::move(sections), startNode, start);
    }
  }

  // A turn joins the edges that end where it enters its node with those that
  // start where it leaves; a turn that no edge enters or leaves leads
  // nowhere in the graph and is left out.
  void addTurns() {
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      const uint32_t node = nodes_[n]->GetNo();
      for (const std::unique_ptr<CEdge>& path : turns_[n]) {
        const TLinkSection& first = path->GetSections().front();
        const TLinkSection& last = path->GetSections().back();
        const std::vector<TLink*> from = edgesAt(endsAt_, {first.link, first.fromPos}, [&](const TLink* e) {
          return e->toNode == node;
        });
        const std::vector<TLink*> to = edgesAt(startsAt_, {last.link, last.toPos}, [&](const TLink* e) {
          return e->fromNode == node;
        });
        if (from.empty() || to.empty()) continue;
        TLink* turn = graph_.AddTurn(from.front(), to.front(), path->GetSections());
        if (turn == nullptr) continue;
        for (TLink* f : from)
          for (TLink* t : to) graph_.JoinTurn(turn, f, t);
      }
    }
  }

  template <class Test>
  static std::vector<TLink*> edgesAt(const std::map<Place, std::vector<TLink*>>& at, const Place& place, Test test) {
    std::vector<TLink*> found;
    const auto it = at.find(place);
    if (it != at.end())
      for (TLink* edge : it->second)
        if (test(edge)) found.push_back(edge);
    return found;
  }

  const CNetworkBase& network_;
  NodeGraph& graph_;
  std::vector<std::string>& problems_;
  std::vector<const CNode*> nodes_;
  std::vector<std::vector<std::unique_ptr<CEdge>>> turns_;  // per node of nodes_
  std::map<const CLink*, std::vector<InsideStretch>> inside_;
  std::map<const CLink*, std::vector<const CLink*>> leaving_;
  std::map<Place, std::vector<TLink*>> startsAt_;
  std::map<Place, std::vector<TLink*>> endsAt_;
};

// The vehicle-type sets for which a vehicle cannot pass the edge: those
// whose types find every lane of one of its links blocked. An edge closed
// for every set is closed for all traffic.
void setClosures(const CNetworkBase& network, TLink& edge) {
  edge.closedSets.clear();
  const std::vector<TFahrzeugtypmenge>& sets = AlleFahrzeugtypmengen();
  for (const TFahrzeugtypmenge& set : sets) {
    if (set.vehicleTypes.empty()) continue;
    const CVehicleType* type = network.GetVehicleTypeManager().GetNoThrow(set.vehicleTypes.front());
    if (type == nullptr) continue;
    if (std::any_of(edge.segments.begin(), edge.segments.end(),
                    [&](const TLinkSection& s) { return s.link && s.link->IsBlockedForVehicleType(type); }))
      edge.closedSets.push_back(set.number);
  }
  edge.closed = !sets.empty() && edge.closedSets.size() == sets.size() ? 1 : 0;
}

// The chain of link-sequence elements that vehicles on the edge drive.
void setLinkSequence(TLink& edge) {
  std::vector<CLink*> links;
  for (const TLinkSection& s : edge.segments)
    if (s.link && (links.empty() || links.back() != s.link)) links.push_back(const_cast<CLink*>(s.link));
  edge.linkSequence = CreateLinkSequence(links);
  if (edge.linkSequence) BerechneStreckenfolge(edge.linkSequence, false);
  edge.startPosition = edge.segments.empty() ? 0.0 : edge.segments.front().fromPos;
}

}  // namespace

bool NodeGraph::InitializeEvalNodeEdges(const CNetworkBase& network, CProgress* /*progress*/, bool /*rebuild*/,
                                        std::vector<std::string>* problems) {
  std::vector<std::string> found;
  std::vector<const CNode*> nodes;
  for (const CNode& node : network.GetManager<CNode>()) {
    if (!node.useForEval) continue;
    if (node.polygon.size() < 3)
      found.push_back("node " + std::to_string(node.GetNo()) + " has no polygon of at least three points");
    else
      nodes.push_back(&node);
  }
  if (nodes.size() > 1)
    for (const CLink& link : network.GetLinkManager()) {
      std::vector<InsideStretch> inside;
      for (const CNode* node : nodes)
        for (const auto& [from, to] : CalculateInsideStretches(link, *node)) inside.push_back({from, to, node->GetNo()});
      std::sort(inside.begin(), inside.end(), [](const InsideStretch& a, const InsideStretch& b) { return a.from < b.from; });
      for (std::size_t i = 1; i < inside.size(); ++i)
        if (inside[i].from < inside[i - 1].to && inside[i].node != inside[i - 1].node)
          found.push_back("link " + std::to_string(link.GetNo()) + " runs through nodes " +
                          std::to_string(inside[i - 1].node) + " and " + std::to_string(inside[i].node) + " at once");
    }
  const bool sound = found.empty();
  if (problems) *problems = std::move(found);
  return sound;
}

bool NodeGraph::Build(const CNetworkBase& network) {
  Clear();
  GraphBuilder(network, *this, problems_).Run();
  for (auto* list : {&edges_, &turns_})
    for (const std::unique_ptr<TLink>& edge : *list) {
      setClosures(network, *edge);
      setLinkSequence(*edge);
    }
  built_ = true;
  return problems_.empty();
}
