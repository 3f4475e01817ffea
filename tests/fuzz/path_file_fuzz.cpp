// Feeds arbitrary bytes to the path-file reader as the path file of the
// 5 x 5 test grid, whose lots 1 and 2 and a dynamic routing decision have
// path sets. Any outcome but a read or a refusal is a finding: a crash, a
// sanitizer report, a hang or an exception.

#include "assignment/path_file_reader.h"
#include "assignment/path_volumes.h"
#include "platform/opcore/node_graph.h"
#include "simdata/sim_data_handler.h"
#include "tests/common/assignment_grid.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct Grid {
  Grid() {
    grid = zolvan::testing::AddAssignmentGrid(network);
    NodeGraph::InitializeDTANodeEdges(network, nullptr, true);
  }
  CNetwork network;
  zolvan::testing::AssignmentGrid grid;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Grid g;
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zolvan_path_file_fuzz_" + std::to_string(::getpid()) + ".weg");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  zolvan::assignment::PathSets sets;
  sets.settings.intervalCount = 2;
  zolvan::assignment::CreateParkingLotPathSets(sets, g.network, 1);
  sets.decisions.push_back(std::make_unique<zolvan::assignment::CDecisionPathDynamicData>(
      7, g.grid.Link(1, 2), 50.0, g.network, 1, zolvan::assignment::CollectZoneLots(g.network)));
  const NodeGraph& graph = NodeGraph::ForNetwork(g.network);
  sets.FindLot(2)->endEdges = {static_cast<uint32_t>(graph.KantenZwischenKnoten(2, 3).at(0)->number)};
  zolvan::assignment::SetPathVolumesFromFile(false);
  CProgress progress;
  zolvan::assignment::WegeDateiLesen(g.network, sets, file.wstring(), {}, progress);
  return 0;
}
