// Feeds arbitrary bytes to the path-file reader as the path file of the
// 5 x 5 test grid, whose lots and a dynamic routing decision have path sets
// on the edges the run start would place them on. Each input is read twice:
// as is, and with the edge check on, so that its rows are also matched to
// the current edges through the file's block. Any outcome but a read or a
// refusal is a finding: a crash, a sanitizer report, a hang or an exception.

#include "assignment/edges_at_position.h"
#include "assignment/path_file_reader.h"
#include "assignment/path_volumes.h"
#include "assignment/parking_lot_paths.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/opcore/node_graph.h"
#include "simdata/sim_data_handler.h"
#include "tests/common/assignment_grid.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kDecision = 7;
constexpr double kDecisionPosM = 50.0;

struct Grid {
  Grid() {
    grid = zolvan::testing::AddAssignmentGrid(network);
    auto decision = network.GetManager<CVehicleRoutingDecisionDynamic>().New(kDecision);
    decision->link.Set(grid.Link(1, 2));
    decision->pos = kDecisionPosM;
    network.GetManager<CVehicleRoutingDecisionDynamic>().Insert(std::move(decision));
    NodeGraph::InitializeDTANodeEdges(network, nullptr, true);
  }

  // Empty path sets of every lot and of the decision, on their edges.
  void prepare(zolvan::assignment::PathSets& sets) {
    using namespace zolvan::assignment;
    sets.settings.intervalCount = 2;
    CreateParkingLotPathSets(sets, network, 1);
    const NodeGraph& graph = NodeGraph::ForNetwork(network);
    zolvan::demand::ParkingLotEdgeFinder finder;
    finder.find = [&graph](const CLink& link, double position, bool asDestination, std::set<uint32_t>& edges) {
      bool insideNode = false;
      FindEdgesAtLinkPosition(graph, link, position, asDestination, true, true, edges, insideNode);
      return insideNode;
    };
    for (const auto& lot : sets.lots) zolvan::demand::CollectParkingLotEdges(*lot, finder);
    auto decision = std::make_unique<CDecisionPathDynamicData>(kDecision, grid.Link(1, 2), kDecisionPosM, network, 1,
                                                               CollectZoneLots(network));
    FindEdgesAtLinkPosition(graph, *decision->link, decision->position, false, true, true, decision->startEdges,
                            decision->onTurnEdge);
    sets.decisions.push_back(std::move(decision));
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
  for (bool edgeCheck : {false, true}) {
    g.network.GetDynamicAssignment().edgeCheck = edgeCheck;
    zolvan::assignment::PathSets sets;
    g.prepare(sets);
    zolvan::assignment::SetPathVolumesFromFile(false);
    CProgress progress;
    zolvan::assignment::WegeDateiLesen(g.network, sets, file.wstring(), {}, progress);
    g.network.GetCommandProcessor().ClearUndoRedo();
  }
  return 0;
}
