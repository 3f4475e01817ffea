#pragma once
// NodeGraph: the assignment's graph of edges. An edge is either a run of
// links between two nodes or a turn inside one node, both as TLink records.
// Every node of the assignment carries CNodeDynamicData with its edges:
// the first list holds the edges leaving it towards another node, the second
// list the turns inside it. Every edge is in exactly one list of one node,
// so visiting each node's first list, then its second list, visits every
// edge once; that is the order of every all-edges operation.
//
// Edges between nodes are numbered from 1; turns carry numbers from
// ErsteAbbiegeNr ("first turn number") on, so a number tells whether an
// edge is a turn. The graph owns its records; they stay in place.
//
// Built from a network (InitializeDTANodeEdges), the nodes are the network's
// nodes marked useForDynAssign, in number order. A turn is a path of a
// vehicle through a node's polygon (as the node's evaluation turns find
// them); an edge is a path of links and connectors from where a turn leaves
// a node to where the next node's polygon begins. A turn joins every edge
// that ends where it begins with every edge that starts where it ends.
// Every network has its graph (ForNetwork); it follows the network's life.
// Building anew frees the edge records of the graph built before, so
// whatever points at them (paths) must be built anew as well; a network read
// from file drops its graph at once.

#include "platform/opcore/link_chain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CNetworkBase;
class CProgress;

// Edge types of a node graph: the graph of the dynamic assignment.
inline constexpr int32_t EdgeTypeDynamicAssignment = 1;

struct CNodeDynamicData {
  uint32_t nodeNumber = 0;
  std::vector<TLink*> firstList;   // edges leaving the node
  std::vector<TLink*> secondList;  // turns inside the node
};

class NodeGraph {
 public:
  NodeGraph() = default;
  NodeGraph(const NodeGraph&) = delete;
  NodeGraph& operator=(const NodeGraph&) = delete;
  ~NodeGraph();

  // The graph of `network`: one per network, empty until built, dropped
  // when the network is destroyed or emptied.
  static NodeGraph& ForNetwork(const CNetworkBase& network);
  // Builds the assignment graph of `network` from its nodes, links and
  // connectors. A graph built before is kept unless `rebuild` is set or a
  // link, lane or node changed since, so that the values stored in the edges
  // survive a second call during one run start. The build takes no time
  // worth showing, so `progress` is left as the caller set it. True when the
  // graph exists afterwards (whether it is sound says GetGraphIsValid).
  static bool InitializeDTANodeEdges(const CNetworkBase& network, CProgress* progress, bool rebuild);
  // True when the graph of `edgeType` was built for the network's current
  // state and is sound: every assignment node has a polygon, no link runs
  // through two nodes at once, and no edge returns to the node it left.
  static bool GetGraphIsValid(const CNetworkBase& network, int32_t edgeType);
  // Checks the structure of the node evaluation's nodes (useForEval) before
  // a run: each needs a polygon of at least three points, and no link may
  // run through two of them at once (a vehicle would be in two movements).
  // The structure is found anew from the network on each call, so
  // `progress` and `rebuild` change nothing. True when it is sound; else
  // `problems`, when given, receives why, one text each.
  static bool InitializeEvalNodeEdges(const CNetworkBase& network, CProgress* progress, bool rebuild,
                                      std::vector<std::string>* problems = nullptr);
  // Drops the edges and nodes of `edgeType`.
  static void ClearNodeEdges(const CNetworkBase& network, int32_t edgeType);

  // Builds the graph of `network` into this one, replacing its content;
  // the result says whether it is sound (GetProblems says why not).
  bool Build(const CNetworkBase& network);
  // Drops every node, edge and turn.
  void Clear();
  bool IsBuilt() const { return built_; }
  // Why the graph built last is not sound, one text each; empty when it is.
  const std::vector<std::string>& GetProblems() const { return problems_; }

  // A node of the assignment; nodes keep the order of their adding.
  CNodeDynamicData& AddNode(uint32_t nodeNumber);
  // An edge from node `fromNode` to node `toNode` (both added before, and
  // different), numbered next. All edges between nodes come before the
  // first turn; a later one is an internal error and gives null.
  TLink* AddEdge(uint32_t fromNode, uint32_t toNode, std::vector<TLinkSection> segments);
  // A turn inside the node where `from` ends and `to` starts, joining them:
  // it follows `from`, precedes `to`, and `to` becomes a following edge of
  // `from`. Null (internal error) when the edges do not meet at one node.
  TLink* AddTurn(TLink* from, TLink* to, std::vector<TLinkSection> segments);
  // Joins a turn made by AddTurn also to the pair `from`, `to` (a turn that
  // more than one edge enters or leaves). False (internal error) when they
  // do not meet at the turn's node.
  bool JoinTurn(TLink* turn, TLink* from, TLink* to);

  const std::vector<CNodeDynamicData>& GetNodes() const { return nodes_; }
  // The node data of `nodeNumber` ("getDTANode"); null when unknown.
  CNodeDynamicData* FindNode(uint32_t nodeNumber);
  // Number of edges between nodes.
  uint32_t GetEdgeCount() const { return static_cast<uint32_t>(edges_.size()); }
  // Number of all edges, both lists of every node ("Edges_Count").
  uint32_t CountAllEdges() const { return static_cast<uint32_t>(edges_.size() + turns_.size()); }
  // Number of the first edge between nodes ("first edge number").
  static constexpr uint32_t ErsteKanteNr() { return 1; }
  uint32_t ErsteAbbiegeNr() const { return GetEdgeCount() + 1; }
  // The edge with `number` ("LinkNr", link number); null when none.
  TLink* LinkNr(uint32_t number) const;

  // The edges from node `fromNode` to node `toNode` ("edges between nodes"),
  // in number order.
  std::vector<TLink*> KantenZwischenKnoten(uint32_t fromNode, uint32_t toNode) const;
  // The turns inside `node` that an edge from `previousNode` enters and an
  // edge to `nextNode` leaves ("turn in node"), in number order.
  std::vector<TLink*> AbbiegeImKnoten(uint32_t node, uint32_t previousNode, uint32_t nextNode) const;
  // The edges from `fromNode` to `toNode` (a turn when they are equal, then
  // from `previousNode` to `nextNode` where those are not 0) whose segments
  // run over exactly `linkNumbers` in order, or any such edge when the list
  // is empty ("edges between nodes with sequence"). All of them go to
  // `candidates`; the result is the first, null when none.
  TLink* KantenZwischenKnotenMitSeq(uint32_t fromNode, uint32_t toNode, uint32_t previousNode, uint32_t nextNode,
                                    const std::vector<uint32_t>& linkNumbers, std::vector<TLink*>& candidates) const;

 private:
  void releaseLinkSequences();

  bool built_ = false;
  std::vector<std::string> problems_;
  std::vector<CNodeDynamicData> nodes_;
  std::vector<std::unique_ptr<TLink>> edges_;  // by number - 1
  std::vector<std::unique_ptr<TLink>> turns_;  // by number - ErsteAbbiegeNr
};

// The link numbers of the edge's segments in driving order.
std::vector<uint32_t> EdgeLinkNumbers(const TLink& edge);
