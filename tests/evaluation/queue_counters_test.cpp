#include "evaluation/queue_counters.h"

#include "entry/automation.h"
#include "app/file_tasks.h"
#include "evaluation/intervals.h"
#include "evaluation/queue_counter_sim_data.h"
#include "evaluation/result_store.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"
#include "tests/evaluation/automation_run.h"
#include "tests/kernel/movement_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

using kernel::testing::MovementNetwork;

constexpr double kCounterPosM = 60.0;  // on link B
constexpr double kStepS = 0.1;
constexpr uint32_t kRun = 1;

// A vehicle placed for a scan, 4 m long: on which object, where, and its
// queue state of this step and of the previous one.
struct Placed {
  char on;  // 'A', 'B' or 'C' (the connector from A at 80 m to B at 10 m)
  size_t lane;
  double front;  // m
  bool inQueue = true;
  bool inQueuePrevious = false;
};

// The movement network (link A, connector C, link B, see the fixture) with
// queue counters on B and placed vehicles.
struct Scene {
  ~Scene() {
    for (CQueueCounter& counter : net.network.GetManager<CQueueCounter>()) counter.SetSimData(nullptr);
    ResetQueueCounterMarks();
  }

  CQueueCounterSimData& counter(uint32_t number, double position) {
    auto made = net.network.GetManager<CQueueCounter>().New(number);
    made->link.Set(net.b);
    made->pos = position;
    CQueueCounter* raw = made.get();
    net.network.GetManager<CQueueCounter>().Insert(std::move(made));
    records.push_back(CQueueCounterSimData::Create(*raw));
    raw->SetSimData(records.back().get());
    return *records.back();
  }

  kernel::TFahrzeug* place(const Placed& p) {
    CLink* link = p.on == 'A' ? net.a : p.on == 'B' ? net.b : net.c;
    kernel::TFahrzeug* v = net.addVehicle(link, p.lane, p.front, ++vehicles);
    v->simVehicle->inQueue = p.inQueue;
    v->simVehicle->inQueuePrevious = p.inQueuePrevious;
    return v;
  }

  MovementNetwork net;
  std::vector<std::unique_ptr<CQueueCounterSimData>> records;
  int32_t vehicles = 0;
};

// 20 m headway, 500 m at most, no carry-over to adjacent lanes.
QueueDefinition definition(double maxLength = 500.0) { return {20.0, maxLength, false}; }

// B: four queued cars from 55 m back to 12 m (rear 8 m); C: one at 10 m
// (rear 6 m, 9 m before its end); A: one at 78 m on `laneOnA`.
std::vector<Placed> overTheConnector(size_t laneOnA) {
  return {{'B', 1, 55.0}, {'B', 1, 40.0}, {'B', 1, 25.0}, {'B', 1, 12.0}, {'C', 1, 10.0}, {'A', laneOnA, 78.0}};
}

