// examples/priority run whole, from a copy, with 1 and with 8 threads: the
// west-east road has priority, the south and north approaches stop at a
// stop sign and wait at a priority rule whose markers watch the main road
// before the junction (4 s) and the main-road movements through it.
//
// Every step: no minor-road vehicle passes a stop line that its rule showed
// closed as the step began (unless it had already set off and could not
// stop comfortably), nor while a main-road vehicle was less than 3.5 s from
// the junction; no two vehicles overlap on a lane. Over the 900 s
// the stop lines open and close many times with the gaps, the minor roads'
// demand gets through, nobody stands for minutes (no deadlock), and both
// thread counts give the same vehicle states. The sanitizers slow a run
// several times over: under them the example runs its first 200 s (by when
// every turn has carried a vehicle), with the least counts of closings and
// passages pro rata; the whole 900 s run in the build without them.

#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/simulation.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/priority_rule_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

namespace fs = std::filesystem;

constexpr double kWholePeriodS = 900.0;
constexpr double kPeriodS = zolvan::testing::kSanitizedBuild ? 200.0 : kWholePeriodS;
constexpr double kTolerance = 1e-6;
constexpr double kStopLineM = 198.5;       // on each minor approach
constexpr double kMainMarkerM = 199.5;     // near the end of each main approach
constexpr double kSafeGapS = 3.5;          // the rules' 4 s, less what one step may change
constexpr double kStandingSpeed = 0.1;     // m/s
constexpr double kComfortableBrakeMps2 = 3.0;
constexpr double kLongestStandS = 120.0;   // s: standing longer than this would be a deadlock
// Closings of each stop line and minor vehicles over each (about 37
// expected) in 900 s, pro rata in a shorter run.
constexpr int kLeastSwitches = static_cast<int>(20 * kPeriodS / kWholePeriodS);
constexpr int kLeastPassages = static_cast<int>(20 * kPeriodS / kWholePeriodS);
const uint32_t kMinorApproaches[] = {3, 7};
const uint32_t kMainApproaches[] = {1, 5};

struct Where {
  uint32_t link = 0;
  double position = 0.0;
  double speed = 0.0;
};

struct Outcome {
  int threadsUsed = 0;
  std::vector<std::string> faults;
  std::map<uint32_t, int> closings;   // by rule
  std::map<uint32_t, int> passages;   // by minor approach
  double longestStand = 0.0;
  std::vector<zolvan::testing::ScenarioStep> states;
};

int32_t stopLineState(const CPriorityRule& rule) {
  const auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
  return record ? record->stopLines.at(0)->simVehicle->signalState : 0;
}

std::map<int32_t, Where> vehicles(const CNetwork& net) {
  std::map<int32_t, Where> all;
  for (const CLink& link : net.GetLinkManager())
    for (const auto& lane : link.GetLanes())
      for (const TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel();
           e = e->next)
        if (e->isVehicle() && e->simVehicle) all[e->number] = {link.GetNo(), e->position, e->simVehicle->speed};
  return all;
}

// The main-road vehicle nearest in time to the junction, s; a large value
// for none.
double mainRoadTime(const std::map<int32_t, Where>& at) {
  double nearest = 1e9;
  for (const auto& [number, w] : at) {
    if (std::find(std::begin(kMainApproaches), std::end(kMainApproaches), w.link) == std::end(kMainApproaches))
      continue;
    if (w.position > kMainMarkerM || w.speed < kStandingSpeed) continue;
    nearest = std::min(nearest, (kMainMarkerM - w.position) / w.speed);
  }
  return nearest;
}

