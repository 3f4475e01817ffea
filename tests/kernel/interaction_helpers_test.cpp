/*
 * Pins down the helpers that vehicle interaction is built on, mostly with small tables whose
 * expected values can be worked out by hand. They cover collision times and the profile made of
 * them, curve geometry, turn conflicts, lane changes, stop signs, node chains and copies of state.
 * Many tests pair a network element with its simulation record, set just the fields the helper
 * reads, and call it directly, without running a simulation. The exception is the driving-state
 * test, which also runs a whole time step. Tests that depend on the step length initialise the
 * clock first.
 */
#include "kernel/following/interaction_helpers.h"

#include "car_following_fixture.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/world_point.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

// The time is the net gap divided by the desired speed minus the other's speed, limited to 0 to 20
// s. At 14 m/s with 15 desired, 20 m behind a vehicle at 10 m/s, that is 20 / 5 = 4 s; the current
// speed would give 5 s. With a closing speed of 0.5 m/s, 50 m would take 100 s and is cut to 20,
// the same value that stands for never.
TEST(CollisionTime, GapOverClosingSpeed) {
  struct Row {
    const char* why;
    double ownSpeed, desired, otherSpeed, otherAcc, gap, expected;
  };
  const Row rows[] = {
      {"slower than an accelerating leader: never", 8.0, 15.0, 10.0, 0.5, 20.0, 20.0},
      {"slower than a steady leader: desired speed closes (20 m / 5 m/s)", 8.0, 15.0, 10.0, 0.0, 20.0, 4.0},
      {"faster: the desired speed closes, not the current one", 14.0, 15.0, 10.0, 0.5, 20.0, 4.0},
      {"overlapping", 14.0, 15.0, 10.0, 0.0, -1.0, 0.0},
      {"capped", 10.5, 10.5, 10.0, 0.0, 50.0, 20.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle own(kKindCar, 100.0, r.ownSpeed);
    own.record.desiredSpeed = r.desired;
    // Positions refer to the front of a vehicle, so the 4.5 m length of the car ahead is added to
    // leave exactly the net gap between the two.
    TestVehicle other(kKindCar, 100.0 + r.gap + 4.5, r.otherSpeed);
    other.record.acceleration = r.otherAcc;
    EXPECT_NEAR(calculate_t_collision(own.element, other.element, 0.0), r.expected, 1e-9);
  }
}

// A trajectory piece holds acceleration, end speed and duration. The helper solves for the time
// within the piece in which the distance is reached, starting from the vehicle's current speed of
// 10 m/s.
TEST(CollisionTime, WhenTheFrontPassesADistance) {
  run::InitSimulationClock(10);
  constexpr double kPeriod = 3600.0;
  TestVehicle v(kKindCar, 0.0, 10.0);
  v.record.expectedTrajectory = TExpectedTrajectory{{{0.0, 10.0, kForever}}};
  EXPECT_DOUBLE_EQ(time_when_vehicle_passes(v.element, 50.0, kPeriod), 5.0);
  EXPECT_DOUBLE_EQ(time_when_vehicle_passes(v.element, -20.0, kPeriod), -2.0) << "behind: in the past";

  // Braking from 10 m/s at 2 m/s^2 covers 10 * 2 - 2^2 = 16 m after 2 s and 25 m by the stop at 5
  // s. So 30 m is not reached, and the answer is one more than the period, a value that no time
  // within the period can equal.
  v.record.expectedTrajectory = TExpectedTrajectory{{{-2.0, 0.0, 5.0}, {0.0, 0.0, kForever}}};
  EXPECT_NEAR(time_when_vehicle_passes(v.element, 16.0, kPeriod), 2.0, 1e-9) << "while braking";
  EXPECT_EQ(time_when_vehicle_passes(v.element, 30.0, kPeriod), kPeriod + 1.0) << "stops short: never";

  // The first piece covers 10 * 5 + 5^2 = 75 m in 5 s. The remaining 20 m of the 95 m are driven
  // at 20 m/s, which adds 1 s and gives 6 s.
  v.record.expectedTrajectory = TExpectedTrajectory{{{2.0, 20.0, 5.0}, {0.0, 20.0, kForever}}};
  EXPECT_NEAR(time_when_vehicle_passes(v.element, 11.0, kPeriod), 1.0, 1e-9) << "while accelerating";
  EXPECT_NEAR(time_when_vehicle_passes(v.element, 95.0, kPeriod), 6.0, 1e-9) << "cruising after it";
}

// Profile bands as (start, end, time) triples for comparison.
using Bands = std::vector<std::tuple<double, double, double>>;
// Flattens the linked bands so that a whole profile can be compared at once, including the number
// of bands.
Bands toBands(const CollisionTimeBand* profile) {
  Bands out;
  for (const CollisionTimeBand* b = profile; b; b = b->next) out.emplace_back(b->start, b->end, b->time);
  return out;
}

// Lowering takes the smaller time over a range and never raises a band. Neighbours that end up
// with equal times become one band. In the row that stops at a lower band, lowering 0.5 to 3.0 to
// 5 s splits the first band at 0.5, turns the 10 s band into 5 s and joins it to the left, leaves
// the 3 s band alone, and splits the last band at 3.0.
TEST(CollisionTimeProfile, LowersSplitsAndMerges) {
  struct Lowering {
    double start, end, time;
  };
  struct Row {
    const char* why;
    Bands initial;
    std::vector<Lowering> lowerings;
    Bands expected;
  };
  const std::vector<Row> rows = {
      {"empty profile: nothing", {}, {{1.0, 2.0, 5.0}}, {}},
      {"split in the middle", {{0.0, 3.5, 20.0}}, {{1.0, 2.0, 5.0}}, {{0.0, 1.0, 20.0}, {1.0, 2.0, 5.0}, {2.0, 3.5, 20.0}}},
      {"already lower: unchanged", {{0.0, 3.5, 4.0}}, {{1.0, 2.0, 5.0}}, {{0.0, 3.5, 4.0}}},
      {"from the start", {{0.0, 3.5, 20.0}}, {{0.0, 1.0, 5.0}}, {{0.0, 1.0, 5.0}, {1.0, 3.5, 20.0}}},
      {"joins the equal band on the left",
       {{0.0, 1.0, 5.0}, {1.0, 3.5, 20.0}},
       {{1.0, 2.0, 5.0}},
       {{0.0, 2.0, 5.0}, {2.0, 3.5, 20.0}}},
      {"covers higher bands and stops at a lower one",
       {{0.0, 1.0, 20.0}, {1.0, 2.0, 10.0}, {2.0, 2.5, 3.0}, {2.5, 3.5, 20.0}},
       {{0.5, 3.0, 5.0}},
       {{0.0, 0.5, 20.0}, {0.5, 2.0, 5.0}, {2.0, 2.5, 3.0}, {2.5, 3.0, 5.0}, {3.0, 3.5, 20.0}}},
      {"merges with an equal band on the right",
       {{0.0, 2.0, 20.0}, {2.0, 3.5, 5.0}},
       {{1.0, 2.5, 5.0}},
       {{0.0, 1.0, 20.0}, {1.0, 3.5, 5.0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Bands link to each other by pointers into this vector, so it has its full size from the
    // start; growing it would leave those pointers dangling. The counter marks how many entries
    // are taken, and new bands from a split need free ones behind it.
    std::vector<CollisionTimeBand> bands(kMaxCollisionTimeBands);
    int32_t used = 0;
    CollisionTimeBand* profile = nullptr;
    // Points at the link to be filled next, so the first band needs no special case.
    CollisionTimeBand** tail = &profile;
    for (const auto& [start, end, time] : r.initial) {
      CollisionTimeBand* b = &bands[static_cast<std::size_t>(used++)];
      *b = {start, end, time, nullptr};
      *tail = b;
      tail = &b->next;
    }
    // The end of the range is passed before its start, the other way round from the fields of the
    // row.
    for (const Lowering& l : r.lowerings) LowerCollisionTimeProfile(profile, l.end, l.start, l.time, bands, used);
    EXPECT_EQ(toBands(profile), r.expected);
  }
}

TEST(CurveRadius, ArcTangentToBothLegs) {
  struct Row {
    const char* why;
    CWorldPoint p0, p1, p2;
    double radius, halfLength;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {"right angle, legs 10 and 4: h = 2", {-10, 0}, {0, 0}, {0, 4}, 2.0, 2.0},
      {"right angle, equal legs", {0, 10}, {0, 0}, {10, 0}, 5.0, 5.0},
      {"straight: no curve", {-10, 0}, {0, 0}, {10, 0}, inf, 5.0},
      {"full reversal: no centre", {-10, 0}, {0, 0}, {-4, 0}, inf, 2.0},
      {"zero leg", {0, 0}, {0, 0}, {10, 0}, 0.0, 0.0},
      {"very short leg uses the longer one", {-0.05, 0}, {0, 0}, {0, 8}, 4.0, 4.0},
      {"120 degree corner (60 degree turn), h 5", {-10, 0}, {0, 0}, {5, 5 * std::sqrt(3.0)}, 5.0 * std::tan(M_PI / 3.0),
       5.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Starts at a value that no row expects, so a call that leaves the output unset is noticed.
    double half = -1.0;
    const double radius = CurveRadius(r.p0, r.p1, r.p2, half);
    // Infinity needs its own branch, because the difference of two infinities is not a number and
    // would fail the tolerance check.
    if (std::isinf(r.radius)) {
      EXPECT_TRUE(std::isinf(radius)) << radius;
    } else {
      EXPECT_NEAR(radius, r.radius, 1e-9);
    }
    EXPECT_NEAR(half, r.halfLength, 1e-12);
  }
}

// The rows fit an own vehicle passing on the given side of the other: a turn across the other's
// path conflicts, a turn away from it does not. If both turn the same way, the order of the turns
// decides. The other is 10 m ahead, so its turn at 50 m lies at 60 m in own terms: an own turn at
// 50 m comes first and conflicts, one at 60 m does not.
TEST(TurnConflict, NextTurnsForbidPassing) {
  constexpr int32_t kNone = 1, kLeft = 2, kRight = 3;
  struct Row {
    const char* why;
    bool leftSide;
    int32_t own, other;
    double ownDistance, otherDistance;
    bool expected;
  };
  // Other vehicle 10 m ahead: its turn lies 10 m further on in own terms.
  const Row rows[] = {
      {"left side, own turns right, other goes on", true, kRight, kNone, 50.0, 50.0, true},
      {"left side, both right, own turns first", true, kRight, kRight, 50.0, 50.0, true},
      {"left side, both right, same spot", true, kRight, kRight, 60.0, 50.0, false},
      {"left side, own turns left", true, kLeft, kNone, 50.0, 50.0, false},
      {"left side, own straight, other left", true, kNone, kLeft, 50.0, 50.0, true},
      {"left side, own straight, other right", true, kNone, kRight, 50.0, 50.0, false},
      {"right side, own turns right", false, kRight, kLeft, 50.0, 50.0, false},
      {"right side, own left, other right", false, kLeft, kRight, 50.0, 50.0, true},
      {"right side, own straight, other right", false, kNone, kRight, 50.0, 50.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle own(kKindCar, 100.0, 10.0);
    TestVehicle other(kKindCar, 110.0, 10.0);
    own.record.lateralPreference = r.own;
    own.record.distanceToTurn = r.ownDistance;
    other.record.lateralPreference = r.other;
    other.record.distanceToTurn = r.otherDistance;
    EXPECT_EQ(TurnConflict(r.leftSide, 0.0, own.element, other.element), r.expected);
  }
}

TEST(LaneChange, StartAndRearCorrection) {
  run::InitSimulationClock(10);
  TestVehicle v(kKindCar, 100.0, 5.0);
  v.element.laneNumber = 2;
  int32_t target = 0;
  StartLaneChange(v.element, target, +1);
  EXPECT_EQ(target, 3);
  EXPECT_EQ(v.record.pendingLaneChange, 1);
  EXPECT_EQ(v.record.pendingRelativeTargetLane, 1);
  // One lane is crossed in 3 s, so a step of 0.1 s moves 0.1 / 3 of a lane.
  EXPECT_NEAR(v.record.lateralStep, 0.0333, 1e-4);

  CDrivingBehavior b;
  b.lateralRearCorrectionOn = true;
  b.lateralRearCorrectionMaxSpeed = 50.0;
  b.lateralRearCorrectionFrom = 0.0;
  b.lateralRearCorrectionUntil = 10.0;
  // Negative times lie before the start of the clock. The change to the left, at -2 s, is the more
  // recent one and falls into the window of 0 to 10 s; the one to the right, at -20 s, does not.
  v.record.lastLaneChangeLeft = -2.0;
  v.record.lastLaneChangeRight = -20.0;
  // StartLaneChange has left a pending change in the record, which is cleared so that the
  // correction is tested without one.
  v.record.pendingLaneChange = 0;
  v.record.lateralPosition = 0.5;
  v.record.rearLateralPosition = 0.2;
  NeighbourNodePool pool;
  Vordermaenner leaders(pool);
  Vordermaenner followers(pool);
  RearEndLateralCorrection(b, v.element, &leaders, &followers, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(v.record.rearLateralStep, 0.1 / 3.0, 1e-12) << "towards the left, just after a change to the left";

  // With its front at 98 m this follower reaches past the own rear end at 100 - 4.5 = 95.5 m, so
  // swinging the rear would hit it and the step is blocked.
  TestVehicle overlapping(kKindCar, 98.0, 5.0);
  followers.Append(&overlapping.element, 0.0);
  RearEndLateralCorrection(b, v.element, &leaders, &followers, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(v.record.rearLateralStep, kRearStepBlocked);

  // Switched off, the correction also has to overwrite the blocked value left by the previous
  // call.
  b.lateralRearCorrectionOn = false;
  RearEndLateralCorrection(b, v.element, &leaders, &followers, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(v.record.rearLateralStep, 0.0);
}

TEST(LaneChange, ProtocolRowGroups) {
  TestVehicle v(kKindCar, 100.0, 10.0);
  v.element.laneNumber = 1;
  TestVehicle leftLeader(kKindCar, 130.0, 12.0);
  TestVehicle ownLeader(kKindCar, 120.0, 8.0);
  NeighbourNodePool pool;
  Vordermaenner ownLeaders(pool);
  // The second argument is an offset that enters the gap: 120 - 4.5 - 2 - 100 = 13.5 m.
  ownLeaders.Append(&ownLeader.element, 2.0);
  Vordermaenner leftFollowers(pool);
  LaneChangeRow row;
  ASSERT_TRUE(composeLaneChangeRow(v.element, nullptr, &leftLeader.element, nullptr, 2, &ownLeaders, &leftFollowers,
                                   nullptr, 0.0, 0.0, row));
  EXPECT_EQ(row.oldLane, 1);
  EXPECT_EQ(row.newLane, 2);
  // A speed difference of -1 can also occur with a real neighbour, so the number 0 is what
  // identifies a missing one.
  EXPECT_EQ(row.oldFollower.number, 0u) << "no follower: 0; -1.00; -1.00; -1.00";
  EXPECT_EQ(row.oldFollower.speed, -1.0);
  EXPECT_EQ(row.oldFollower.speedDiff, -1.0);
  EXPECT_EQ(row.oldFollower.gap, -1.0);
  EXPECT_DOUBLE_EQ(row.oldLeader.gap, 120.0 - 4.5 - 2.0 - 100.0);
  // Own speed minus that of the neighbour: 10 - 12 = -2, negative when the leader is faster.
  EXPECT_DOUBLE_EQ(row.newLeader.speedDiff, -2.0);
  EXPECT_EQ(row.newFollower.number, 0u);
  EXPECT_FALSE(composeLaneChangeRow(v.element, nullptr, nullptr, nullptr, 3, &ownLeaders, nullptr, nullptr, 0.0, 0.0,
                                    row))
      << "two lanes at once is an internal error";
}

// The helper holds when the element is a stop sign, is active, and has no dwell time for a known
// vehicle type. The signal state matters only if a controller is set: the plain sign counts even
// with a green state, whereas the switched one needs red.
TEST(StopSignWithoutDwell, OnlyAnActiveSignWithoutDwellForTheTypeHaltsForOneStep) {
  constexpr uint32_t kClassType = 100;
  constexpr uint32_t kOtherType = 200;
  constexpr int32_t kRed = 1;
  constexpr int32_t kGreen = 3;
  CVehicleType inClass;
  inClass.no = kClassType;
  CVehicleType other;
  other.no = kOtherType;
  CVehicleClass vehicleClass;
  vehicleClass.vehTypes = {kClassType};
  CTimeDistribution distribution;
  CSignalController controller;
  CStopSign sign;
  auto dwell = std::make_unique<CVehClassDwellTime>();
  dwell->SetOwner(&sign);
  dwell->vehClass.Set(&vehicleClass);
  dwell->timeDistr.Set(&distribution);
  // The sign takes ownership here, so the entry is filled in beforehand; dwell is null after the
  // move.
  sign.vehClassDwellTimes.push_back(std::move(dwell));
  CStopSign plainSign;

  struct Row {
    const char* why;
    CStopSign* sign;
    char code;
    CVehicleType* type;
    bool switched;
    int32_t state;
    bool expected;
  } rows[] = {
      {"a sign with no dwell for the type", &sign, ' ', &other, false, kRed, true},
      {"a sign without any dwell", &plainSign, ' ', &inClass, false, kGreen, true},
      {"the type draws a dwell", &sign, ' ', &inClass, false, kRed, false},
      {"no vehicle type", &sign, ' ', nullptr, false, kRed, false},
      {"not a stop sign: a public-transport stop", &plainSign, 'H', &other, false, kRed, false},
      {"a sign switched by a signal group, red: active", &plainSign, ' ', &other, true, kRed, true},
      {"a sign switched by a signal group, green: not active", &plainSign, ' ', &other, true, kGreen, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Rows share the two signs, so controller and group are set or cleared each time to keep a
    // switched row from affecting the next.
    row.sign->sc.Set(row.switched ? &controller : nullptr);
    row.sign->sg = row.switched ? 1 : 0;
    TestVehicle element(kKindStopObject, 50.0);
    element.element.code = row.code;
    element.element.object = CNetObjectRef(row.sign);
    element.record.signalState = row.state;
    TestVehicle vehicle(kKindCar, 40.0, 5.0);
    vehicle.record.vehicleType = row.type;
    EXPECT_EQ(StopSignWithoutDwell(element.element, vehicle.element), row.expected);
  }
}

// Appending must end the chain at the new node whatever its link held before. Returning a chain
// hooks its last node onto the old free list, so nodes 0, 1 in front of 2, 3 become one list of
// four.
TEST(NodeChains, ReturnAWholeChainAndAppendANode) {
  TListeFahrzeuge nodes[4];
  TListeFahrzeuge* chain = nullptr;
  for (TListeFahrzeuge& node : nodes) node.next = &nodes[0];  // stale links must not survive
  AppendNode(chain, &nodes[0]);
  AppendNode(chain, &nodes[1]);
  EXPECT_EQ(chain, &nodes[0]);
  EXPECT_EQ(nodes[0].next, &nodes[1]) << "appended at the end";
  EXPECT_EQ(nodes[1].next, nullptr);

  TListeFahrzeuge* freeList = &nodes[2];
  nodes[2].next = &nodes[3];
  nodes[3].next = nullptr;
  ReturnNodeChain(chain, freeList);
  EXPECT_EQ(chain, nullptr) << "the chain is empty afterwards";
  EXPECT_EQ(freeList, &nodes[0]) << "the chain goes in front of the free list";
  EXPECT_EQ(VehicleList_Count(freeList), 4u);
  EXPECT_EQ(nodes[1].next, &nodes[2]);

  ReturnNodeChain(chain, freeList);
  EXPECT_EQ(freeList, &nodes[0]) << "an empty chain changes nothing";
}

TEST(DrivingStates, TheStopStateIsRememberedEveryStep) {
  steptest::StepRun run;
  TFahrzeug* halted = run.addCar(run.link1, 40.0);
  TFahrzeug* driving = run.addCar(run.link2, 60.0, 5.0);
  halted->simVehicle->stopState = 2;
  // Differs from the current stop state of 0, so the check shows that the copy also clears an old
  // value.
  driving->simVehicle->stopStatePrevious = 2;
  RememberDrivingStates();
  EXPECT_EQ(halted->simVehicle->stopStatePrevious, 2);
  EXPECT_EQ(driving->simVehicle->stopStatePrevious, 0);

  // The time step takes the copy after the vehicles have moved.
  halted->simVehicle->stopStatePrevious = 0;
  // A long remaining dwell keeps the vehicle halted through the step, so the state to be copied is
  // still 2.
  halted->simVehicle->dwellTimeRemaining = 100.0;
  SimulationTimeStep();
  EXPECT_EQ(halted->simVehicle->stopState, 2);
  EXPECT_EQ(halted->simVehicle->stopStatePrevious, 2);
}

TEST(TargetObject, ACopyOfTheRecordsReference) {
  CStopSign sign;
  TSimFahrzeug record(1);
  record.targetObject = CNetObjectRef(&sign);
  CNetObjectRef copy = GetTargetObjectRef(record);
  EXPECT_EQ(copy, record.targetObject);
  // Invalidating the record's own reference afterwards would show through if the helper returned a
  // reference to it.
  record.targetObject = CNetObjectRef::GetInvalidRef();
  EXPECT_TRUE(copy.IsValid()) << "a copy, not a view";
}

}  // namespace
}  // namespace zolvan::kernel
