/*
 * Finds the shortest drivable way between two positions with Dijkstra's algorithm from the Boost
 * Graph Library. The constructor makes a vertex of each connector that has both end links, and
 * joins two vertices where the second connector can be reached downstream of the first. A query
 * seeds the connectors reachable from the start, runs the search, adds the last stretch to the
 * target and compares the totals with ways that need no further connector. Link pointers and edge
 * costs are taken at construction, so a graph must be rebuilt once the network changes.
 */
#include "platform/opcore/ggraph.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <limits>

namespace {

// A way found so far to the query's end and the vertex it came from.
struct Candidate {
  double cost = std::numeric_limits<double>::infinity();
  std::size_t vertex = 0;
  bool direct = false;  // from the start without a connector
};

}  // namespace

GGraph::GGraph(const CNetworkBase& network) {
  for (CLink& link : network.GetLinkManager())
    if (link.IsConnector() && link.GetFromLink() && link.GetToLink()) connectors_.push_back(&link);
  // Vertex numbers and positions in connectors_ must stay equal, since the queries use one as the
  // other.
  for (std::size_t i = 0; i < connectors_.size(); ++i) leaving_[connectors_[i]->GetFromLink()].push_back(i);
  for (std::size_t i = 0; i < connectors_.size(); ++i) boost::add_vertex(graph_);
  // From the end of one connector, along its to-link, over the next one.
  for (std::size_t i = 0; i < connectors_.size(); ++i) {
    const CLink* c = connectors_[i];
    auto it = leaving_.find(c->GetToLink());
    if (it == leaving_.end()) continue;
    for (std::size_t j : it->second) {
      const CLink* next = connectors_[j];
      if (next->GetFromX() < c->GetToX()) continue;
      // The weight covers the stretch on the shared link plus the whole next connector: arriving
      // at 20 m and leaving at 50 m over a 10 m connector costs 40.
      boost::add_edge(i, j, next->GetFromX() - c->GetToX() + next->GetLength(), graph_);
    }
  }
}

bool GGraph::ComputeShortestPath(const CLink* from, double fromX, const CLink* to, double toX,
                                 std::vector<CLink*>& path, double& cost) const {
  path.clear();
  cost = kNoPath;
  if (!from || !to) return false;
  const std::size_t n = connectors_.size();
  const auto connectorIndex = [this](const CLink* link) -> std::size_t {
    auto it = std::find(connectors_.begin(), connectors_.end(), link);
    return it == connectors_.end() ? connectors_.size() : static_cast<std::size_t>(it - connectors_.begin());
  };
  // The first connectors reached from the start carry the way to their ends
  // as their initial distance; they are their own predecessors.
  constexpr double kUnreached = std::numeric_limits<double>::infinity();
  std::vector<double> distance(n, kUnreached);
  std::vector<std::size_t> predecessor(n);
  for (std::size_t i = 0; i < n; ++i) predecessor[i] = i;
  std::vector<std::size_t> sources;
  if (from->IsConnector()) {
    const std::size_t self = connectorIndex(from);
    if (self < n) {
      // A start position beyond the connector's end counts as its end, which keeps the distance
      // from going negative, as Dijkstra requires.
      distance[self] = std::max(from->GetLength() - fromX, 0.0);
      sources.push_back(self);
    }
  } else if (auto it = leaving_.find(from); it != leaving_.end()) {
    for (std::size_t j : it->second)
      if (connectors_[j]->GetFromX() >= fromX) {
        distance[j] = connectors_[j]->GetFromX() - fromX + connectors_[j]->GetLength();
        sources.push_back(j);
      }
  }
  if (!sources.empty()) {
    const auto index = boost::get(boost::vertex_index, graph_);
    // The no_init form keeps the seeded distances and predecessors, which the plain call would
    // overwrite. All sources compete in a single search.
    boost::dijkstra_shortest_paths_no_init(
        graph_, sources.begin(), sources.end(), boost::make_iterator_property_map(predecessor.begin(), index),
        boost::make_iterator_property_map(distance.begin(), index), boost::get(boost::edge_weight, graph_), index,
        std::less<double>(), boost::closed_plus<double>(kUnreached), 0.0, boost::default_dijkstra_visitor());
  }
  const std::size_t start = n;

  // The end is reached from the end of a connector onto the link that holds
  // it (for a target connector: onto the link it leaves), or directly.
  const CLink* endLink = to->IsConnector() ? to->GetFromLink() : to;
  const double endX = to->IsConnector() ? to->GetFromX() : toX;
  // For a target connector the search ends where it leaves its from-link, and the metres driven on
  // it are added: leaving at 80 with toX 5 gives endX 80 and tail 5.
  const double tail = to->IsConnector() ? toX : 0.0;
  Candidate best;
  if (from == to && toX >= fromX) best = {toX - fromX, start, true};
  if (!from->IsConnector() && from == endLink && endX >= fromX && endX - fromX + tail < best.cost)
    best = {endX - fromX + tail, start, true};
  if (from->IsConnector() && from->GetToLink() == endLink && endX >= from->GetToX()) {
    const double c = std::max(from->GetLength() - fromX, 0.0) + endX - from->GetToX() + tail;
    if (c < best.cost) best = {c, start, true};
  }
  for (std::size_t i = 0; i < n; ++i) {
    const CLink* c = connectors_[i];
    if (c->GetToLink() != endLink || endX < c->GetToX() || distance[i] == kUnreached)
      continue;
    const double total = distance[i] + endX - c->GetToX() + tail;
    // The strict comparison lets a direct way win a tie, and otherwise the connector that comes
    // first in the network.
    if (total < best.cost) best = {total, i, false};
  }
  if (best.cost == kUnreached) return false;

  path.push_back(const_cast<CLink*>(from));
  if (!(best.direct && from == to)) {
    std::vector<std::size_t> chain;
    // Walks back from the last connector to a seeded one, recognised by being its own predecessor,
    // so the chain comes out in reverse.
    if (!best.direct)
      for (std::size_t v = best.vertex;; v = predecessor[v]) {
        chain.push_back(v);
        if (predecessor[v] == v) break;
      }
    std::reverse(chain.begin(), chain.end());
    if (from->IsConnector()) {
      // The start connector is already in the path: its to-link follows.
      if (!chain.empty() && connectors_[chain.front()] == from) chain.erase(chain.begin());
      path.push_back(from->GetToLink());
    }
    for (std::size_t v : chain) {
      path.push_back(connectors_[v]);
      path.push_back(connectors_[v]->GetToLink());
    }
    if (to->IsConnector()) path.push_back(const_cast<CLink*>(to));
  }
  cost = best.cost;
  return true;
}

// Builds the whole graph for a single answer; for repeated queries on an unchanged network, keep
// one GGraph and use the member form.
bool GGraph::ComputeShortestPath(const CNetworkBase& network, const CLink* from, double fromX, const CLink* to,
                                 double toX, std::vector<CLink*>& path, double& cost) {
  return GGraph(network).ComputeShortestPath(from, fromX, to, toX, path, cost);
}

double GGraph::Distance(const CNetworkBase& network, uint32_t fromLink, double fromX, uint32_t toLink, double toX) {
  const CLink* from = network.GetLinkManager().GetNoThrow(fromLink);
  const CLink* to = network.GetLinkManager().GetNoThrow(toLink);
  std::vector<CLink*> path;
  double cost = kNoPath;
  return ComputeShortestPath(network, from, fromX, to, toX, path, cost) ? cost : kNoPath;
}
