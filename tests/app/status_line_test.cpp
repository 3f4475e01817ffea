#include "app/status_line.h"

#include "common/global_run.h"
#include "common/junction_copy.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/controller_start.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

StatusLineDisplay displayAt(double second, double speedFactor) {
  StatusLineDisplay d;
  d.simulationSecond = second;
  d.speedFactor = speedFactor;
  return d;
}

TEST(HeadlessStatusLine, WritesAtMostOneLinePerSecondOfTheClock) {
  struct Row {
    const char* why;
    bool terminal;
    std::string expected;
  };
  const Row rows[] = {
      {"a file or pipe: one line per update",
       false,
       "Simulation second 0.1, speed -, 3 vehicles\n"
       "Simulation second 10.0, speed 10.00x, 30 vehicles\n"
       "Simulation second 25.5, speed 12.25x, 7 vehicles\n"
       "Simulation second 26.0, speed 12.25x, 8 vehicles\n"},
      {"a terminal: overwritten in place, shorter lines blanked to the end, ended once",
       true,
       "\rSimulation second 0.1, speed -, 3 vehicles"
       "\rSimulation second 10.0, speed 10.00x, 30 vehicles"
       "\rSimulation second 25.5, speed 12.25x, 7 vehicles "
       "\rSimulation second 26.0, speed 12.25x, 8 vehicles\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    uint32_t nowMs = 0;
    std::ostringstream out;
    HeadlessStatusLine line(out, r.terminal, [&] { return nowMs; });
    line.Show(displayAt(0.1, -1.0), 3);       // the first update is shown
    nowMs = 400;
    line.Show(displayAt(4.0, 10.0), 20);      // too soon
    nowMs = 1000;
    line.Show(displayAt(10.0, 10.0), 30);     // a second later
    nowMs = 1999;
    line.Show(displayAt(20.0, 10.0), 40);     // too soon again
    nowMs = 2500;
    line.Show(displayAt(25.5, 12.25), 7);
    nowMs = 2600;
    line.Show(displayAt(26.0, 12.25), 8);     // held back, written when the run ends
    line.Finish();
    line.Finish();  // once is enough
    EXPECT_EQ(out.str(), r.expected);
  }
}

TEST(StatusLine, ItsClockIsTheOneTheTimeStepMeasuresWith) {
  // The time step hands in the start of its measurement period in ms of the
  // monotonic clock; on another clock every speed factor comes out wrong.
  const auto steadyMs = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  constexpr uint32_t kToleranceMs = 1000;
  EXPECT_LT(StatusLineClockMs() - steadyMs, kToleranceMs);
}

// The status line shows the cycle second of the network's first controller:
// the junction's fixed-time controller (cycle 60 s, offset 0) from a copy
// beside the build's modules folder; -1 once the network has none.
TEST(StatusLine, ShowsTheCycleSecondOfTheFirstController) {
  namespace fs = std::filesystem;
  const fs::path copy = zolvan::testing::CopyJunctionBesideModules("status-junction");
  auto net = std::make_unique<CNetwork>();
  net->Read((copy / "junction.inpx").string());
  {
    zolvan::testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    signalcontrol::StartSignalControllers();
    struct Row {
      double second;
      int32_t cycleSecond;
    } rows[] = {{12.0, 12}, {75.5, 15}, {120.0, 60}};
    for (const Row& r : rows) {
      SCOPED_TRACE(r.second);
      run::SetSimulationSecond(r.second);
      int32_t steps = 0;
      uint32_t ticks = StatusLineClockMs();
      double reference = 0.0;
      UpdateStatusLineFunc(1, steps, false, ticks, reference);
      EXPECT_EQ(GetStatusLineDisplay().cycleSecond, r.cycleSecond);
    }
    signalcontrol::StopSignalControllers();
  }
  {
    zolvan::testing::GlobalKernelRun run(std::make_unique<CNetwork>());
    int32_t steps = 0;
    uint32_t ticks = StatusLineClockMs();
    double reference = 0.0;
    UpdateStatusLineFunc(1, steps, false, ticks, reference);
    EXPECT_EQ(GetStatusLineDisplay().cycleSecond, -1) << "a network without controllers";
  }
  zolvan::testing::ResetRunState();
  fs::remove_all(copy);
}

}  // namespace
}  // namespace zolvan::app