Outcome runPriority(int threads) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_priority_" + std::to_string(::getpid()) + "_" +
                                                       std::to_string(threads));
  fs::create_directories(folder);
  fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/priority/priority.inpx", folder / "priority.inpx",
                fs::copy_options::overwrite_existing);
  auto owned = std::make_unique<CNetwork>();
  owned->Read((folder / "priority.inpx").string());
  CNetwork& net = *owned;
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = static_cast<uint32_t>(threads);
  net.GetSimulation().useMaxSimSpeed = true;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));

  Outcome out;
  zolvan::testing::BodyLayouts layouts;  // the bodies' layouts of the step before
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  out.threadsUsed = CurrentThreadCount();
  std::map<uint32_t, int32_t> lastState;
  std::map<int32_t, double> standing;  // s each vehicle has stood so far
  std::map<int32_t, Where> before = vehicles(net);
  while (run::SimulationSecond() < kPeriodS - kTolerance && run::AbortFlag() == run::kAbortNone) {
    std::map<uint32_t, int32_t> shown;  // what the interaction pass of this step sees
    for (const CPriorityRule& rule : net.GetManager<CPriorityRule>()) shown[rule.link.key] = stopLineState(rule);
    const double mainTime = mainRoadTime(before);
    SimulationTimeStep();
    const double now = run::SimulationSecond();
    const std::map<int32_t, Where> after = vehicles(net);

    for (const auto& [number, was] : before) {
      const auto it = after.find(number);
      if (shown.count(was.link) == 0 || was.position > kStopLineM) continue;
      const bool passed = it == after.end() || it->second.link != was.link || it->second.position > kStopLineM;
      if (!passed) continue;
      ++out.passages[was.link];
      std::ostringstream text;
      // A vehicle that had started into the junction when the line closed
      // goes on where it could not stop comfortably before it.
      const bool couldStop = was.speed * was.speed / (2.0 * kComfortableBrakeMps2) <= kStopLineM - was.position;
      if (shown[was.link] == simdata::kStopLineClosed && couldStop)
        text << "t=" << now << " vehicle " << number << " passed the closed stop line on link " << was.link
             << " from " << was.position << " m at " << was.speed << " m/s";
      else if (mainTime < kSafeGapS)
        text << "t=" << now << " vehicle " << number << " passed the stop line on link " << was.link
             << " with a main-road vehicle " << mainTime << " s away";
      if (!text.str().empty()) out.faults.push_back(text.str());
    }
    for (const CPriorityRule& rule : net.GetManager<CPriorityRule>()) {
      const int32_t state = stopLineState(rule);
      if (state == simdata::kStopLineClosed && lastState[rule.GetNo()] != simdata::kStopLineClosed)
        ++out.closings[rule.GetNo()];
      lastState[rule.GetNo()] = state;
    }
    for (const auto& [number, w] : after) {
      double& stood = standing[number];
      stood = w.speed < kStandingSpeed ? stood + run::TimeStepLength() : 0.0;
      out.longestStand = std::max(out.longestStand, stood);
    }
    if (const std::string overlap = zolvan::testing::FirstOverlap(net, true, &layouts); !overlap.empty())
      out.faults.push_back("t=" + std::to_string(now) + " " + overlap);
    out.states.push_back(zolvan::testing::SnapshotScenario(net));
    before = after;
  }
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  zolvan::testing::ResetRunState();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return out;
}

TEST(PriorityExample, MinorRoadsGoInTheGapsOfTheMainRoadWithOneAndEightThreads) {
  const Outcome one = runPriority(1);
  ASSERT_EQ(one.threadsUsed, 1);
  for (const std::string& fault : one.faults) ADD_FAILURE() << fault;
  for (uint32_t rule : {1u, 2u}) {
    SCOPED_TRACE(rule);
    EXPECT_GE(one.closings.count(rule) ? one.closings.at(rule) : 0, kLeastSwitches);
  }
  for (uint32_t approach : kMinorApproaches) {
    SCOPED_TRACE(approach);
    EXPECT_GE(one.passages.count(approach) ? one.passages.at(approach) : 0, kLeastPassages);
  }
  EXPECT_LT(one.longestStand, kLongestStandS) << "a vehicle stood for minutes";
  for (const auto& [rule, n] : one.closings) RecordProperty("closings of rule " + std::to_string(rule), n);
  for (const auto& [link, n] : one.passages) RecordProperty("passages from link " + std::to_string(link), n);
  RecordProperty("longest stand (s)", std::to_string(one.longestStand));

  const Outcome eight = runPriority(8);
  ASSERT_EQ(eight.threadsUsed, 8);
  EXPECT_TRUE(eight.faults.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one.states, eight.states), "") << "8 threads against 1";
}

}  // namespace
}  // namespace zolvan::kernel
