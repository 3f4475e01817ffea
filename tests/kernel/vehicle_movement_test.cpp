/*
 * Drives the per-step movement of vehicles through small test networks and compares the result
 * with values worked out by hand. Most tests put a vehicle on a lane, write its record directly as
 * if earlier stages had decided its acceleration or lane change, run one stage and read the record
 * back. The stages mark a vehicle as handled for the step, so a test that runs several steps
 * clears these flags between them. Step length and vehicle seconds are state shared beyond a
 * single test, hence the resets. The speed area tests at the end run whole simulation steps
 * instead and watch the delay.
 */
#include "kernel/step/vehicle_movement.h"

#include "kernel/following/acceleration.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "kernel/step/parallel.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/kernel/car_following_fixture.h"
#include "tests/kernel/movement_fixture.h"
#include "tests/kernel/speed_area_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::MovementNetwork;
using testing::clearStepFlags;

// The step length lives outside the fixture and several tests change it, one of them through the
// run clock. It is set to 0.1 s before and after each test, so no test inherits another's value.
class FahrenTest : public ::testing::Test {
 protected:
  void SetUp() override { setStepLength(0.1); }
  void TearDown() override { setStepLength(0.1); }
  MovementNetwork net;
  TaskSpecificData task;
};

TEST_F(FahrenTest, IntegratesTheDecidedAcceleration) {
  struct Row {
    const char* why;
    double dt, speed, decided, previousAcceleration;
    double distance, endSpeed, acceleration;
  };
  // Distance is v dt + a dt²/2: 10 m/s at -4 for 1 s gives 10 - 2 = 8 m. At -12 the vehicle would
  // stop after 10/12 s, so the distance is v²/(2·12) = 100/24 m and the speed ends at 0, not at
  // -2. Smoothing lets through a share of 2 dt of the change: at 0.1 s a jump from 0 to 2 becomes
  // 0.4, while at 0.5 s the share is 1 and nothing is held back.
  const Row rows[] = {
      {"comes to rest within the step", 1.0, 10.0, -12.0, 0.0, 100.0 / 24.0, 0.0, -12.0},
      {"brakes over a whole step", 1.0, 10.0, -4.0, 0.0, 8.0, 6.0, -4.0},
      {"short step, same acceleration as before", 0.1, 10.0, -4.0, -4.0, 0.98, 9.6, -4.0},
      {"short step smooths a jump to 2 m/s2 down to 0.4", 0.1, 10.0, 2.0, 0.0, 1.002, 10.04, 0.4},
      {"steps of 0.5 s are never smoothed", 0.5, 10.0, 2.0, 0.0, 5.25, 11.0, 2.0},
      {"constant speed", 0.1, 10.0, 0.0, 0.0, 1.0, 10.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    setStepLength(r.dt);
    TFahrzeug* v = net.addVehicle(net.a, 2, 20.0, 1, r.speed);
    v->simVehicle->acceleration = r.previousAcceleration;
    v->simVehicle->decidedAcceleration = r.decided;
    move_vehicles_on_lane(MovementNetwork::lane(net.a, 2), task);
    EXPECT_NEAR(v->position - 20.0, r.distance, 1e-9);
    EXPECT_NEAR(v->simVehicle->odometer, r.distance, 1e-9);
    EXPECT_NEAR(v->simVehicle->speed, r.endSpeed, 1e-9);
    EXPECT_NEAR(v->simVehicle->acceleration, r.acceleration, 1e-9);
    EXPECT_DOUBLE_EQ(v->simVehicle->previousSpeed, r.speed);
    // The vehicle leaves its lane before its element goes back to the reserve. The next row then
    // starts on an empty lane, with no leader or follower from this one.
    v->Unlink();
    ReleaseElementToReserves(v);
  }
}

// A follower braking harder towards a leader it still closes in on at speed
// brakes as decided; otherwise the braking is eased in as any other change.
TEST_F(FahrenTest, BrakingHarderWhileClosingInAtSpeedIsNotEasedIn) {
  constexpr int32_t kFollow = 2;
  constexpr int32_t kBrakeBX = 4;
  constexpr double kPrevious = -1.8;
  constexpr double kDecided = -5.0;
  constexpr double kEasedIn = kPrevious + 0.2 * (kDecided - kPrevious);  // 2 dt of the change at 0.1 s
  struct Row {
    const char* why;
    int32_t state;
    double speed, speedDifference, decided, acceleration;
  };
  // Each of the middle three rows changes one condition of the first: the sign of the speed
  // difference (positive means closing in), the speed, or the interaction state. Losing any one
  // brings the easing back, so -1.8 moves only a fifth of the way to -5.0 and becomes -2.44. In
  // the last row the change is +1.8, of which 0.36 is applied, giving -1.44.
  const Row rows[] = {
      {"closing in at 20 m/s: as decided", kBrakeBX, 20.0, 3.0, kDecided, kDecided},
      {"not closing in: eased in", kBrakeBX, 20.0, -0.5, kDecided, kEasedIn},
      {"closing in at 8 m/s: eased in", kBrakeBX, 8.0, 3.0, kDecided, kEasedIn},
      {"following: eased in", kFollow, 20.0, 3.0, kDecided, kEasedIn},
      {"braking less: eased out", kBrakeBX, 20.0, 3.0, 0.0, kPrevious + 0.36},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TFahrzeug* v = net.addVehicle(net.a, 2, 20.0, 1, r.speed);
    v->simVehicle->acceleration = kPrevious;
    v->simVehicle->decidedAcceleration = r.decided;
    v->simVehicle->interactionState = r.state;
    v->simVehicle->speedDifference = r.speedDifference;
    move_vehicles_on_lane(MovementNetwork::lane(net.a, 2), task);
    EXPECT_NEAR(v->simVehicle->acceleration, r.acceleration, 1e-9);
    // The speed must follow the acceleration actually applied, not the decided one: from 20 m/s it
    // falls to 19.5 as decided, but only to 19.756 when eased in.
    EXPECT_NEAR(v->simVehicle->speed, r.speed + 0.1 * r.acceleration, 1e-9);
    v->Unlink();
    ReleaseElementToReserves(v);
  }
}

TEST_F(FahrenTest, SecondVisitInOneStepDoesNothing) {
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1, 10.0);
  move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
  // The step flags are deliberately not cleared here. The vehicle covers 10 m/s · 0.1 s = 1 m once
  // and stands at 21 m; a second move would take it to 22 m.
  move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
  EXPECT_NEAR(v->position, 21.0, 1e-9);
}

