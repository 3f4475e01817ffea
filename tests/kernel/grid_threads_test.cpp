// The benchmark's city grid (signalised junctions, conflict areas for the
// left turns, two lanes with lane changes, static routes) run with 1 and
// with 8 threads: the vehicle states are the same at every step of a small
// grid (where no two vehicles ever overlap on a lane; the grid has conflict
// areas only for its left turns, so streams that cross elsewhere are not
// looked at) and every 10 s of a larger one.

#include "bench/grid/grid_network.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/network.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

namespace fs = std::filesystem;

constexpr int kGridSize = 3;        // junctions per side
constexpr int32_t kPeriodS = 180;   // long enough for queues, turns and lane changes
// The sanitizers slow a run several times over: under them the small grid
// runs its first 60 s, by when it holds more than twice the vehicles asked
// for below; the whole 180 s run in the build without them.
constexpr int32_t kSmallGridSanitizedPeriodS = 60;

struct GridRun {
  std::vector<zolvan::testing::ScenarioStep> states;
  std::vector<std::string> overlaps;
  std::size_t mostVehicles = 0;
  double vehicleSeconds = 0.0;
};

// Runs the grid in `file` for `periodS` simulated s on `threads` threads,
// recording the states every `everyS` simulated s (0: after every step).
GridRun runGrid(const fs::path& file, int threads, int32_t periodS = kPeriodS, int32_t everyS = 0) {
  GridRun result;
  int32_t nextRecordS = everyS;
  zolvan::testing::RunNetworkFile(file, threads, periodS, nullptr, [&](CNetwork& net) {
    result.vehicleSeconds = vehicleSeconds();
    if (everyS > 0) {
      if (run::SimulationSecond() < nextRecordS - 1e-6) return;
      nextRecordS += everyS;
    }
    if (std::string overlap = zolvan::testing::FirstLaneOverlap(net); !overlap.empty())
      result.overlaps.push_back("t=" + std::to_string(run::SimulationSecond()) + ": " + overlap);
    result.states.push_back(zolvan::testing::SnapshotScenario(net));
    result.mostVehicles = std::max(result.mostVehicles, result.states.back().size());
  });
  return result;
}

TEST(GridThreads, StatesDoNotDependOnTheThreadCount) {
  // Beside the build's modules folder, where the controllers find their library.
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("grid-threads-" + std::to_string(::getpid()));
  bench::grid::GridOptions options;
  options.size = kGridSize;
  const int32_t periodS = zolvan::testing::kSanitizedBuild ? kSmallGridSanitizedPeriodS : kPeriodS;
  options.periodS = periodS;
  const fs::path file = bench::grid::WriteGridNetwork(folder, options);
  const GridRun single = runGrid(file, 1, periodS);
  const GridRun eight = runGrid(file, 8, periodS);
  std::error_code ignored;
  fs::remove_all(folder, ignored);

  EXPECT_GT(single.mostVehicles, 50u) << "the grid must carry traffic";
  EXPECT_TRUE(single.overlaps.empty()) << single.overlaps.front();
  EXPECT_EQ(zolvan::testing::FirstDifference(single.states, eight.states), "");
  EXPECT_GT(single.vehicleSeconds, 0.0);
  EXPECT_EQ(single.vehicleSeconds, eight.vehicleSeconds);
}

TEST(GridThreads, LargerGridKeepsEveryVehicleWhereOneThreadPutsIt) {
  // Every vehicle's link, lane, position and speed (and the rest of its
  // recorded state) every 10 s of a 4 x 4 grid over 300 s. The sanitizers
  // slow a run several times over: under them the grid runs for its first
  // 50 s, by when it holds more than the vehicles asked for below; the
  // whole 300 s run in the build without them.
  constexpr int32_t kLongPeriodS = zolvan::testing::kSanitizedBuild ? 50 : 300;
  constexpr int32_t kEveryS = 10;
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("grid-threads-4-" + std::to_string(::getpid()));
  bench::grid::GridOptions options;
  options.size = 4;
  options.periodS = kLongPeriodS;
  const fs::path file = bench::grid::WriteGridNetwork(folder, options);
  const GridRun single = runGrid(file, 1, kLongPeriodS, kEveryS);
  const GridRun eight = runGrid(file, 8, kLongPeriodS, kEveryS);
  std::error_code ignored;
  fs::remove_all(folder, ignored);

  EXPECT_EQ(single.states.size(), static_cast<std::size_t>(kLongPeriodS / kEveryS));
  EXPECT_GT(single.mostVehicles, 100u) << "the grid must carry traffic";
  EXPECT_EQ(zolvan::testing::FirstDifference(single.states, eight.states), "");
}

}  // namespace
}  // namespace zolvan::kernel
