/*
 * Checks the arithmetic that turns measured flows into new green splits and queue discharges into
 * saturation flows. Small signal programs are built in memory and passed to WebsterSplits, which
 * returns either a new program or a reason for refusing. The saturation flow tests fill
 * StopLineFlows by hand, first for a single head and then for a list of heads that share a mean.
 * No simulation or file is involved, so the expected values can be worked out on paper.
 */
#include "signalcontrol/signal_control_optimization.h"

#include "modules/fixed_time_controller/signal_program_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace zolvan::signalcontrol {
namespace {

using modules::SignalGroupProgram;
using modules::SignalProgram;

constexpr double kCycleS = 60.0;
constexpr double kMinGreenS = 5.0;

// Two stages of 25 s with 5 s between them, as the junction's program.
SignalProgram twoStages(int32_t callPort = 0) {
  // Groups 2 and 3 have identical greens and so form one stage. The 60 s cycle less two gaps of 5
  // s (25 to 30 and 55 to 60) leaves 50 s of green to share. A nonzero callPort gives group 1 a
  // detector call.
  SignalProgram program;
  program.cycleS = kCycleS;
  SignalGroupProgram first{0.0, 25.0, 3.0, 1.0, kMinGreenS, 0.0, callPort};
  SignalGroupProgram second{30.0, 55.0, 3.0, 1.0, kMinGreenS, 0.0, 0};
  program.groups = {{1, first}, {2, second}, {3, second}};
  return program;
}

TEST(WebsterSplits, SharesTheGreenByTheCriticalRatiosKeepingCycleIntergreensAndMinimumGreens) {
  struct Row {
    const char* why;
    std::map<int32_t, double> flows;  // veh/h per lane
    double firstEnd, secondStart, secondEnd;
  };
  // Greens follow the larger flow of each stage: 600 to 400 splits 50 s into 30 and 20, so the
  // first ends at 30 and the second runs from 35 to 55. In the last row the unused stage gets its
  // minimum of 5 s, which leaves 45 s for the first.
  const Row rows[] = {
      {"600 against 400 veh/h: 30 and 20 s of the 50 s of green", {{1, 600.0}, {2, 400.0}}, 30.0, 35.0, 55.0},
      {"the busier group of a stage decides it", {{1, 600.0}, {2, 100.0}, {3, 400.0}}, 30.0, 35.0, 55.0},
      {"equal flows: equal greens", {{1, 500.0}, {2, 500.0}}, 25.0, 30.0, 55.0},
      {"a stage nobody uses keeps its minimum green", {{1, 900.0}}, 45.0, 50.0, 55.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    SignalProgram result;
    std::string why;
    ASSERT_TRUE(WebsterSplits(twoStages(), row.flows, result, why)) << why;
    EXPECT_EQ(result.cycleS, kCycleS);
    EXPECT_EQ(result.groups.at(1).greenStartS, 0.0);
    // The comparison is exact, without a tolerance, so the flows in the rows are chosen to give
    // whole seconds.
    EXPECT_EQ(result.groups.at(1).greenEndS, row.firstEnd);
    for (int32_t group : {2, 3}) {
      EXPECT_EQ(result.groups.at(group).greenStartS, row.secondStart);
      EXPECT_EQ(result.groups.at(group).greenEndS, row.secondEnd);
    }
    EXPECT_EQ(result.groups.at(1).amberS, 3.0) << "transition times stay";
  }
}

TEST(WebsterSplits, LeavesProgramsItCannotSplitWithTheReason) {
  SignalProgram overlapping = twoStages();
  // The index is the group number, not a position. Group 2 now starts at 20 while group 1 is green
  // until 25.
  overlapping.groups[2].greenStartS = 20.0;
  SignalProgram oneStage = twoStages();
  oneStage.groups = {{1, oneStage.groups[1]}};
  SignalProgram tightMinimum = twoStages();
  // One second too many: 46 s here and 5 s for the other stage make 51 s, but just 50 s of green
  // are available.
  tightMinimum.groups[1].minGreenS = 46.0;
  struct Row {
    const char* why;
    SignalProgram program;
    std::map<int32_t, double> flows;
    const char* reasonPart;
  };
  const Row rows[] = {
      {"a detector call", twoStages(7), {{1, 600.0}}, "detector call"},
      {"overlapping greens", overlapping, {{1, 600.0}}, "overlap"},
      {"a single stage", oneStage, {{1, 600.0}}, "fewer than two stages"},
      {"no vehicle measured", twoStages(), {}, "no vehicle passed"},
      {"minimum greens beyond the cycle", tightMinimum, {{1, 600.0}}, "minimum greens do not fit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    SignalProgram result;
    std::string why;
    EXPECT_FALSE(WebsterSplits(row.program, row.flows, result, why));
    EXPECT_NE(why.find(row.reasonPart), std::string::npos) << why;
  }
}

// A head's saturation flow is what its queue discharged per hour of queued
// green; too few discharges tell nothing, and a queue that hardly moves does
// not claim the whole green.
TEST(SaturationFlow, IsTheQueuedDischargePerHourOfQueuedGreen) {
  struct Row {
    const char* why;
    int64_t discharges;
    double queuedGreenS;
    double expectedVehPerH;
  };
  // The rate is discharges * 3600 / queued green: 50 in 100 s give 1800. Nine discharges in 10 s
  // would give 3240 but are too few, so the default is returned, while ten are enough. Ten in 600
  // s would give 60, which is raised to the lower bound of 300.
  const Row rows[] = {
      {"a lane of straight-on traffic: 2 s headways", 50, 100.0, 1800.0},
      {"a lane held up by permitted left turners", 30, 120.0, 900.0},
      {"too few discharges to tell", 9, 10.0, kSaturationFlowVehPerHPerLane},
      {"a queue that hardly moves", 10, 600.0, 300.0},
  };
  constexpr uint32_t kHead = 3;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    StopLineFlows flows;
    flows.queuedDischarges[kHead] = row.discharges;
    flows.queuedGreenS[kHead] = row.queuedGreenS;
    EXPECT_DOUBLE_EQ(SaturationFlow(flows, kHead), row.expectedVehPerH);
  }
  // Both maps are empty here, so a head without an entry must be handled like one with too few
  // discharges.
  EXPECT_DOUBLE_EQ(SaturationFlow(StopLineFlows{}, kHead), kSaturationFlowVehPerHPerLane) << "a head never queued";
}

// A head whose queue discharged too little to tell takes the mean of the
// junction's measured heads, not the textbook figure they may lie far below.
TEST(SaturationFlow, AnUnmeasuredHeadTakesTheMeanOfItsJunctionsMeasuredOnes) {
  StopLineFlows flows;
  // Heads 1 and 2 measure 30 and 20 discharges in 120 s, thus 900 and 600 veh/h with a mean of
  // 750. Head 3 has too few discharges and head 4 no entry, so both take 750.
  flows.queuedDischarges = {{1, 30}, {2, 20}, {3, 4}};
  flows.queuedGreenS = {{1, 120.0}, {2, 120.0}, {3, 10.0}};
  EXPECT_EQ(SaturationFlows(flows, {1, 2, 3, 4}),
            (std::map<uint32_t, double>{{1, 900.0}, {2, 600.0}, {3, 750.0}, {4, 750.0}}));
  // The mean is taken over the heads asked for: 1 and 2 are still in the flows but not in this
  // list, so the default applies.
  EXPECT_EQ(SaturationFlows(flows, {3, 4}),
            (std::map<uint32_t, double>{{3, kSaturationFlowVehPerHPerLane}, {4, kSaturationFlowVehPerHPerLane}}))
      << "none measured";
}

}  // namespace
}  // namespace zolvan::signalcontrol
