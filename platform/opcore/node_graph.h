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

#include "platform/opcore/liste_links.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CNodeDynamicData {
  uint32_t nodeNumber = 0;
  std::vector<TLink*> firstList;   // edges leaving the node
  std::vector<TLink*> secondList;  // turns inside the node
};

// Pending: building the edges and turns from the network's assignment nodes
class NodeGraph {
 public:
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

  const std::vector<CNodeDynamicData>& GetNodes() const { return nodes_; }
  // The node data of `nodeNumber` ("getDTANode"); null when unknown.
  CNodeDynamicData* FindNode(uint32_t nodeNumber);
  // Number of edges between nodes.
  uint32_t GetEdgeCount() const { return static_cast<uint32_t>(edges_.size()); }
  // Number of all edges, both lists of every node ("Edges_Count").
  uint32_t CountAllEdges() const { return static_cast<uint32_t>(edges_.size() + turns_.size()); }
  uint32_t ErsteAbbiegeNr() const { return GetEdgeCount() + 1; }
  // The edge with `number` ("LinkNr", link number); null when none.
  TLink* LinkNr(uint32_t number) const;

 private:
  std::vector<CNodeDynamicData> nodes_;
  std::vector<std::unique_ptr<TLink>> edges_;  // by number - 1
  std::vector<std::unique_ptr<TLink>> turns_;  // by number - ErsteAbbiegeNr
};
