#include "kernel/lanechange/lane_change_direction.h"

#include "car_following_fixture.h"
#include "corridor_fixture.h"
#include "kernel/following/relation.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

CDrivingBehavior w74(LaneChangeRuleType rule) {
  CDrivingBehavior b;
  b.CarFollowingModelType = CarFollowingModelTypeW74;
  testing::setW74Example(b);
  b.LookBackDistMax = 150.0;
  b.LaneChangeRule = rule;
  b.coopMaxSpeedDiff = 10.8;     // km/h, 3 m/s
  b.coopMaxCollisionTime = 10.0;  // s
  return b;
}

// A vehicle 30 m behind a slower one: a relation with every threshold set.
struct Pair {
  explicit Pair(int32_t kind) : own(kind, 100.0, 20.0), leader(kKindCar, 130.0, 15.0) {}
  TestVehicle own;
  TestVehicle leader;
};

// The second SDX and SDV fields are rewritten as AX + f1 BX and f2 SDV
// under the outside rule, with factors by category and side.
TEST(LaneChangeRelations, TheOwnRelationAdaptedToTheSide) {
  struct Row {
    const char* why;
    LaneChangeRuleType rule;
    int32_t kind;
    bool overtakingSide;
    double f1, f2;  // 0: left untouched
  };
  const Row rows[] = {
      {"free lane selection leaves the output untouched", LaneChangeRuleTypeFreeLaneSelection, kKindCar, true, 0, 0},
      {"car, overtaking side", LaneChangeRuleTypeOutSideRule, kKindCar, true, 1.0, 0.7},
      {"car, curb side", LaneChangeRuleTypeOutSideRule, kKindCar, false, 1.5, 0.5},
      {"HGV, overtaking side", LaneChangeRuleTypeOutSideRule, kKindHgv, true, 1.0, 1.0},
      {"HGV, curb side", LaneChangeRuleTypeOutSideRule, kKindHgv, false, 1.0, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const CDrivingBehavior b = w74(r.rule);
    Pair p(r.kind);
    Relation rel;
    InitRelation(rel);
    Bewertung(p.own.element, &p.leader.element, 0.0, rel, b, 1.0, true);
    ClassifyRegime(rel, b);
    Relation adapted;
    adapted.SDXlc = -1.0;
    adapted.SDVlc = -1.0;
    calc_rel_vm(p.own.element, rel, b, r.overtakingSide, adapted);
    if (r.f1 == 0.0) {
      EXPECT_EQ(adapted.SDXlc, -1.0);
      EXPECT_EQ(adapted.SDVlc, -1.0);
      continue;
    }
    EXPECT_DOUBLE_EQ(adapted.SDXlc, rel.AX + r.f1 * rel.BX);
    EXPECT_DOUBLE_EQ(adapted.SDVlc, r.f2 * rel.SDV);
    EXPECT_EQ(adapted.dx, rel.dx) << "the rest is a copy";
    EXPECT_EQ(adapted.regimeClass, ClassifyRegimeW74(adapted, b)) << "the class is recomputed";
  }
}

TEST(LaneChangeRelations, TheRelationToTheNewLeader) {
  struct Row {
    const char* why;
    LaneChangeRuleType rule;
    int32_t kind;
    bool overtakingSide;
    double f1, f2;
  };
  const Row rows[] = {
      {"free lane selection", LaneChangeRuleTypeFreeLaneSelection, kKindCar, true, 1.0, 1.0},
      {"car, overtaking side", LaneChangeRuleTypeOutSideRule, kKindCar, true, 1.0, 0.7},
      {"car, curb side", LaneChangeRuleTypeOutSideRule, kKindCar, false, 2.0, 0.75},
      {"HGV, overtaking side", LaneChangeRuleTypeOutSideRule, kKindHgv, true, 1.0, 0.8},
      {"HGV, curb side", LaneChangeRuleTypeOutSideRule, kKindHgv, false, 1.0, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const CDrivingBehavior b = w74(r.rule);
    Pair p(r.kind);
    Relation plain;
    InitRelation(plain);
    Bewertung(p.own.element, &p.leader.element, 0.0, plain, b, 1.0, true);
    Relation rn;
    calc_rel_nvm(p.own.element, &p.leader.element, 0.0, b, r.overtakingSide, rn);
    EXPECT_DOUBLE_EQ(rn.SDXlc, plain.AX + r.f1 * plain.BX);
    EXPECT_DOUBLE_EQ(rn.SDVlc, r.f2 * plain.SDV);
    EXPECT_EQ(rn.regimeClass, ClassifyRegimeW74(rn, b));
  }
}

TEST(LaneChangeRelations, NoFollowerOnTheTargetLaneAcceptsTheChange) {
  const CDrivingBehavior b = w74(LaneChangeRuleTypeOutSideRule);
  TestVehicle own(kKindCar, 100.0, 20.0);
  NeighbourNodePool pool;
  Vordermaenner followers(pool);
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "deceleration-based check" : "outside-rule check");
    const FollowerJudgement judged = calc_rel_nhm_rel(own.element, followers, b, true, wide, 0.0, 100.0, 2);
    EXPECT_EQ(judged.relation.dx, 300.0);
    EXPECT_EQ(judged.relation.regimeClass, kRegimeFree);
    EXPECT_TRUE(judged.accepted);
    EXPECT_EQ(judged.nearest, nullptr);
  }
}

