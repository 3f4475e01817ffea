/*
 * Checks the car-following regimes singly and then together. Most single tests fill a Relation by
 * hand, call a regime function and compare the acceleration it hands back and the trajectory it
 * writes. The expected numbers hold for ten steps per second and driver random values of 0.5, so
 * the clock must be set before a regime runs. The closed loop at the end lets Bewertung and
 * ClassifyRegime choose the regime and feeds the result back into speed and position.
 */
#include "kernel/following/car_following.h"

#include "car_following_fixture.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/relation.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zolvan::kernel {
namespace {

using testing::flatFunctions;
using testing::TestVehicle;

// Shares flat functions and limits between the tests. limits keeps the address of functions, so
// both live equally long in the fixture; a test needing other limits builds its own pair of
// locals.
class CarFollowing : public ::testing::Test {
 protected:
  // The step length enters expected values: the creeping row in BrakingNearAX needs 0.05 m/s × 10
  // = 0.5 m/s² to stop within one step, and the first piece from WWunsch lasts 0.1 s.
  void SetUp() override { run::InitSimulationClock(10); }  // dt = 0.1 s

  AccelerationFunctions functions = flatFunctions();  // bmax 2.0, bdes -2.75 for z = 0.5
  DriverLimits limits{&functions, 0.0, false};
  TExpectedTrajectory trajectory{};
};

TEST_F(CarFollowing, WunschFreeDrivingRows) {
  struct Row {
    const char* why;
    int32_t kind;
    double speed, desired, lastAcc, dx, ABX, expected;
  };
  // Tolerance at z2 = 0.5 and 10 m/s: min(1.025, 5) = 1.025; oscillation 0.2.
  const Row rows[] = {
      {"far below desired, free road: bmax", kKindCar, 10.0, 20.0, 0.0, 100.0, 10.0, 2.0},
      {"far below desired, within ABX: 0", kKindCar, 10.0, 20.0, 0.0, 9.0, 10.0, 0.0},
      {"far below desired, ramp half-way from ABX to 1.1 ABX", kKindCar, 10.0, 20.0, 0.0, 10.5, 10.0, 1.0},
      {"far below, but only 0.5 m/s to go", kKindHgv, 10.0, 11.1, 0.0, 100.0, 10.0, 1.1},
      {"tram takes vdes - v", kKindTram, 10.0, 10.3, 0.0, 100.0, 10.0, 0.3},
      {"tram above desired limited by bdes", kKindTram, 20.0, 10.0, 0.0, 100.0, 10.0, -2.75},
      {"just under the band: +oscillation", kKindCar, 10.0, 10.8, 0.0, 100.0, 10.0, 0.2},
      {"inside the band, last acc exactly -0.001: 0", kKindCar, 10.0, 10.0, -0.001, 100.0, 10.0, 0.0},
      {"inside the band, accelerating keeps +", kKindCar, 10.0, 10.0, 0.1, 100.0, 10.0, 0.2},
      {"inside the band, braking keeps -", kKindCar, 10.0, 10.0, -0.1, 100.0, 10.0, -0.2},
      {"above desired within tolerance: -oscillation", kKindCar, 10.0, 9.3, 0.0, 100.0, 10.0, -0.2},
      {"well above desired: reduction", kKindCar, 10.0, 8.0, 0.0, 100.0, 10.0, -0.2 - 0.5 - 0.2},
  };
  // Worked rows: the ramp gives 2.0 × (10.5 - 10) / (11 - 10) = 1.0; the HGV's 2.0 is cut to the
  // 1.1 m/s it still lacks; the tram's difference of -10 is limited to -2.75.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle v(r.kind, 0.0, r.speed);
    v.record.desiredSpeed = r.desired;
    v.record.acceleration = r.lastAcc;
    v.record.powerToWeight = 18.5;
    v.record.maxDecelerationCache = -7.5;
    Relation rel;
    rel.dx = r.dx;
    rel.ABX = r.ABX;
    rel.vexc = r.speed - r.desired;
    rel.oscillationAcc = 0.2;
    // With 8 m/s desired, vexc is 2.0 and this gives 0.2 + 0.5 + 0.2 = 0.9, the last row's
    // deceleration. With 9.3 desired, vexc 0.7 stays under 1.4 and gives 0.2.
    rel.reductionDecel = rel.vexc < 1.4 ? 0.2 : 0.2 + 0.5 + 0.1 * rel.vexc;
    // A value no row expects, so a call that leaves a unwritten fails even where 0 is expected.
    double a = 99.0;
    Wunsch(v.element, nullptr, rel, limits, a, trajectory);
    EXPECT_NEAR(a, r.expected, 1e-9);
  }
}

