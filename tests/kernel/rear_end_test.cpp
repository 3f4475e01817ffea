#include "kernel/step/rear_end.h"

#include "kernel/following/driving_state.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/parking_lot.h"
#include "run/subsystem_registration.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/simulation_clock.h"
#include "tests/kernel/lateral_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace zolvan::kernel {
namespace {

constexpr double kLaneWidthM = 3.5;
constexpr double kLinkLengthM = 200.0;
constexpr double kCarLengthM = 4.5;
constexpr double kCarWidthM = 1.8;
constexpr double kFrontAtM = 50.0;
constexpr double kTolerance = 1e-9;

// Two 3.5 m lanes on a straight link along x whose centre line is y = 0:
// lane 1 spans y from -3.5 to 0, lane 2 from 0 to 3.5. One rigid car (one
// model segment without distances: its rear reference point lies a body
// length behind the front) with its front at 50 m on a lane; the clock
// one step on, so that the segments trail from the points the step before
// left them.
class RearEndScene {
 public:
  explicit RearEndScene(int32_t lane, double lateral) {
    run::RegisterSubsystems();  // the kernel lays segments along a lane through the subsystems' call
    lanes.link.polyline.points = {{0.0, 0.0, 0.0}, {kLinkLengthM, 0.0, 0.0}};
    lanes.link.linkBehavType.Set(&linkType);
    linkType.drivingBehaviorDef.Set(&behavior);
    CModel2D3DSegment segment;
    segment.length = kCarLengthM;
    segment.width = kCarWidthM;
    model.segments.push_back(segment);
    lanes.place(car, lane, lateral, kCarWidthM, 0.0, 0.0);
    car.element.position = kFrontAtM;
    car.record.model = &model;
    car.record.segmentPositions.resize(1);
    run::AdvanceSimulationClock();
    car.record.segmentsLaidOutStep = run::SimulationStepsSinceSet() - 1;
  }

  // The points of the step before: front at `front`, rear joint at `rear`.
  void laidBefore(std::array<double, 3> front, std::array<double, 3> rear) {
    auto& points = car.record.segmentPositions[0].points;
    points = {front, front, rear, front, rear};
  }
  const std::array<double, 3>& rearPoint() const { return car.record.segmentPositions[0].points[4]; }
  const std::array<double, 3>& frontPoint() const { return car.record.segmentPositions[0].points[3]; }

