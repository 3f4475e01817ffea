// The transfer's walks after the moves (rear ends, remembered stop states)
// on the benchmark's city grid with one and with eight threads: with eight,
// the other threads walk the lanes no move touches while the moves go on, and
// the lanes and vehicles the moves touch are walked afterwards. Every vehicle
// left on the lanes must have been walked in every step.

#include "bench/grid/grid_network.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace zolvan::kernel {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWalksWholePeriodS = 180;
// The sanitizers slow a run several times over: under them the grid runs
// its first 60 s, with the least count of vehicle-steps pro rata; the whole
// 180 s run in the build without them.
constexpr int32_t kPeriodS = zolvan::testing::kSanitizedBuild ? 60 : kWalksWholePeriodS;

template <class F>
void forEachVehicleOnActiveLanes(F&& f) {
  for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next) {
    if (!node->lane) continue;
    for (TFahrzeug* e = node->lane->head()->next; e && e != node->lane->tail(); e = e->next)
      if (e->isVehicle() && e->simVehicle) f(*e);
  }
}

struct WalkCheck {
  long vehicleSteps = 0;
  std::string firstMissed;
};

// Before every step every vehicle's segments are marked out of date; after
// the step every vehicle that stays must have had them laid out by the
// rear-end walk of this step, with its stop state remembered.
WalkCheck runGrid(const fs::path& file, int threads) {
  WalkCheck check;
  zolvan::testing::RunNetworkFile(
      file, threads, kPeriodS,
      [] { forEachVehicleOnActiveLanes([](TFahrzeug& v) { v.simVehicle->segmentsOutOfDate = true; }); },
      [&check](CNetwork&) {
        forEachVehicleOnActiveLanes([&check](TFahrzeug& v) {
          const TSimFahrzeug& r = *v.simVehicle;
          if (r.exitPosition >= 0.0) return;
          ++check.vehicleSteps;
          const bool laidOut = !r.segmentsOutOfDate && r.segmentsLaidOutStep == run::SimulationStepsSinceSet();
          if (check.firstMissed.empty() && (!laidOut || r.stopStatePrevious != r.stopState))
            check.firstMissed =
                "vehicle " + std::to_string(v.number) + " at t=" + std::to_string(run::SimulationSecond());
        });
      });
  return check;
}

TEST(TransferWalks, EveryVehicleIsWalkedWhateverTheThreadCount) {
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("transfer-walks-" + std::to_string(::getpid()));
  bench::grid::GridOptions options;
  options.size = 3;
  options.periodS = kPeriodS;
  const fs::path file = bench::grid::WriteGridNetwork(folder, options);
  for (int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const WalkCheck check = runGrid(file, threads);
    EXPECT_GT(check.vehicleSteps, 10000 * kPeriodS / kWalksWholePeriodS) << "the grid must carry traffic";
    EXPECT_EQ(check.firstMissed, "");
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace zolvan::kernel