TEST_F(FahrenTest, ExternallyControlledVehicleWithNegativeSpeedIsRemovedInPlace) {
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1, 10.0);
  // With external control a negative speed is a request to leave, not a speed to integrate. The
  // position stays at 20 m, the speed is set to 0 and the exit position records the place where
  // the vehicle stood.
  v->simVehicle->externalControl = 3;
  v->simVehicle->speed = -1.0;
  move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
  EXPECT_DOUBLE_EQ(v->position, 20.0);
  EXPECT_DOUBLE_EQ(v->simVehicle->speed, 0.0);
  EXPECT_DOUBLE_EQ(v->simVehicle->acceleration, -9.9);
  EXPECT_DOUBLE_EQ(v->simVehicle->exitPosition, 20.0);
}

TEST_F(FahrenTest, MovesByTheStepLengthOfTheRunClock) {
  // A run with 4 steps per second: a vehicle at 10 m/s covers 2.5 m a step.
  constexpr uint32_t kStepsPerSecond = 4;
  // The clock sets the same step length that setStepLength() does, here 1/4 s, which the last
  // check reads back.
  run::InitSimulationClock(kStepsPerSecond);
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1, 10.0);
  v->simVehicle->decidedAcceleration = 0.0;
  move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
  EXPECT_DOUBLE_EQ(v->position, 22.5);
  EXPECT_DOUBLE_EQ(stepLength(), 0.25);
}

