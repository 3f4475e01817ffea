/*
 * Checks how bearbeite_fussgaenger moves a pedestrian without interaction towards a red signal
 * head, or freely when nothing is in the way. The network fixture supplies links and vehicles, the
 * tests fill in the driving behaviour and the walker's record, and one call writes its decision
 * both to that record and to the trajectory passed in. One test varies speed, minimum distance and
 * gap in a table, the other makes the leader search run on into a connector. The clock has to be
 * initialised first, since a trajectory piece can last exactly one step.
 */
#include "kernel/following/free_movement.h"

#include "kernel/following/car_following.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_sim_data.h"
#include "tests/kernel/movement_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::MovementNetwork;
using testing::placeElement;

// Doubles as the gap that the record holds when nothing is ahead, so it is also an expected value.
constexpr double kLookAheadM = 250.0;
constexpr double kOwnPositionM = 50.0;
constexpr int32_t kRed = 1;
constexpr uint32_t kResolution = 10;  // steps per s
// Has to stay equal to 1 / kResolution (1 / 10 = 0.1).
constexpr double kStepS = 0.1;

// Without interaction other vehicles are stepped over by the leader search,
// so the object ahead in these cases is a red signal head, which has no
// length: the net gap is the distance to it.
struct Walker {
  double speed;
  double desiredSpeed;
  double minimumDistance;  // e, the first driver value
};

struct Outcome {
  double acceleration;
  int32_t state;
  TrajectoryPiece first;
  TrajectoryPiece second;
};

