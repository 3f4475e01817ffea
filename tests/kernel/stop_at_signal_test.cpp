/*
 * Checks whether a vehicle stops at a signal or stop line ahead of it, mostly as a table of cases.
 * Each case becomes a scene in a small network: one vehicle, one element ahead, and the driver,
 * head, link and behaviour settings the case names. halt_an_lsa is called directly on that pair,
 * and both its answer and the ignoresRed value it leaves behind are compared. Two more tests
 * change time, position or speed between calls, because an amber decision is held from one call to
 * the next. The simulation clock outlives a test, so the fixture sets it before and resets its
 * second afterwards.
 */
#include "kernel/following/stop_at_signal.h"

#include "simdata/records/report.h"
#include "kernel/step/clock.h"
#include "kernel/step/signal_heads.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "tests/kernel/movement_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::MovementNetwork;
using testing::placeElement;

constexpr uint32_t kResolution = 10;          // steps per s
// Not computed from kResolution, so the two must be changed together.
constexpr int32_t kIgnoreRedSteps = 30;       // 3 s at 10 steps per s
constexpr double kOwnPositionM = 20.0;        // the car on link A
// The value matters to the table. With 7.0 instead of 4.6 the car would stop from 10 m/s in 7.1 m,
// and its overrun share at 15 m would be 5 / 12.9 = 0.39; the amber row with threshold 0.5 would
// then stop instead of driving on.
constexpr double kMaxDecel = -7.0;            // m/s², the car's own; the test takes 4.6
constexpr uint32_t kCarType = 100;
constexpr uint32_t kTruckType = 200;
constexpr uint32_t kCarClass = 10;

enum class Object { None, Head };

// One decision: the car at 20 m on lane `lane` of link A driving at `speed`
// towards the element `distance` ahead, and what it decides.
struct Row {
  const char* why;
  char code;
  int32_t state;
  double speed;     // m/s
  double distance;  // m, front to the line
  bool stops;
  // The scene starts with 5, so 5 here means the call left the counter alone, 0 that it cleared
  // it, and kIgnoreRedSteps that it started the period of ignoring red.
  int32_t ignoresRedAfter = 0;
  // None leaves the element without a reference to the head, as the priority rule rows need it;
  // head compliance and vehicle classes then play no part.
  Object object = Object::Head;
  AmberBehaviorType amber = AmberBehaviorContinuousCheck;
  bool redAmberGo = false;
  double amberThreshold = 0.0;  // the driver's fourth random value
  // The driver obeys the head while this number is not above headCompliance: 0.7 obeys a share of
  // 0.8, 0.9 does not. The defaults of 1.0 and 1.0 obey.
  double compliance = 1.0;      // the driver's compliance number
  double headCompliance = 1.0;
  bool headForCarsOnly = false;
  uint32_t type = kCarType;
  // Passed on as the last argument of the call. At red it skips the test whether the vehicle can
  // still stop, and leaves ignoresRed as it was.
  bool alwaysStop = false;
  size_t lane = 1;
  bool curbLaneOnly = false;
  // Lets the vehicle pass a closed stop line: the row with 50 drives on, while the same row with
  // the default 0 stops.
  double releaseMark = 0.0;  // m of odometer
};

class StopAtSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    run::InitSimulationClock(kResolution);
    // A start at 100 s puts a stored decision time of 0 far outside the 5 s for which a logistic
    // amber decision holds.
    run::SetSimulationSecond(100.0);
    car.no = kCarType;
    truck.no = kTruckType;
    auto carClass = net.network.GetManager<CVehicleClass>().New(kCarClass);
    // Only the car type belongs to the class, which makes the truck the vehicle that a head for
    // this class does not apply to.
    carClass->vehTypes = {kCarType};
    net.network.GetManager<CVehicleClass>().Insert(std::move(carClass));
    auto newHead = net.network.GetManager<CSignalHead>().New(1);
    // The raw pointer has to be taken before the move, since ownership then passes to the manager.
    // The fixture keeps it to set up the head for each scene.
    head = newHead.get();
    net.network.GetManager<CSignalHead>().Insert(std::move(newHead));
  }
  void TearDown() override { run::SetSimulationSecond(0.0); }

  // Every number other than kCarType gives the truck.
  CVehicleType* typeOf(uint32_t no) { return no == kCarType ? &car : &truck; }

  // The scene of `r`: the car and the signal element ahead of it.
  std::pair<TFahrzeug*, TFahrzeug*> place(const Row& r) {
    // Head, link and behaviour are shared by all scenes of a test, so they are written in full for
    // each row, defaults included. Otherwise a row would inherit, say, the curb lane restriction
    // of the row before. It also means a scene must be evaluated before the next one with other
    // settings is placed.
    head->complianceRate = r.headCompliance;
    head->allVehTypes = !r.headForCarsOnly;
    head->vehClasses = r.headForCarsOnly ? std::vector<uint32_t>{kCarClass} : std::vector<uint32_t>{};
    net.a->curbLaneOnly = r.curbLaneOnly;
    behavior.AmberBehavior = r.amber;
    behavior.RedAmberGo = r.redAmberGo;
    // Each scene gets a vehicle of its own with a new number, so no amber decision or counter
    // carries over from an earlier row.
    TFahrzeug* vehicle = net.addVehicle(net.a, r.lane, kOwnPositionM, ++number, r.speed);
    TSimFahrzeug& own = *vehicle->simVehicle;
    own.vehicleType = typeOf(r.type);
    own.maxDecelerationCache = kMaxDecel;
    // The threshold model reads the last of the driver's random values.
    own.driverRandomValues[kDriverRandomValues - 1] = r.amberThreshold;
    own.secondQuantile = r.compliance;
    own.priorityPosition = r.releaseMark;
    // A marker that is neither 0 nor kIgnoreRedSteps, so that an untouched counter can be told
    // from one that was cleared or started.
    own.ignoresRed = 5;
    TFahrzeug* signal = placeElement(MovementNetwork::lane(net.a, r.lane), kOwnPositionM + r.distance, kKindSignal, 0);
    signal->code = r.code;
    signal->simVehicle->signalState = r.state;
    if (r.object == Object::Head) signal->object = CNetObjectRef(head);
    return {vehicle, signal};
  }

  // The types outlive the network: its teardown releases the vehicles,
  // which look at their type.
  CDrivingBehavior behavior;
  CVehicleType car;
  CVehicleType truck;
  MovementNetwork net;
  CSignalHead* head = nullptr;
  int32_t number = 0;
};