TEST_F(FahrenTest, CountsAStopOnceWhenTheSpeedFirstReachesZero) {
  setStepLength(1.0);
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1, 2.0);
  v->simVehicle->distanceSinceStandstill = 30.0;
  // From 2 m/s at -4 m/s² the vehicle stops after 0.5 s, inside the first step. The other two
  // steps find it already at rest and must add standstill time without counting another stop.
  v->simVehicle->decidedAcceleration = -4.0;
  for (int step = 0; step < 3; ++step) {
    // Without this the second and third pass would skip the vehicle as already moved, and the
    // standstill time would stay at 1 s.
    clearStepFlags(v);
    move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
  }
  EXPECT_EQ(v->simVehicle->stopCount, 1);
  EXPECT_DOUBLE_EQ(v->simVehicle->distanceSinceStandstill, 0.0);
  EXPECT_DOUBLE_EQ(v->simVehicle->standstillTime, 3.0);  // the first step ends at rest too
}

TEST_F(FahrenTest, QueueHasHysteresisBetweenBeginAndEndSpeed) {
  net.network.GetEvaluation().queueBeginSpeed = 5.0;  // km/h
  net.network.GetEvaluation().queueEndSpeed = 10.0;   // km/h
  struct Row {
    const char* why;
    bool wasInQueue;
    double speedKmh;
    bool inQueue;
  };
  // Entering needs a speed strictly below 5 km/h and leaving one strictly above 10 km/h. In
  // between, the vehicle keeps the state it had, so a speed wavering around one limit does not
  // produce a new queue entry each time.
  const Row rows[] = {
      {"at the begin speed: not in a queue", false, 5.0, false},
      {"just below the begin speed: enters", false, 4.9, true},
      {"in a queue below the end speed: stays", true, 8.0, true},
      {"in a queue at the end speed: stays", true, 10.0, true},
      {"in a queue above the end speed: leaves", true, 10.1, false},
  };
  int32_t number = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, number++, r.speedKmh / 3.6);
    v->simVehicle->inQueue = r.wasInQueue;
    move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
    EXPECT_EQ(v->simVehicle->inQueue, r.inQueue);
    EXPECT_EQ(v->simVehicle->inQueuePrevious, r.wasInQueue);
    // An entry is counted only on the change from outside to inside, whereas queue time grows by
    // the 0.1 s step whenever the vehicle ends the step in a queue, including the step in which it
    // enters.
    EXPECT_EQ(v->simVehicle->queueEntries, r.inQueue && !r.wasInQueue ? 1 : 0);
    EXPECT_NEAR(v->simVehicle->queueTime, r.inQueue ? 0.1 : 0.0, 1e-12);
    v->Unlink();
    ReleaseElementToReserves(v);
  }
}

TEST_F(FahrenTest, DelayIsStepLessTimeAtReferenceSpeed) {
  setStepLength(1.0);
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1, 5.0);
  // Desired and target speed are equal, so the reference speed stays at 10 m/s throughout the
  // step.
  v->simVehicle->desiredSpeed = 10.0;
  v->simVehicle->targetSpeed = 10.0;
  move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
  // 5 m at 10 m/s take 0.5 s of the 1 s step.
  EXPECT_NEAR(v->simVehicle->delayLastStep, 0.5, 1e-12);
  EXPECT_NEAR(v->simVehicle->delayTotal, 0.5, 1e-12);
}

TEST_F(FahrenTest, DelayFollowsAChangedDesiredSpeedAtTheFreeAcceleration) {
  setStepLength(1.0);
  net.network.GetVehicleTypeManager().Insert(net.network.GetVehicleTypeManager().New(100));
  CVehicleType* type = net.network.GetVehicleTypeManager().GetNoThrow(100);
  simdata::CVehicleTypeSimData record(testing::flatFunctions());
  type->SetSimData(&record);
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1, 5.0);
  v->simVehicle->vehicleType = type;
  v->simVehicle->driverRandomValues.fill(0.5);
  v->simVehicle->targetSpeed = 5.0;
  v->simVehicle->desiredSpeed = 10.0;
  // Repeats the rate at which the reference speed may rise. The cap of 5 m/s² closes the gap from
  // 5 to 10 m/s in exactly the 1 s step, so the reference cannot overshoot the desired speed. It
  // must be read before the move changes the record, and must be positive because the expected
  // time divides by it.
  const double u = std::min(5.0, bMaximal(*v, driverLimitsOf(*v, nullptr), 5.0, false));
  ASSERT_GT(u, 0.0);
  move_vehicles_on_lane(MovementNetwork::lane(net.a, 1), task);
  // The 5 m of the step take t at a reference speed rising from 5 m/s at u.
  const double t = (std::sqrt(25.0 + 2.0 * u * 5.0) - 5.0) / u;
  EXPECT_NEAR(v->simVehicle->delayLastStep, 1.0 - t, 1e-9);
  EXPECT_NEAR(v->simVehicle->targetSpeed, 5.0 + u * t, 1e-9);
  // The type belongs to the fixture's network and outlives the local record, so it is detached
  // before the record goes out of scope.
  type->SetSimData(nullptr);
}

