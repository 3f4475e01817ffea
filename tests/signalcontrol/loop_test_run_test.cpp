// The loop test in a test run of the shipped junction: the held requests,
// one PT vehicle passing its detectors, waiting at the stop line while its
// group is red, and the change lines of the loop controller's groups.

#include "signalcontrol/loop_test_run.h"

#include "app/dynamic_data_bundle.h"
#include "common/global_run.h"
#include "common/junction_copy.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "run/test_run.h"
#include "simdata/signal_group_sim_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

SchleifenElement detector(uint32_t port) { return SchleifenElement{port, std::nullopt}; }

class LoopTestRun : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterDynamicDataListener();
    folder_ = testing::CopyJunctionBesideModules(
        "loop-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    auto net = std::make_unique<CNetwork>();
    net->Read((folder_ / "junction.inpx").string());
    net->GetSimulation().simPeriod = 20;
    net->GetSimulation().useMaxSimSpeed = true;
    previous_ = SetGlobalNetwork(std::move(net));
    output_ = std::fopen((folder_ / "junction.slo").string().c_str(), "w");
  }
  void TearDown() override {
    stop_test_run();
    set_macro_recording(false);
    if (output_ != nullptr) std::fclose(output_);
    GetSchleifenTest() = SchleifenTest{};
    SetGlobalNetwork(std::move(previous_));
    testing::ResetRunState();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // The loop test switched on after the test run's first step: one vehicle
  // arriving at cycle second `arrival`, released by group `group`.
  void startLoop(uint32_t arrival, uint32_t group) {
    GlobalTestRunData().RunTestRun(true);
    ASSERT_TRUE(is_test_run_active());
    SchleifenTest& t = GetSchleifenTest();
    t = SchleifenTest{};
    t.head.controller = 1;
    t.head.start = 0;
    t.head.entryCount = 1;
    t.head.standing = {detector(4)};
    SchleifenEintrag e;
    e.approach = {{detector(1), 0}, {detector(2), 2}};
    e.departure = {{detector(3), 0}, {detector(3), 4}};
    e.firstSignalGroup = group;
    e.toStopLine = 5;
    e.toDeparture = 3;
    t.head.entries = {e};
    t.vehicles[0].current = arrival;
    t.output = output_;
    t.active = true;
  }
  int32_t groupState(uint32_t group) {
    const CSignalController& sc = *GetGlobalNetwork()->GetManager<CSignalController>().GetNoThrow(1);
    return simdata::GetSignalGroupState(*sc.GetSignalGroup(group));
  }
  std::string outputText() {
    std::fflush(output_);
    std::ostringstream text;
    text << std::ifstream(folder_ / "junction.slo").rdbuf();
    return text.str();
  }

  fs::path folder_;
  std::unique_ptr<CNetwork> previous_;
  std::FILE* output_ = nullptr;
};

// The vehicle arrives, counts its steps to the stop line and, with the
// group red there, waits for green; it departs t2 steps after the wait.
TEST_F(LoopTestRun, TheVehicleWaitsAtRedAndDepartsAfterItsSteps) {
  for (const uint32_t group : {1u, 2u}) {
    SCOPED_TRACE(group);
    startLoop(2, group);
    const SchleifenFahrt& v = GetSchleifenTest().vehicles[0];
    double arrival = -1.0;
    bool sawWait = false;
    int32_t stateAtStopLine = 0;
    while (is_test_run_active() && v.departureInstant == 0.0 && run::SimulationSecond() < 60.0) {
      GlobalTestRunData().RunTestRun(true);
      if (v.arrived && arrival < 0.0) arrival = run::SimulationSecond();
      if (v.stepCounter == 5 && stateAtStopLine == 0) stateAtStopLine = groupState(group);
      sawWait = sawWait || v.waiting;
    }
    ASSERT_GT(arrival, 0.0);
    EXPECT_GE(arrival, 2.0 - 1e-6) << "arrives in the first step of cycle second 2";
    EXPECT_LT(arrival, 2.15);
    ASSERT_GT(v.departureInstant, 0.0);
    const double steps = std::round((v.departureInstant - arrival) / run::TimeStepLength());
    EXPECT_EQ(sawWait, stateAtStopLine == 1) << "waits only when red at the stop line";
    EXPECT_EQ(steps, 5 + 3 - 1 + v.delay) << "the arrival step counts as 1";
    if (sawWait) {
      EXPECT_GT(v.delay, 0u);
    }
    stop_test_run();
  }
}

TEST_F(LoopTestRun, ChangeLinesNameTheGroupsThatTurnGreenOrLeaveGreen) {
  startLoop(99, 1);  // no vehicle arrives: only the change lines
  GlobalTestRunData().RunTestRun(true);
  // A loop test ignores the period: it ends by a stop only.
  while (is_test_run_active() && run::SimulationSecond() < 70.0) GlobalTestRunData().RunTestRun(true);
  EXPECT_TRUE(is_test_run_active()) << "still running beyond the period of 20 s";
  const std::string text = outputText();
  std::istringstream lines(text);
  std::string line;
  int on = 0;
  int off = 0;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    std::istringstream words(line);
    unsigned long second = 0;
    ASSERT_TRUE(words >> second) << line;
    std::string word;
    uint32_t group = 0;
    while (words >> word >> group) {
      EXPECT_TRUE(word == "GRUENAN" || word == "GRUENAB") << line;
      (word == "GRUENAN" ? on : off) += 1;
    }
  }
  EXPECT_GE(count, 3) << text;
  EXPECT_LE(count, 8) << "only steps with a change write a line: " << text;
  EXPECT_GE(on, 2) << "a fixed-time cycle gives each group its green: " << text;
  EXPECT_GE(off, 1) << text;
}

}  // namespace
}  // namespace zolvan::signalcontrol
