#include "run/execution.h"

#include "run/run_control.h"
#include "tests/run/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zolvan::run {
namespace {

constexpr int64_t kFakeFrequency = 1000;  // counts per s: one count is 1 ms

int64_t gFakeReading = 0;
bool gFrequencyAvailable = true;
// Counts per read: 0 holds the clock still; 1 lets every read take 1 ms, so
// a loop that polls instead of waiting still reaches its next step.
int64_t gCountsPerRead = 0;
int64_t gReads = 0;
bool fakeFrequency(int64_t& f) {
  f = kFakeFrequency;
  return gFrequencyAvailable;
}
bool fakeRead(int64_t& c) {
  c = gFakeReading;
  gFakeReading += gCountsPerRead;
  ++gReads;
  return true;
}

// Per-step pacing of the base, as the animation and test-run controllers use it.
class PacedController : public IGlobalExecutionData {
 public:
  void Stop() override { ++stops; }
  int stops = 0;
};

class FakeCounter {
 public:
  FakeCounter() : previous_(SetPerformanceCounter({&fakeFrequency, &fakeRead})) {
    gFakeReading = 0;
    gFrequencyAvailable = true;
    gCountsPerRead = 0;
    gReads = 0;
  }
  ~FakeCounter() { SetPerformanceCounter(previous_); }

 private:
  PerformanceCounter previous_;
};

TEST(ExecutionPacing, PerStepPacingWaitsOneStepLengthOfWallTime) {
  testing::RunFixture fixture;
  fixture.Simulation().useMaxSimSpeed = false;
  FakeCounter counter;
  SetWallSecondsPerTimeStep(ComputeWallSecondsPerTimeStep(*fixture.network));
  ASSERT_DOUBLE_EQ(WallSecondsPerTimeStep(), 0.1);  // speed 1, 10 steps per s
  PacedController controller;
  controller.SetNetwork(fixture.network);
  gFakeReading = 100;
  EXPECT_TRUE(controller.ShouldDoNextTimeStep());  // reference now 100
  gFakeReading = 199;
  EXPECT_FALSE(controller.ShouldDoNextTimeStep());
  gFakeReading = 200;
  EXPECT_TRUE(controller.ShouldDoNextTimeStep());
  EXPECT_FALSE(controller.ShouldDoNextTimeStep());

  fixture.Simulation().useMaxSimSpeed = true;
  EXPECT_TRUE(controller.ShouldDoNextTimeStep());
  EXPECT_EQ(controller.stops, 0);
}

TEST(ExecutionPacing, TimerFallbackRestartsWithAShareOfTheStepLength) {
  struct Row {
    const char* why;
    double wallPerStep;
    double interval;
  };
  const Row rows[] = {
      {"short steps are polled 18 times", 0.02, 0.02 / 18},
      {"medium steps 1.2 times", 0.4, 0.4 / 1.2},
      {"long steps once", 1.0, 1.0},
  };
  testing::RunFixture fixture;
  fixture.Simulation().useMaxSimSpeed = false;
  FakeCounter counter;
  gFrequencyAvailable = false;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SetWallSecondsPerTimeStep(r.wallPerStep);
    StartFallbackTimer(0.0);
    PacedController controller;
    controller.SetNetwork(fixture.network);
    EXPECT_TRUE(controller.ShouldDoNextTimeStep());
    EXPECT_DOUBLE_EQ(LastFallbackTimerInterval(), r.interval);
  }
}

TEST(ExecutionPacing, CatchUpPacingMakesUpForASlowStep) {
  testing::RunFixture fixture;
  CSimulation& sim = fixture.Simulation();
  sim.useMaxSimSpeed = false;
  sim.catchUp = true;
  FakeCounter counter;
  SetWallSecondsPerTimeStep(ComputeWallSecondsPerTimeStep(*fixture.network));
  CGlobalSimulationData controller;
  controller.SetNetwork(fixture.network);
  SetSimulationSecond(0.0);
  SetLoopStartSecond(0.0);
  controller.InitTimeMeasurement();  // measurement starts at 0
  // One step took 2 s of wall time: the next steps run at once until the
  // clock is about 2 s past the loop start.
  gFakeReading = 2000;
  SetSimulationSecond(0.1);
  EXPECT_TRUE(controller.ShouldDoNextTimeStep());
  SetSimulationSecond(1.9);
  EXPECT_TRUE(controller.ShouldDoNextTimeStep());
  SetSimulationSecond(2.1);
  EXPECT_FALSE(controller.ShouldDoNextTimeStep());
}

