/*
 * Runs the example corridor with a script of AttValue queries and compares the answers with a log
 * the tests keep themselves. writeCorridor saves a network file with the evaluations switched on,
 * and run executes it and returns one answer per query, in script order. Meanwhile observe,
 * installed as the time step hook, fills vehicles_ and stillIn_, which the tests read after the
 * run. The hook outlives a single fixture, so SetUp keeps the previous one and TearDown puts it
 * back.
 */
#include "evaluation/network_performance.h"

#include "entry/automation.h"
#include "app/file_tasks.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/evaluation/automation_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr int32_t kPeriodS = 120;
constexpr double kSecondIntervalStartS = 60.0;

// Skips the three characters of "OK " and reads the value behind them. A bare "OK" is too short
// for substr and an "ERROR ..." text is no number, so both throw and the test fails instead of
// using a wrong value.
double number(const std::string& answer) { return std::stod(answer.substr(3)); }

// What the test sees of every vehicle of the number map, step by step, just
// before the evaluations of the step.
struct VehicleLog {
  // The odometer and the stops are running totals of the vehicle and are overwritten in each step;
  // the delay is known per step only and is summed up here.
  double odometer = 0.0;  // m
  int steps = 0;
  double delay = 0.0;  // s
  int32_t stops = 0;
  uint32_t link = 0;        // where it was last seen
  double position = 0.0;    // m
  double linkLength = 0.0;  // m
};

// The corridor for 120 s with network performance in two intervals of 60 s
// and link segments in one, for all vehicles, cars (10) and HGVs (20).
class CorridorPerformance : public ::testing::Test {
 protected:
  void SetUp() override {
    zolvan::testing::ResetRunState();
    previousHook_ = kernel::SetTimeStepTraceHook([this](kernel::TimeStepSubStep subStep) { observe(subStep); });
  }
  void TearDown() override {
    // The hook captures this fixture, so it goes first, before StopSimulation could call it again.
    // The working folder is restored before the member folder_ is destroyed.
    kernel::SetTimeStepTraceHook(std::move(previousHook_));
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    app::SetGlobalLayout(nullptr);
    std::filesystem::current_path(workingFolder_);
    zolvan::testing::ResetRunState();
  }

  void observe(kernel::TimeStepSubStep subStep) {
    if (subStep == kernel::TimeStepSubStep::Evaluations) {
      dt_ = run::TimeStepLength();
      for (int32_t n : kernel::RegisteredVehicleNumbers()) {
        const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
        // Numbers without an element, a run-time record or a lane are passed over: they have no
        // position and add no travel time to the log.
        if (!e || !e->simVehicle || !e->lane) continue;
        VehicleLog& log = vehicles_[n];
        log.odometer = e->simVehicle->odometer;
        log.steps += 1;
        log.delay += e->simVehicle->delayLastStep;
        log.stops = e->simVehicle->stopCount;
        const CLink* link = e->lane->GetLane() ? e->lane->GetLane()->GetLink() : nullptr;
        log.link = link ? link->GetNo() : 0;
        log.position = e->position;
        log.linkLength = link ? link->GetLength() : 0.0;
      }
    } else if (subStep == kernel::TimeStepSubStep::StepEnds) {
      const std::vector<int32_t> numbers = kernel::RegisteredVehicleNumbers();
      // Replaced at the end of each step, so after the run it holds the vehicles of the last step.
      // A vehicle that leaves in a step was still logged at that step's evaluations, so those in
      // vehicles_ but not here are the ones that left.
      stillIn_ = std::set<int32_t>(numbers.begin(), numbers.end());
    }
  }

  std::string writeCorridor(const std::string& name, uint32_t cores, int32_t periodS = kPeriodS) {
    CNetwork net;
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = periodS;
    sim.useMaxSimSpeed = true;
    // Switched off so that numCores decides the thread count, which the comparison of one and four
    // cores depends on.
    sim.useAllCores = false;
    sim.numCores = cores;
    CEvaluation& eval = net.GetEvaluation();
    eval.netPerfActive = true;
    eval.linkResActive = true;
    // The queries for 10 and 20 need results kept by vehicle class.
    eval.vehClasses = {10, 20};
    auto performance = net.GetTimeIntervalSetManager().New(100);
    performance->AddInterval(0.0);
    performance->AddInterval(kSecondIntervalStartS);
    net.GetTimeIntervalSetManager().Insert(std::move(performance));
    auto segments = net.GetTimeIntervalSetManager().New(105);
    segments->AddInterval(0.0);
    net.GetTimeIntervalSetManager().Insert(std::move(segments));
    const std::string path = folder_ / name;
    net.Write(path);
    return path;
  }

