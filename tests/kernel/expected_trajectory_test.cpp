/*
 * Tests the prediction of a vehicle's motion as a sequence of pieces, each with an acceleration,
 * an end speed and a duration. get_expected_x_v evaluates such a sequence at a time t,
 * adapt_trajectory reshapes it to stop behind a leader, and append_acceleration_to_trajectory lets
 * the vehicle pull away from a given time on. The expected figures follow from uniform
 * acceleration, starting at the vehicle's current speed.
 */
#include "kernel/following/expected_trajectory.h"

#include "car_following_fixture.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/relation.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

// Pieces not given stay zero. The list must not be longer than the array, and a duration of -1
// marks the piece that lasts for good.
TExpectedTrajectory make(std::initializer_list<TrajectoryPiece> pieces) {
  TExpectedTrajectory t{};
  int i = 0;
  for (const TrajectoryPiece& p : pieces) t[i++] = p;
  return t;
}

TEST(ExpectedTrajectory, PredictedPositionsAndSpeeds) {
  TestVehicle v(kKindCar, 0.0, 10.0);
  struct Row {
    const char* why;
    TExpectedTrajectory trajectory;
    double speedNow, t, x, speed;
  };
  // Distances add up over the pieces: accelerating at 1 from 10 m/s for 2 s gives 20 + 2 = 22 m,
  // then 1 s at 12 m/s gives 12 m more.
  const Row rows[] = {
      {"constant: x = 10 t whatever the current speed", make({{0, 10, -1}}), 3.0, 4.0, 40.0, 10.0},
      {"braking to a stop within the piece", make({{-2, 0, 5}, {0, 0, -1}}), 10.0, 5.0, 25.0, 0.0},
      {"standing after the stop", make({{-2, 0, 5}, {0, 0, -1}}), 10.0, 8.0, 25.0, 0.0},
      {"half-way through the braking", make({{-2, 0, 5}, {0, 0, -1}}), 10.0, 2.0, 16.0, 6.0},
      {"speed never below 0 inside a piece", make({{-2, 0, 10}, {0, 0, -1}}), 10.0, 7.0, 21.0, 0.0},
      {"accelerate then cruise", make({{1, 12, 2}, {0, 12, -1}}), 10.0, 3.0, 22.0 + 12.0, 12.0},
      {"now", make({{0, 10, -1}}), 7.0, 0.0, 0.0, 7.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    double x = -1.0;
    double speed = -1.0;
    get_expected_x_v(v.element, r.t, r.trajectory, r.speedNow, x, speed);
    EXPECT_NEAR(x, r.x, 1e-9);
    EXPECT_NEAR(speed, r.speed, 1e-9);
  }
}

TEST(ExpectedTrajectory, WithoutEndItIsAnInternalErrorAndLeavesTheOutputs) {
  TestVehicle v(kKindCar, 0.0, 10.0);
  TExpectedTrajectory endless{};
  // No piece is open-ended and each lasts 1 s, so the query at 100 s runs past the last one; both
  // outputs must keep their -1.0.
  for (TrajectoryPiece& p : endless) p = {0.0, 10.0, 1.0};
  double x = -1.0;
  double speed = -1.0;
  get_expected_x_v(v.element, 100.0, endless, 10.0, x, speed);
  EXPECT_EQ(x, -1.0);
  EXPECT_EQ(speed, -1.0);
}

TEST(AdaptTrajectory, EndsBehindTheLeader) {
  TestVehicle leader(kKindCar, 30.0, 0.0);
  Relation rel;
  rel.AX = 6.5;

  TestVehicle standing(kKindCar, 0.0, 0.0);
  // Reaching 3 m/s within the first second takes 1.5 m of the 10 m, which leaves 8.5 m to brake:
  // 3² / (2 * 8.5).
  rel.dx = 14.5;  // 10 m to the stopping point (dx - min(AX, length 4.5))
  TExpectedTrajectory t = make({{0, 5, -1}});
  EXPECT_TRUE(adapt_trajectory(t, standing.element, leader.element, rel));
  EXPECT_EQ(t[0].acceleration, 3.0) << "creeps at most 3 m/s";
  EXPECT_EQ(t[0].endSpeed, 3.0);
  EXPECT_EQ(t[0].duration, 1.0);
  EXPECT_DOUBLE_EQ(t[1].acceleration, -9.0 / (2.0 * 8.5));
  EXPECT_EQ(t[2].duration, kForever);

  TestVehicle moving(kKindCar, 0.0, 10.0);
  // The 2 s cruise at 10 m/s uses 20 m of the 50 m, so braking needs 10² / (2 * 30) = 100 / 60.
  rel.dx = 54.5;  // 50 m
  t = make({{0, 10, 2}, {0, 10, -1}});
  EXPECT_TRUE(adapt_trajectory(t, moving.element, leader.element, rel));
  EXPECT_DOUBLE_EQ(t[1].acceleration, -100.0 / 60.0) << "brakes from the end of the cruise, 30 m left";
  double x = 0.0;
  double speed = 0.0;
  get_expected_x_v(moving.element, 100.0, t, 10.0, x, speed);
  EXPECT_NEAR(x, 50.0, 1e-9);

  // Braking at 2 from 10 m/s already ends after 25 m, short of the 50 m available, so nothing is
  // adapted and the pieces stay as they were.
  TExpectedTrajectory stopped = make({{-2, 0, 5}, {0, 0, -1}});
  const TExpectedTrajectory before = stopped;
  EXPECT_FALSE(adapt_trajectory(stopped, moving.element, leader.element, rel));
  EXPECT_EQ(stopped[0].acceleration, before[0].acceleration);
  EXPECT_EQ(stopped[1].duration, before[1].duration);
}

TEST(AppendAcceleration, ReleasesAStoppedVehicleAtAGivenTime) {
  run::InitSimulationClock(10);
  AccelerationFunctions functions = testing::flatFunctions();  // free acceleration 2.0
  // Takes the address of functions, which therefore has to outlive it.
  DriverLimits limits{&functions, 0.0, false};
  TestVehicle v(kKindCar, 0.0, 10.0);
  v.record.desiredSpeed = 14.0;

  // Release during braking: after 2 s the speed is 10 - 2 * 2 = 6, so the first piece is cut
  // there, and reaching 14 at 2 m/s² takes (14 - 6) / 2 = 4 s.
  TExpectedTrajectory t = make({{-2, 0, 5}, {0, 0, -1}});
  append_acceleration_to_trajectory(t, v.element, limits, 2.0);
  EXPECT_EQ(t[0].duration, 2.0);
  EXPECT_EQ(t[0].endSpeed, 6.0);
  EXPECT_EQ(t[1].acceleration, 2.0);
  EXPECT_EQ(t[1].endSpeed, 14.0);
  EXPECT_EQ(t[1].duration, 4.0);
  EXPECT_EQ(t[2].duration, kForever);

  // Release after the stop: braking ends at 5 s, the standstill fills the 3 s up to 8 s, and 14 /
  // 2 = 7 s of acceleration follow.
  t = make({{-2, 0, 5}, {0, 0, -1}});
  append_acceleration_to_trajectory(t, v.element, limits, 8.0);
  EXPECT_EQ(t[1].duration, 3.0) << "the standstill lasts until the release";
  EXPECT_EQ(t[2].acceleration, 2.0);
  EXPECT_EQ(t[2].duration, 7.0);

  const TExpectedTrajectory before = t;
  append_acceleration_to_trajectory(t, v.element, limits, 0.0);
  EXPECT_EQ(t[1].duration, before[1].duration) << "a release now or earlier changes nothing";
}

}  // namespace
}  // namespace zolvan::kernel