// Braking aims to stop at the minimum distance e with -v^2 / (2 * (gap - e)): 1.5 m/s at 1.8 m
// with e = 0.5 gives -2.25 / 2.6, about -0.87 m/s^2. Both ends are limited: 0.2 m/s with 0.5 m of
// room would need just -0.04 and becomes -0.1, while 1 m/s with 0.05 m would need -10 and is held
// at kNoRoomDeceleration.
TEST(FreeMovement, BrakesInProportionToTheRoomLeft) {
  run::InitSimulationClock(kResolution);
  struct Row {
    const char* why;
    Walker walker;
    double netGapM;  // < 0: nothing ahead
    Outcome expected;
  };
  // Free walking starts beyond e plus one second at the desired speed, here 0.5 + 1.5 = 2.0 m. The
  // 0.2 m/s row fits this: it brakes at 1.0 m, although its current speed would put the limit at
  // 0.7 m.
  const Row rows[] = {
      {"0.5 m behind a standing object with e = 0.6: the room is used up", {0.0, 1.5, 0.6}, 0.5,
       {kNoRoomDeceleration, kIntacBrakeZX, {kNoRoomDeceleration, 0.0, 1.0}, {0.0, 0.0, kForever}}},
      {"at e exactly: still no room", {1.0, 1.5, 0.5}, 0.5,
       {kNoRoomDeceleration, kIntacBrakeZX, {kNoRoomDeceleration, 0.0, 1.0}, {0.0, 0.0, kForever}}},
      {"a hair beyond e: the proportional rule would ask for far more than no room at all", {1.0, 1.5, 0.5},
       0.5 + 1e-9, {kNoRoomDeceleration, kIntacBrakeZX, {kNoRoomDeceleration, 0.0, 1.0}, {0.0, 0.0, kForever}}},
      {"1 m/s, 0.05 m of room: -1 / 0.1 is still stronger than no room", {1.0, 1.5, 0.5}, 0.55,
       {kNoRoomDeceleration, kIntacBrakeZX, {kNoRoomDeceleration, 0.0, 1.0}, {0.0, 0.0, kForever}}},
      {"1.5 m/s, e = 0.5, 1.8 m: min(-2.25 / 2.6, -0.1)", {1.5, 1.5, 0.5}, 1.8,
       {-2.25 / 2.6, kIntacBrakeZX, {-2.25 / 2.6, 0.0, 1.0}, {0.0, 0.0, kForever}}},
      {"slow, with room: brakes at least 0.1 m/s^2", {0.2, 1.5, 0.5}, 1.0,
       {kMinRoomDeceleration, kIntacBrakeZX, {kMinRoomDeceleration, 0.0, 1.0}, {0.0, 0.0, kForever}}},
      {"2.1 m is more than e plus one second at 1.5 m/s: walks freely", {1.5, 1.5, 0.5}, 2.1,
       {0.0, kIntacFree, {0.0, 1.5, kForever}, {}}},
      {"nothing ahead, slower than desired: reaches the desired speed in one step", {1.0, 1.5, 0.5}, -1.0,
       {0.5, kIntacFree, {0.5, 1.5, kStepS}, {0.0, 1.5, kForever}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    MovementNetwork net;
    TaskSpecificData task;
    CDrivingBehavior behavior;
    behavior.CarFollowingModelType = CarFollowingModelTypeNoInteraction;
    behavior.LookAheadDistMax = kLookAheadM;
    TFahrzeug* walker = net.addVehicle(net.a, 1, kOwnPositionM, 1, r.walker.speed);
    walker->kind = kKindPedestrian;
    TSimFahrzeug& rec = *walker->simVehicle;
    rec.desiredSpeed = r.walker.desiredSpeed;
    rec.driverRandomValues = {r.walker.minimumDistance, 0.5, 0.5, 0.5};
    TFahrzeug* signal = nullptr;
    // With a negative gap no element is placed, and signal stays null to select the matching
    // checks below.
    if (r.netGapM >= 0.0) {
      signal = placeElement(MovementNetwork::lane(net.a, 1), kOwnPositionM + r.netGapM, kKindSignal, 0);
      signal->code = 'S';
      signal->simVehicle->length = 0.0;
      signal->simVehicle->signalState = kRed;
    }
    TExpectedTrajectory trajectory{};
    bearbeite_fussgaenger(*walker, behavior, task, trajectory);
    // The tolerance absorbs rounding, because the gap comes back out of positions: 50 + 0.55 - 50
    // is not exactly 0.55.
    EXPECT_NEAR(rec.decidedAcceleration, r.expected.acceleration, 1e-9);
    EXPECT_EQ(rec.interactionState, r.expected.state);
    EXPECT_NEAR(trajectory[0].acceleration, r.expected.first.acceleration, 1e-9);
    EXPECT_DOUBLE_EQ(trajectory[0].endSpeed, r.expected.first.endSpeed);
    EXPECT_DOUBLE_EQ(trajectory[0].duration, r.expected.first.duration);
    // An endless first piece leaves nothing after it to compare.
    if (r.expected.first.duration != kForever) {
      EXPECT_DOUBLE_EQ(trajectory[1].endSpeed, r.expected.second.endSpeed);
      EXPECT_DOUBLE_EQ(trajectory[1].duration, kForever);
    }
    EXPECT_EQ(rec.expectedTrajectory.pieces()[0].acceleration, trajectory[0].acceleration) << "copied into the record";
    if (signal) {
      EXPECT_EQ(rec.targetNumber, signal->number);
      EXPECT_LT(signal->number, 0) << "objects count down";
      EXPECT_NEAR(rec.gapToTarget, r.netGapM, 1e-9);
      // The signal stands still, so the difference is the walker's whole speed.
      EXPECT_DOUBLE_EQ(rec.speedDifference, r.walker.speed);
    } else {
      EXPECT_EQ(rec.targetNumber, 0);
      EXPECT_DOUBLE_EQ(rec.gapToTarget, kLookAheadM);
    }
    EXPECT_EQ(rec.reportedTargetNumber, rec.targetNumber);
    EXPECT_DOUBLE_EQ(rec.reportedGap, rec.gapToTarget);
  }
}

// The expected gap of 33 m proves two things at once: the marker was passed over, as it would have
// given 75 - 50 = 25 m, and the position on the connector was converted, as the 3 m alone would
// place the signal behind the walker.
TEST(FreeMovement, PassableConflictMarkerIsSkippedWithItsOffset) {
  run::InitSimulationClock(kResolution);
  // A lane-conflict marker on A at 75 m (passable), then a red signal head
  // on the connector at 3 m, that is 33 m ahead in A's frame; a walker
  // behind at 40 m becomes the first follower.
  MovementNetwork net;
  TaskSpecificData task;
  CDrivingBehavior behavior;
  behavior.CarFollowingModelType = CarFollowingModelTypeNoInteraction;
  behavior.LookAheadDistMax = kLookAheadM;
  TFahrzeug* walker = net.addVehicle(net.a, 1, kOwnPositionM, 1, 1.5);
  walker->kind = kKindPedestrian;
  walker->simVehicle->desiredSpeed = 1.5;
  walker->simVehicle->driverRandomValues = {0.5, 0.5, 0.5, 0.5};
  walker->simVehicle->route = net.route({net.a, net.c, net.b});
  walker->simVehicle->routeEnd = 100.0;
  placeElement(MovementNetwork::lane(net.a, 1), 75.0, kKindLaneConflict, 0);
  TFahrzeug* signal = placeElement(MovementNetwork::lane(net.c, 1), 3.0, kKindSignal, 0);
  signal->code = 'S';
  signal->simVehicle->length = 0.0;
  signal->simVehicle->signalState = kRed;
  TFahrzeug* behind = net.addVehicle(net.a, 1, 40.0, 2);
  behind->kind = kKindPedestrian;
  behind->simVehicle->creationTime = -1.0;

  TExpectedTrajectory trajectory{};
  bearbeite_fussgaenger(*walker, behavior, task, trajectory);
  EXPECT_EQ(walker->simVehicle->targetNumber, signal->number);
  EXPECT_DOUBLE_EQ(walker->simVehicle->gapToTarget, 33.0);
  // At 33 m the red signal is far beyond the 0.5 + 1.5 = 2 m where braking begins, so it is the
  // target without slowing the walker.
  EXPECT_EQ(walker->simVehicle->interactionState, kIntacFree);
  EXPECT_EQ(walker->simVehicle->followerNumber, 2);
}

}  // namespace
}  // namespace zolvan::kernel
