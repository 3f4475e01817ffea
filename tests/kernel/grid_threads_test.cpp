// The benchmark's city grid (signalised junctions, conflict areas for the
// left turns, two lanes with lane changes, static routes) run with 1 and
// with 8 threads: the vehicle states are the same at every step, and no two
// vehicles ever overlap on a lane.

#include "bench/grid/grid_network.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/run_init.h"
#include "run/simulati.h"
#include "tests/common/global_run.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

namespace fs = std::filesystem;

constexpr int kGridSize = 4;        // junctions per side
constexpr int32_t kPeriodS = 300;   // long enough for queues, turns and lane changes

struct GridRun {
  std::vector<testing::ScenarioStep> states;
  std::vector<std::string> overlaps;
  std::size_t mostVehicles = 0;
};

GridRun runGrid(const fs::path& file, int threads) {
  auto owned = std::make_unique<CNetwork>();
  owned->Read(file.string());
  CNetwork& net = *owned;
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = static_cast<uint32_t>(threads);
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  GridRun result;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  while (run::SimulationSecond() < kPeriodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    SimulationTimeStep();
    if (std::string overlap = testing::FirstOverlap(net); !overlap.empty())
      result.overlaps.push_back("t=" + std::to_string(run::SimulationSecond()) + ": " + overlap);
    result.states.push_back(testing::SnapshotScenario(net));
    result.mostVehicles = std::max(result.mostVehicles, result.states.back().size());
  }
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  testing::ResetRunState();
  return result;
}

TEST(GridThreads, StatesDoNotDependOnTheThreadCount) {
  // Beside the build's modules folder, where the controllers find their library.
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("grid-threads-" + std::to_string(::getpid()));
  bench::grid::GridOptions options;
  options.size = kGridSize;
  options.periodS = kPeriodS;
  const fs::path file = bench::grid::WriteGridNetwork(folder, options);
  const GridRun single = runGrid(file, 1);
  const GridRun eight = runGrid(file, 8);
  std::error_code ignored;
  fs::remove_all(folder, ignored);

  EXPECT_GT(single.mostVehicles, 50u) << "the grid must carry traffic";
  EXPECT_TRUE(single.overlaps.empty()) << single.overlaps.front();
  EXPECT_EQ(testing::FirstDifference(single.states, eight.states), "");
}

}  // namespace
}  // namespace zolvan::kernel
