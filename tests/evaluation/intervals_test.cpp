/*
 * Checks how a step's end time picks an evaluation interval, which result slots are marked for
 * that interval, which vehicle classes a vehicle counts for, and how stored values are combined on
 * reading. The fixture tests build a small network in memory and run no simulation; the step times
 * are passed in by hand. They share the process-wide store behind Results(), which is therefore
 * emptied around each of them. The last test works on a store of its own and needs no network.
 */
#include "evaluation/intervals.h"

#include "evaluation/result_store.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr uint32_t kRun = 1;
constexpr uint32_t kCars = 10;
constexpr uint32_t kAllMotorised = 30;

// Data collection in intervals of 60 s over a period of 120 s; cars (type
// 100) are in class 10 and in class 30, HGVs (type 200) only in class 30.
class Intervals : public ::testing::Test {
 protected:
  void SetUp() override {
    Results().Clear();
    net_.GetSimulation().simPeriod = 120;
    // Data collection takes its intervals from set 103. An interval is given by its start alone,
    // so the second one, from 60 s, ends with the period at 120 s.
    auto set = net_.GetTimeIntervalSetManager().New(103);
    set->AddInterval(0.0);
    set->AddInterval(60.0);
    net_.GetTimeIntervalSetManager().Insert(std::move(set));
    for (uint32_t type : {100u, 200u}) net_.GetVehicleTypeManager().Insert(net_.GetVehicleTypeManager().New(type));
    addClass(kCars, {100});
    addClass(kAllMotorised, {100, 200});
    net_.GetEvaluation().dataCollActive = true;
    net_.GetEvaluation().vehClasses = {kCars, kAllMotorised};
  }
  void TearDown() override { Results().Clear(); }
  void addClass(uint32_t number, std::vector<uint32_t> types) {
    auto c = net_.GetVehicleClassManager().New(number);
    c->vehTypes = std::move(types);
    net_.GetVehicleClassManager().Insert(std::move(c));
  }
  // The object number is fixed at 1 although no measurement is created: marking slots takes no
  // object number, so an arbitrary object finds them.
  ResultSlot slot(uint32_t interval, uint32_t vehicleClass, const char* attribute, int32_t kind = kKindDataCollection) {
    return {kind, 1, kRun, interval, vehicleClass, attribute};
  }

  CNetwork net_;
};

TEST_F(Intervals, AStepBelongsToTheIntervalThatHoldsItsEnd) {
  struct Row {
    const char* why;
    double stepEnd;
    uint32_t interval;
  };
  // An interval excludes its start and includes its end. With steps of 0.1 s, the step from 59.95
  // to 60.05 ends after the boundary at 60 and so belongs wholly to interval 2. Interval numbers
  // start at 1, which leaves 0 free to mean none.
  const Row rows[] = {
      {"first step of the run", 0.1, 1},
      {"a step ending on the boundary is still in the interval before", 60.0, 1},
      {"the boundary in the middle of the step: the step counts in the next", 60.05, 2},
      {"the last step of the period", 120.0, 2},
      {"beyond the period: no interval", 120.1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(CurrentTimeInterval(net_, kKindDataCollection, r.stepEnd), r.interval);
  }
  EXPECT_EQ(CurrentTimeInterval(net_, kKindQueueCounters, 30.0), 0u) << "the network has no set 104";
}

TEST_F(Intervals, TheCurrentIntervalIsInitialisedForAllTypesAndEveryConfiguredClass) {
  // 60.05 lies in interval 2, so a slot found in interval 1 would mean that more than the current
  // interval was marked.
  InitCurrentTimeIntervals(net_, kRun, 60.05);
  ResultStore& store = Results();
  for (uint32_t vehicleClass : {kAllVehicleTypesClass, kCars, kAllMotorised}) {
    SCOPED_TRACE(vehicleClass);
    EXPECT_EQ(store.Find(slot(2, vehicleClass, "Vehicles")), 0.0) << "a count starts at 0";
    EXPECT_FALSE(store.Find(slot(2, vehicleClass, "Speed"))) << "a mean stays empty until a vehicle comes";
    EXPECT_FALSE(store.Find(slot(1, vehicleClass, "Vehicles"))) << "only the current interval";
  }
  EXPECT_FALSE(store.Find(slot(2, 20, "Vehicles"))) << "a class not configured";
  EXPECT_FALSE(store.Find(slot(2, kAllVehicleTypesClass, "Vehicles", kKindVehicleTravelTimes)))
      << "an evaluation that collects no data";
}

TEST_F(Intervals, EveryStepOfAnIntervalFindsItsSlotsMarked) {
  // Later steps of the same interval may skip marking what is marked; they
  // must not when the store forgot the run or when the classes changed.
  ResultStore& store = Results();
  struct Row {
    const char* why;
    void (*before)(CNetwork& net, ResultStore& store);
    uint32_t vehicleClass;
  };
  // The rows build on each other and their order matters: the store and the network keep what
  // earlier rows did. The step ends run from 60.15 to 60.45, all in interval 2, so a change of
  // interval can never be the cause of a new marking.
  const Row rows[] = {
      {"the next step of the interval", [](CNetwork&, ResultStore&) {}, kAllMotorised},
      {"after the run's results were forgotten", [](CNetwork&, ResultStore& s) { s.EraseRun(kRun); }, kAllMotorised},
      {"after every result was forgotten", [](CNetwork&, ResultStore& s) { s.Clear(); }, kAllMotorised},
      {"a class configured in the middle of the interval",
       [](CNetwork& net, ResultStore&) { net.GetEvaluation().vehClasses = {kCars}; }, kCars},
  };
  // Cars are left out at first, so that the last row asks for a class whose slots no earlier step
  // has marked.
  net_.GetEvaluation().vehClasses = {kAllMotorised};
  double stepEnd = 60.05;
  InitCurrentTimeIntervals(net_, kRun, stepEnd);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    r.before(net_, store);
    stepEnd += 0.1;
    InitCurrentTimeIntervals(net_, kRun, stepEnd);
    EXPECT_EQ(store.Find(slot(2, kAllVehicleTypesClass, "Vehicles")), 0.0);
    EXPECT_EQ(store.Find(slot(2, r.vehicleClass, "Vehicles")), 0.0);
  }
}

