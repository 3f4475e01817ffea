// Feeds arbitrary bytes to the edge-structure block reader as the beginning
// of a cost or path file, and matches what reads against the edges of the
// assignment grid. Any outcome but a structure or a refusal is a finding; a
// structure must hold exactly the entries its header counts.

#include "assignment/edge_structure.h"
#include "platform/opcore/node_graph.h"
#include "tests/common/assignment_grid.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

CNetwork& gridNetwork() {
  static CNetwork* net = [] {
    auto* n = new CNetwork;
    zolvan::testing::AddAssignmentGrid(*n);
    NodeGraph::InitializeDTANodeEdges(*n, nullptr, true);
    return n;
  }();
  return *net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::assignment;
  CNetwork& net = gridNetwork();
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (file == nullptr) return 0;
  TEdgeStructure* structure = nullptr;
  if (Edges_ReadEdgeStructure(net, file, structure)) {
    if (structure == nullptr || structure->entries.size() != structure->count + 1u) {
      std::fprintf(stderr, "a structure that reads has not the entries it counts\n");
      std::abort();
    }
    Edges_ProofEdgeStructureConsistency(net, *structure);
    Edges_FreeEdgeStructure(structure);
  } else if (structure != nullptr) {
    std::fprintf(stderr, "a refused block leaves a structure\n");
    std::abort();
  }
  std::fclose(file);
  return 0;
}