TEST(QueueCounterScan, TheQueueReachesBackToTheRearmostConnectedQueuedVehicle) {
  struct Row {
    const char* why;
    std::vector<Placed> vehicles;
    double length;
    uint32_t stops;
    double maxLength = 500.0;
    bool bIsOneLaneParkingSpace = false;
  };
  const Row rows[] = {
      {"no vehicle: no queue", {}, 0.0, 0},
      {"a queued car ahead of the counter is no part of it", {{'B', 1, 70.0}}, 0.0, 0},
      {"one car that stopped in this step", {{'B', 1, 55.0}}, 9.0, 1},
      {"a car queued since the last step is no new stop", {{'B', 1, 55.0, true, true}}, 9.0, 0},
      {"a moving car is no queue", {{'B', 1, 55.0, false}}, 0.0, 0},
      {"a gap within the headway joins the queue", {{'B', 1, 55.0}, {'B', 1, 40.0}}, 24.0, 2},
      {"a gap beyond the headway ends it", {{'B', 1, 55.0}, {'B', 1, 20.0}}, 9.0, 1},
      {"the other lane's queue counts as well", {{'B', 1, 55.0}, {'B', 2, 45.0}}, 19.0, 2},
      {"moving cars on every lane end the queue",
       {{'B', 1, 55.0}, {'B', 1, 45.0, false}, {'B', 1, 38.0, true, true}, {'B', 2, 58.0, false}},
       9.0,
       1},
      {"the maximum length cuts it", {{'B', 1, 55.0}, {'B', 1, 40.0}, {'B', 1, 25.0}}, 24.0, 2, 30.0},
      {"through the connector into link A: 50 m on B, 15 m on C, 6 m on A", overTheConnector(1), 71.0, 6},
      {"only the connected lane of A: its other lane does not count", overTheConnector(2), 59.0, 5},
      {"the connector's queue must join within the headway", {{'B', 1, 55.0}, {'C', 1, 10.0}}, 9.0, 1},
      {"a one-lane parking-space link: the queue does not go on into the connector", overTheConnector(1), 52.0, 4,
       500.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Scene scene;
    scene.net.b->oneLaneParkSpace = row.bIsOneLaneParkingSpace;
    CQueueCounterSimData& counter = scene.counter(1, kCounterPosM);
    for (const Placed& p : row.vehicles) scene.place(p);
    uint32_t stops = 99;
    EXPECT_DOUBLE_EQ(StaulaengeMessen(counter, definition(row.maxLength), stops), row.length);
    EXPECT_EQ(stops, row.stops);
    // As when a second arm of the scan reaches the same vehicles in this step.
    StaulaengeMessen(counter, definition(row.maxLength), stops);
    EXPECT_EQ(stops, 0u) << "a stop already counted in this step is not counted again";
  }
}

TEST(QueueCounterScan, AnotherCounterUpstreamEndsTheQueueUnlessItStandsAtTheSamePlace) {
  struct Row {
    const char* why;
    double secondAt;
    double length;
  };
  const Row rows[] = {
      {"a counter at 30 m: the queue ends at it", 30.0, 24.0},
      {"a counter at the same place is passed over", kCounterPosM, 39.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Scene scene;
    CQueueCounterSimData& first = scene.counter(1, kCounterPosM);
    CQueueCounterSimData& second = scene.counter(2, row.secondAt);
    for (double front : {55.0, 40.0, 25.0}) scene.place({'B', 1, front});
    uint32_t stops = 0;
    EXPECT_DOUBLE_EQ(StaulaengeMessen(first, definition(), stops), row.length);
    if (row.secondAt == kCounterPosM) {
      EXPECT_DOUBLE_EQ(StaulaengeMessen(second, definition(), stops), row.length);
      EXPECT_EQ(stops, 3u) << "each counter counts the stops in its queue";
    }
  }
}

TEST(QueueCounterScan, AnUpstreamArmThatYieldsNoQueueIsDropped) {
  Scene scene;
  CQueueCounterSimData& counter = scene.counter(1, kCounterPosM);
  std::vector<kernel::TFahrzeug*> placed;
  for (const Placed& p : overTheConnector(1)) placed.push_back(scene.place(p));
  uint32_t stops = 0;
  ASSERT_DOUBLE_EQ(StaulaengeMessen(counter, definition(), stops), 71.0);
  ASSERT_EQ(counter.GetRootArm().children.size(), 1u) << "the connector's arm";
  ASSERT_EQ(counter.GetRootArm().children.front()->children.size(), 1u) << "link A's arm";

  // The next step: the cars on the connector and on A drive off.
  for (kernel::TFahrzeug* v : placed) v->simVehicle->inQueuePrevious = v->simVehicle->inQueue;
  placed[4]->simVehicle->inQueue = false;
  placed[5]->simVehicle->inQueue = false;
  EXPECT_DOUBLE_EQ(StaulaengeMessen(counter, definition(), stops), 52.0);
  EXPECT_EQ(stops, 0u);
  EXPECT_TRUE(counter.GetRootArm().children.empty());
}

// Steps of 0.1 s in intervals of 0.3 s of the queue-counter set: the mean
// of each interval is the mean over its steps, the maximum the largest
// length, the stops their sum.
TEST(QueueCounterResults, EachIntervalKeepsTheMeanAndMaximumLengthAndTheStops) {
  struct Row {
    const char* why;
    bool active;
    const char* attribute;
    uint32_t interval;
    std::optional<double> value;
  };
  // Steps: 9 m (one new stop), 24 m (one more), 0 m | 9 m (a new stop again).
  const Row rows[] = {
      {"mean of the first interval", true, kQcQueueLength, 1, 11.0},
      {"maximum of the first interval", true, kQcQueueLengthMax, 1, 24.0},
      {"stops of the first interval", true, kQcQueueStops, 1, 2.0},
      {"mean of the second interval: its one step", true, kQcQueueLength, 2, 9.0},
      {"stops of the second interval", true, kQcQueueStops, 2, 1.0},
      {"queue evaluation off: no result", false, kQcQueueLengthMax, 1, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Scene scene;
    CNetwork& network = scene.net.network;
    network.GetEvaluation().queueActive = row.active;
    auto set = network.GetTimeIntervalSetManager().New(IntervalSetOfKind(kKindQueueCounters));
    set->AddInterval(0.0);
    set->AddInterval(0.3);
    network.GetTimeIntervalSetManager().Insert(std::move(set));
    scene.counter(1, kCounterPosM);
    kernel::TFahrzeug* first = scene.place({'B', 1, 55.0});
    kernel::TFahrzeug* second = scene.place({'B', 1, 40.0, false});
    auto step = [&](double now) {
      InitCurrentTimeIntervals(network, kRun, now);
      StauzaehlerAuswerten(network, kRun, now, kStepS);
      for (kernel::TFahrzeug* v : {first, second}) v->simVehicle->inQueuePrevious = v->simVehicle->inQueue;
    };
    step(0.1);
    second->simVehicle->inQueue = true;
    step(0.2);
    first->simVehicle->inQueue = second->simVehicle->inQueue = false;
    step(0.3);
    first->simVehicle->inQueue = true;
    step(0.4);
    const std::optional<double> value =
        Results().Read(kKindQueueCounters, 1, {Aggregate::None, kRun}, {Aggregate::None, row.interval},
                       kAllVehicleTypesClass, row.attribute);
    ASSERT_EQ(value.has_value(), row.value.has_value());
    if (value) {
      EXPECT_NEAR(*value, *row.value, 1e-9);
    }
    Results().Clear();
  }
}

namespace fs = std::filesystem;

constexpr uint32_t kQueueCounterSet = 104;

// An example run through the automation interface from a copy beside the
// build's modules folder (the junction's controller library is found from
// there), with its period, thread count and queue intervals set here.
class ExampleQueues : public ::testing::Test {
 protected:
  zolvan::testing::ExpectNoBodyOverlaps bodies_;  // in every step of the runs

  void SetUp() override {
    zolvan::testing::ResetRunState();
    fs::create_directories(folder_);
  }
  void TearDown() override {
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    app::SetGlobalLayout(nullptr);
    fs::current_path(workingFolder_);
    zolvan::testing::ResetRunState();
    fs::remove_all(folder_);
  }

  // The answers of `script` after a whole run of the example.
  std::vector<std::string> run(const std::string& example, int32_t period, uint32_t cores, double interval,
                               const std::string& script) {
    const fs::path source = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / example;
    if (fs::exists(source / (example + ".sig")))
      fs::copy_file(source / (example + ".sig"), folder_ / (example + ".sig"), fs::copy_options::overwrite_existing);
    CNetwork net;
    ReadNetworkFile((source / (example + ".inpx")).string(), net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = period;
    sim.useMaxSimSpeed = true;
    sim.useAllCores = false;
    sim.numCores = cores;
    CTimeIntervalSet* set = net.GetTimeIntervalSetManager().GetNoThrow(kQueueCounterSet);
    EXPECT_NE(set, nullptr) << "the example keeps queue results per interval";
    if (!set) return {};
    set->timeInts.clear();
    for (double start = 0.0; start < period; start += interval) set->AddInterval(start);
    const fs::path file = folder_ / (example + std::to_string(cores) + ".inpx");
    net.Write(file.string());

    return testing::RunToEndThen(file.string(), script);
  }

  fs::path workingFolder_ = fs::current_path();
  fs::path folder_ = fs::path(ZOLVAN_BINARY_DIR) / ("queue-counters-" + std::to_string(::getpid()));
};

std::string query(uint32_t counter, const char* attribute, uint32_t interval) {
  return "AttValue queueCounter " + std::to_string(counter) + " " + attribute + "(1," + std::to_string(interval) +
         ",All)\n";
}

double number(const std::string& answer) { return answer == "OK" ? 0.0 : std::stod(answer.substr(3)); }

// The junction for 120 s with queue results per 10 s. The fixed-time
// controller gives west and east (group 1, counters 1 and 3) green from 2 s
// to 25 s and red from about 28 s to 60 s; south and north (group 2,
// counters 2 and 4) are red from about 58 s to 90 s.
TEST_F(ExampleQueues, JunctionQueuesGrowAtRedAndDoNotDependOnTheThreadCount) {
  constexpr int32_t kPeriodS = 120;
  constexpr double kIntervalS = 10.0;
  constexpr uint32_t kIntervals = 12;
  constexpr uint32_t kCounters = 4;
  const char* attributes[] = {kQcQueueLength, kQcQueueLengthMax, kQcQueueStops};
  std::string script;
  for (uint32_t counter = 1; counter <= kCounters; ++counter)
    for (uint32_t interval = 1; interval <= kIntervals; ++interval)
      for (const char* attribute : attributes) script += query(counter, attribute, interval);
  const std::vector<std::string> one = run("junction", kPeriodS, 1, kIntervalS, script);
  ASSERT_EQ(one.size(), kCounters * kIntervals * 3);
  auto value = [&one](uint32_t counter, uint32_t interval, int attribute) {
    const std::string& answer = one[((counter - 1) * kIntervals + interval - 1) * 3 + attribute];
    EXPECT_EQ(answer.rfind("OK", 0), 0u) << answer;
    return number(answer);
  };
  for (uint32_t counter = 1; counter <= kCounters; ++counter)
    for (uint32_t interval = 1; interval <= kIntervals; ++interval) {
      SCOPED_TRACE("counter " + std::to_string(counter) + ", interval " + std::to_string(interval));
      EXPECT_LE(value(counter, interval, 0), value(counter, interval, 1)) << "the mean is at most the maximum";
    }

  struct Row {
    const char* why;
    uint32_t counter;
    uint32_t firstRedInterval;  // the first of three intervals wholly in red
  };
  const Row rows[] = {
      {"west, red from 28 s", 1, 4},
      {"east, red from 28 s", 3, 4},
      {"south, red from 58 s", 2, 7},
      {"north, red from 58 s", 4, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(value(row.counter, 1, 1), 0.0) << "nobody has reached the stop line in the first 10 s";
    const double early = value(row.counter, row.firstRedInterval, 1);
    const double late = value(row.counter, row.firstRedInterval + 2, 1);
    EXPECT_GT(early, 0.0);
    EXPECT_GT(late, early + 4.0) << "the queue grows by at least a vehicle while the light is red";
    EXPECT_GT(value(row.counter, row.firstRedInterval, 2) + value(row.counter, row.firstRedInterval + 1, 2) +
                  value(row.counter, row.firstRedInterval + 2, 2),
              0.0)
        << "vehicles stopped in the queue";
  }

  EXPECT_EQ(run("junction", kPeriodS, 4, kIntervalS, script), one) << "four threads give the same results";
}

// The corridor's counter stands at the lane drop, where lane 1 goes on over
// the connector and lane 2 ends. Every vehicle of lane 2 merges there, so
// the example's 1800 veh/h must pass one lane at about its capacity: a
// queue may form before the drop, but the drop carries the traffic and the
// queue stays a short stretch of the 1500 m link in both intervals of the
// 600 s, instead of backing up to the corridor's start. The sanitizers slow
// a run several times over: under them the corridor runs its first 200 s in
// two intervals of 100 s (a queue stands before the drop in both); the
// whole 600 s run in the build without them.
TEST_F(ExampleQueues, AQueueBeforeTheCorridorsLaneDropStaysShort) {
  constexpr double kShortQueueM = 500.0;
  constexpr int32_t kPeriodS = zolvan::testing::kSanitizedBuild ? 200 : 600;
  std::string script;
  for (uint32_t interval = 1; interval <= 2; ++interval)
    for (const char* attribute : {kQcQueueLength, kQcQueueLengthMax, kQcQueueStops})
      script += query(1, attribute, interval);
  script += "AttValue queueCounter 1 QueueLength(1,Sum,All)\n"
            "AttValue queueCounter 2 QueueLength(1,1,All)\n"
            "AttValue queueCounter 1 QueueSpeed(1,1,All)\n";
  const std::vector<std::string> answers = run("corridor", kPeriodS, 1, kPeriodS / 2.0, script);
  ASSERT_EQ(answers.size(), 9u);
  for (std::size_t interval = 0; interval < 2; ++interval) {
    SCOPED_TRACE("interval " + std::to_string(interval + 1));
    for (std::size_t i = 0; i < 3; ++i)
      ASSERT_EQ(answers[3 * interval + i].rfind("OK ", 0), 0u) << answers[3 * interval + i];
    const double mean = number(answers[3 * interval]);
    const double longest = number(answers[3 * interval + 1]);
    EXPECT_GE(mean, 0.0);
    EXPECT_LE(mean, longest);
    EXPECT_LT(longest, kShortQueueM);
  }
  EXPECT_NEAR(number(answers[6]), number(answers[0]) + number(answers[3]), 1e-9) << "the sum over the intervals";
  EXPECT_EQ(answers[7], "ERROR The object with the specified identifier number doesn't exist.");
  EXPECT_EQ(answers[8], "ERROR The specified attribute QueueSpeed is unknown.");
}

}  // namespace
}  // namespace zolvan::evaluation
