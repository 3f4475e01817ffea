/*
 * Tests how Fahrzustand switches a vehicle between halted and driving when stop objects lie ahead.
 * Each case fills the leader list, sets the vehicle's record and calls step(). Stop state,
 * remaining dwell time and pass-through mark stay in that record from one call to the next, so the
 * order of steps within a case matters.
 */
#include "kernel/following/driving_state.h"

#include "car_following_fixture.h"
#include "kernel/following/car_following.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

class DrivingState : public ::testing::Test {
 protected:
  void SetUp() override {
    run::InitSimulationClock(10);
    vehicle.record.odometer = 100.0;
    vehicle.record.desiredSpeedOutsideAreas = 13.9;
    vehicle.record.desiredSpeed = 13.9;
  }

  bool step() { return Fahrzustand(vehicle.element, leaders, behavior, task); }

  CDrivingBehavior behavior;
  TaskSpecificData task;
  // Must stay declared before leaders, which is constructed from it: members are initialised in
  // declaration order.
  NeighbourNodePool pool;
  Vordermaenner leaders{pool};
  TestVehicle vehicle{kKindCar, 50.0, 0.0};
};

TEST_F(DrivingState, StopSignHaltsOneStepThenIsPassedThrough) {
  TestVehicle sign(kKindStopObject, 51.5, 0.0, 0.0);
  sign.element.code = ' ';
  // Nearer than the sign (gap 0.5 against 1.5) and first in the list, so taking it for the stop
  // object would put the mark at 100.5.
  TestVehicle area(kKindReducedSpeedArea, 50.5, 0.0, 0.0);
  leaders.Append(&area.element, 0.0);  // a reduced-speed area in front does not count
  leaders.Append(&sign.element, 0.0);

  EXPECT_FALSE(step());
  EXPECT_EQ(vehicle.record.stopState, kStopStateHalted);
  EXPECT_EQ(vehicle.record.interactionState, kIntacDwell);
  EXPECT_EQ(vehicle.record.desiredSpeed, 0.0);

  EXPECT_TRUE(step()) << "without a dwell distribution the halt lasts one step";
  EXPECT_EQ(vehicle.record.stopState, kStopStateDriving);
  EXPECT_EQ(vehicle.record.desiredSpeed, 13.9);
  EXPECT_DOUBLE_EQ(vehicle.record.passThroughOdometer, 101.5) << "odometer + min(gap 1.5, 2.0)";

  // The vehicle has not moved: its odometer still reads 100.0, short of the mark at 101.5, and the
  // sign is still in the list.
  EXPECT_FALSE(step());
  EXPECT_EQ(vehicle.record.stopState, kStopStateDriving) << "the same sign does not stop it again";
}

TEST_F(DrivingState, DwellCountsDownAndReach) {
  vehicle.record.stopState = kStopStateHalted;
  // With 0.1 s steps, 0.25 s falls to 0.15 and 0.05; the third step uses up the rest, and the
  // remainder must end at exactly 0.0, not below.
  vehicle.record.dwellTimeRemaining = 0.25;
  EXPECT_FALSE(step());
  EXPECT_FALSE(step());
  EXPECT_EQ(vehicle.record.stopState, kStopStateHalted);
  EXPECT_FALSE(step()) << "no stop object ahead: no pass-through mark";
  EXPECT_EQ(vehicle.record.stopState, kStopStateDriving);
  EXPECT_EQ(vehicle.record.dwellTimeRemaining, 0.0);

  struct Row {
    const char* why;
    char code;
    double gap;
    bool staticOn;
    double staticDistance;
    bool halts;
  };
  // With the static-obstacle distance on, the reach is 1.0 + 0.5 = 1.5 m instead of 5 m: a gap of
  // 1.4 halts, 1.6 does not.
  const Row rows[] = {
      {"abstract parking lot within 5 m", 'P', 4.9, false, 0.0, true},
      {"stop sign beyond 5 m", ' ', 5.0, false, 0.0, false},
      {"static-obstacle distance + 0.5", ' ', 1.4, true, 1.0, true},
      {"beyond the static-obstacle reach", ' ', 1.6, true, 1.0, false},
      {"a real space without trip data", 'O', 1.0, false, 0.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The rows share one record, so state and mark are reset; a mark of 0.0 lies behind the
    // odometer's 100.0.
    vehicle.record.stopState = kStopStateDriving;
    vehicle.record.passThroughOdometer = 0.0;
    behavior.staticObstacleDistanceOn = r.staticOn;
    behavior.staticObstacleDistance = r.staticDistance;
    TestVehicle object(kKindStopObject, 50.0 + r.gap, 0.0, 0.0);
    object.element.code = r.code;
    leaders.ReleaseNodes();
    leaders.Append(&object.element, 0.0);
    step();
    EXPECT_EQ(vehicle.record.stopState == kStopStateHalted, r.halts);
  }
}

TEST_F(DrivingState, OnlyAStandingVehicleHalts) {
  TestVehicle sign(kKindStopObject, 51.0, 0.0, 0.0);
  leaders.Append(&sign.element, 0.0);
  vehicle.record.speed = 0.1;
  step();
  EXPECT_EQ(vehicle.record.stopState, kStopStateDriving);
  // Standing again, so the second step tests the lane change alone.
  vehicle.record.speed = 0.0;
  vehicle.record.laneChange = 1;
  step();
  EXPECT_EQ(vehicle.record.stopState, kStopStateDriving) << "not while changing lanes";
}

}  // namespace
}  // namespace zolvan::kernel