TEST_F(Intervals, AVehicleIsCreditedToAllTypesAndToEveryConfiguredClassOfItsType) {
  const CVehicleType* car = net_.GetVehicleTypeManager().GetNoThrow(100);
  const CVehicleType* hgv = net_.GetVehicleTypeManager().GetNoThrow(200);
  // The comparison covers the order too: all types first, then the configured classes in the order
  // of vehClasses.
  EXPECT_EQ(ClassesOfVehicle(net_, car), (std::vector<uint32_t>{kAllVehicleTypesClass, kCars, kAllMotorised}));
  EXPECT_EQ(ClassesOfVehicle(net_, hgv), (std::vector<uint32_t>{kAllVehicleTypesClass, kAllMotorised}));
  net_.GetEvaluation().vehClasses.clear();
  EXPECT_EQ(ClassesOfVehicle(net_, car), (std::vector<uint32_t>{kAllVehicleTypesClass}));
}

TEST(ResultStore, ReadsOneValueOrCombinesRunsAndIntervals) {
  ResultStore store;
  // Run 1: 4 and 6 vehicles, run 2: 10 and nothing set in interval 2.
  for (uint32_t run : {1u, 2u})
    for (uint32_t interval : {1u, 2u}) store.InitSlots(kKindDataCollection, run, interval, 0, "Vehicles", true);
  store.Set({kKindDataCollection, 7, 1, 1, 0, "Vehicles"}, 4.0);
  store.Set({kKindDataCollection, 7, 1, 2, 0, "Vehicles"}, 6.0);
  store.Set({kKindDataCollection, 7, 2, 1, 0, "Vehicles"}, 10.0);
  struct Row {
    const char* why;
    const char* run;
    const char* interval;
    double expected;
  };
  // Intervals are combined within each run first, then the runs. For "Avg" of "Sum", run 1 gives 4
  // + 6 = 10 and run 2 gives 10 + 0 = 10, so the mean is 10. For "Min" of "Avg", run 1 gives (4 +
  // 6) / 2 = 5.
  const Row rows[] = {
      {"one run and interval", "1", "2", 6.0},
      {"an initialised count without vehicles", "2", "2", 0.0},
      {"sum over the intervals of a run", "1", "Sum", 10.0},
      {"mean over runs of the sums", "Avg", "Sum", 10.0},
      {"largest interval value of any run", "Max", "Max", 10.0},
      {"smallest over runs of the interval means", "Min", "Avg", 5.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ResultSelector run;
    ResultSelector interval;
    ASSERT_TRUE(ParseResultSelector(r.run, run));
    ASSERT_TRUE(ParseResultSelector(r.interval, interval));
    EXPECT_EQ(store.Read(kKindDataCollection, 7, run, interval, 0, "Vehicles"), r.expected);
  }
  // Run 3 was never initialised, so even a sum over its intervals is empty and not 0, which keeps
  // "no results" apart from "no vehicles".
  EXPECT_FALSE(store.Read(kKindDataCollection, 7, {Aggregate::None, 3}, {Aggregate::Sum, 0}, 0, "Vehicles"))
      << "a run without results";
  ResultSelector bad;
  // Numbers count from 1, the names are case-sensitive ("Avg" parses above, "avg" does not), and
  // the whole text has to match, so "1x" is not read as 1.
  for (const char* text : {"0", "-1", "avg", "1x", ""}) EXPECT_FALSE(ParseResultSelector(text, bad)) << text;
}

}  // namespace
}  // namespace zolvan::evaluation
