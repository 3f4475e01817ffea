/*
 * Exercises the simulation clock, which is state shared by the whole process: InitSimulationClock
 * sets the steps per second, AdvanceSimulationClock moves on by one step, and SimulationSecond
 * gives the time. The tests set the resolution before they step or set the time, and the fixture
 * restores one step per second and time 0 after each of them.
 */
#include "kernel/step/clock.h"

#include <gtest/gtest.h>

namespace zolvan::run {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    InitSimulationClock(1);
    SetSimulationSecond(0.0);
  }
  static void advance(int steps) {
    for (int i = 0; i < steps; ++i) AdvanceSimulationClock();
  }
};

TEST_F(ClockTest, WholeSecondsAreHitExactlyAndFractionsAreKept) {
  InitSimulationClock(10);
  advance(10);
  EXPECT_EQ(SimulationSecond(), 1.0);
  advance(15);
  EXPECT_NEAR(SimulationSecond(), 2.5, 1e-12);
  EXPECT_NE(SimulationSecond(), 3.0);

  InitSimulationClock(3);
  advance(3);
  EXPECT_EQ(SimulationSecond(), 1.0);
  advance(1);
  EXPECT_NEAR(SimulationSecond(), 4.0 / 3.0, 1e-12);
}

TEST_F(ClockTest, LongRunsDoNotDrift) {
  InitSimulationClock(20);
  // That is 720,000 steps of 0.05 s. A running sum of 0.05 would gather rounding errors, so the
  // exact comparison with 36000.0 holds the clock to a time without them.
  constexpr int kStepsInTenHours = 20 * 36000;
  advance(kStepsInTenHours);
  EXPECT_EQ(SimulationSecond(), 36000.0);
  EXPECT_EQ(SimulationStepsSinceSet(), kStepsInTenHours);
}

TEST_F(ClockTest, SettingTheTimeRestartsTheCount) {
  InitSimulationClock(10);
  SetSimulationSecond(120.0);
  advance(5);
  EXPECT_NEAR(SimulationSecond(), 120.5, 1e-9);
  EXPECT_EQ(SimulationStepsSinceSet(), 5);
}

TEST_F(ClockTest, TimeTestsUseTheirTolerances) {
  InitSimulationClock(10);
  struct Row {
    const char* why;
    double clock;
    double t;
    bool reached;
    bool equal;
  };
  const Row rows[] = {
      {"just before, within 0.01", 9.995, 10.0, true, true},
      {"after", 10.2, 10.0, true, false},
      {"0.02 before", 9.98, 10.0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SetSimulationSecond(r.clock);
    EXPECT_EQ(IsSimulationTimeReached(r.t), r.reached);
    EXPECT_EQ(IsSimulationTimeEqual(r.t), r.equal);
  }
  SetSimulationSecond(3.0005);
  // 3.0005 still counts as a whole second and 3.002 does not, so the tolerance lies between 0.0005
  // and 0.002.
  EXPECT_TRUE(IsWholeSecond());
  SetSimulationSecond(3.002);
  EXPECT_FALSE(IsWholeSecond());
}

TEST_F(ClockTest, IntervalTestLooksAtTheMiddleOfTheStep) {
  InitSimulationClock(10);
  EXPECT_FALSE(IsSimulationTimeInInterval(0.0, 1.0));  // middle -0.05
  for (int step = 1; step <= 10; ++step) {
    AdvanceSimulationClock();
    SCOPED_TRACE(step);
    EXPECT_TRUE(IsSimulationTimeInInterval(0.0, 1.0));
    // An interval of no length contains no step.
    EXPECT_FALSE(IsSimulationTimeInInterval(5.0, 5.0));
  }
  AdvanceSimulationClock();  // 1.1, middle 1.05
  EXPECT_FALSE(IsSimulationTimeInInterval(0.0, 1.0));
}

}  // namespace
}  // namespace zolvan::run
