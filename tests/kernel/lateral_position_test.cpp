/*
 * Checks where across its lane a vehicle wants to drive and how far it moves there in one 0.1 s
 * step. Each table row gets fresh lanes, its other vehicles are put into neighbour lists by hand,
 * and one kernel call is made, so no network or lane list takes part. Lateral positions are
 * fractions of the lane width, 0 at the right edge and 1 at the left; widths and distances are in
 * metres. DesiredYPosOnLane returns the position aimed at, while y_pos_change takes such a
 * position and leaves a signed step and a direction in the vehicle's record.
 */
#include "kernel/lanechange/lateral_position.h"

#include "simdata/records/neighbour_list.h"
#include "tests/kernel/lateral_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace zolvan::kernel {
namespace {

using testing::LateralLanes;
using testing::TestVehicle;

// Another vehicle of a row: on which lane, where and how fast.
struct Other {
  int32_t lane;
  // y is the centre as a fraction of that lane's width, width is in metres: y 0.2 and width 0.6 on
  // a 5 m lane cover 0.7 to 1.3 m from the right edge.
  double y, width;
  double position;  // m, front; the vehicle's front is at 0 (DesiredYPosOnLane) or 20 m (y_pos_change)
  double speed, length;
  // 0 keeps the lane, 1 is a change to the left.
  int32_t laneChange = 0;
};

TEST(DesiredYPosOnLane, FollowsBandsPreferenceAndNeighbours) {
  struct Row {
    const char* why;
    std::initializer_list<double> lanes;  // widths, m
    int32_t ownLane;
    bool passLeft, passRight, lateralDistance;
    LateralPosition preferred;
    double cur, width, speed;  // desired speed 14 m/s
    // An absent one leaves its list empty. A right or left neighbour names the lane next to
    // ownLane, and the row's lanes need a width for it, because place() indexes the lanes with
    // that number.
    std::optional<Other> leader, right, left;
    double expected;
    bool nextTurn = false;  // keep to the side of the next connector
    int32_t turnSide = 1;   // 1 none, 2 left, 3 right
  };
  constexpr auto kMiddle = LateralPositionMiddle;
  constexpr auto kAny = LateralPositionAny;
  constexpr auto kRight = LateralPositionRight;
  constexpr auto kLeft = LateralPositionLeft;
  // The lateral distance grows linearly from 1.0 m at standstill through 1.5 m at 50 km/h and on
  // beyond it: 14 m/s is 50.4 km/h, giving 1 + 0.5 x 50.4 / 50 = 1.504 m; 10 m/s gives 1.36 m and
  // 4 m/s 1.144 m. The expected values combine these figures with the half widths of both
  // vehicles.
  const Other slowBike{1, 0.2, 0.6, 30.0, 4.0, 1.9};
  // With its front at 1.0 m and 1.9 m of length it reaches back to -0.9 m, past the vehicle's
  // front at 0, and it rides at the same 4 m/s as the vehicle in its row.
  const Other bikeBeside{1, 0.75, 0.6, 1.0, 4.0, 1.9};
  const Row rows[] = {
      {"no passing, no lateral distances: middle gives the centre", {3.5}, 1, false, false, false, kMiddle, 0.3,
       1.8, 10.0, {}, {}, {}, 0.5},
      {"no passing, no lateral distances: any keeps the position", {3.5}, 1, false, false, false, kAny, 0.3, 1.8,
       10.0, {}, {}, {}, 0.3},
      {"lane 1, 2 m wide on 3.5 m: never below 2/7", {3.5}, 1, true, false, false, kRight, 0.25, 2.0, 10.0, {}, {},
       {}, 1.0 / 3.5},
      {"a lane narrower than the vehicle: the current position", {1.5}, 1, true, false, false, kRight, 0.4, 2.0,
       10.0, {}, {}, {}, 0.4},
      {"nothing around, right side, fast: half way to the lower edge", {3.5}, 1, true, false, false, kRight, 0.5,
       1.8, 10.0, {}, {}, {}, (0.5 + 0.9 / 3.5) / 2.0},
      {"the same at 1.5 m/s, far below 14 m/s: stays", {3.5}, 1, true, false, false, kRight, 0.5, 1.8, 1.5, {}, {},
       {}, 0.5},
      {"nothing around, left side, fast: half way to the upper edge", {3.5}, 1, true, false, false, kLeft, 0.5, 1.8,
       10.0, {}, {}, {}, (0.5 + 1.0 - 0.9 / 3.5) / 2.0},
      // Band of the bicycle: 0.2 + (0.9 + 0.3 + 1.504 m) / 5 m = 0.7408; the
      // free band [0.7408, 0.82] to its left.
      {"a slow bicycle ahead, passing on the left only: middle of the free band beside it", {5.0}, 1, true, false,
       true, kAny, 0.18, 1.8, 14.0, slowBike, {}, {}, (0.7408 + 0.82) / 2.0},
      // At 4 m/s the bicycle's band starts at 0.75 - (1.2 + 1.144) / 5 = 0.2812.
      {"a bicycle beside on the left: the band ends short of it", {5.0}, 1, true, true, false, kLeft, 0.18, 1.8,
       4.0, bikeBeside, {}, {}, (0.18 + 0.2812) / 2.0},
      // (1.36 + 0.7 x 3.5 + 0.9 + 0.9 - 3.5) / 3.5 with 1.36 m at 10 m/s.
      {"a vehicle on the right lane at its left edge pushes the vehicle left", {3.5, 3.5}, 2, false, false, true,
       kMiddle, 0.5, 1.8, 10.0, {}, Other{1, 0.7, 1.8, 5.0, 10.0, 4.5}, {}, 2.11 / 3.5},
      {"the same changing to the left, which its type may not pass on: left out", {3.5, 3.5}, 2, false, false, true,
       kMiddle, 0.5, 1.8, 10.0, {}, Other{1, 0.7, 1.8, 5.0, 10.0, 4.5, 1}, {}, 0.5},
      {"a vehicle on the left lane at its right edge pushes the vehicle right", {3.5, 3.5}, 1, false, false, true,
       kMiddle, 0.5, 1.8, 10.0, {}, {}, Other{2, 0.3, 1.8, 5.0, 10.0, 4.5}, 1.39 / 3.5},
      // Pushed to 2.11 / 3.5 from the right, while the vehicle on the left
      // lane, off its centre towards it, leaves room only up to
      // (0.35 x 3.5 - 0.9 - 0.9 - 1.36 + 3.5) / 3.5: it gives way no further
      // than that, here not at all (it moved into the left one's body).
      {"squeezed between vehicles reaching towards it from both sides: it stays", {3.5, 3.5, 3.5}, 2, false,
       false, true, kMiddle, 0.5, 1.8, 10.0, {}, Other{1, 0.7, 1.8, 5.0, 10.0, 4.5},
       Other{3, 0.35, 1.8, 5.0, 10.0, 4.5}, 0.5},
      {"the one on the left at its centre leaves room up to 2.09 / 3.5: it moves there, not to 2.11 / 3.5",
       {3.5, 3.5, 3.5}, 2, false, false, true, kMiddle, 0.5, 1.8, 10.0, {}, Other{1, 0.7, 1.8, 5.0, 10.0, 4.5},
       Other{3, 0.5, 1.8, 5.0, 10.0, 4.5}, 2.09 / 3.5},
      // The band up to 2.11 / 3.5 is closed by the vehicle on the right; the
      // free band beyond it is where the drift to the right stops.
      {"no passing, right side preferred: drifts to the edge of the band a vehicle on the right closes",
       {3.5, 3.5}, 2, false, false, true, kRight, 0.65, 1.8, 10.0, {}, Other{1, 0.7, 1.8, 5.0, 10.0, 4.5}, {},
       (0.65 + 2.11 / 3.5) / 2.0},
      {"the next turn is to the left: half way to the upper edge, whatever the preferred side", {3.5}, 1, true,
       false, false, kMiddle, 0.5, 1.8, 10.0, {}, {}, {}, (0.5 + 1.0 - 0.9 / 3.5) / 2.0, true, 2},
      {"the next turn is to the right: half way to the lower edge", {3.5}, 1, true, false, false, kLeft, 0.5, 1.8,
       10.0, {}, {}, {}, (0.5 + 0.9 / 3.5) / 2.0, true, 3},
      {"no next turn to keep to: the centre", {3.5}, 1, true, false, false, kRight, 0.5, 1.8, 10.0, {}, {}, {}, 0.5,
       true, 1},
      {"the next turn not considered: the preferred side", {3.5}, 1, true, false, false, kMiddle, 0.5, 1.8, 10.0,
       {}, {}, {}, 0.5, false, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Declared before the vehicles, which keep pointers to its lanes and its type, so that it
    // outlives them. Its constructor also initialises the simulation clock.
    LateralLanes lanes(r.lanes);
    CDrivingBehavior behavior;
    testing::setLateralDistances(behavior);
    behavior.OvertakingLeftIsPossible = r.passLeft;
    behavior.OvertakingRightIsPossible = r.passRight;
    behavior.considerLateralDistance = r.lateralDistance;
    behavior.DesLateralPos = r.preferred;
    behavior.considerNextTurn = r.nextTurn;
    TestVehicle own(kKindCar, 0.0, r.speed);
    // The desired speed is fixed at 14 m/s, so the row's speed alone sets how far the vehicle is
    // from it: at 10 m/s it drifts to its preferred side, at 1.5 m/s it stays where it is.
    lanes.place(own, r.ownLane, r.cur, r.width, r.speed, 14.0);
    own.record.lateralPreference = r.turnSide;
    // Declared before the lists built on it, so it is destroyed after them.
    NeighbourNodePool pool;
    Vordermaenner leaders(pool);
    Vordermaenner right(pool);
    Vordermaenner left(pool);
    // These live outside the lambda because the lists are given pointers to their elements, which
    // must still be valid in the call below.
    TestVehicle a(kKindBike), b(kKindCar), c(kKindCar);
    auto add = [&](const std::optional<Other>& o, TestVehicle& v, Vordermaenner& list) {
      if (!o) return;
      v.element.position = o->position;
      v.record.length = o->length;
      v.record.laneChange = o->laneChange;
      lanes.place(v, o->lane, o->y, o->width, o->speed, o->speed);
      // Offset 0, as the row's position is already in the vehicle's own frame, also for a
      // neighbour on another lane.
      list.Append(&v.element, 0.0);
    };
    add(r.leader, a, leaders);
    add(r.right, b, right);
    add(r.left, c, left);
    // The left list comes before the right one here, the reverse of the row's fields; both have
    // the same type, so a swap would compile and test the wrong side.
    EXPECT_NEAR(DesiredYPosOnLane(own.element, leaders, behavior, left, right), r.expected, 1e-9);
  }
}

// Two bicycles 20 m ahead on a 6 m lane, one on each side of the vehicle,
// neither passable at the desired speed: where both can be passed the
// vehicle aims between their near edges (both as far, so at the middle of
// 0.9 and 0.15); where one cannot, it keeps its position.
TEST(DesiredYPosOnLane, BetweenTwoLeadersItCanPass) {
  struct Row {
    const char* why;
    // At 0.95 the bicycle's centre is 2.7 m from the vehicle's, just short of the 0.9 + 0.3 +
    // 1.504 = 2.704 m wanted at 14 m/s. At 0.8 it is 1.8 m away, less than even the 2.2 m wanted
    // at standstill.
    double leftBikeY;
    double expected;
  };
  const Row rows[] = {
      {"both passable: between their edges", 0.95, (0.9 + 0.15) / 2.0},
      {"the left one too close to pass: stays", 0.8, 0.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LateralLanes lanes({6.0});
    CDrivingBehavior behavior;
    testing::setLateralDistances(behavior);
    behavior.OvertakingLeftIsPossible = true;
    behavior.OvertakingRightIsPossible = true;
    behavior.DesLateralPos = LateralPositionAny;
    TestVehicle own(kKindCar, 0.0, 10.0);
    lanes.place(own, 1, 0.5, 1.8, 10.0, 14.0);
    NeighbourNodePool pool;
    Vordermaenner leaders(pool);
    // The lane is alone on its link, so one empty list serves for both sides.
    Vordermaenner none(pool);
    // A front at 21.9 m less 1.9 m of length puts the rear 20 m ahead of the vehicle's front.
    TestVehicle leftBike(kKindBike, 21.9, 4.0, 1.9);
    TestVehicle rightBike(kKindBike, 21.9, 4.0, 1.9);
    lanes.place(leftBike, 1, r.leftBikeY, 0.6, 4.0, 4.0);
    lanes.place(rightBike, 1, 0.1, 0.6, 4.0, 4.0);
    leaders.Append(&leftBike.element, 0.0);
    leaders.Append(&rightBike.element, 0.0);
    EXPECT_NEAR(DesiredYPosOnLane(own.element, leaders, behavior, none, none), r.expected, 1e-9);
  }
}

TEST(YPosChange, LimitedInSpeedAndKeepsFollowersRoom) {
  struct Row {
    const char* why;
    double laneWidth, cur, desired;
    // The decided acceleration counts towards the speed at the end of the step: 1 m/s is 3.6 km/h,
    // below a minimum of 5, but 5 m/s2 over 0.1 s makes it 1.5 m/s, or 5.4 km/h.
    double speed, decidedAcceleration;
    double minLateralSpeedKmh, minReversalTime;
    // 1 is left, -1 right, 0 no earlier move. With a minimum reversal time of 1 s, a last change
    // at -0.5 s forbids turning back and one at -2 s allows it; -99999 lies too far back to
    // matter.
    int32_t lastDirection;
    double lastChange;  // s; now is 0
    int32_t laneChange;
    std::optional<Other> follower;  // on lane 1, desired speed 14 m/s
    // The expected lateralStep as a fraction of the lane width, positive to the left. The
    // direction after it is what the record must hold then; a refused move leaves the former one.
    double step;
    int32_t direction;
  };
  // About 0.0286. On the 5 m lane the same 0.1 m is 0.02, the step in the rows with a follower.
  const double perStep = 0.1 / 3.5;  // 1 m/s at 0.1 s steps on a 3.5 m lane
  // Its front at 19 m is already past the bicycle's rear at 18.1 m. The centres are 2.5 m apart
  // sideways, 2.4 m after a move of 0.02: less than the 2.704 m the car needs at its desired 14
  // m/s, more than the 2.2 m at standstill, so it could pass, but slower than it wants.
  const Other carBeside{1, 0.8, 1.8, 19.0, 10.0, 4.5};
  Other carFarBehind = carBeside;
  carFarBehind.position = 0.0;
  // As fast as the bicycle, so the gap does not shrink.
  carFarBehind.speed = 4.0;
  Other carClosing = carBeside;
  // 10.1 m behind the bicycle's rear and 6 m/s faster, it would be there in about 1.7 s.
  carClosing.position = 8.0;
  Other carBesideNoRoom = carBeside;
  // The centres are 1.0 m apart, less than the 1.2 m of the two half widths, so there is no room
  // at any speed.
  carBesideNoRoom.y = 0.5;
  Other carBesideWide = carBeside;
  // 3.15 m remain between the centres after the move, still above 2.704 m.
  carBesideWide.y = 0.95;
  const Row rows[] = {
      {"10 m/s on a 3.5 m lane: at most 0.1/3.5 of the width per step", 3.5, 0.5, 0.9, 10.0, 0.0, 0.0, 0.0, 0,
       -99999.0, 0, {}, perStep, 1},
      {"a small move is taken whole", 3.5, 0.5, 0.51, 10.0, 0.0, 0.0, 0.0, 0, -99999.0, 0, {}, 0.51 - 0.5, 1},
      {"a reversal within the minimum reversal time: none", 3.5, 0.5, 0.3, 10.0, 0.0, 0.0, 1.0, 1, -0.5, 0, {}, 0.0,
       1},
      {"a reversal after it: moves", 3.5, 0.5, 0.3, 10.0, 0.0, 0.0, 1.0, 1, -2.0, 0, {}, -perStep, -1},
      {"below the minimum lateral speed: none", 3.5, 0.5, 0.9, 1.0, 0.0, 5.0, 0.0, 0, -99999.0, 0, {}, 0.0, 0},
      {"above it by the end of the step: moves", 3.5, 0.5, 0.9, 1.0, 5.0, 5.0, 0.0, 0, -99999.0, 0, {}, perStep, 1},
      {"a lane change under way keeps its own step", 3.5, 0.5, 0.9, 10.0, 0.0, 0.0, 0.0, 1, -99999.0, 1, {},
       1.0 / 30.0, 1},
      // A bicycle at 4 m/s on a 5 m lane moving 0.02 towards a car passing it.
      {"a car beside would have to slow down to pass: none", 5.0, 0.3, 0.6, 4.0, 0.0, 0.0, 0.0, 0, -99999.0, 0,
       carBeside, 0.0, 0},
      {"the same car far behind and no faster: moves", 5.0, 0.3, 0.6, 4.0, 0.0, 0.0, 0.0, 0, -99999.0, 0,
       carFarBehind, 0.02, 1},
      {"the same car 10 m behind, 6 m/s faster: none", 5.0, 0.3, 0.6, 4.0, 0.0, 0.0, 0.0, 0, -99999.0, 0,
       carClosing, 0.0, 0},
      {"a car beside still passing at its desired speed after the move: moves", 5.0, 0.3, 0.6, 4.0, 0.0, 0.0, 0.0,
       0, -99999.0, 0, carBesideWide, 0.02, 1},
      {"a car beside without room to pass: no move towards it", 5.0, 0.3, 0.6, 4.0, 0.0, 0.0, 0.0, 0, -99999.0, 0,
       carBesideNoRoom, 0.0, 0},
      {"the same car: moving away from it is allowed", 5.0, 0.3, 0.1, 4.0, 0.0, 0.0, 0.0, 0, -99999.0, 0,
       carBesideNoRoom, -0.02, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LateralLanes lanes{r.laneWidth};
    CDrivingBehavior behavior;
    testing::setLateralDistances(behavior);
    behavior.OvertakingLeftIsPossible = true;
    behavior.OvertakingRightIsPossible = true;
    behavior.minLateralSpeed = r.minLateralSpeedKmh;
    behavior.minReversalTime = r.minReversalTime;
    TestVehicle own(kKindBike, 20.0, r.speed, 1.9);
    lanes.place(own, 1, r.cur, 0.6, r.speed, r.speed);
    TSimFahrzeug& record = own.record;
    record.decidedAcceleration = r.decidedAcceleration;
    record.lastLateralDirection = r.lastDirection;
    record.lastLateralDirectionChange = r.lastChange;
    record.laneChange = r.laneChange;
    record.pendingLaneChange = r.laneChange;
    // For the lane change this is 1/30, which differs from the 0.1/3.5 of a free move, so
    // replacing the lane change's own step would show.
    record.lateralStep = r.laneChange / 30.0;
    NeighbourNodePool pool;
    Vordermaenner followers(pool);
    TestVehicle car(kKindCar);
    if (r.follower) {
      car.element.position = r.follower->position;
      car.record.length = r.follower->length;
      // The follower wants 14 m/s whatever it drives now, since the move is judged by the speed at
      // which it could still pass.
      lanes.place(car, 1, r.follower->y, r.follower->width, r.follower->speed, 14.0);
      followers.Append(&car.element, 0.0);
    }
    y_pos_change(own.element, r.desired, followers, behavior);
    EXPECT_NEAR(record.lateralStep, r.step, 1e-9);
    EXPECT_EQ(record.lastLateralDirection, r.direction);
    // The time of the change is checked where a step was made in a new direction; it must then be
    // the current time, 0.
    if (r.step != 0.0 && r.lastDirection != r.direction) {
      EXPECT_EQ(record.lastLateralDirectionChange, 0.0);
    }
  }
}

}  // namespace
}  // namespace zolvan::kernel