// Runs the lane-change stage for one step the way the time step does: the
// interaction pass clears the flags, then every lane of the link is walked.
void laneChangeStep(MovementNetwork& net, TFahrzeug* v) {
  clearStepFlags(v);
  // Only the lane-change stage runs, so the vehicle shifts sideways without being driven forward
  // along the link.
  LaneChangesOnLink(*net.a);
}

TEST_F(FahrenTest, LeftLaneChangeMovesAThirdOfALaneWidthPerSecond) {
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1);
  TSimFahrzeug& r = *v->simVehicle;
  r.pendingLaneChange = 1;
  r.pendingRelativeTargetLane = 1;
  // The lateral position is a share of the lane width counted from the right edge, with 0.5 the
  // middle. A step adds 0.1/3 = 1/30, so the left edge is reached after 15 steps.
  r.lateralStep = 1 * stepLength() / 3.0;
  const double bodyShare = 0.5 * r.width / testing::kLaneWidth;  // vehicle fully inside from here
  // Where an earlier change's sideways movement ended: forgotten while this
  // one moves sideways, then the odometer where it ends.
  constexpr double kOdometerM = 123.0;
  r.odometer = kOdometerM;
  r.laneChangeEndOdometer = 7.0;

  int changedListAt = 0;
  int endedAt = 0;
  for (int step = 1; step <= 40 && endedAt == 0; ++step) {
    laneChangeStep(net, v);
    if (changedListAt == 0 && v->laneNumber == 2) changedListAt = step;
    // The first step must take the pending change over into laneChange; otherwise the loop would
    // end at step 1.
    if (r.laneChange == 0) endedAt = step;
    if (r.laneChange != 0) EXPECT_LT(r.laneChangeEndOdometer, 0.0) << "step " << step;
  }
  EXPECT_DOUBLE_EQ(r.laneChangeEndOdometer, r.odometer);
  EXPECT_EQ(changedListAt, 15);
  EXPECT_EQ(MovementNetwork::lane(net.a, 2)->vehicleCount(), 1);
  EXPECT_EQ(MovementNetwork::lane(net.a, 1)->vehicleCount(), 0);
  // The change ends in the first step with the whole body in the new lane:
  // 9 more steps of 1/30 from the right edge pass 2/7.
  EXPECT_EQ(endedAt, 24);
  // Nine steps of 1/30 would give 0.3, but the position is set back to the point where the body
  // just fits into the lane, so the vehicle does not drift further.
  EXPECT_DOUBLE_EQ(r.lateralPosition, bodyShare);
  EXPECT_EQ(r.relativeTargetLane, 0);
  EXPECT_EQ(r.pendingLaneChange, 0);
}

TEST_F(FahrenTest, RightLaneChangeArrivesNearTheLeftEdgeOfTheNewLane) {
  TFahrzeug* v = net.addVehicle(net.a, 2, 20.0, 1);
  TSimFahrzeug& r = *v->simVehicle;
  r.pendingLaneChange = -1;
  r.pendingRelativeTargetLane = -1;
  r.lateralStep = -stepLength() / 3.0;
  // Fifteen steps of -1/30 lead from the middle to the right edge. In the new lane that same place
  // is the left edge, close to 1, and the change is still running because half the body remains in
  // the old lane.
  for (int step = 1; step <= 15; ++step) laneChangeStep(net, v);
  EXPECT_EQ(v->laneNumber, 1);
  EXPECT_GT(r.lateralPosition, 0.99);
  EXPECT_EQ(r.laneChange, -1);
}

