// Feeds arbitrary bytes to the cost-file reader as the contents of a cost
// file over a three-edge graph. The edge-structure block at its head is
// taken by a small stand-in that gives each block line's first number as
// the edge; everything after it is the reader's. Any outcome but a read or a
// refusal is a finding: a crash, a sanitizer report, a hang or an exception.

#include "assignment/cost_file.h"
#include "assignment/edge_values.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/node_graph.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
  zolvan::assignment::BewertungsDateiLeseBewertungen(network, block, {}, 0, 1200);
  return 0;
}