// A desired lane overrides the route; reaching it marks both neighbours
// unusable, and an empty distance becomes the desired-lane distance.
TEST(LaneChangeRelations, DesiredLaneDecidesTheWish) {
  struct Row {
    const char* why;
    int32_t lane;
    int32_t desired;
    int32_t wish;
    bool bothUnusable;
  };
  const Row rows[] = {
      {"below the desired lane: left", 2, 3, kLaneChangeWishLeft, false},
      {"above it: right", 3, 1, kLaneChangeWishRight, false},
      {"on it: no wish, both neighbours unusable", 3, 3, kNoLaneChangeWish, true},
      {"no desired lane and no route: no wish", 2, kNoDesiredLane, kNoLaneChangeWish, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle v(kKindCar, 100.0, 20.0);
    v.element.laneNumber = r.lane;
    v.record.desiredLane = r.desired;
    bool left = false;
    bool right = false;
    double distance = 0.0;
    EXPECT_EQ(WunschSpwRichtung(v.element, true, &left, &right, &distance), r.wish);
    EXPECT_EQ(left && right, r.bothUnusable);
    EXPECT_EQ(distance, r.desired != kNoDesiredLane ? kDesiredLaneDistance : 0.0);
  }
  TestVehicle sentinel(kKindSentinel, 100.0);
  EXPECT_EQ(WunschSpwRichtung(sentinel.element), kNoLaneChangeWish) << "only vehicles have a wish";
}

// The wish of the previous step is worked out once per vehicle and step:
// asked again within the step, the first answer stands although the desired
// lane has changed since; the next step asks anew. The own wish, asked while
// the route state is still the previous step's, is that answer too.
TEST(LaneChangeRelations, ThePreviousStepsWishOncePerStep) {
  run::InitSimulationClock(10);
  TestVehicle v(kKindCar, 100.0, 20.0);
  v.element.laneNumber = 2;
  v.record.desiredLane = 3;
  EXPECT_EQ(PreviousStepWish(v.element), kLaneChangeWishLeft);
  v.record.desiredLane = 1;
  EXPECT_EQ(PreviousStepWish(v.element), kLaneChangeWishLeft) << "the same step";
  run::AdvanceSimulationClock();
  EXPECT_EQ(PreviousStepWish(v.element), kLaneChangeWishRight) << "the next step";

  run::AdvanceSimulationClock();
  v.record.desiredLane = 3;
  bool left = false;
  bool right = false;
  double distance = 0.0;
  EXPECT_EQ(CurrentWish(v.element, left, right, distance), kLaneChangeWishLeft);
  v.record.desiredLane = 1;
  EXPECT_EQ(PreviousStepWish(v.element), kLaneChangeWishLeft) << "kept by the own wish";
  run::InitSimulationClock(10);
}

// Making room: the first leader on an adjacent lane wants to come over and
// is reached, at own speed plus 3 m/s, within 10 s.
TEST(LaneChangeRelations, CooperativeLaneChangeCheck) {
  struct Row {
    const char* why;
    double leftGap;      // m, rear of the left leader to own front
    double leftSpeed;    // m/s
    int32_t leftWants;   // its desired lane (it is on lane 2): 1 wants right
    bool toLeft;
  };
  const Row rows[] = {
      {"wants over, reached in 20 / 3 s", 20.0, 20.0, 1, true},
      {"wants over, reached only in 50 / 3 s", 50.0, 20.0, 1, false},
      {"wants over but pulls away faster than 3 m/s", 20.0, 24.0, 1, false},
      {"keeps its lane", 20.0, 20.0, 2, false},
  };
  const CDrivingBehavior b = w74(LaneChangeRuleTypeOutSideRule);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle own(kKindCar, 100.0, 20.0);
    TestVehicle left(kKindCar, 100.0 + r.leftGap + 4.5, r.leftSpeed);
    left.element.laneNumber = 2;
    left.record.desiredLane = r.leftWants;
    NeighbourNodePool pool;
    Vordermaenner leftLeaders(pool);
    Vordermaenner rightLeaders(pool);
    leftLeaders.Append(&left.element, 0.0);
    // The same vehicle on the right wanting left mirrors the rule.
    TestVehicle right(kKindCar, 100.0 + r.leftGap + 4.5, r.leftSpeed);
    right.element.laneNumber = 1;
    right.record.desiredLane = r.leftWants == 1 ? 2 : 1;
    rightLeaders.Append(&right.element, 0.0);
    bool toLeft = !r.toLeft;
    bool toRight = !r.toLeft;
    CooperativeLaneChangeCheck(leftLeaders, own.element, b, rightLeaders, toLeft, toRight);
    EXPECT_EQ(toLeft, r.toLeft);
    EXPECT_EQ(toRight, r.toLeft);
  }
}