// A real-time run waits for each step instead of polling the clock: the
// run loop hands the time until the next step to the waiting hook, which
// here moves the fake clock on. Polling would read the clock about once per
// millisecond of the 100 ms a step lasts.
TEST(ExecutionPacing, RealTimeRunWaitsForEachStepInsteadOfPolling) {
  struct Row {
    const char* why;
    bool catchUp;
  };
  const Row rows[] = {
      {"per-step pacing", false},
      {"catch-up pacing", true},
  };
  constexpr int kSteps = testing::kRunPeriodS * static_cast<int>(testing::kRunResolution);
  constexpr int64_t kMostReadsPerStep = 10;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testing::RunFixture fixture;
    fixture.Simulation().useMaxSimSpeed = false;
    fixture.Simulation().catchUp = r.catchUp;
    FakeCounter counter;
    gCountsPerRead = 1;
    int waits = 0;
    double longestWait = 0.0;
    RunControlHooks hooks;
    hooks.waitFor = [&](double seconds) {
      ++waits;
      longestWait = std::max(longestWait, seconds);
      gFakeReading += static_cast<int64_t>(std::ceil(seconds * kFakeFrequency));
    };
    RunControlHooks previous = SetRunControlHooks(std::move(hooks));
    testing::StepCounter steps;
    EXPECT_TRUE(StartSimulation(false));
    SetRunControlHooks(std::move(previous));

    EXPECT_EQ(steps.steps, kSteps);
    EXPECT_GE(waits, kSteps - 1) << "about one wait per step";
    EXPECT_GT(longestWait, 0.0);
    EXPECT_LE(longestWait, 0.1 + 1e-9) << "no wait is longer than one step or the pump interval";
    EXPECT_LE(gReads, kSteps * kMostReadsPerStep) << "the loop polled the clock";
    // The fake wall time the run took: its 2 s at speed 1.
    EXPECT_NEAR(static_cast<double>(gFakeReading) / kFakeFrequency, testing::kRunPeriodS, 0.2);
  }
}

// Each run paces from its own start: a reference that an earlier run left
// (here read from a counter far ahead, which has since been replaced) must
// not hold the next run's steps back. The waiting hook stops a run that
// waits far longer than its steps take, so a fault fails instead of hanging.
TEST(ExecutionPacing, EachRunPacesFromItsOwnStart) {
  constexpr int kSteps = testing::kRunPeriodS * static_cast<int>(testing::kRunResolution);
  constexpr int kMostWaits = 10 * kSteps;
  constexpr int64_t kFarAhead = int64_t{1} << 40;  // counts
  for (const int64_t startReading : {kFarAhead, int64_t{0}}) {
    SCOPED_TRACE(startReading == 0 ? "second run, counter from 0" : "first run, counter far ahead");
    testing::RunFixture fixture;
    fixture.Simulation().useMaxSimSpeed = false;
    FakeCounter counter;
    gFakeReading = startReading;
    int waits = 0;
    RunControlHooks hooks;
    hooks.waitFor = [&](double seconds) {
      if (++waits > kMostWaits) SetExecutionMode(ModeIdle);
      gFakeReading += static_cast<int64_t>(std::ceil(seconds * kFakeFrequency));
    };
    RunControlHooks previous = SetRunControlHooks(std::move(hooks));
    testing::StepCounter steps;
    StartSimulation(false);
    SetRunControlHooks(std::move(previous));
    EXPECT_EQ(steps.steps, kSteps);
    EXPECT_LE(waits, kSteps + 1);
  }
}

TEST(ExecutionModes, BreakTimeIsReportedOnlyInContinuousModes) {
  testing::RunFixture fixture;
  fixture.Simulation().simBreakAt = 5;
  PacedController controller;
  controller.SetNetwork(fixture.network);
  SetSimulationSecond(5.0);
  for (int32_t mode = ModeSimulationContinuous; mode <= ModeIdle; ++mode) {
    SCOPED_TRACE(mode);
    SetExecutionMode(mode);
    const bool continuous = mode == 0 || mode == 2 || mode == 4 || mode == 5;
    EXPECT_EQ(controller.IsBreakTimeReached(), continuous);
  }
  SetExecutionMode(ModeSimulationContinuous);
  fixture.Simulation().simBreakAt = 0;
  SetSimulationSecond(0.0);
  EXPECT_FALSE(controller.IsBreakTimeReached());
  SetExecutionMode(ModeIdle);
}

}  // namespace
}  // namespace zolvan::run
