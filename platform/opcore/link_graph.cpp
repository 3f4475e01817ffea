#include "platform/opcore/link_graph.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <limits>
#include <map>

namespace {

// A way found so far to the query's end and the vertex it came from.
struct Candidate {
  double cost = std::numeric_limits<double>::infinity();
  std::size_t vertex = 0;
  bool direct = false;  // from the start without a connector
};

}  // namespace

struct GGraph::Graph {
  using Adjacency = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                          boost::property<boost::edge_weight_t, double>>;
  // Connectors in network order: vertex i is connectors[i].
  std::vector<CLink*> connectors;
  // Links by the connectors that leave them, in network order.
  std::map<const CLink*, std::vector<std::size_t>> leaving;
  // From the end of one connector, along its to-link, to the end of the next.
  Adjacency adjacency;
};

GGraph::~GGraph() = default;

GGraph::GGraph(const CNetworkBase& network) : graph_(std::make_unique<Graph>()) {
  std::vector<CLink*>& connectors = graph_->connectors;
  auto& leaving = graph_->leaving;
  auto& adjacency = graph_->adjacency;
  for (CLink& link : network.GetLinkManager())
    if (link.IsConnector() && link.GetFromLink() && link.GetToLink()) connectors.push_back(&link);
  for (std::size_t i = 0; i < connectors.size(); ++i) leaving[connectors[i]->GetFromLink()].push_back(i);
  for (std::size_t i = 0; i < connectors.size(); ++i) boost::add_vertex(adjacency);
  // From the end of one connector, along its to-link, over the next one.
  for (std::size_t i = 0; i < connectors.size(); ++i) {
    const CLink* c = connectors[i];
    auto it = leaving.find(c->GetToLink());
    if (it == leaving.end()) continue;
    for (std::size_t j : it->second) {
      const CLink* next = connectors[j];
      if (next->GetFromX() < c->GetToX()) continue;
      boost::add_edge(i, j, next->GetFromX() - c->GetToX() + next->GetLength(), adjacency);
    }
  }
}

bool GGraph::ComputeShortestPath(const CLink* from, double fromX, const CLink* to, double toX,
                                 std::vector<CLink*>& path, double& cost) const {
  path.clear();
  cost = kNoPath;
  if (!from || !to) return false;
  const std::vector<CLink*>& connectors = graph_->connectors;
  const auto& leaving = graph_->leaving;
  const auto& adjacency = graph_->adjacency;
  const std::size_t n = connectors.size();
  const auto connectorIndex = [&connectors](const CLink* link) -> std::size_t {
    auto it = std::find(connectors.begin(), connectors.end(), link);
    return it == connectors.end() ? connectors.size() : static_cast<std::size_t>(it - connectors.begin());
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
      distance[self] = std::max(from->GetLength() - fromX, 0.0);
      sources.push_back(self);
    }
  } else if (auto it = leaving.find(from); it != leaving.end()) {
    for (std::size_t j : it->second)
      if (connectors[j]->GetFromX() >= fromX) {
        distance[j] = connectors[j]->GetFromX() - fromX + connectors[j]->GetLength();
        sources.push_back(j);
      }
  }
  if (!sources.empty()) {
    const auto index = boost::get(boost::vertex_index, adjacency);
    boost::dijkstra_shortest_paths_no_init(
        adjacency, sources.begin(), sources.end(), boost::make_iterator_property_map(predecessor.begin(), index),
        boost::make_iterator_property_map(distance.begin(), index), boost::get(boost::edge_weight, adjacency), index,
        std::less<double>(), boost::closed_plus<double>(kUnreached), 0.0, boost::default_dijkstra_visitor());
  }
  const std::size_t start = n;

  // The end is reached from the end of a connector onto the link that holds
  // it (for a target connector: onto the link it leaves), or directly.
  const CLink* endLink = to->IsConnector() ? to->GetFromLink() : to;
  const double endX = to->IsConnector() ? to->GetFromX() : toX;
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
    const CLink* c = connectors[i];
    if (c->GetToLink() != endLink || endX < c->GetToX() || distance[i] == kUnreached)
      continue;
    const double total = distance[i] + endX - c->GetToX() + tail;
    if (total < best.cost) best = {total, i, false};
  }
  if (best.cost == kUnreached) return false;

  path.push_back(const_cast<CLink*>(from));
  if (!(best.direct && from == to)) {
    std::vector<std::size_t> chain;
    if (!best.direct)
      for (std::size_t v = best.vertex;; v = predecessor[v]) {
        chain.push_back(v);
        if (predecessor[v] == v) break;
      }
    std::reverse(chain.begin(), chain.end());
    if (from->IsConnector()) {
      // The start connector is already in the path: its to-link follows.
      if (!chain.empty() && connectors[chain.front()] == from) chain.erase(chain.begin());
      path.push_back(from->GetToLink());
    }
    for (std::size_t v : chain) {
      path.push_back(connectors[v]);
      path.push_back(connectors[v]->GetToLink());
    }
    if (to->IsConnector()) path.push_back(const_cast<CLink*>(to));
  }
  cost = best.cost;
  return true;
}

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