TEST_F(FahrenTest, LaneChangeOffTheRoadIsCancelledAtTheEdge) {
  struct Row {
    const char* why;
    size_t lane;
    int32_t direction;
  };
  const Row rows[] = {{"to the right from lane 1", 1, -1}, {"to the left from the leftmost lane", 2, 1}};
  int32_t number = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TFahrzeug* v = net.addVehicle(net.a, row.lane, 20.0, number++);
    TSimFahrzeug& r = *v->simVehicle;
    r.pendingLaneChange = row.direction;
    r.pendingRelativeTargetLane = row.direction;
    r.lateralStep = row.direction * stepLength() / 3.0;
    for (int step = 1; step <= 15; ++step) laneChangeStep(net, v);
    EXPECT_EQ(v->laneNumber, static_cast<int32_t>(row.lane));
    // At the edge, with no lane beyond it, the vehicle is put back in the middle and the running
    // and the pending change are both cleared. A pending value left behind would start the same
    // attempt again in the next step.
    EXPECT_DOUBLE_EQ(r.lateralPosition, 0.5);
    EXPECT_EQ(r.laneChange, 0);
    EXPECT_EQ(r.relativeTargetLane, 0);
    EXPECT_EQ(r.pendingLaneChange, 0);
    EXPECT_EQ(r.pendingRelativeTargetLane, 0);
    v->Unlink();
    ReleaseElementToReserves(v);
  }
}

TEST_F(FahrenTest, LaneChangeWithoutLateralMovementKeepsLaneAndPosition) {
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1);
  v->simVehicle->pendingLaneChange = 1;
  v->simVehicle->pendingRelativeTargetLane = 1;
  v->simVehicle->lateralStep = 0.0;
  // Forty steps are well beyond the 24 that a normal change takes. With no sideways movement the
  // change neither completes nor is dropped: it stays active in the old lane.
  for (int step = 1; step <= 40; ++step) laneChangeStep(net, v);
  EXPECT_EQ(v->laneNumber, 1);
  EXPECT_DOUBLE_EQ(v->simVehicle->lateralPosition, 0.5);
  EXPECT_EQ(v->simVehicle->laneChange, 1);
}

TEST_F(FahrenTest, LaneChangeShiftsThePassedLanesOffsets) {
  TFahrzeug* v = net.addVehicle(net.a, 1, 20.0, 1);
  TSimFahrzeug& r = *v->simVehicle;
  // One entry is in use, so entry 0 counts as a passed lane. Its offset is relative to the
  // vehicle's own lane and has to move along when the vehicle goes from lane 1 to lane 2 in step
  // 15.
  r.ringCount = 1;
  r.passedLanes[0].laneOffset = 0;
  r.pendingLaneChange = 1;
  r.pendingRelativeTargetLane = 1;
  r.lateralStep = stepLength() / 3.0;
  for (int step = 1; step <= 15; ++step) laneChangeStep(net, v);
  EXPECT_EQ(r.passedLanes[0].laneOffset, 1);
}

TEST_F(FahrenTest, VehicleSecondsAddStepLengthTimesVehiclesOnActiveLanes) {
  net.addVehicle(net.a, 1, 20.0, 1);
  net.addVehicle(net.a, 2, 30.0, 2);
  net.addVehicle(net.b, 1, 30.0, 3);
  // The total is shared and accumulates, so it starts from zero here. Three vehicles on two links
  // for 0.1 s each make 0.3 vehicle seconds.
  setVehicleSeconds(0.0);
  AddVehicleSecondsOfActiveLanes();
  EXPECT_NEAR(vehicleSeconds(), 0.3, 1e-12);
}

