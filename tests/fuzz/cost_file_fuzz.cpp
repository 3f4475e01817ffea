// Feeds arbitrary bytes to the cost-file reader as the contents of a cost
// file, twice: over a three-edge graph, whose edge-structure block is taken
// by a small stand-in that gives each block line's first number as the edge,
// so that mutations reach the values behind it; and over the 5 x 5 test
// grid with the network's own block and the edge check on, so that the
// file's edges are matched to the current ones. Any outcome but a read or a
// refusal is a finding: a crash, a sanitizer report, a hang or an exception.

#include "assignment/cost_file.h"
#include "assignment/edge_values.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/node_graph.h"
#include "tests/common/assignment_grid.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kMaxBlockLines = 64;

class FirstNumberBlock : public zolvan::assignment::CostFileEdgeBlock {
 public:
  explicit FirstNumberBlock(const NodeGraph& graph) : graph_(graph) {}
  bool Write(std::FILE*) override { return false; }
  bool Read(std::FILE* file, const std::wstring&, bool, std::vector<TLink*>& targets) override {
    unsigned count = 0;
    if (std::fscanf(file, "Linksanzahl %u", &count) != 1 || count > kMaxBlockLines) return false;
    targets.clear();
    for (unsigned i = 0; i < count; ++i) {
      unsigned number = 0;
      if (std::fscanf(file, "%u%*[^\n]", &number) != 1) return false;
      targets.push_back(graph_.LinkNr(number));
    }
    return true;
  }

 private:
  const NodeGraph& graph_;
};

constexpr uint32_t kIntervalS = 600;
constexpr int32_t kPeriodS = 1200;  // two evaluation intervals

CNetwork& gridNetwork() {
  static CNetwork* net = [] {
    auto* n = new CNetwork;
    zolvan::testing::AddAssignmentGrid(*n);
    n->GetDynamicAssignment().edgeCheck = true;
    NodeGraph::InitializeDTANodeEdges(*n, nullptr, true);
    zolvan::assignment::ResetEdgeIntervalRecords(NodeGraph::ForNetwork(*n), 2);
    return n;
  }();
  return *net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zolvan_cost_file_fuzz_" + std::to_string(::getpid()) + ".bew");
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
  CNetwork network;
  network.GetDynamicAssignment().costFile = file.string();
  NodeGraph graph;
  graph.AddNode(1);
  graph.AddNode(2);
  TLink* there = graph.AddEdge(1, 2, {});
  TLink* back = graph.AddEdge(2, 1, {});
  graph.AddTurn(there, back, {});
  zolvan::assignment::ResetEdgeIntervalRecords(graph, 2);
  FirstNumberBlock block(graph);
  uint32_t interval = 0;
  zolvan::assignment::BewertungsDateiLeseKopf(file.wstring(), block, true, interval);
  zolvan::assignment::BewertungsDateiLeseBewertungen(network, block, {}, 0, kPeriodS);

  CNetwork& grid = gridNetwork();
  grid.GetDynamicAssignment().costFile = file.string();
  grid.GetDynamicAssignment().evalInt = kIntervalS;
  const std::unique_ptr<zolvan::assignment::CostFileEdgeBlock> gridBlock =
      zolvan::assignment::NetworkCostFileEdgeBlock(grid);
  // As at run start: a file of another evaluation interval is refused.
  zolvan::assignment::BewertungsDateiLeseBewertungen(grid, *gridBlock, {}, kIntervalS, kPeriodS);
  return 0;
}