// The overrun share in the amber rows is the part of the 2 s reach that lies beyond the line,
// divided by the part beyond the stopping distance. At 10 m/s and 15 m the reach is 20 m, so (20 -
// 15) / (20 - 10.87) = 5 / 9.13 = 0.548. The threshold counts only in between: a reach short of
// the line means stop, and a stopping distance longer than the way to the line means drive on.
TEST_F(StopAtSignal, DecidesByStateDistanceAndDriver) {
  constexpr int32_t kRed = kSignalStateRed;
  constexpr int32_t kAmber = kSignalStateAmber;
  constexpr int32_t kGreen = kSignalStateGreen;
  constexpr int32_t kRedAmber = kSignalStateRedAmber;
  constexpr char S = kCodeSignalHead;
  constexpr char Q = kCodePriorityRuleStopLine;
  // Stopping distance v² / 9.2: 10.9 m at 10 m/s, 24.5 m at 15 m/s.
  const Row rows[] = {
      {"red within stopping reach: stops and no longer ignores red", S, kRed, 10.0, 25.0, true, 0},
      {"red too close to stop: drives on, ignoring red for 3 s", S, kRed, 15.0, 10.0, false, kIgnoreRedSteps},
      {"flashing red acts as red", S, kSignalStateFlashingRed, 15.0, 10.0, false, kIgnoreRedSteps},
      {.why = "red too close, but the search stops at every red", .code = S, .state = kRed, .speed = 15.0,
       .distance = 10.0, .stops = true, .ignoresRedAfter = 5, .alwaysStop = true},
      {"green: drives on", S, kGreen, 10.0, 25.0, false, 5},
      {"off: drives on", S, kSignalStateOff, 10.0, 25.0, false, 5},
      {"block signal: stops whatever it shows", kCodeBlockSignalHead, kGreen, 10.0, 25.0, true, 5},

      {"amber, 2 s of driving fall short of the line: stops", S, kAmber, 10.0, 25.0, true, 5},
      {"amber, fast but 2 s fall short of the line: stops", S, kAmber, 20.0, 50.0, true, 5},
      {.why = "amber, overrun share 0.548 above the threshold 0.5: drives on", .code = S, .state = kAmber,
       .speed = 10.0, .distance = 15.0, .stops = false, .ignoresRedAfter = 5, .amberThreshold = 0.5},
      {.why = "amber, overrun share 0.548 below the threshold 0.6: stops", .code = S, .state = kAmber,
       .speed = 10.0, .distance = 15.0, .stops = true, .ignoresRedAfter = 5, .amberThreshold = 0.6},
      {.why = "amber too close to stop: drives on whatever the threshold", .code = S, .state = kAmber,
       .speed = 15.0, .distance = 10.0, .stops = false, .ignoresRedAfter = 5, .amberThreshold = 0.99},

      {"red-amber taken as red: stops where it can", S, kRedAmber, 10.0, 25.0, true, 0},
      {"red-amber taken as red: can-stop test as at red", S, kRedAmber, 15.0, 10.0, false, kIgnoreRedSteps},
      {.why = "red-amber taken as green", .code = S, .state = kRedAmber, .speed = 10.0, .distance = 25.0,
       .stops = false, .ignoresRedAfter = 5, .redAmberGo = true},

      {.why = "compliance number above the head's share: ignores red", .code = S, .state = kRed, .speed = 10.0,
       .distance = 25.0, .stops = false, .ignoresRedAfter = 5, .compliance = 0.9, .headCompliance = 0.8},
      {.why = "compliance number within the head's share: stops", .code = S, .state = kRed, .speed = 10.0,
       .distance = 25.0, .stops = true, .ignoresRedAfter = 0, .compliance = 0.7, .headCompliance = 0.8},
      {.why = "head for cars only: a truck passes it at red", .code = S, .state = kRed, .speed = 10.0,
       .distance = 25.0, .stops = false, .ignoresRedAfter = 5, .headForCarsOnly = true, .type = kTruckType},
      {.why = "head for cars only: a car stops", .code = S, .state = kRed, .speed = 10.0, .distance = 25.0,
       .stops = true, .ignoresRedAfter = 0, .headForCarsOnly = true},

      {.why = "priority rule closed: stops", .code = Q, .state = kRed, .speed = 10.0, .distance = 25.0,
       .stops = true, .ignoresRedAfter = 0, .object = Object::None},
      {.why = "priority rule free: drives on", .code = Q, .state = kGreen, .speed = 10.0, .distance = 25.0,
       .stops = false, .ignoresRedAfter = 5, .object = Object::None},
      {.why = "priority rule closed, released until further on: drives on", .code = Q, .state = kRed,
       .speed = 10.0, .distance = 25.0, .stops = false, .ignoresRedAfter = 5, .object = Object::None,
       .releaseMark = 50.0},
      {.why = "curb-lane-only link: the closed stop line does not hold lane 2", .code = Q, .state = kRed,
       .speed = 10.0, .distance = 25.0, .stops = false, .ignoresRedAfter = 5, .object = Object::None, .lane = 2,
       .curbLaneOnly = true},
      {.why = "curb-lane-only link: it holds the curb lane", .code = Q, .state = kRed, .speed = 10.0,
       .distance = 25.0, .stops = true, .ignoresRedAfter = 0, .object = Object::None, .lane = 1,
       .curbLaneOnly = true},
      {.why = "any link: the closed stop line holds lane 2", .code = Q, .state = kRed, .speed = 10.0,
       .distance = 25.0, .stops = true, .ignoresRedAfter = 0, .object = Object::None, .lane = 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto [vehicle, signal] = place(r);
    EXPECT_EQ(halt_an_lsa(*vehicle, *signal, 0.0, behavior, r.alwaysStop), r.stops);
    // Checked besides the answer because two rows can both drive on for different reasons: at
    // green the counter stays 5, at a red too close to stop it becomes 30.
    EXPECT_EQ(vehicle->simVehicle->ignoresRed, r.ignoresRedAfter);
  }
}

// p = 1 / (1 + exp(-alpha - beta1 v[km/h] - beta2 d)); with alpha 0, beta1 0
// and beta2 0.1, p is 0.92 at 25 m and 0.5 at 0 m.
TEST_F(StopAtSignal, TheLogisticAmberDecisionHoldsForFiveSeconds) {
  behavior.AmberAlpha = 0.0;
  behavior.AmberBeta1 = 0.0;
  behavior.AmberBeta2 = 0.1;
  // place does not read the row's text, expected answer or expected counter, so the last two
  // values have no effect in this test.
  Row r{"logistic amber", kCodeSignalHead, kSignalStateAmber, 10.0, 25.0, true, 0};
  r.amber = AmberBehaviorOneDecision;
  auto [vehicle, signal] = place(r);
  TSimFahrzeug& own = *vehicle->simVehicle;
  own.desiredSpeedQuantile = 0.8;
  // 100 s before the current second, so the first call has no decision to hold on to and must take
  // one.
  own.amberDecisionTime = 0.0;
  EXPECT_TRUE(halt_an_lsa(*vehicle, *signal, 0.0, behavior, false)) << "p 0.92 >= 0.8";
  EXPECT_DOUBLE_EQ(own.amberDecisionTime, 100.0);

  // Closer to the line p falls below the quantile, yet the decision holds.
  vehicle->position = signal->position - 1.0;
  // 4.9 s after the decision. At 1 m from the line p is 1 / (1 + exp(-0.1)) = 0.52, so a decision
  // taken now would be to drive on; the answer stays true only because the old one is kept.
  run::SetSimulationSecond(104.9);
  EXPECT_TRUE(halt_an_lsa(*vehicle, *signal, 0.0, behavior, false)) << "held for 5 s";
  run::SetSimulationSecond(105.1);
  EXPECT_FALSE(halt_an_lsa(*vehicle, *signal, 0.0, behavior, false)) << "new decision: p 0.52 < 0.8";
  EXPECT_DOUBLE_EQ(own.amberDecisionTime, 105.1);
}

// The threshold model's decision is the driver's one decision at this
// approach: it holds while the vehicle moves towards the line, and is taken
// anew once the vehicle stands.
TEST_F(StopAtSignal, TheThresholdAmberDecisionHoldsUntilTheVehicleStands) {
  Row r{"threshold amber", kCodeSignalHead, kSignalStateAmber, 10.0, 25.0, true, 5};
  r.amberThreshold = 0.5;
  auto [vehicle, signal] = place(r);
  TSimFahrzeug& own = *vehicle->simVehicle;
  EXPECT_TRUE(halt_an_lsa(*vehicle, *signal, 0.0, behavior, false)) << "2 v = 20 m <= 25 m: stop";

  // 10 m nearer at the same speed the rule alone says go (share 0.548 above
  // 0.5); the driver who decided to stop keeps stopping.
  vehicle->position += 10.0;
  // The odometer has to advance with the position, so that the vehicle looks as if it had driven
  // the 10 m.
  own.odometer += 10.0;
  EXPECT_TRUE(halt_an_lsa(*vehicle, *signal, 0.0, behavior, false)) << "the decision holds";

  // A driver who decided to go at 15 m and then stands decides anew: stop.
  r.distance = 15.0;
  // A second vehicle is needed, since the first one already holds a decision to stop.
  auto [goer, itsSignal] = place(r);
  EXPECT_FALSE(halt_an_lsa(*goer, *itsSignal, 0.0, behavior, false)) << "share 0.548 above 0.5: go";
  // At 0 m/s the 2 s reach is 0 m, which falls short of the 15 m to the line, so the rule now says
  // stop.
  goer->simVehicle->speed = 0.0;
  EXPECT_TRUE(halt_an_lsa(*goer, *itsSignal, 0.0, behavior, false)) << "standing: stop";
}

TEST_F(StopAtSignal, AnElementWithoutRecordIsReportedAndNotTakenAsRed) {
  int reports = 0;
  // The handler's lambda captures nothing, so it reaches the local count through a static pointer.
  static int* counter = nullptr;
  counter = &reports;
  KernelReportHandler handler;
  handler.assertion = [](const char*, int, const char*, const char*) { ++*counter; };
  const KernelReportHandler previous = setKernelReportHandler(handler);
  TFahrzeug* vehicle = net.addVehicle(net.a, 1, kOwnPositionM, 1, 10.0);
  TFahrzeug* signal = placeElement(MovementNetwork::lane(net.a, 1), kOwnPositionM + 25.0, kKindSignal, 0);
  signal->code = kCodeSignalHead;
  // Kept aside so that the element can get its record back before the network is torn down.
  TSimFahrzeug* record = signal->simVehicle;
  signal->simVehicle = nullptr;
  EXPECT_FALSE(halt_an_lsa(*vehicle, *signal, 0.0, behavior, false));
  EXPECT_EQ(reports, 1);
  signal->simVehicle = record;
  // The test's handler must not stay installed: a later report would count through a pointer to a
  // local that no longer exists.
  setKernelReportHandler(previous);
}

}  // namespace
}  // namespace zolvan::kernel