  std::vector<std::string> run(const std::string& network, const std::string& script) {
    // A test may run twice; without clearing, vehicles of the first run would be mixed with those
    // of the second, which use the same numbers.
    vehicles_.clear();
    stillIn_.clear();
    return testing::RunToEndThen(network, script);
  }

  std::filesystem::path workingFolder_ = std::filesystem::current_path();
  app::testing::TempFolder folder_;
  kernel::TimeStepTraceHook previousHook_;
  std::map<int32_t, VehicleLog> vehicles_;
  std::set<int32_t> stillIn_;
  double dt_ = 0.0;
};

// The tests pick the answers by their index, 0 to 13 in this order, so a new query belongs at the
// end. It also shifts the indices from 14 on in the thread count test.
const char* const kTotalsScript =
    "AttValue network 1 DistanceTotal(1,Sum,All)\n"
    "AttValue network 1 TravelTimeTotal(1,Sum,All)\n"
    "AttValue network 1 DelayTotal(1,Sum,All)\n"
    "AttValue network 1 StopsTotal(1,Sum,All)\n"
    "AttValue network 1 VehiclesArrived(1,Sum,All)\n"
    "AttValue network 1 VehiclesActive(1,2,All)\n"
    "AttValue network 1 DistanceTotal(1,Sum,10)\n"
    "AttValue network 1 DistanceTotal(1,Sum,20)\n"
    "AttValue network 1 SpeedAverage(1,2,All)\n"
    "AttValue network 1 DistanceTotal(1,2,All)\n"
    "AttValue network 1 TravelTimeTotal(1,2,All)\n"
    "AttValue network 1 DelayAverage(1,2,All)\n"
    "AttValue network 1 DelayTotal(1,2,All)\n"
    "AttValue network 1 VehiclesArrived(1,2,All)\n";

TEST_F(CorridorPerformance, TheTotalsEqualTheSumsOverTheVehicles) {
  const std::vector<std::string> answers = run(writeCorridor("corridor.inpx", 1), kTotalsScript);
  ASSERT_EQ(answers.size(), 14u);
  double odometers = 0.0;
  double delays = 0.0;
  int steps = 0;
  int stops = 0;
  for (const auto& [n, log] : vehicles_) {
    odometers += log.odometer;
    delays += log.delay;
    steps += log.steps;
    stops += log.stops;
  }
  ASSERT_GT(vehicles_.size(), stillIn_.size()) << "some vehicles leave the corridor within the run";
  EXPECT_NEAR(number(answers[0]), odometers, 1e-6 * odometers);
  // Each step in which a vehicle is logged adds one step length to the travel time.
  EXPECT_NEAR(number(answers[1]), steps * dt_, 1e-9 * steps);
  // The added 1.0 keeps a usable tolerance when the delays are close to zero.
  EXPECT_NEAR(number(answers[2]), delays, 1e-6 * (1.0 + delays));
  EXPECT_EQ(number(answers[3]), stops);
  EXPECT_EQ(number(answers[4]), static_cast<double>(vehicles_.size() - stillIn_.size()));
  EXPECT_EQ(number(answers[5]), static_cast<double>(stillIn_.size())) << "the vehicles of the last step";
  EXPECT_NEAR(number(answers[6]) + number(answers[7]), number(answers[0]), 1e-6 * odometers)
      << "every vehicle is a car or an HGV";
  // The mean speed is total distance over total time, not the mean of the vehicles' speeds. The
  // factor turns m/s into km/h: 1000 m in 80 s are 12.5 m/s, or 45 km/h.
  EXPECT_NEAR(number(answers[8]), number(answers[9]) / number(answers[10]) * 3.6, 1e-6);
  // The delay is shared among the vehicles still in the network and those that arrived in the
  // interval: 60 s over 10 active and 5 arrived would be 4 s each.
  EXPECT_NEAR(number(answers[11]), number(answers[12]) / (number(answers[5]) + number(answers[13])), 1e-9);
}