// Where the vehicle does not accelerate, its trajectory says how fast it
// goes on: others time their gaps by it, so one held below its desired speed
// must not look as if it drove that fast already.
TEST_F(CarFollowing, WunschWithoutAccelerationGoesOnAtTheSpeedItDrives) {
  struct Row {
    const char* why;
    double speed, desired, dx, expectedSpeed;
  };
  const Row rows[] = {
      {"far below desired, held within ABX: its own speed", 3.5, 13.9, 9.0, 3.5},
      {"at its desired speed: that speed", 10.0, 10.0, 100.0, 10.0},
      {"just under its desired speed, within the tolerance: the desired speed", 10.0, 10.8, 100.0, 10.8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle v(kKindCar, 0.0, r.speed);
    v.record.desiredSpeed = r.desired;
    v.record.maxDecelerationCache = -7.5;
    Relation rel;
    rel.dx = r.dx;
    rel.ABX = 10.0;
    rel.vexc = r.speed - r.desired;
    rel.oscillationAcc = 0.2;
    double a = 99.0;
    Wunsch(v.element, nullptr, rel, limits, a, trajectory);
    // The step's acceleration may still carry the oscillation of 0.2 m/s², while the trajectory's
    // first piece must have exactly none, so the two are checked separately.
    EXPECT_LE(std::fabs(a), rel.oscillationAcc);
    EXPECT_EQ(trajectory[0].acceleration, 0.0);
    EXPECT_EQ(trajectory[0].duration, kForever);
    EXPECT_EQ(trajectory[0].endSpeed, r.expectedSpeed);
  }
}

TEST_F(CarFollowing, WunschTrajectoryAndStopBehindASlowLeader) {
  TestVehicle v(kKindCar, 0.0, 10.0);
  v.record.desiredSpeed = 20.0;
  v.record.maxDecelerationCache = -7.5;
  Relation rel;
  rel.dx = 200.0;
  rel.ABX = 10.0;
  rel.vexc = -10.0;
  rel.oscillationAcc = 0.2;
  double a = 0.0;
  Wunsch(v.element, nullptr, rel, limits, a, trajectory);
  EXPECT_EQ(a, 2.0);
  EXPECT_DOUBLE_EQ(trajectory[0].duration, 5.0);
  EXPECT_EQ(trajectory[1].duration, kForever);
  EXPECT_EQ(trajectory[1].endSpeed, 20.0);

  // With its front at 25 m and a length of 4.5 m, the leader has its rear at 20.5 m, where the
  // follower's trajectory has to end although it still wants 20 m/s.
  TestVehicle slow(kKindCar, 25.0, 1.0);
  rel.dx = 25.0;
  rel.AX = 6.5;
  Wunsch(v.element, &slow.element, rel, limits, a, trajectory);
  EXPECT_EQ(a, 2.0) << "the step's acceleration is kept";
  double x = 0.0;
  double speed = 0.0;
  get_expected_x_v(v.element, 100.0, trajectory, 10.0, x, speed);
  EXPECT_EQ(speed, 0.0) << "the trajectory ends standing";
  EXPECT_NEAR(x, 25.0 - 4.5, 1e-9) << "behind the leader's rear";
}

TEST_F(CarFollowing, WWunschHalvesForHgvsAndBuildsThreePieces) {
  CDrivingBehavior b;
  b.CarFollowingModelType = CarFollowingModelTypeW99;
  b.W99cc7 = 0.25;
  b.W99cc8 = 3.5;
  b.W99cc9 = 1.5;
  // At 9.0 m/s² both acceleration functions are out of the way, so the result comes from the cc8
  // and cc9 formula and not from a cap.
  AccelerationFunctions strong{testing::flatFunction(9.0, 9.0, 9.0), testing::flatFunction(9.0, 9.0, 9.0),
                               testing::flatFunction(-7.5, -7.5, -7.5), testing::flatFunction(-3.0, -3.0, -3.0)};
  DriverLimits l{&strong, 0.0, true};
  Relation rel;
  rel.dx = 200.0;
  rel.ABX = 10.0;
  rel.SDX = 14.0;
  // z1 is the random value 0.5, and 5 m/s lies below the limit of 22.2, so the speed enters
  // unchanged. The HGV row halves the whole sum, not just one term.
  const double car = 3.5 + 0.5 + b.GetW99cc9Internal() * 5.0;  // cc8 + z1 + cc9' min(v, 22.2)
  struct Row {
    const char* why;
    int32_t kind;
    double expected;
  };
  const Row rows[] = {{"car", kKindCar, car}, {"HGV: half", kKindHgv, car / 2.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle v(r.kind, 0.0, 5.0);
    v.record.desiredSpeed = 25.0;
    v.record.maxDecelerationCache = -7.5;
    double a = 0.0;
    WWunsch(v.element, nullptr, rel, b, l, a, trajectory);
    EXPECT_NEAR(a, r.expected, 1e-9);
    // The three pieces are one step at the computed acceleration, the rise from the speed reached
    // there to the desired 25 m/s, and constant speed without end.
    EXPECT_NEAR(trajectory[0].duration, 0.1, 1e-12);
    EXPECT_NEAR(trajectory[0].endSpeed, 5.0 + r.expected * 0.1, 1e-12);
    EXPECT_NEAR(trajectory[1].endSpeed, 25.0, 1e-12);
    EXPECT_EQ(trajectory[2].duration, kForever);
  }
}

TEST_F(CarFollowing, FollowingKeepsTheLeaderSpeedInTheTrajectory) {
  CDrivingBehavior b;
  b.W99cc7 = 0.25;
  TestVehicle v(kKindCar, 0.0, 10.0);
  v.record.desiredSpeed = 12.0;
  TestVehicle leader(kKindCar, 30.0, 9.0);
  Relation rel;
  rel.oscillationAcc = 0.2;
  rel.reductionDecel = 0.2;
  rel.SDV = 0.5;
  rel.dv = 1.0;
  double a = 0.0;
  Folgen(v.element, leader.element, rel, limits, a, trajectory);
  EXPECT_EQ(a, -0.2) << "closing faster than SDV and not accelerating";
  EXPECT_EQ(trajectory[0].endSpeed, 9.0);
  v.record.acceleration = 0.1;
  WFolgen(v.element, leader.element, rel, b, limits, a, trajectory);
  EXPECT_EQ(a, 0.25) << "W99 keeps accelerating at least at cc7";
  // This braking is already stronger than cc7, so it is carried on unchanged and not weakened to
  // -0.25.
  v.record.acceleration = -1.0;
  WFolgen(v.element, leader.element, rel, b, limits, a, trajectory);
  EXPECT_EQ(a, -1.0);
}

TEST_F(CarFollowing, BrakingNearAX) {
  TestVehicle leader(kKindCar, 20.0, 0.0);
  struct Row {
    const char* why;
    double speed, dx, AX, BX, expected;
  };
  // The last row brakes with 2² / (2 × (8 - 6.5)) = 4/3 and a further 0.1. In the row without BX,
  // dx 7 is beyond AX 6.5 and still gets the maximum, just like the row inside AX.
  const Row rows[] = {
      {"standing: 0", 0.0, 7.0, 6.5, 2.0, 0.0},
      {"creeping: stop within one step (0.05 x 10 steps/s)", 0.05, 7.0, 6.5, 2.0, -0.5},
      {"inside AX: maximum deceleration", 5.0, 6.0, 6.5, 2.0, -7.5},
      {"no BX: maximum deceleration", 5.0, 7.0, 6.5, 0.0, -7.5},
      {"between AX and ABX", 2.0, 8.0, 6.5, 2.0, -4.0 / 3.0 - 0.1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle v(kKindCar, 0.0, r.speed);
    v.record.maxDecelerationCache = -7.5;
    Relation rel;
    rel.dx = r.dx;
    rel.AX = r.AX;
    rel.BX = r.BX;
    rel.ABX = r.AX + r.BX;
    rel.dv = r.speed;
    double a = 99.0;
    bool leaderStops = false;
    BremsAX(v.element, leader.element, rel, a, trajectory, leaderStops);
    EXPECT_NEAR(a, r.expected, 1e-9);
    // The flag stays false in the standing row even though the leader stands there too: it is
    // raised in the rows where the vehicle itself still moves.
    EXPECT_EQ(leaderStops, r.speed > 0.0) << "the leader stands";
  }
}

TEST_F(CarFollowing, BrakingBetweenAbxAndSdx) {
  CDrivingBehavior b;
  TestVehicle v(kKindCar, 0.0, 10.0);
  v.record.maxDecelerationCache = -7.5;
  TestVehicle leader(kKindCar, 40.0, 8.0);
  Relation rel;
  rel.dx = 40.0;
  rel.AX = 6.5;
  rel.ABX = 20.0;
  rel.dv = 2.0;
  double a = 0.0;
  bool leaderStops = false;
  // dx - AX is 33.5 and dx - ABX is 20, so the smaller 20 counts: -2² / (2 × 20) = -0.1 m/s².
  // Losing 2 m/s at that rate takes the 20 s checked below.
  BremsBX(v.element, leader.element, rel, b, a, trajectory, leaderStops);
  EXPECT_DOUBLE_EQ(a, -4.0 / 40.0) << "-dv² / (2 min(dx - AX, max(dx - ABX, 1)))";
  EXPECT_DOUBLE_EQ(trajectory[0].duration, 20.0);
  EXPECT_FALSE(leaderStops);

  // The formula above would give 0.1² / 40 = 0.00025 here, which the lower bound replaces by 0.01.
  rel.dv = 0.1;
  WBremsBX(v.element, leader.element, rel, a, trajectory, leaderStops);
  EXPECT_DOUBLE_EQ(a, -0.01) << "W99 never brakes weaker than 0.01";
  rel.dv = 0.0;
  WBremsBX(v.element, leader.element, rel, a, trajectory, leaderStops);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(trajectory[0].duration, kForever);

  CDrivingBehavior w99;
  w99.W99cc7 = 0.25;
  rel.dv = 2.0;
  rel.dx = 10.0;
  rel.AX = 6.0;
  WBremsAX(v.element, leader.element, rel, w99, a, trajectory, leaderStops);
  EXPECT_DOUBLE_EQ(a, -1.0) << "dv² / (AX - dx)";
}

TEST_F(CarFollowing, CloseUpWithGentleApproach) {
  CDrivingBehavior b;
  b.gentleCloseUp = true;
  AccelerationFunctions f{testing::flatFunction(9.0, 9.0, 9.0), testing::flatFunction(9.0, 9.0, 9.0),
                          testing::flatFunction(-7.5, -7.5, -7.5), testing::flatFunction(-2.0, -2.0, -2.0)};
  DriverLimits l{&f, 0.0, false};
  TestVehicle leader(kKindCar, 20.0, 0.0);
  Relation rel;
  rel.dx = 16.5;
  rel.AX = 6.5;  // gap 10 m
  rel.oscillationAcc = 0.2;
  rel.reductionDecel = 0.2;
  struct Row {
    const char* why;
    bool gentle;
    double b;  // desired deceleration used
  };
  const Row rows[] = {{"gentle at 10 m: b x 0.75", true, -1.5}, {"plain: b", false, -2.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    b.gentleCloseUp = r.gentle;
    TestVehicle v(kKindCar, 0.0, 0.2);
    v.record.desiredSpeed = 15.0;
    v.record.maxDecelerationCache = -7.5;
    double a = 0.0;
    bool closeUp = false;
    Aufruecken(v.element, leader.element, rel, b, l, false, a, trajectory, closeUp);
    // The speed v1 = 0.2 + a solves (0.2 + v1) / 2 + v1² / (2 |b|) = 10: one second of
    // acceleration, then braking at b, uses up the 10 m. For b = -2.0, v1 is about 5.37 and a is
    // 5.17; for the gentle -1.5, a is 4.55.
    const double expected = std::sqrt(r.b * r.b / 4.0 + r.b * 0.2 - 2.0 * r.b * 10.0) - 0.2 + r.b / 2.0;
    EXPECT_TRUE(closeUp);
    EXPECT_NEAR(a, expected, 1e-9);
    double x = 0.0;
    double speed = 0.0;
    get_expected_x_v(v.element, 100.0, trajectory, 0.2, x, speed);
    EXPECT_NEAR(x, 10.0, 1e-6) << "the trajectory stops at AX";
    EXPECT_EQ(speed, 0.0);
  }
}

TEST_F(CarFollowing, ReducedSpeedAreas) {
  TestVehicle v(kKindCar, 0.0, 20.0);
  v.record.maxDecelerationCache = -7.5;
  v.record.speedArea.edit().reducedSpeed = 10.0;
  v.record.desiredSpeedOutsideAreas = 20.0;
  v.record.speedArea.edit().reducedSpeedStartOdometer = 100.0;
  v.record.speedArea.edit().reducedSpeedEndOdometer = 150.0;
  Relation rel;
  rel.dx = 100.0;
  double a = 0.0;
  // (10² - 20²) / (2 × 100) = -1.5. After the braking piece come the area itself, from odometer
  // 100 to 150, the return to 20 m/s and an endless piece.
  BremsZX(v.element, rel, limits, a, trajectory);
  EXPECT_DOUBLE_EQ(a, -1.5) << "(vt² - v²) / (2 dx)";
  EXPECT_DOUBLE_EQ(trajectory[1].duration, 5.0) << "50 m at 10 m/s";
  EXPECT_EQ(trajectory[2].endSpeed, 20.0);
  EXPECT_EQ(trajectory[3].duration, kForever);

  a = 1.0;
  int32_t state = kIntacFree;
  // At 20 m/s the limit is 4 × 20 = 80 m, and exactly 80 still counts as too far: acceleration,
  // state and trajectory must stay untouched.
  rel.dx = 80.0;  // exactly 4 v ahead
  const TExpectedTrajectory before = trajectory;
  LimitToReducedSpeedArea(v.element, rel, limits, a, trajectory, state);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(state, kIntacFree);
  EXPECT_EQ(trajectory[0].acceleration, before[0].acceleration);
  // One metre nearer, the area takes effect. Reaching 10 m/s would need 300 / 158 = 1.9 m/s² of
  // braking, yet a goes from 1.0 just to 0, while the trajectory already plans for 10 m/s.
  rel.dx = 79.0;
  LimitToReducedSpeedArea(v.element, rel, limits, a, trajectory, state);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(state, kIntacBrakeZX);
  EXPECT_EQ(trajectory[0].endSpeed, 10.0);
}

TEST(CanStopBefore, BrakingDistanceAtMost4Point6) {
  CVehicleType type;
  struct Row {
    const char* why;
    double speed, lastAcc, bmin, distance;
    bool expected;
  };
  // The braking distance is v² / (2 b), with b at most 4.6 unless the vehicle already brakes
  // harder: 100 / 9.2 = 10.87 m. With -4.0 it is 12.5 m, more than 12.4; with a last acceleration
  // of -5.0 it is 10 m, less than 10.5.
  const Row rows[] = {
      {"10 m/s at -4.6: 10.87 m < 11 m", 10.0, 0.0, -6.0, 11.0, true},
      {"10 m/s at -4.6: 10.87 m > 10.8 m", 10.0, 0.0, -6.0, 10.8, false},
      {"weaker maximum deceleration counts", 10.0, 0.0, -4.0, 12.4, false},
      {"already braking harder", 10.0, -5.0, -6.0, 10.5, true},
      {"standing", 0.0, 0.0, -6.0, 0.5, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle v(kKindCar, 0.0, r.speed);
    v.record.vehicleType = &type;
    v.record.acceleration = r.lastAcc;
    v.record.maxDecelerationCache = r.bmin;
    EXPECT_EQ(CanStopBefore(v.element, r.distance), r.expected);
  }
  // Stopping from 30 m/s at 4.6 m/s² would take about 98 m, so the true for 1 m comes from the
  // absent type, not from the distance.
  TestVehicle untyped(kKindCar, 0.0, 30.0);
  EXPECT_TRUE(CanStopBefore(untyped.element, 1.0)) << "no vehicle type: true";
}

// A closed loop of the regimes (evaluate, classify, pick the regime, move)
// behind one leader, to catch regimes that let a follower run into its
// leader or never settle. The regime pick is the plain class mapping.
struct LoopResult {
  // Gaps are net, from the follower's front to the leader's rear. minGap is the smallest one after
  // a step; below 0 the two vehicles overlap.
  double minGap, finalGap, finalSpeed;
};
LoopResult followLeader(bool w99, double leaderSpeed) {
  run::InitSimulationClock(10);
  constexpr double kDt = 0.1;
  constexpr int kSteps = 3000;
  CDrivingBehavior b;
  b.CarFollowingModelType = w99 ? CarFollowingModelTypeW99 : CarFollowingModelTypeW74;
  testing::setW74Example(b);
  testing::setW99Example(b);
  b.W99cc8 = 3.5;
  b.W99cc9 = 1.5;
  const AccelerationFunction falling = {{0.0, 3.5, 3.0, 4.0}, {100.0, 1.5, 1.0, 2.0}};
  AccelerationFunctions f{falling, falling, testing::flatFunction(-7.5, -7.0, -8.0),
                          testing::flatFunction(-2.75, -2.5, -3.0)};
  DriverLimits l{&f, 0.0, w99};
  TestVehicle leader(kKindCar, 200.0, leaderSpeed);
  TestVehicle v(kKindCar, 0.0, 0.0);
  v.record.desiredSpeed = 20.0;
  LoopResult result{1e9, 0.0, 0.0};
  for (int i = 0; i < kSteps; ++i) {
    bMinimal(v.element, l, true);
    Relation r;
    // Bewertung fills r from the present positions and speeds, and ClassifyRegime works on it to
    // set the class the switch reads, so this order must be kept.
    Bewertung(v.element, &leader.element, 0.0, r, b, 1.0, true);
    ClassifyRegime(r, b);
    double a = 0.0;
    bool stops = false;
    TExpectedTrajectory t{};
    switch (r.regimeClass) {
      case kRegimeFollow:
        w99 ? WFolgen(v.element, leader.element, r, b, l, a, t) : Folgen(v.element, leader.element, r, l, a, t);
        break;
      case kRegimeBrakeBX:
        w99 ? WBremsBX(v.element, leader.element, r, a, t, stops) : BremsBX(v.element, leader.element, r, b, a, t, stops);
        break;
      case kRegimeBrakeAX:
        w99 ? WBremsAX(v.element, leader.element, r, b, a, t, stops) : BremsAX(v.element, leader.element, r, a, t, stops);
        break;
      default:
        w99 ? WWunsch(v.element, &leader.element, r, b, l, a, t) : Wunsch(v.element, &leader.element, r, l, a, t);
    }
    // Carried into the next step: following is remembered as such, while the braking regimes are
    // stored as free too.
    v.record.interactionState = r.regimeClass == kRegimeFollow ? kIntacFollow : kIntacFree;
    v.record.acceleration = a;
    const double speed = std::max(0.0, v.record.speed + a * kDt);
    // The distance comes from the mean of old and new speed, so the record must keep the old speed
    // until this line is done.
    v.element.position += 0.5 * (v.record.speed + speed) * kDt;
    v.record.speed = speed;
    leader.element.position += leaderSpeed * kDt;
    result.finalGap = leader.element.position - leader.record.length - v.element.position;
    result.minGap = std::min(result.minGap, result.finalGap);
  }
  result.finalSpeed = v.record.speed;
  return result;
}

TEST(CarFollowingLoop, FollowersSettleBehindTheirLeaderWithoutCollision) {
  struct Row {
    const char* why;
    bool w99;
    double leaderSpeed, minFinalGap, maxFinalGap;
  };
  // For W99 the expected gap at 10 m/s is 1.5 + 0.9 × 10 = 10.5 m, inside 9 to 14, and at
  // standstill 1.5 m, held to ±0.05. The W74 band at 10 m/s is far wider.
  const Row rows[] = {
      {"W74 behind a leader at 10 m/s", false, 10.0, 2.0, 30.0},
      {"W99 behind a leader at 10 m/s: about cc0 + cc1 v", true, 10.0, 9.0, 14.0},
      {"W74 stops behind a standing obstacle just beyond AX (2 m)", false, 0.0, 2.0, 3.0},
      {"W99 stops at the standstill distance cc0", true, 0.0, 1.45, 1.55},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const LoopResult result = followLeader(r.w99, r.leaderSpeed);
    EXPECT_GT(result.minGap, 0.0);
    EXPECT_NEAR(result.finalSpeed, r.leaderSpeed, 0.6);
    EXPECT_GE(result.finalGap, r.minFinalGap);
    EXPECT_LE(result.finalGap, r.maxFinalGap);
  }
}

}  // namespace
}  // namespace zolvan::kernel
