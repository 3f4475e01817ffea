#pragma once
// GGraph: the network as a graph of links and connectors, for the shortest
// way between two positions on links (or connectors). A connector joins its
// from-link at its start position to its to-link at its arrival position; a
// way runs along a link only downstream. Costs are metres driven.
//
// The graph is built once from the network (one vertex per connector) and
// answers any number of queries; the static helpers build it for one query.

#include <cstdint>
#include <memory>
#include <vector>

class CLink;
class CNetworkBase;

class GGraph {
 public:
  // Distance returned when no way exists.
  static constexpr double kNoPath = -1.0;

  explicit GGraph(const CNetworkBase& network);
  ~GGraph();
  GGraph(const GGraph&) = delete;
  GGraph& operator=(const GGraph&) = delete;

  // The shortest way from (`from`, `fromX`) to (`to`, `toX`): the links and
  // connectors driven, in order, from `from` to `to`, and its length in
  // metres. False (path empty) when no way exists or a link is null.
  bool ComputeShortestPath(const CLink* from, double fromX, const CLink* to, double toX, std::vector<CLink*>& path,
                           double& cost) const;

  // One-query forms on a graph built for the call.
  static bool ComputeShortestPath(const CNetworkBase& network, const CLink* from, double fromX, const CLink* to,
                                  double toX, std::vector<CLink*>& path, double& cost);
  // The length of the shortest way between two link positions, the links
  // given by number; kNoPath when a link is unknown or no way exists.
  static double Distance(const CNetworkBase& network, uint32_t fromLink, double fromX, uint32_t toLink, double toX);

 private:
  struct Graph;  // the connectors and the ways between them
  std::unique_ptr<Graph> graph_;
};