TEST_F(FahrenTest, MovementAddsTheVehicleSecondsOfEveryLinkItMoves) {
  // One vehicle crosses into the empty lane beside during the step: the
  // count is taken once the link's lane changes are done.
  TFahrzeug* crossing = net.addVehicle(net.a, 1, 20.0, 1, 10.0);
  crossing->simVehicle->pendingLaneChange = 1;
  crossing->simVehicle->pendingRelativeTargetLane = 1;
  // From 0.99 a single step of 1/30 passes the edge, so the lane changes within the one call of
  // Fahren(). Counting lane by lane during the changes could take this vehicle twice or miss it,
  // giving 0.4 or 0.2 instead of 0.3.
  crossing->simVehicle->lateralPosition = 0.99;
  crossing->simVehicle->lateralStep = stepLength() / 3.0;
  net.addVehicle(net.a, 1, 40.0, 2, 10.0);
  net.addVehicle(net.b, 2, 30.0, 3, 10.0);
  PrepareParallelWorkLists(net.network);
  setVehicleSeconds(0.0);
  Fahren();
  ReleaseParallelResources();
  EXPECT_EQ(crossing->laneNumber, 2);
  EXPECT_NEAR(vehicleSeconds(), 0.3, 1e-12);
}

// A car at 72 km/h runs through the 36 km/h area of the corridor. Where the
// area begins, the time lost braking for it, (T - v)^2 / (2 (b - 0.05) T),
// is taken back from its delay, unless its type lost the area's reduction on
// the way (then a warning says so); where the area ends its desired speed
// comes back.
TEST(ReducedSpeedAreaMovement, DelayIsCorrectedAtTheStartAndDesiredSpeedRestoredAtTheEnd) {
  constexpr double kFreeSpeedMs = 20.0;
  constexpr double kCarStartM = 100.0;
  constexpr int kMaxSteps = 600;
  const std::wstring kTypeChanged =
      L"Vehicle type was changed while vehicle was approaching a reduced speed area. The computation of the delay "
      L"time may be inaccurate.";
  struct Row {
    const char* why;
    bool typeChangedOnTheWay;
  };
  const Row rows[] = {
      {"the type keeps its reduction: braking is no delay, no warning", false},
      {"the type changed to one the area leaves alone: warned, delay kept", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ZMessaging::ScopedRecordingWriter log;
    areatest::SpeedAreaRun run;
    TFahrzeug* car = run.addVehicle(run.car, kCarStartM, kFreeSpeedMs, kFreeSpeedMs);
    TSimFahrzeug& r = *car->simVehicle;

    bool entered = false;
    bool changed = false;
    int step = 0;
    for (; step < kMaxSteps && !entered; ++step) {
      // The type is changed only once the area is pending, that is after the car has noticed it
      // under its old type, and only once per run.
      if (row.typeChangedOnTheWay && !changed && r.speedArea.view().pendingReducedSpeedArea) {
        ASSERT_TRUE(ChangeVehicleType(car, areatest::kUnaffectedCarTypeNo));
        changed = true;
      }
      // These values are taken before the step because entering the area overwrites them: the
      // target speed drops to the area's and the start odometer goes to 0.
      const double referenceSpeed = r.targetSpeed;
      const double areaSpeed = r.speedArea.view().reducedSpeed;
      const double delayBefore = r.delayTotal;
      const double startOdometer = r.speedArea.view().reducedSpeedStartOdometer;
      kernel::SimulationTimeStep();
      // The car has entered when the start odometer was positive before the step and is exactly 0
      // after it. All other steps are passed over.
      if (startOdometer <= 0.0 || r.speedArea.view().reducedSpeedStartOdometer != 0.0) continue;
      entered = true;
      ASSERT_DOUBLE_EQ(areaSpeed, areatest::kAreaSpeedMs);
      ASSERT_DOUBLE_EQ(referenceSpeed, kFreeSpeedMs);
      const double lost = row.typeChangedOnTheWay
                              ? 0.0
                              : (referenceSpeed - areaSpeed) * (referenceSpeed - areaSpeed) /
                                    (2.0 * (areatest::kAreaDecelerationMs2 - 0.05) * referenceSpeed);
      EXPECT_NEAR(r.delayTotal, delayBefore + r.delayLastStep - lost, 1e-9);
      EXPECT_EQ(r.speedArea.view().pendingReducedSpeedArea, nullptr);
      EXPECT_DOUBLE_EQ(r.desiredSpeed, areatest::kAreaSpeedMs);
      EXPECT_DOUBLE_EQ(r.targetSpeed, areatest::kAreaSpeedMs);
    }
    ASSERT_TRUE(entered) << "the car never reached the area";
    EXPECT_EQ(changed, row.typeChangedOnTheWay);

    // The step count carries on from the first loop, so approach and passage together must fit
    // into kMaxSteps.
    for (; step < kMaxSteps && r.speedArea.view().reducedSpeedEndOdometer > 0.0; ++step) kernel::SimulationTimeStep();
    ASSERT_EQ(r.speedArea.view().reducedSpeedEndOdometer, 0.0) << "the car never left the area";
    EXPECT_GT(car->position, areatest::kAreaStartM + areatest::kAreaLengthM);
    EXPECT_DOUBLE_EQ(r.desiredSpeed, kFreeSpeedMs);
    EXPECT_DOUBLE_EQ(r.speedArea.view().reducedSpeedAnnouncement, kFreeSpeedMs);
    EXPECT_EQ(r.speedArea.view().reducedSpeed, 0.0);

    const std::vector<std::wstring> warnings = log->Texts(ZMessaging::MessagePriority::Warning);
    // The recording writer is new for each row, so the count covers this run alone. The warning
    // must come exactly once, not in every step after the type change.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), kTypeChanged), row.typeChangedOnTheWay ? 1 : 0);
  }
}

// The braking loss taken back where the area begins stays finite and
// positive for every deceleration the network file accepts: an area braking
// no harder than the 0.05 m/s² slack uses its own deceleration.
TEST(ReducedSpeedAreaMovement, BrakingLossIsFiniteAndPositiveForGentleAreas) {
  constexpr double kFreeSpeedMs = 20.0;
  constexpr double kCarStartM = 100.0;
  constexpr int kMaxSteps = 600;
  struct Row {
    const char* why;
    double deceleration;  // m/s², the area's
    double braking;       // m/s², what the loss is computed with
  };
  // With 20 m/s outside and 10 m/s inside, the loss is 100/(40 b). That is about 1.28 s for 1.95,
  // 50 s for 0.05 and 62.5 s for 0.04. Taking the slack off 0.04 would leave -0.01 and turn the
  // loss into -250 s.
  const Row rows[] = {
      {"a normal area: its deceleration less the slack", 2.0, 1.95},
      {"exactly the slack: its own deceleration, not a division by zero", 0.05, 0.05},
      {"below the slack: its own deceleration, not a negative loss", 0.04, 0.04},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    areatest::SpeedAreaRun run;
    run.area->vehClassSpeedReductions.front()->decel = row.deceleration;
    TFahrzeug* car = run.addVehicle(run.car, kCarStartM, kFreeSpeedMs, kFreeSpeedMs);
    TSimFahrzeug& r = *car->simVehicle;
    bool entered = false;
    for (int step = 0; step < kMaxSteps && !entered; ++step) {
      const double referenceSpeed = r.targetSpeed;
      const double areaSpeed = r.speedArea.view().reducedSpeed;
      const double delayBefore = r.delayTotal;
      const double startOdometer = r.speedArea.view().reducedSpeedStartOdometer;
      kernel::SimulationTimeStep();
      if (startOdometer <= 0.0 || r.speedArea.view().reducedSpeedStartOdometer != 0.0) continue;
      entered = true;
      ASSERT_LT(areaSpeed, referenceSpeed);
      // Works backwards from the totals: whatever is missing after adding the step's own delay is
      // the amount taken back on entry.
      const double lost = delayBefore + r.delayLastStep - r.delayTotal;
      EXPECT_NEAR(lost,
                  (referenceSpeed - areaSpeed) * (referenceSpeed - areaSpeed) / (2.0 * row.braking * referenceSpeed),
                  1e-9);
      EXPECT_GT(lost, 0.0);
    }
    ASSERT_TRUE(entered) << "the car never reached the area";
  }
}

}  // namespace
}  // namespace zolvan::kernel