  testing::LateralLanes lanes{kLaneWidthM, kLaneWidthM};
  CLinkBehaviorType linkType;
  CDrivingBehavior behavior;
  CModel2D3D model;
  testing::TestVehicle car{kKindCar, kFrontAtM, 0.0, kCarLengthM};
};

// The rear of a car that has just changed to lane 2 still lies across
// lane 1. With adjacent lanes observed its lateral position is read off its
// rear point (on lane 2's scale, so below 0 in lane 1); the lateral rear
// correction moves it at least by the step the interaction pass allowed,
// unless that pass found the rear blocked.
TEST(RearEnd, TheRearsLateralPositionComesFromItsPointAndTheAllowedStep) {
  constexpr double kOldRear = -0.4;  // value 18 as the step before left it
  struct Row {
    const char* why;
    bool observe;
    bool correction;
    double step;       // rearLateralStep of the interaction pass
    bool corrected;    // whether value 18 becomes the old one plus the step
  };
  const Row rows[] = {
      {"adjacent lanes not observed: the front's lateral position", false, true, 0.5, false},
      {"observed, correction off: read off the rear point", true, false, 0.5, false},
      {"correction on, step larger than the rear's own move", true, true, 0.5, true},
      {"correction on, the rear blocked", true, true, kRearStepBlocked, false},
      {"correction on, step smaller than the rear's own move", true, true, 0.05, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RearEndScene scene(2, 0.5);
    scene.behavior.ObserveAdjacentLane = r.observe;
    scene.behavior.lateralRearCorrectionOn = r.correction;
    scene.laidBefore({kFrontAtM, 1.75, 0.0}, {kFrontAtM - 4.0, -0.5, 0.0});
    TSimFahrzeug& record = scene.car.record;
    record.rearLateralPosition = kOldRear;
    record.rearLateralStep = r.step;

    RearEndOfVehicle(scene.car.element);

    if (!r.observe) {
      EXPECT_DOUBLE_EQ(record.rearLateralPosition, 0.5);
      continue;
    }
    if (!r.corrected) {
      ASSERT_LT(scene.rearPoint()[1], 0.0) << "the rear lies across lane 1";
      // Equal lane widths: the share of lane 2 is y / width, also beyond it.
      EXPECT_NEAR(record.rearLateralPosition, scene.rearPoint()[1] / kLaneWidthM, kTolerance);
      continue;
    }
    const double expected = kOldRear + r.step;
    EXPECT_NEAR(record.rearLateralPosition, expected, kTolerance);
    EXPECT_NEAR(scene.rearPoint()[1], expected * kLaneWidthM, kTolerance) << "the rear point follows onto the lane";
    EXPECT_NEAR(scene.rearPoint()[0], kFrontAtM - kCarLengthM, kTolerance);
  }
}

// A car halted in a space of a lot of five spaces keeps to the middle of its
// lane; its manoeuvre into the space (0.25 s, steps of 0.1 s) runs out
// first, with the segments still trailing askew; then it stands parked in
// place, its segments straight along the lane. In a lot of one space it is
// left as it stands.
TEST(RearEnd, AParkedCarLiesStraightInTheMiddleOfItsSpaceOnceItsManoeuvreIsDone) {
  constexpr double kManoeuvreS = 0.25;
  constexpr double kSpaceLengthM = 6.0;
  struct Row {
    const char* why;
    double lotLengthM;
    bool parksInPlace;
  };
  const Row rows[] = {
      {"a lot of five spaces", 5.0 * kSpaceLengthM, true},
      {"a lot of one space", kSpaceLengthM, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RearEndScene scene(1, 0.2);
    CParkingLot lot;
    lot.length = r.lotLengthM;
    lot.spaceLen = kSpaceLengthM;
    TSimFahrzeug& record = scene.car.record;
    record.stopState = kStopStateHalted;
    record.reservedParkingSpace = 0;
    record.parkingDestination = &lot;
    record.parking.edit().parkingManoeuvreRemaining = kManoeuvreS;
    const double askew = -2.5;  // m, y of the rear as the manoeuvre left it
    const double laneCentre = -kLaneWidthM / 2.0;

    for (const double remaining : {0.15, 0.05, -0.05}) {
      scene.laidBefore({kFrontAtM, laneCentre, 0.0}, {kFrontAtM - 4.0, askew, 0.0});
      RearEndOfVehicle(scene.car.element);
      if (!r.parksInPlace) break;
      EXPECT_DOUBLE_EQ(record.lateralPosition, 0.5);
      EXPECT_NEAR(record.parking.view().parkingManoeuvreRemaining, remaining, kTolerance);
      EXPECT_LT(scene.rearPoint()[1], laneCentre - 0.1) << "still trailing askew during the manoeuvre";
      run::AdvanceSimulationClock();
      record.segmentsLaidOutStep = run::SimulationStepsSinceSet() - 1;
    }
    if (!r.parksInPlace) {
      EXPECT_DOUBLE_EQ(record.lateralPosition, 0.2);
      EXPECT_DOUBLE_EQ(record.parking.view().parkingManoeuvreRemaining, kManoeuvreS);
      continue;
    }
    scene.laidBefore({kFrontAtM, laneCentre, 0.0}, {kFrontAtM - 4.0, askew, 0.0});
    RearEndOfVehicle(scene.car.element);
    EXPECT_NEAR(scene.frontPoint()[0], kFrontAtM, kTolerance);
    EXPECT_NEAR(scene.frontPoint()[1], laneCentre, kTolerance);
    EXPECT_NEAR(scene.rearPoint()[0], kFrontAtM - kCarLengthM, kTolerance);
    EXPECT_NEAR(scene.rearPoint()[1], laneCentre, kTolerance) << "straight along the lane";
  }
}

// A vehicle standing on lane 1 whose front is moved sideways by half a lane
// in one go (its lateral position now at lane 1's left edge, y = 0), its
// segment laid along lane 1's middle the step before. Trailing on its own,
// the rear joint would stay behind and turn the body by up to 33°, its rear
// in the old place and a lorry's long overhang swung out to the right. While
// it moves sideways (a lane change or a step within the lane) the body keeps
// within 20° of the lane, and within the angle at which the overhang behind
// the rear joint swings out by 0.5 m; a body turned while the vehicle does
// not move sideways (by a curve of the road) trails as it did.
TEST(RearEnd, MovingSidewaysTurnsABodyOnlySoFarFromItsLane) {
  constexpr double kMaxDeg = 20.0;
  constexpr double kTailSwingM = 0.5;
  constexpr double kLaneChangeStep = 0.1 / 3.0;  // lane widths per step of 0.1 s
  constexpr double kDegPerRad = 180.0 / std::numbers::pi;
  struct Row {
    const char* why;
    double length, d, e;  // m: body length, guide and rear joint behind the front
    int32_t laneChange;
    double lateralStep;
    double maxDeg;  // the body's largest angle to the lane; 0: trails freely
  };
  const double lorryDeg = std::asin(kTailSwingM / (12.0 - 7.4)) * kDegPerRad;
  const Row rows[] = {
      {"a car changing lanes: 20°", 4.5, 0.9, 3.6, 1, kLaneChangeStep, kMaxDeg},
      {"a car moving sideways within its lane: 20°", 4.5, 0.9, 3.6, 0, kLaneChangeStep, kMaxDeg},
      {"a lorry changing lanes: its overhang swings out 0.5 m", 12.0, 1.4, 7.4, 1, kLaneChangeStep, lorryDeg},
      {"a car not moving sideways trails freely", 4.5, 0.9, 3.6, 0, 0.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RearEndScene scene(1, 1.0);
    CModel2D3DSegment& segment = scene.model.segments.front();
    segment.length = r.length;
    segment.distA = segment.distF = r.length;
    segment.distD = r.d;
    segment.distE = r.e;
    TSimFahrzeug& record = scene.car.record;
    record.length = r.length;
    record.laneChange = r.laneChange;
    record.lateralStep = r.lateralStep;
    const double middle = -kLaneWidthM / 2.0;
    auto& before = record.segmentPositions[0].points;
    const std::array<double, 3> guide{kFrontAtM - r.d, middle, 0.0};
    before = {guide, guide, {kFrontAtM - r.e, middle, 0.0}, {kFrontAtM, middle, 0.0},
              {kFrontAtM - r.length, middle, 0.0}};

    RearEndOfVehicle(scene.car.element);

    const auto& front = scene.frontPoint();
    const auto& rear = scene.rearPoint();
    const double degrees = std::atan2(front[1] - rear[1], front[0] - rear[0]) * kDegPerRad;
    const double trailing = std::atan2(-middle, r.e - r.d) * kDegPerRad;  // the rear joint left where it was
    if (r.maxDeg == 0.0) {
      EXPECT_NEAR(degrees, trailing, 1e-6);
      continue;
    }
    ASSERT_GT(trailing, r.maxDeg + 1.0) << "the case must turn the body beyond the limit";
    EXPECT_NEAR(degrees, r.maxDeg, 1e-6);
  }
}

// A lorry (12 m, rear joint 7.4 m behind the front) whose body lay at an
// angle to its lane the step before, as it does trailing out of a tight
// bend, moving a little sideways on lane 1. Turned round its front joint to
// within the sideways limit (6.2° for its overhang) in one step, its rear
// swept across the lane beside: a lorry turning right out of a junction
// into the car going straight on beside it. Driving on at 10 m/s (its path
// turned only 0.6° by a step of 0.1 m sideways) the body is held only to
// the angle it had before: one that trails on keeps trailing, one that a
// sideways jump would turn further is turned back to that angle. Standing,
// the step sideways is all its front moves, and the body is held to the
// limit as before.
TEST(RearEnd, MovingSidewaysTurnsNoBodyBackPastTheAngleItHadBefore) {
  constexpr double kDegPerRad = 180.0 / std::numbers::pi;
  constexpr double kLength = 12.0;
  constexpr double kGuide = 1.4;
  constexpr double kRearJoint = 7.4;
  constexpr double kSmallStep = 0.0286;  // lane widths per step
  constexpr double kTailSwingM = 0.5;
  const double lorryDeg = std::asin(kTailSwingM / (kLength - kRearJoint)) * kDegPerRad;
  struct Row {
    const char* why;
    double speed;      // m/s
    double lateral;    // the front's lateral position on lane 1 now
    double beforeDeg;  // the body's angle to the lane the step before, its front joint on lane 1's middle
    double expectedDeg;
  };
  const Row rows[] = {
      {"out of a bend at 30°, a small step sideways at speed: trails on", 10.0, 0.5, 30.0, 30.0},
      {"10° off the lane, its front moved half a lane sideways at speed: turned back to 10°", 10.0, 1.0, 10.0, 10.0},
      {"standing 30° off the lane, a small step sideways: held to the limit", 0.0, 0.5, 30.0, lorryDeg},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RearEndScene scene(1, r.lateral);
    CModel2D3DSegment& segment = scene.model.segments.front();
    segment.length = kLength;
    segment.distA = segment.distF = kLength;
    segment.distD = kGuide;
    segment.distE = kRearJoint;
    TSimFahrzeug& record = scene.car.record;
    record.length = kLength;
    record.lateralStep = kSmallStep;
    record.speed = r.speed;
    const double middle = -kLaneWidthM / 2.0;
    const double angle = r.beforeDeg / kDegPerRad;
    const std::array<double, 3> joint{kFrontAtM - kGuide, middle, 0.0};
    const std::array<double, 3> rearJoint{joint[0] - (kRearJoint - kGuide) * std::cos(angle),
                                          middle - (kRearJoint - kGuide) * std::sin(angle), 0.0};
    const std::array<double, 3> front{kFrontAtM * 1.0, middle, 0.0};
    const std::array<double, 3> rear{kFrontAtM - kLength * std::cos(angle), middle - kLength * std::sin(angle), 0.0};
    record.segmentPositions[0].points = {joint, joint, rearJoint, front, rear};

    RearEndOfVehicle(scene.car.element);

    const auto& f = scene.frontPoint();
    const auto& b = scene.rearPoint();
    EXPECT_NEAR(std::atan2(f[1] - b[1], f[0] - b[0]) * kDegPerRad, r.expectedDeg, 1e-6);
  }
}

}  // namespace
}  // namespace zolvan::kernel