// A follower on the target lane that may pass the vehicle within that lane
// need not accept it as its leader: a fast follower close behind refuses the
// change only when it cannot pass beside.
TEST(LaneChangeRelations, AFollowerThatMayPassBesideIsNotJudged) {
  struct Row {
    const char* why;
    bool overtakeLeft;
    double laneWidth;  // m
    bool accepted;
  } rows[] = {
      {"no passing within the lane: the close fast follower refuses", false, 20.0, false},
      {"passing on the left on a 20 m lane: the follower is not judged", true, 20.0, true},
      {"passing allowed, but a 3.5 m lane leaves no room: it refuses", true, 3.5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    corridortest::CorridorRun run(CarFollowingModelTypeW99, 500.0);
    run.link->GetLane(1)->width = r.laneWidth;
    run.behavior->OvertakingLeftIsPossible = r.overtakeLeft;
    TFahrzeug* vehicle = run.addCar(100.0, 5.0, 5.0);
    TFahrzeug* follower = run.addCar(90.0, 15.0, 15.0);
    follower->simVehicle->lateralPosition = 0.5;
    NeighbourNodePool pool;
    Vordermaenner followers(pool);
    followers.Append(follower, 0.0);
    const FollowerJudgement judged =
        calc_rel_nhm_rel(*vehicle, followers, *run.behavior, false, true, 0.0, 100.0, vehicle->laneNumber + 1);
    EXPECT_EQ(judged.accepted, r.accepted);
    EXPECT_EQ(judged.nearest, follower) << "the nearest follower is named all the same";
  }
}

}  // namespace
}  // namespace zolvan::kernel
