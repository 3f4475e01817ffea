// A continuous replay is paced in recorded seconds: at speed factor 1 one
// recorded second takes one wall second, and the speed factor scales that,
// also when it changes while the replay runs. The recorded junction is
// replayed under a performance counter that moves on by a fixed wall time
// each time the replay loop hands the user interface its turn. (Beside the
// other replay tests: the recording runs a simulation, whose controller
// keeps its counter readings for the next run of the process.)
#include "run/animation.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/execution.h"
#include "tests/app/replay_scope.h"
#include "tests/app/test_support.h"
#include "tests/common/junction_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::run {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kCountsPerSecond = 1000000;
constexpr int64_t kCountsPerTurn = 100000;  // 100 ms of wall time per turn of the loop
constexpr int kRecordedSeconds = 40;

int64_t gReading = 0;
bool counterFrequency(int64_t& f) {
  f = kCountsPerSecond;
  return true;
}
bool counterRead(int64_t& c) {
  c = gReading;
  return true;
}

struct Sample {
  double wallSeconds;
  double recordedSecond;
};

TEST(AnimationPacing, RecordedSecondsPassAtTheSpeedFactorInWallSeconds) {
  app::testing::ReplayScope scope;
  const fs::path workingFolder = fs::current_path();  // LoadNet moves into the network's folder
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("animation-pacing");
  const std::string network = (folder / "junction.inpx").string();
  const std::vector<std::string> recorded = app::testing::AutomationAnswers(
      "LoadNet " + network + "\nAttValue simulation 0 simPeriod " + std::to_string(kRecordedSeconds) +
      "\nAttValue simulation 0 useMaxSimSpeed true\nSetANIRecording true\nRunContinuous\n");
  ASSERT_EQ(recorded, std::vector<std::string>(5, "OK"));

  struct Row {
    const char* why;
    double speed;
    double speedAfterEightSeconds;  // as a speed key sets it while the replay runs
    double expectedAtTen;           // recorded seconds shown 10.5 wall seconds after the first
    double expectedAtThirty;        // and 30.5
  };
  // The first turn shows the first recorded second; the pacing measures
  // from the next turn, 100 ms later.
  const Row rows[] = {
      {"real time", 1.0, 1.0, 10.0, 30.0},
      {"twice real time, then slow motion", 2.0, 0.5, 17.0, 27.0},  // 15.8 at 8 s, then 0.5 per s
      {"slow motion, then real time", 0.5, 1.0, 6.0, 26.0},         // 3.95 at 8 s, then 1 per s
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const PerformanceCounter previousCounter = SetPerformanceCounter({&counterFrequency, &counterRead});
    gReading = 0;
    std::vector<Sample> samples;
    AnimationHooks hooks;
    hooks.processPendingEvents = [&] {
      gReading += kCountsPerTurn;
      const double wall = static_cast<double>(gReading) / kCountsPerSecond;
      samples.push_back({wall, SimulationSecond()});
      if (wall >= 8.0) GetGlobalNetwork()->GetSimulation().simSpeed = row.speedAfterEightSeconds;
    };
    const AnimationHooks previousHooks = SetAnimationHooks(hooks);
    const std::vector<std::string> replayed = app::testing::AutomationAnswers(
        "LoadNet " + network + "\nAttValue simulation 0 useMaxSimSpeed false\nAttValue simulation 0 simSpeed " +
        std::to_string(row.speed) + "\nLoadAnimation " + (folder / "junction.ani").string() +
        "\nRunContinuousForward\n");
    SetAnimationHooks(previousHooks);
    SetPerformanceCounter(previousCounter);
    ASSERT_EQ(replayed, std::vector<std::string>(5, "OK"));
    ASSERT_FALSE(samples.empty());
      // The first recorded second shows at once; from there the clock of the
    // replay follows the wall clock at the speed factor.
    const double first = samples.front().recordedSecond;
    auto recordedAfter = [&](double wall) {
      double second = first;
      for (const Sample& s : samples)
        if (s.wallSeconds <= wall + 1e-9) second = s.recordedSecond;
      return second - first;
    };
    EXPECT_EQ(recordedAfter(10.5), row.expectedAtTen);
    EXPECT_EQ(recordedAfter(30.5), row.expectedAtThirty);
  }
  fs::current_path(workingFolder);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace zolvan::run