TEST_F(CorridorPerformance, ResultsDoNotDependOnTheThreadCountAndAttValueChecksItsArguments) {
  const std::string script = std::string(kTotalsScript) +
                             "AttValue linkEvalSegment 2-25 TotalVehicleTime(1,1,All)\n"
                             "AttValue linkEvalSegment 2-25 TotalVehicleDistance(1,1,10)\n"
                             "AttValue linkEvalSegment 2-1-25 TotalVehicleTime(1,1,All)\n"
                             "AttValue linkEvalSegment 2-51 TotalVehicleTime(1,1,All)\n"
                             "AttValue linkEvalSegment 99-1 TotalVehicleTime(1,1,All)\n"
                             "AttValue linkEvalSegment 2 TotalVehicleTime(1,1,All)\n"
                             "AttValue network 1 DelayLatent(1,1,All)\n"
                             "AttValue network 1 Volume(1,1,All)\n"
                             "AttValue network 1 DistanceTotal(1,3,All)\n"
                             "AttValue network 1 DistanceTotal(1,1)\n";
  const std::vector<std::string> one = run(writeCorridor("one.inpx", 1), script);
  const std::vector<std::string> four = run(writeCorridor("four.inpx", 4), script);
  // Compares the answers as text, so even a difference in the last printed digit between one and
  // four threads fails.
  EXPECT_EQ(one, four);
  ASSERT_EQ(one.size(), 24u);
  EXPECT_GT(number(one[14]), 0.0) << "link 2 (500 m) has 50 segments of 10 m; vehicles pass segment 25";
  EXPECT_GT(number(one[15]), 0.0);
  // A bare "OK" means that the query is valid but has no value; a wrong object or attribute gives
  // an "ERROR" instead.
  EXPECT_EQ(one[16], "OK") << "no results per lane were collected";
  EXPECT_EQ(one[17].rfind("ERROR", 0), 0u) << "link 2 has no segment 51: " << one[17];
  EXPECT_EQ(one[18].rfind("ERROR", 0), 0u) << one[18];
  EXPECT_EQ(one[19].rfind("ERROR", 0), 0u) << one[19];
  EXPECT_EQ(one[20].rfind("OK ", 0), 0u) << "a network value, kept for all vehicles: " << one[20];
  EXPECT_EQ(one[21], "ERROR The specified attribute Volume is unknown.");
  EXPECT_EQ(one[22], "OK") << "no interval 3";
  // The query has two arguments where the others have three.
  EXPECT_EQ(one[23].rfind("ERROR", 0), 0u) << one[23];
}

// The corridor's second lane ends with link 1, where the connector to the
// one-lane link 2 leaves the first lane only, and its vehicles have no
// routes. Each of them merges: every vehicle that leaves the network
// leaves at the end of link 2, and VehiclesArrived counts exactly those.
// The sanitizers slow a run several times over: under them the corridor
// runs its first 200 s, in which some 45 vehicles leave it, with the least
// count of arrivals pro rata; the whole 600 s run in the build without them.
TEST_F(CorridorPerformance, EveryVehicleLeavesAtTheCorridorsEndAndOnlyThoseArrive) {
  constexpr int32_t kExamplePeriodS = 600;
  constexpr int32_t kSanitizedPeriodS = 200;
  constexpr int32_t kRunS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kExamplePeriodS;
  constexpr uint32_t kLastLink = 2;
  const std::vector<std::string> answers =
      run(writeCorridor("corridor.inpx", 1, kRunS), "AttValue network 1 VehiclesArrived(1,Sum,All)\n");
  ASSERT_EQ(answers.size(), 1u);
  int32_t atTheEnd = 0;
  std::vector<std::string> elsewhere;
  for (const auto& [n, log] : vehicles_) {
    if (stillIn_.contains(n)) continue;
    // The log holds the position from the vehicle's last step, when it has already moved past the
    // end but is still registered, so a vehicle that left properly shows at least the link length.
    if (log.link == kLastLink && log.position >= log.linkLength) {
      ++atTheEnd;
    } else {
      std::ostringstream where;
      where << "vehicle " << n << " on link " << log.link << " at " << log.position << " m";
      elsewhere.push_back(where.str());
    }
  }
  // Integer arithmetic: the full 600 s demand more than 100 arrivals, the shortened 200 s more
  // than 100 * 200 / 600 = 33.
  EXPECT_GT(atTheEnd, 100 * kRunS / kExamplePeriodS) << "the corridor carries its traffic";
  EXPECT_TRUE(elsewhere.empty()) << elsewhere.size() << " left the network before its end, first: "
                                 << (elsewhere.empty() ? std::string() : elsewhere.front());
  // Together with the empty list above, this shows that the arrivals reported are the vehicles
  // that reached the end, and no others.
  EXPECT_EQ(number(answers[0]), static_cast<double>(atTheEnd));
}

}  // namespace
}  // namespace zolvan::evaluation
