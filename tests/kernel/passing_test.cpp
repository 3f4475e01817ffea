#include "kernel/lanechange/passing.h"

#include "kernel/following/behavior.h"
#include "kernel/following/car_following.h"
#include "kernel/following/regime_action.h"
#include "kernel/following/relation.h"
#include "simdata/records/task_specific_data.h"
#include "tests/common/assert_reports.h"
#include "tests/kernel/lateral_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zolvan::kernel {
namespace {

using testing::LateralLanes;
using testing::TestVehicle;

constexpr double kBikeWidthM = 0.6;
constexpr double kCarWidthM = 1.8;
constexpr double kBikeSpeed = 4.0;  // m/s

TEST(CanPassOnLane, NeedsAVehicleThePermittedSideAndLateralRoom) {
  struct Row {
    const char* why;
    bool left, right;     // passing within the lane allowed on that side
    int32_t otherKind;
    int32_t ownLane;      // the vehicle's lane; the other is on lane 1 (5 m wide)
    int32_t askedLane;
    double ownY, otherY;
    double minDist50;     // m at 50 km/h; 1.0 m at standstill
    bool expected;
    double passingSpeed;  // m/s; -1: left as it was
  };
  // Gap 5 m x 0.7 - 0.9 - 0.3 = 2.3 m: 1.0 m at 0, 1.5 m at 50 km/h reach
  // 2.3 m at 50 x 1.3 / 0.5 = 130 km/h.
  const Row rows[] = {
      {"room on the left: passing speed from the gap", true, false, kKindBike, 1, 1, 0.8, 0.1, 1.5, true,
       130.0 / 3.6},
      {"the same on the right, allowed there", false, true, kKindBike, 1, 1, 0.1, 0.8, 1.5, true, 130.0 / 3.6},
      {"on the right while only the left is allowed", true, false, kKindBike, 1, 1, 0.1, 0.8, 1.5, false, -1.0},
      {"behaviour without passing within the lane", false, false, kKindBike, 1, 1, 0.8, 0.1, 1.5, false, -1.0},
      {"the other is a signal head, not a vehicle", true, true, kKindSignal, 1, 1, 0.8, 0.1, 1.5, false, -1.0},
      {"same lateral position: never, speed unwritten", true, true, kKindBike, 1, 1, 0.4, 0.4, 1.5, false, -1.0},
      // Gap 5 x 0.44 - 1.2 = 1.0 m: the distance at standstill only.
      {"a passing speed below the other's speed is 0", true, false, kKindBike, 1, 1, 0.54, 0.1, 1.5, false, 0.0},
      {"a distance that does not grow with speed: any speed", true, false, kKindBike, 1, 1, 0.8, 0.1, 1.0, true,
       kAnySpeed},
      // From lane 2 (3.5 m) into lane 1 by its left edge: y = 1 - 0.9/3.5,
      // gap 5 x (0.742857 - 0.1) - 1.2 = 2.014 m.
      {"entering the lane on the right: just inside its left edge", true, false, kKindBike, 2, 1, 0.2, 0.1, 1.5,
       true, (2.0142857142857142 - 1.0) / 0.5 * 50.0 / 3.6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LateralLanes lanes{5.0, 3.5};
    CDrivingBehavior behavior;
    testing::setLateralDistances(behavior);
    behavior.lateralMinDist50 = r.minDist50;
    behavior.OvertakingLeftIsPossible = r.left;
    behavior.OvertakingRightIsPossible = r.right;
    TestVehicle car(kKindCar, 0.0, 10.0);
    TestVehicle other(r.otherKind, 20.0, kBikeSpeed, 1.9);
    lanes.place(car, r.ownLane, r.ownY, kCarWidthM, 10.0, 14.0);
    lanes.place(other, 1, r.otherY, kBikeWidthM, kBikeSpeed, kBikeSpeed);
    double speed = -1.0;
    EXPECT_EQ(CanPassOnLane(car.element, other.element, r.askedLane, behavior, speed), r.expected);
    if (r.passingSpeed >= kAnySpeed) {
      EXPECT_EQ(speed, kAnySpeed);
    } else {
      EXPECT_NEAR(speed, r.passingSpeed, 1e-9);
    }
  }
}

// A car of 4.5 m at 14 m/s wanting 20 m/s behind a bicycle of 1.9 m at
// 4 m/s on a 3.5 m lane, W74 with look-ahead 250 m, maximum deceleration
// -7.5 m/s².
struct RegimeScene {
  RegimeScene() {
    behavior.CarFollowingModelType = CarFollowingModelTypeW74;
    testing::setW74Example(behavior);
    testing::setLateralDistances(behavior);
    lanes.place(car, 1, 0.5, kCarWidthM, 14.0, 20.0);
    lanes.place(bike, 1, 0.5, kBikeWidthM, kBikeSpeed, kBikeSpeed);
  }

  // Free driving as the regime would do it with nothing ahead.
  double freeAcceleration(TExpectedTrajectory& trajectory) {
    Relation free = relationAt(behavior.LookAheadDistMax, 0.0);
    double a = 0.0;
    Wunsch(car.element, nullptr, free, driverLimitsOf(car.element, &behavior), a, trajectory);
    return a;
  }

  // As the evaluation leaves it for the car: 6 m/s below its desired speed.
  static Relation relationAt(double dx, double dv) {
    Relation r;
    InitRelation(r);
    r.dx = dx;
    r.dv = dv;
    r.vexc = -6.0;
    r.ABX = 10.0;
    return r;
  }

  LateralLanes lanes{3.5};
  CDrivingBehavior behavior;
  TestVehicle car{kKindCar, 0.0, 14.0, 4.5};
  TestVehicle bike{kKindBike, 20.0, kBikeSpeed, 1.9};
};

TEST(PassVehicle, BrakesToThePassingSpeedOnlyWhenItMust) {
  struct Row {
    const char* why;
    double dx;            // m, bicycle's front ahead of the car's front
    double passingSpeed;  // m/s
    bool brakes;
    double a;             // m/s² when braking
  };
  // dv = 10 m/s; braking to 6 m/s: ((6 - 4)² - 10²) / 2 = -48 over D.
  const Row rows[] = {
      {"close and faster than the passing speed: brakes over dx less the bicycle", 20.0, 6.0, true, -48.0 / 18.1},
      {"overlapping the bicycle: over dx plus its own length, no harder than bmin", 1.0, 6.0, true, -7.5},
      {"far enough to brake later: free driving", 100.0, 6.0, false, 0.0},
      {"not faster than the passing speed: free driving", 20.0, 14.0, false, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RegimeScene scene;
    TExpectedTrajectory expectedFree{};
    const double free = scene.freeAcceleration(expectedFree);
    double a = 99.0;
    int32_t state = -1;
    TExpectedTrajectory trajectory{};
    PassVehicle(scene.car.element, scene.bike.element, RegimeScene::relationAt(r.dx, 10.0), a, r.passingSpeed,
                scene.behavior, state, trajectory);
    if (r.brakes) {
      EXPECT_EQ(state, kIntacPass);
      EXPECT_NEAR(a, r.a, 1e-9);
      EXPECT_NEAR(trajectory[0].acceleration, r.a, 1e-9);
      EXPECT_NEAR(trajectory[0].endSpeed, r.passingSpeed, 1e-9);
      EXPECT_NEAR(trajectory[0].duration, (14.0 - r.passingSpeed) / -r.a, 1e-9);
      EXPECT_EQ(trajectory[1].duration, kForever);
    } else {
      EXPECT_EQ(state, kIntacFree);
      EXPECT_EQ(a, free);
      EXPECT_EQ(trajectory[0].endSpeed, expectedFree[0].endSpeed);
    }
  }
}

using OvertakeVehicleTest = zolvan::testing::CollectsAssertReports;

// A vehicle changing lanes away from its leader follows it only until its
// body is past the leader's side, and closes the room ahead no faster than
// it can while that lasts. A car moving right into lane 1 behind a car that
// had just come over into lane 2 from there (still on the right half of the
// lane, braking hard) took it for one left behind at the lane's centre,
// holding a constant speed, and ran into its rear.
TEST_F(OvertakeVehicleTest, LimitedSoThatTheSidewaysMovementEndsBeforeTheLeader) {
  struct Row {
    const char* why;
    int32_t targetLane;
    double y, step;  // lateral position and step
    double dx, dv;   // m to the leader's front, m/s
    bool lateralDistance;
    bool limited;
    double a;   // m/s² when limited
    int steps;  // sideways steps left when limited
    double leaderY = 0.5;             // the leader's lateral position
    double leaderAcceleration = 0.0;  // m/s², as the step began
  };
  // Room = dx - 4.5 - 0.1; e = 1 - 0.5 - 1/30 = 0.4667 lane widths: 14 steps.
  // The body is past the leader's side at 0.5 + (1.8 + 0.6) / 7 = 0.8429,
  // before the edge.
  const Row rows[] = {
      {"room ahead: the room closes exactly as the movement ends", 1, 0.5, 1.0 / 30.0, 20.0, 10.0, false, true,
       2.0 * (15.4 - 14.0) / 1.96, 14},
      {"to the right the same", -1, 0.5, -1.0 / 30.0, 20.0, 10.0, false, true, 2.0 * (15.4 - 14.0) / 1.96, 14},
      {"short of half the closing distance: match the leader at it", 1, 0.5, 1.0 / 30.0, 11.5, 10.0, false, true,
       -100.0 / (2.0 * 6.9), 14},
      {"no room left: maximum deceleration", 1, 0.5, 1.0 / 30.0, 4.0, 10.0, false, true, -7.5, 14},
      // e + 1.504 m / 3.5 m = 0.8964: 27 steps; 2 (15.4 - 27) / 7.29.
      {"with the lateral minimum distance to the leader", 1, 0.5, 1.0 / 30.0, 20.0, 10.0, true, true,
       2.0 * (15.4 - 27.0) / 7.29, 27},
      {"the leader is faster: free driving", 1, 0.5, 1.0 / 30.0, 20.0, -2.0, false, false, 0.0, 0},
      {"nothing left to move sideways: free driving", 1, 0.98, 1.0 / 30.0, 4.0, 10.0, false, false, 0.0, 0},
      // Past its side at 0.9 + 0.3429 = 1.2429, beyond the edge: 0.7095
      // lane widths, 21 steps; 2 (15.4 - 21) / 4.41.
      {"the leader off centre towards the target lane: until the body is past its side", 1, 0.5, 1.0 / 30.0, 20.0,
       10.0, false, true, 2.0 * (15.4 - 21.0) / 4.41, 21, 0.9},
      {"the same to the right", -1, 0.5, -1.0 / 30.0, 20.0, 10.0, false, true, 2.0 * (15.4 - 21.0) / 4.41, 21, 0.1},
      {"the leader off centre away from the target lane: the edge as before", 1, 0.5, 1.0 / 30.0, 20.0, 10.0,
       false, true, 2.0 * (15.4 - 14.0) / 1.96, 14, 0.1},
      // In 1.4 s at -2 m/s² from 4 m/s it drives 3.64 m, 2.6 m/s on
      // average: closing at 11.4 m/s, 15.96 m in 1.4 s.
      {"a braking leader closes in faster", 1, 0.5, 1.0 / 30.0, 20.0, 10.0, false, true,
       2.0 * (15.4 - 15.96) / 1.96, 14, 0.5, -2.0},
      // At -4 m/s² it stands after 1 s and 2 m: 1.4 x 14 - 2 = 17.6 m.
      {"a leader that stops before the movement ends", 1, 0.5, 1.0 / 30.0, 20.0, 10.0, false, true,
       2.0 * (15.4 - 17.6) / 1.96, 14, 0.5, -4.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RegimeScene scene;
    scene.behavior.considerLateralDistance = r.lateralDistance;
    TSimFahrzeug& own = scene.car.record;
    own.relativeTargetLane = r.targetLane;
    own.lateralPosition = r.y;
    own.lateralStep = r.step;
    scene.bike.record.length = 4.5;
    scene.bike.record.lateralPosition = r.leaderY;
    scene.bike.record.acceleration = r.leaderAcceleration;
    TExpectedTrajectory expectedFree{};
    const double free = scene.freeAcceleration(expectedFree);
    double a = 99.0;
    int32_t state = -1;
    TExpectedTrajectory trajectory{};
    OvertakeVehicle(scene.car.element, scene.bike.element, RegimeScene::relationAt(r.dx, r.dv), a, scene.behavior,
                    state, trajectory);
    EXPECT_EQ(state, kIntacPass);
    if (r.limited) {
      EXPECT_NEAR(a, r.a, 1e-9);
      EXPECT_NEAR(trajectory[0].acceleration, r.a, 1e-9);
      EXPECT_NEAR(trajectory[0].duration, r.steps * 0.1, 1e-9);
      EXPECT_NEAR(trajectory[0].endSpeed, std::max(0.0, 14.0 + r.steps * 0.1 * r.a), 1e-9);
      EXPECT_EQ(trajectory[2].endSpeed, own.desiredSpeed);
      EXPECT_EQ(trajectory[2].duration, kForever);
    } else {
      EXPECT_EQ(a, free);
      EXPECT_EQ(trajectory[0].endSpeed, expectedFree[0].endSpeed);
    }
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(OvertakeVehicleTest, WithoutATargetLaneItIsAnInternalErrorAndDrivesFree) {
  RegimeScene scene;
  scene.car.record.relativeTargetLane = 0;
  double a = 99.0;
  int32_t state = -1;
  TExpectedTrajectory trajectory{};
  OvertakeVehicle(scene.car.element, scene.bike.element, RegimeScene::relationAt(20.0, 10.0), a, scene.behavior,
                  state, trajectory);
  TExpectedTrajectory expectedFree{};
  EXPECT_EQ(a, scene.freeAcceleration(expectedFree));
  EXPECT_EQ(state, kIntacFree);
  EXPECT_EQ(reports_.size(), 1u);
}

// The interaction pass chooses these regimes through Aktion: overtaking
// while the vehicle's relative target lane is set and differs from the
// leader's, passing when the lane leaves room beside the leader on its own
// lane, car following otherwise.
TEST(AktionPassing, OvertakesOrPassesOnlyWhereTheyApply) {
  struct Row {
    const char* why;
    int32_t ownTarget, leaderTarget;  // relative target lanes
    int32_t ownLaneChange;            // direction of the lane change under way
    double ownY;                      // the bicycle is at 0.1 of a 5 m lane
    bool ownLane;
    int32_t state;
  };
  // At 0.5832 the gap is 5 x 0.4832 - 1.2 = 1.216 m: passing at 6 m/s, so
  // the car brakes for it at 20 m.
  const Row rows[] = {
      {"changing lanes away from the bicycle: overtaking", 1, 0, 1, 0.5, true, kIntacPass},
      {"the bicycle changes the same way: car following", 1, 1, 1, 0.5, true, kIntacFollow},
      {"across the lane edge, the change still under way: car following", 0, 0, 1, 0.1, true, kIntacFollow},
      {"room beside the bicycle: passing within the lane", 0, 0, 0, 0.5832, true, kIntacPass},
      {"the same towards a neighbour lane's vehicle: car following", 0, 0, 0, 0.5832, false, kIntacFollow},
      {"no room beside it: car following", 0, 0, 0, 0.1, true, kIntacFollow},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RegimeScene scene;
    scene.lanes.link.GetLane(1)->width = 5.0;
    scene.behavior.OvertakingLeftIsPossible = true;
    scene.car.record.relativeTargetLane = r.ownTarget;
    scene.car.record.laneChange = r.ownLaneChange;
    scene.car.record.lateralStep = r.ownLaneChange / 30.0;
    scene.car.record.lateralPosition = r.ownY;
    scene.bike.record.relativeTargetLane = r.leaderTarget;
    scene.bike.record.laneChange = r.leaderTarget;
    scene.bike.record.lateralPosition = 0.1;
    Relation relation = RegimeScene::relationAt(20.0, 10.0);
    relation.regimeClass = kRegimeFollow;
    ActionResult result;
    TaskSpecificData task;
    TExpectedTrajectory trajectory{};
    Aktion(scene.car.element, &scene.bike.element, relation, result, nullptr, scene.behavior, 1, r.ownLane, task,
           trajectory);
    EXPECT_EQ(result.state, r.state);
  }
}

}  // namespace
}  // namespace zolvan::kernel
