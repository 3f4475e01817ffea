#pragma once
// The edge-structure block: the list of the assignment's edges with which a
// cost file or a path file begins, so that its values can be put back on the
// right edges after the network changed. Writing it, reading it (files of
// this program and cost files exported by the planning product MERVO, which
// name edges by their nodes only), and matching a file's edges to the
// current ones. The edges are those of the network's node graph
// (NodeGraph::ForNetwork), visited node by node, first list then second.
//
// The block as written:
//   "Linksanzahl <count>"   ("Linksanzahl*<count>" in a path file whose
//                            paths are not from the last iteration)
//   then per edge: " %5u %10lu %10lu" (number, from-node, to-node),
//   " %10lu" (number of segments) and " %10lu" per segment (its link).

#include <cstdint>
#include <cstdio>
#include <vector>

class CNetworkBase;
struct CNodeDynamicData;
struct TLink;

namespace zolvan::assignment {

// Who wrote an edge structure.
enum EdgeStructureFormat : int32_t {
  EdgeStructureFormatZolvan = 1,
  EdgeStructureFormatMervo = 2,  // exported by the planning product: nodes, no links
};

// An edge as a file describes it.
struct TEdge {
  uint32_t number = 0;
  uint32_t fromNode = 0;
  uint32_t toNode = 0;
  // Only in the planning product's format, for an edge inside a node: the
  // node before and the node after it; else 0.
  uint32_t previousNode = 0;
  uint32_t nextNode = 0;
  std::vector<uint32_t> links;  // its link numbers in driving order; empty in the planning product's format
};

struct TEdgeStructureEntry {
  TEdge edge;
  TLink* match = nullptr;            // the current edge it stands for, once matched
  std::vector<TLink*> candidates;    // current edges that could stand for it
};

// A node of the file (format 1): the entries (indices) of its edges.
struct TEdgeStructureNode {
  uint32_t oldNumber = 0;
  std::vector<uint32_t> inside;
  std::vector<uint32_t> leaving;
  std::vector<uint32_t> arriving;
  uint32_t newNumber = 0;  // the current node it is, 0 until found
};

struct TEdgeStructure {
  EdgeStructureFormat format = EdgeStructureFormatZolvan;
  uint32_t count = 0;
  // Indexed 1 .. count, in the order of the file's lines; entry 0 is unused.
  std::vector<TEdgeStructureEntry> entries;
  std::vector<TEdgeStructureNode> nodes;  // format 1 only
  // Format 2, after matching: the vehicle-type sets of the demands' types.
  std::vector<uint32_t> demandSets;
};

// How a file's edges compare with the current ones; the larger the worse.
enum EdgeStructureConsistence : int32_t {
  EdgeStructureEqual = 0,
  EdgeStructureNumbersDiffer = 1,   // equal edges, some with other numbers
  EdgeStructureNodesDiffer = 2,     // some from-node or to-node numbers differ
  EdgeStructureAmbiguous = 3,       // an edge of the planning product matches several
  EdgeStructureEdgeMissing = 4,     // some edge has no current counterpart
};

// Whether mismatching edges are listed when a cost file is read; on at start.
bool GetListEdgeStructureMismatches();
void SetListEdgeStructureMismatches(bool list);

// The number of all edges of the network's graph, both lists of every node.
uint32_t Edges_Count(const CNetworkBase& network);
// The node data of node `nodeNumber` and its place in the node order
// (`position`, from 0, when given). An unknown node is an internal error:
// the assertion "Internal error: can not find DTA node?" and null.
CNodeDynamicData* getDTANode(const CNetworkBase& network, uint32_t nodeNumber, uint32_t* position);

// Writes the block to `file`. False after the runtime error "Die
// Kantenstruktur konnte nicht geschrieben werden." when writing fails.
bool Edges_WriteEdgeStructure(const CNetworkBase& network, std::FILE* file);

// Reads a block from the beginning of `file` into a new structure (in
// `structure`, null on failure); the file is left just after the block.
// Detects the format from the first edge: no segments means the planning
// product's. Every error is reported once and gives false.
bool Edges_ReadEdgeStructure(const CNetworkBase& network, std::FILE* file, TEdgeStructure*& structure);
bool read_zolvan_edgestructure(const CNetworkBase& network, std::FILE* file, TEdgeStructure*& structure);
bool read_mervo_edgestructure(std::FILE* file, TEdgeStructure*& structure);
// The line of the last character read from `file`: where reading a damaged
// block stopped (a first line that is no block head is read to its line
// feed). Moves the file's position.
uint32_t LineOfLastRead(std::FILE* file);
// Frees the structure; `structure` becomes null.
void Edges_FreeEdgeStructure(TEdgeStructure*& structure);

// The current edge that the file edge stands for, or null; `candidates`
// receives every current edge that could.
TLink* Edges_EdgeToLink(const CNetworkBase& network, const TEdge& edge, std::vector<TLink*>& candidates);
// Maps the file's node numbers to the current ones by the edges inside and
// around each node (format 1).
void correct_node_numbers(const CNetworkBase& network, TEdgeStructure& structure);
// Matches every entry to a current edge and says how well the file fits.
EdgeStructureConsistence Edges_ProofEdgeStructureConsistency(const CNetworkBase& network, TEdgeStructure& structure);

}  // namespace zolvan::assignment
