#include "kernel/lanechange/lane_change_decision.h"

#include "car_following_fixture.h"
#include "corridor_fixture.h"
#include "kernel/following/behavior.h"
#include "kernel/following/car_following.h"
#include "kernel/following/driving_state.h"
#include "kernel/following/relation.h"
#include "kernel/conflicts/lane_conflict_gaps.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

constexpr double kNow = 100.0;      // s
constexpr double kStep = 0.1;       // s, the corridor run's time step
constexpr double kOwnPos = 500.0;   // m
constexpr double kEarlierWait = 0.5;  // s of waiting time the vehicle brings along
constexpr double kNone = std::numeric_limits<double>::max();

CDrivingBehavior behaviorFor(LaneChangeRuleType rule) {
  CDrivingBehavior b;
  b.CarFollowingModelType = CarFollowingModelTypeW99;
  testing::setW99Example(b);
  b.LookBackDistMax = 150.0;
  b.LaneChangeRule = rule;
  b.ownMaxDecel = -4.0;
  b.ownAcceptedDecel = -1.0;
  b.ownReductionDistance = 100.0;
  b.trailMaxDecel = -3.0;
  b.trailAcceptedDecel = -0.5;
  b.trailDecelReduction = 1.0;
  b.trailReductionDistance = 100.0;
  b.laneChangeMinGap = 0.5;
  b.SafetyDistFactorLaneChg = 0.6;
  b.FreeDrivingTime = 11.0;
  return b;
}

// V on `lane` with its own leader C, the target lane's leaders (Lt) and
// followers (Ft); every element is a test vehicle outside any lane list.
struct Scene {
  explicit Scene(int32_t lane) : leaders(pool), followers(pool), beyond(pool), beyondBehind(pool) {
    v.element.laneNumber = lane;
    v.record.desiredSpeed = 30.0;
    v.record.speed = 20.0;
    v.record.laneChangeStartMarks = {kEarlierWait, kEarlierWait};
  }
  // An object at `gap` m (rear to V's front; negative: behind V's rear) at `speed`.
  void placeAhead(TestVehicle& e, double gap, double speed) {
    e.element.position = kOwnPos + gap + e.record.length;
    e.record.speed = e.record.desiredSpeed = speed;
  }
  void placeBehind(TestVehicle& e, double gap, double speed) {
    e.element.position = kOwnPos - v.record.length - gap;
    e.record.speed = e.record.desiredSpeed = speed;
  }

  NeighbourNodePool pool;
  TestVehicle v{kKindCar, kOwnPos};
  TestVehicle c{kKindCar};   // own leader, used when `withLeader`
  TestVehicle m{kKindCar};   // target-lane leader, used when `withTargetLeader`
  TestVehicle n{kKindCar};   // target-lane follower, used when `withFollower`
  Vordermaenner leaders;
  Vordermaenner followers;
  Vordermaenner beyond;       // L2, the lane beyond the target lane
  Vordermaenner beyondBehind;  // the vehicles behind V on the lane beyond
  TFahrzeug* ownLeader = nullptr;     // C in a lane list, in place of `c`
  TFahrzeug* targetLeader = nullptr;  // M in a lane list, in place of `m`
  bool withLeader = false;
  bool withTargetLeader = false;
  bool withFollower = false;
  bool wanted = false;
  double laneEnd = 1000.0;  // m

  struct Result {
    bool accepted = false;
    int32_t prepared = 0;
    double demanded = 0.0;
    double waitingLeft = 0.0;
    double waitingRight = 0.0;
  };

  Result decide(int32_t side, const CDrivingBehavior& behavior) {
    if (targetLeader) {
      leaders.Append(targetLeader, 0.0);
    } else if (withTargetLeader) {
      leaders.Append(&m.element, 0.0);
    } else {
      leaders.Append(nullptr, 0.0);
    }
    if (withFollower) followers.Append(&n.element, 0.0);
    Relation own;
    InitRelation(own);
    LaneChangeInputs in;
    if (withLeader || ownLeader) {
      TFahrzeug* deciding = ownLeader ? ownLeader : &c.element;
      in.deciding = deciding;
      in.decidingDistance = deciding->position - kOwnPos;
      if (deciding->simVehicle) {
        Bewertung(v.element, deciding, 0.0, own, behavior, 1.0, true);
        ClassifyRegime(own, behavior);
      }
    }
    in.acceleration = 0.0;
    in.targetLeaders = &leaders;
    in.targetFollowers = &followers;
    in.beyondLeaders = &beyond;
    in.beyondFollowers = &beyondBehind;
    in.relation = &own;
    in.wanted = wanted;
    in.laneEndDistance = laneEnd;
    TaskSpecificData task;
    Result out;
    out.accepted = FzWechseltSpur(v.element, in, side, behavior, out.prepared, out.demanded, task);
    out.waitingLeft = v.record.laneChangeStartMarks[0];
    out.waitingRight = v.record.laneChangeStartMarks[1];
    return out;
  }
};

class LaneChangeDecision : public ::testing::Test {
 protected:
  LaneChangeDecision() : run(CarFollowingModelTypeW99, 2000.0) { run::SetSimulationSecond(kNow); }
  // A follower on the corridor's lane (so it has a behaviour), 4 m/s faster
  // than V and placed so that keeping its safety distance behind V asks
  // `braking` (m/s²) of it; V has waited `waited` s to the left.
  void followerBraking(Scene& s, double braking, double waited) {
    constexpr double kFaster = 4.0;  // m/s
    s.v.record.laneChangeStartMarks[0] = waited;
    s.withFollower = true;
    s.n.element.lane = run.lane();
    s.placeBehind(s.n, 0.0, s.v.record.speed + kFaster);
    const CDrivingBehavior* its = drivingBehaviorOf(s.n.element);
    ASSERT_NE(its, nullptr);
    Relation rel;
    InitRelation(rel);
    const double factor = behaviorFor(LaneChangeRuleTypeOutSideRule).SafetyDistFactorLaneChg;
    Bewertung(s.n.element, &s.v.element, 0.0, rel, *its, factor, false);
    // The braking needed is dv² / 2 over what lies beyond ABX and one second at dv.
    const double dx = rel.ABX + kFaster + kFaster * kFaster / (2.0 * braking);
    s.placeBehind(s.n, dx - s.v.record.length, s.v.record.speed + kFaster);
  }
  corridortest::CorridorRun run;  // the clock at 10 steps per s
};

// Free changes to the left, behind a slow leader (below 60 km/h, so the full
// form decides also under the outside rule).
TEST_F(LaneChangeDecision, FreeChangeToTheLeftBehindASlowLeader) {
  struct Row {
    const char* why;
    std::function<void(Scene&)> setUp;
    bool accepted;
    double waitingLeft;  // s afterwards
  };
  const Row rows[] = {
      {"empty target lane: accepted, the wish adds a step to the waiting time", [](Scene&) {}, true,
       kEarlierWait + kStep},
      {"six-second rule: changed right 3 s ago, refused and the waiting time kept",
       [](Scene& s) { s.v.record.lastLaneChangeRight = kNow - 3.0; }, false, kEarlierWait},
      {"changed right 7 s ago: accepted", [](Scene& s) { s.v.record.lastLaneChangeRight = kNow - 7.0; }, true,
       kEarlierWait + kStep},
      {"at its desired speed the wish lapses: given up, waiting time 0",
       [](Scene& s) { s.v.record.speed = s.v.record.desiredSpeed; }, false, 0.0},
      {"new leader 5 m ahead: too close (needs 3.5 sqrt(v) + 2), refused while the wish grows the wait",
       [](Scene& s) {
         s.withTargetLeader = true;
         s.placeAhead(s.m, 5.0, 20.0);
       },
       false, kEarlierWait + kStep},
      // Closing in on a crawling new leader, V needs room to brake to its
      // speed gently (half a second of the difference, then 3 m/s²), and
      // behind one braking hard, room to stop short of where it stops. The
      // gap that grows with the root of the own speed let a car at 20 m/s
      // move over 40 m behind one at 3 m/s, where it could not stop in time.
      {"own leader crawling, new leader at 3 m/s 40 m ahead: refused (needs 57 m)",
       [](Scene& s) {
         s.placeAhead(s.c, 25.0, 1.0);
         s.withTargetLeader = true;
         s.placeAhead(s.m, 40.0, 3.0);
       },
       false, kEarlierWait + kStep},
      {"the same new leader 60 m ahead: accepted",
       [](Scene& s) {
         s.placeAhead(s.c, 25.0, 1.0);
         s.withTargetLeader = true;
         s.placeAhead(s.m, 60.0, 3.0);
       },
       true, kEarlierWait + kStep},
      {"new leader at 12 m/s 40 m ahead braking at 4 m/s²: refused (it stops 18 m on, V needs 59 m)",
       [](Scene& s) {
         s.placeAhead(s.c, 25.0, 1.0);
         s.withTargetLeader = true;
         s.placeAhead(s.m, 40.0, 12.0);
         s.m.record.acceleration = -4.0;
       },
       false, kEarlierWait + kStep},
      {"target lane hardly better than the own lane: refused",
       [](Scene& s) {
         s.withTargetLeader = true;
         s.placeAhead(s.m, 32.0, 12.0);
       },
       false, kEarlierWait + kStep},
      {"the own leader is a signal head showing red: no wish",
       [](Scene& s) {
         s.c.element.kind = kKindSignal;
         s.c.element.code = 'S';
         s.c.record.signalState = 1;
       },
       false, 0.0},
      {"a curb-lane link: no change for a slow car ahead",
       [this](Scene& s) {
         s.v.element.lane = run.lane();
         run.link->curbLaneOnly = true;
       },
       false, 0.0},
      {"a curb-lane link: a bus dwelling at its stop since the step began is passed",
       [this](Scene& s) {
         s.v.element.lane = run.lane();
         run.link->curbLaneOnly = true;
         s.c.record.ptLine = &s.c;  // any line
         s.c.record.stopStatePrevious = kStopStateHalted;
       },
       true, kEarlierWait + kStep},
      // The follower on the target lane, 4 m/s faster, would have to brake at
      // 0.91 m/s²; the outside rule lets it be asked for 0.9 m/s² up to 1 s
      // of waiting and 0.02 m/s² more per second beyond. The waiting time as
      // the decision began counts, not the one the wish has just grown.
      {"a follower asked for 0.91 m/s² after 1 s of waiting: refused",
       [this](Scene& s) { followerBraking(s, 0.91, 1.0); }, false, 1.0 + kStep},
      {"the same follower after 1.2 s of waiting: accepted",
       [this](Scene& s) { followerBraking(s, 0.91, 1.2); }, true, 1.2 + kStep},
  };
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(1);
    s.withLeader = true;
    s.placeAhead(s.c, 25.0, 12.0);
    r.setUp(s);
    const Scene::Result out = s.decide(kLaneChangeWishLeft, behavior);
    run.link->curbLaneOnly = false;
    s.v.element.lane = nullptr;
    EXPECT_EQ(out.accepted, r.accepted);
    EXPECT_DOUBLE_EQ(out.waitingLeft, r.waitingLeft);
    EXPECT_DOUBLE_EQ(out.waitingRight, kEarlierWait) << "the other side's waiting time is not touched";
    EXPECT_EQ(out.prepared, 0);
    EXPECT_EQ(out.demanded, kNone) << "a free change demands no braking";
  }
}

TEST_F(LaneChangeDecision, WithoutTheOutsideRuleNothingAheadMeansNoFreeChange) {
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeFreeLaneSelection);
  Scene s(1);
  EXPECT_FALSE(s.decide(kLaneChangeWishLeft, behavior).accepted);
  Scene behindSlow(1);
  behindSlow.withLeader = true;
  behindSlow.placeAhead(behindSlow.c, 25.0, 12.0);
  EXPECT_TRUE(behindSlow.decide(kLaneChangeWishLeft, behavior).accepted);
}

// Under the outside rule, back from lane 2 to the right lane with nothing
// ahead on the own lane (20 m/s, wanting 30): the keep-right time (11 s)
// against the leader there.
TEST_F(LaneChangeDecision, ReturnToTheRightUnderTheOutsideRule) {
  struct Row {
    const char* why;
    double leaderGap;    // m
    double leaderSpeed;  // m/s
    double changedLeftAgo;  // s
    bool accepted;
  };
  const Row rows[] = {
      {"reached only after 15 s at the desired speed: back to the right", 145.5, 20.0, 60.0, true},
      {"reached within 6 s, below the keep-right time: stays", 55.5, 20.0, 60.0, false},
      {"the leader there is faster than the desired speed: never holds it back", 40.0, 32.0, 60.0, true},
      {"six-second rule after the change to the left", 145.5, 20.0, 3.0, false},
  };
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(2);
    s.v.record.lastLaneChangeLeft = kNow - r.changedLeftAgo;
    s.withTargetLeader = true;
    s.placeAhead(s.m, r.leaderGap, r.leaderSpeed);
    EXPECT_EQ(s.decide(kLaneChangeWishRight, behavior).accepted, r.accepted);
  }
}

// Wanted changes (the route asks for the right lane) and the follower there.
// With the behaviour's clearance-gap flag a new follower needs only the
// minimum clearance (0.5 m) behind, not two own lengths, and a change at
// about the new leader's speed asks for -0.5 m/s².
TEST_F(LaneChangeDecision, WantedChangeAndTheFollowerOnTheTargetLane) {
  struct Row {
    const char* why;
    std::function<void(Scene&)> setUp;
    bool accepted;
    int32_t prepared;
    double demanded;
    bool clearanceGapFlag = false;
    bool sidewaysHeld = false;  // forced in beside the follower: moves sideways once past it
  };
  auto unsettledFollower = [](Scene& s) {
    s.v.record.speed = 0.0;
    s.withFollower = true;
    s.placeBehind(s.n, 3.0, 0.0);
    s.n.record.lastLaneChangeLeftPrevious = kNow - 1.0;  // just changed lanes
  };
  auto leaderAt = [](double speed) {
    return [speed](Scene& s) {
      s.withTargetLeader = true;
      s.placeAhead(s.m, 60.0, speed);
    };
  };
  // Past its lane end, standing, with the follower's front `behind` m behind
  // its rear (negative: beside its body) at `followerSpeed` and a standing
  // new leader `gap` m ahead.
  auto pastItsLaneEnd = [](double gap, double behind = -3.0, double followerSpeed = 0.0) {
    return [gap, behind, followerSpeed](Scene& s) {
      s.v.record.speed = 0.0;
      s.laneEnd = -1.0;
      s.withFollower = true;
      s.placeBehind(s.n, behind, followerSpeed);
      s.withTargetLeader = true;
      s.placeAhead(s.m, gap, 0.0);
    };
  };
  // Once over it brakes for a new leader 8 m ahead that brakes hard, with
  // a follower `behind` m back at its own speed.
  auto leaderBrakingHard = [](double behind) {
    return [behind](Scene& s) {
      s.v.record.maxDecelerationCache = -7.0;
      s.withTargetLeader = true;
      s.placeAhead(s.m, 8.0, 19.5);
      s.m.record.acceleration = -6.0;
      s.withFollower = true;
      s.placeBehind(s.n, behind, 20.0);
    };
  };
  const Row rows[] = {
      {"once over, braking hard behind a new leader braking hard: not ahead of a follower 15 m behind at its own "
       "speed, which could not fall back in time",
       leaderBrakingHard(15.0), false, 0, kNone},
      {"that follower 40 m behind: accepted", leaderBrakingHard(40.0), true, 0, kNone},
      {"past its lane end, forced in where its body fits between the new leader and follower, the sideways "
       "movement held while the follower's front is beside its body",
       pastItsLaneEnd(5.0), true, 0, kNone, false, true},
      {"the follower's front only just behind its rear (0.3 m): still held", pastItsLaneEnd(5.0, 0.3), true, 0, kNone,
       false, true},
      {"the follower's front clear of its rear (1 m): moves over at once", pastItsLaneEnd(5.0, 1.0), true, 0, kNone},
      {"past its lane end, not ahead of a follower 13 m behind at 18 m/s that could not stop behind it",
       pastItsLaneEnd(5.0, 13.0, 18.0), false, 0, kNone},
      {"that follower 50 m behind: forced in", pastItsLaneEnd(5.0, 50.0, 18.0), true, 0, kNone},
      {"past its lane end, not into a gap shorter than its body", pastItsLaneEnd(2.0), false, 0, kNone},
      {"no six-second rule for a wanted change",
       [](Scene& s) { s.v.record.lastLaneChangeLeft = kNow - 1.0; }, true, 0, kNone},
      {"standing follower 3 m behind that brakes cooperatively: accepted (and prepared, as it brakes for it)",
       [](Scene& s) {
         s.v.record.speed = 0.0;
         s.withFollower = true;
         s.placeBehind(s.n, 3.0, 0.0);
         s.n.record.interactionStatePrevious = kIntacBrakeCoop;
         s.n.record.lastLaneChangeLeftPrevious = kNow - 1.0;
       },
       true, -1, kNone},
      {"the same follower without cooperation, having just changed lanes: refused", unsettledFollower, false, 0,
       kNone},
      {"that follower with the clearance-gap flag: beyond the minimum clearance", unsettledFollower, true, 0, kNone,
       true},
      {"a new leader as fast as V, with the flag: gentle braking asked", leaderAt(20.0), true, 0, -0.5, true},
      {"the same leader without the flag: nothing asked", leaderAt(20.0), true, 0, kNone},
      {"a new leader 0.5 m/s slower, with the flag: nothing asked", leaderAt(19.5), true, 0, kNone, true},
      {"fast follower close behind that brakes cooperatively: refused, but the change is prepared",
       [](Scene& s) {
         s.v.record.speed = 10.0;
         s.laneEnd = 100.0;
         s.withFollower = true;
         s.placeBehind(s.n, 3.0, 15.0);
         s.n.record.interactionStatePrevious = kIntacBrakeCoop;
       },
       false, -1, kNone},
      {"4 m/s faster than the new leader and the new follower: braking demanded",
       [](Scene& s) {
         s.withTargetLeader = true;
         s.placeAhead(s.m, 60.0, 16.0);
         s.withFollower = true;
         s.placeBehind(s.n, 80.0, 16.0);
       },
       true, 0, -1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
    behavior.laneChangeMinGapOnly = r.clearanceGapFlag;
    Scene s(2);
    s.wanted = true;
    r.setUp(s);
    const Scene::Result out = s.decide(kLaneChangeWishRight, behavior);
    EXPECT_EQ(out.accepted, r.accepted);
    EXPECT_EQ(out.prepared, r.prepared);
    EXPECT_EQ(out.demanded, r.demanded);
    EXPECT_EQ(s.v.record.forcingInBeside, r.sidewaysHeld);
    EXPECT_DOUBLE_EQ(out.waitingRight, kEarlierWait) << "a wanted change leaves the waiting time alone";
  }
}

// A leader that crawls close ahead (below 5 m/s, within five own lengths)
// and itself wants to change to the same side goes first: V refuses and
// keeps its waiting time, unless V has just left a parking space.
TEST_F(LaneChangeDecision, ACrawlingLeaderThatWantsTheSameWayGoesFirst) {
  struct Row {
    const char* why;
    double gap;     // m, rear of C to V's front
    double speed;   // m/s of C
    int32_t cDesiredLane;
    bool justDeparted;
    bool accepted;
  };
  const Row rows[] = {
      {"3 m/s, 10 m ahead, wants left too: refused", 10.0, 3.0, 2, false, false},
      {"the same leader wanting nothing: accepted", 10.0, 3.0, kNoDesiredLane, false, true},
      {"wanting left but 20 m ahead (beyond five lengths): accepted", 20.0, 3.0, 2, false, true},
      {"wanting left but at 6 m/s: accepted", 10.0, 6.0, 2, false, true},
      {"V left a parking space 10 m ago: accepted", 10.0, 3.0, 2, true, true},
  };
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(1);
    s.withLeader = true;
    s.placeAhead(s.c, r.gap, r.speed);
    s.c.element.laneNumber = 1;
    s.c.record.desiredLane = r.cDesiredLane;
    if (r.justDeparted) {
      s.v.record.odometer = 110.0;
      s.v.record.parking.edit().lastUnparkingOdometer = 100.0;
    }
    const Scene::Result out = s.decide(kLaneChangeWishLeft, behavior);
    EXPECT_EQ(out.accepted, r.accepted);
    EXPECT_DOUBLE_EQ(out.waitingLeft, r.accepted ? kEarlierWait + kStep : kEarlierWait);
  }
}

// Vehicles coming into the target lane count as leaders there: V's own
// leader changing over (it stays in the target list afterwards) and the
// first leader on the lane beyond changing into the target lane (taken out
// again on return).
TEST_F(LaneChangeDecision, VehiclesComingIntoTheTargetLaneAreLeadersThere) {
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  Scene base(1);
  base.withLeader = true;
  base.placeAhead(base.c, 6.0, 12.0);
  EXPECT_TRUE(base.decide(kLaneChangeWishLeft, behavior).accepted) << "the target lane is empty";

  Scene own(1);
  own.withLeader = true;
  own.placeAhead(own.c, 6.0, 12.0);
  own.c.record.laneChange = 1;  // changing to the left as well
  own.c.record.relativeTargetLane = 1;
  EXPECT_FALSE(own.decide(kLaneChangeWishLeft, behavior).accepted) << "6 m ahead on the target lane: too close";
  ASSERT_NE(own.leaders.First(), nullptr);
  EXPECT_EQ(own.leaders.First()->element, &own.c.element) << "inserted before the empty entry and kept";
  EXPECT_NEAR(own.c.element.position - kOwnPos - own.leaders.First()->distanceOffset,
              own.c.element.position - kOwnPos, 1e-9);

  // C still coming into V's lane from the right, the same way: the target
  // lane's vehicles are V's leaders there, not C. Put in, C hid a car
  // crawling on the target lane beyond it, and a car moving over behind C
  // ran into that one.
  Scene entering(2);
  entering.withLeader = true;
  entering.placeAhead(entering.c, 6.0, 12.0);
  entering.c.record.laneChange = 1;
  entering.c.record.relativeTargetLane = 0;  // its lane number is V's already
  EXPECT_TRUE(entering.decide(kLaneChangeWishLeft, behavior).accepted) << "the target lane is empty";
  for (const Vordermann* n = entering.leaders.First(); n; n = n->next)
    EXPECT_NE(n->element, &entering.c.element) << "not put into the target list";

  Scene beyond(1);
  beyond.withLeader = true;
  beyond.placeAhead(beyond.c, 6.0, 12.0);
  TestVehicle x{kKindCar};
  beyond.placeAhead(x, 8.0, 20.0);
  x.record.laneChange = -1;  // from lane 3 into lane 2
  beyond.beyond.Append(&x.element, 0.0);
  EXPECT_FALSE(beyond.decide(kLaneChangeWishLeft, behavior).accepted) << "8 m ahead: too close";
  for (const Vordermann* n = beyond.leaders.First(); n; n = n->next)
    EXPECT_NE(n->element, &x.element) << "taken out of the target list again";

  // The one coming over is put in by its front, ahead of a lorry of the
  // target lane whose front is a little further back: the lorry's body
  // reaches back beside V (rear `lorryRear` m ahead of V's front).
  for (const auto& [lorryRear, accepted] : {std::pair{-2.0, false}, std::pair{3.0, true}}) {
    SCOPED_TRACE(lorryRear);
    constexpr double kLorryLength = 12.0;  // m
    constexpr double kBehindTheLorrysFront = 1.0;  // m, the front of the one coming over
    // Crawling, so that V may follow the one coming over 4.5 m behind it.
    constexpr double kCrawling = 2.0;  // m/s
    Scene hidden(1);
    hidden.wanted = true;
    hidden.v.record.speed = kCrawling;
    TestVehicle z{kKindCar};
    hidden.placeAhead(z, lorryRear + kLorryLength - kBehindTheLorrysFront - z.record.length, kCrawling);
    z.record.laneChange = -1;  // from lane 3 into lane 2
    hidden.beyond.Append(&z.element, 0.0);
    TestVehicle lorry{kKindHgv};
    lorry.record.length = kLorryLength;
    hidden.placeAhead(lorry, lorryRear, kCrawling);
    hidden.targetLeader = &lorry.element;
    EXPECT_EQ(hidden.decide(kLaneChangeWishLeft, behavior).accepted, accepted);
  }

  Scene moving(1);
  moving.withLeader = true;
  moving.placeAhead(moving.c, 6.0, 12.0);
  TestVehicle y{kKindCar};
  moving.placeAhead(y, 8.0, 20.0);
  y.record.laneChange = 1;  // moving away, further left
  moving.beyond.Append(&y.element, 0.0);
  EXPECT_TRUE(moving.decide(kLaneChangeWishLeft, behavior).accepted);
}

// A vehicle coming over from the lane beyond, ahead of V, is in the middle
// of its own change and brakes for what it finds in the target lane, often
// hard: V, moving in behind it from the other side, keeps the distance a
// vehicle coming over behind V would need (2 m, 1 s of its speed and room
// to brake to the other's speed at 3 m/s²), not just the least lane-change
// gap. A car at 24 m/s moved in 0.6 m behind one that came from the other
// side at its speed and ran into it when it braked.
TEST_F(LaneChangeDecision, BehindAVehicleComingOverFromBeyondVKeepsAFollowersDistance) {
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  struct Row {
    const char* why;
    double ownSpeed;    // m/s
    double gap;         // m, V's front to its rear
    double speed;       // m/s of the one coming over
    bool accepted;
  };
  const Row rows[] = {
      {"12 m ahead at the same 20 m/s: 22 m needed", 20.0, 12.0, 20.0, false},
      {"25 m ahead at the same 20 m/s", 20.0, 25.0, 20.0, true},
      {"26 m ahead, 6 m/s slower: 2 + 20 + 6 m needed", 20.0, 26.0, 14.0, false},
      {"29 m ahead, 6 m/s slower", 20.0, 29.0, 14.0, true},
      {"both standing, 1.5 m apart", 0.0, 1.5, 0.0, false},
      {"both standing, 3 m apart", 0.0, 3.0, 0.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(1);
    s.wanted = true;
    s.v.record.speed = r.ownSpeed;
    TestVehicle over{kKindCar};
    over.element.laneNumber = 3;
    over.record.laneChange = -1;  // from lane 3 into lane 2
    s.placeAhead(over, r.gap, r.speed);
    s.beyond.Append(&over.element, 0.0);
    EXPECT_EQ(s.decide(kLaneChangeWishLeft, behavior).accepted, r.accepted);
  }
}

// Two vehicles that start into one lane from both sides in the same step
// decide side by side and see each other only through the lane beyond. A
// vehicle there that stays where it is (beside V, no reason to change) must
// not hide one farther ahead or behind that moves over in this very step
// (its desired lane is the target lane): V then judges its gap to that one.
// Seen only as the first of the lane beyond, a car 19 m ahead moving into
// the middle lane was missed by the faster car coming from the right, which
// ran into it when it braked for the queue ahead.
TEST_F(LaneChangeDecision, AVehicleMovingOverFromBeyondIsSeenPastOneThatStays) {
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  constexpr int32_t kBeyondLane = 3;
  constexpr int32_t kTargetLane = 2;
  constexpr double kBesideGap = -2.0;  // m: its rear 2 m behind V's front
  struct Row {
    const char* why;
    bool ahead;             // the one moving over is ahead of V (else behind it)
    double gap;             // m, rear to front between the two
    double speed;           // m/s of the one moving over
    bool movesOver;         // its desired lane is the target lane
    bool accepted;
  };
  const Row rows[] = {
      {"moving over 8 m ahead, behind one beside V that stays", true, 8.0, 20.0, true, false},
      {"the same car 8 m ahead staying where it is", true, 8.0, 20.0, false, true},
      {"moving over 60 m ahead: room enough", true, 60.0, 20.0, true, true},
      {"moving over 5 m behind V's rear at 25 m/s, behind one beside V that stays", false, 5.0, 25.0, true, false},
      {"moving over 60 m behind V's rear: room enough", false, 60.0, 25.0, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(1);
    s.withLeader = true;
    s.placeAhead(s.c, 6.0, 12.0);
    TestVehicle staying{kKindCar};
    TestVehicle over{kKindCar};
    staying.element.laneNumber = kBeyondLane;
    over.element.laneNumber = kBeyondLane;
    if (r.movesOver) over.record.desiredLane = kTargetLane;
    if (r.ahead) {
      s.placeAhead(staying, kBesideGap, s.v.record.speed);
      s.placeAhead(over, r.gap, r.speed);
      s.beyond.Append(&staying.element, 0.0);
      s.beyond.Append(&over.element, 0.0);
    } else {
      staying.element.position = kOwnPos - 1.0;
      staying.record.speed = s.v.record.speed;
      s.placeBehind(over, r.gap, r.speed);
      s.beyondBehind.Append(&staying.element, 0.0);
      s.beyondBehind.Append(&over.element, 0.0);
    }
    EXPECT_EQ(s.decide(kLaneChangeWishLeft, behavior).accepted, r.accepted);
    for (const Vordermann* n = s.leaders.First(); n; n = n->next)
      EXPECT_NE(n->element, &over.element) << "taken out of the target list again";
  }

  // A car moving over beside a lorry on the target lane, its front just
  // behind the lorry's: the lorry's rear, 12 m ahead of V, is the gap V has
  // there (too short at 20 m/s), not the car's 18.5 m (long enough).
  constexpr double kLorryLength = 12.0;  // m
  constexpr double kLorryGap = 12.0;     // m
  Scene s(1);
  s.withLeader = true;
  s.placeAhead(s.c, 6.0, 12.0);
  TestVehicle lorry{kKindHgv, 0.0, 0.0, kLorryLength};
  s.placeAhead(lorry, kLorryGap, 20.0);
  s.targetLeader = &lorry.element;
  TestVehicle over{kKindCar};
  over.element.laneNumber = kBeyondLane;
  over.record.laneChange = -1;
  s.placeAhead(over, kLorryGap + kLorryLength - 1.0 - over.record.length, 20.0);
  s.beyond.Append(&over.element, 0.0);
  EXPECT_FALSE(s.decide(kLaneChangeWishLeft, behavior).accepted) << "12 m behind the lorry's rear";
}

// Entries 1 and 2 of a lane-information array: V's lane 1 and the lane 2
// beside it, from the start of the link to `ownEnd` and `targetEnd` (m).
struct LaneEnds {
  LaneEnds(double ownEnd, double targetEnd, int16_t targetNeed) {
    info[1].distance = static_cast<int32_t>(ownEnd);
    info[2].distance = static_cast<int32_t>(targetEnd);
    info[2].need = targetNeed;
    element.laneInfo = info;
    element.laneCount = 2;
  }
  TSpurInfo info[3];
  TStreckenfolge element;
};

// A wanted change onto the lane of a bus that dwells for 10 s more: V gives
// up (its waiting time falls to 0) while there is room for its length and
// 2 m right ahead of the bus, and lines up behind it where the room is
// shorter and the queue there reaches the end of V's lane.
TEST_F(LaneChangeDecision, AWantedChangeLooksPastADwellingBus) {
  constexpr double kBusFrontGap = 8.0;   // m, bus rear to V's front
  constexpr double kBusLength = 12.0;
  const double busFront = kOwnPos + kBusFrontGap + kBusLength;
  const double laneEnd = busFront + 13.0;
  struct Row {
    const char* why;
    double roomAhead;  // m between the bus and the car ahead of it; negative: no car
    double ownEnd;     // m, end of V's lane
    bool givenUp;
  };
  const Row rows[] = {
      {"7 m ahead of the bus: room for 4.5 + 2 m, no lining up", 7.0, laneEnd, true},
      {"6 m: too little, and the car there stands at V's lane end", 6.0, laneEnd, false},
      {"nothing ahead of the bus", -1.0, 2000.0, true},
  };
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(2);
    s.wanted = true;
    LaneEnds ends(r.ownEnd, r.ownEnd, 0);
    ends.info[2].distance = static_cast<int32_t>(r.ownEnd);  // V's own lane is lane 2 here
    s.v.record.route = &ends.element;
    s.v.record.routeEnd = 5000.0;
    TFahrzeug* bus = run.addCar(busFront, 0.0, 0.0);
    bus->simVehicle->length = kBusLength;
    bus->simVehicle->ptLine = bus;  // any line
    bus->simVehicle->stopStatePrevious = kStopStateHalted;
    bus->simVehicle->dwellTimeRemainingPrevious = 10.0;
    TFahrzeug* ahead =
        r.roomAhead >= 0.0 ? run.addCar(busFront + r.roomAhead + corridortest::kCarLengthM, 0.0, 0.0) : nullptr;
    s.targetLeader = bus;
    const Scene::Result out = s.decide(kLaneChangeWishRight, behavior);
    if (r.givenUp) {
      EXPECT_FALSE(out.accepted);
    }
    EXPECT_EQ(out.waitingRight == 0.0, r.givenUp);
    bus->Unlink();
    if (ahead) ahead->Unlink();
  }
}

// A free change to a lane that ends ahead is made only to get past a
// dwelling bus or a parking car on the own lane; a car beside its space
// counts only while it stops V within two own lengths. That holds wherever
// V sees the lane's end, even before its lane-change distance begins (a
// lorry kept right onto an acceleration lane there and had to merge back at
// its end).
TEST_F(LaneChangeDecision, AnEndingLaneOnlyToGetPastAStationaryVehicle) {
  constexpr double kTargetEnd = kOwnPos + 45.0;  // lane 2 ends here
  constexpr int16_t kTargetNeed = 100;          // so V is already within its lane-change distance
  CParkingLot lot;
  lot.link.Set(run.link);
  lot.lane = 1;
  lot.pos = kOwnPos;
  lot.length = 60.0;
  TStreckenfolge lotCurrent, lotNext;
  lotCurrent.link = run.link;
  lotNext.link = run.link;
  lotNext.objectRef = CNetObjectRef(&lot);
  lotCurrent.next = &lotNext;
  enum class Leader { Driving, DwellingBus, BesideItsSpace };
  struct Row {
    const char* why;
    Leader leader;
    double gap;  // m, its rear to V's front
    std::vector<double> queue;  // fronts (m from V) of standing cars ahead of it
    bool accepted;
    int16_t targetNeed = kTargetNeed;
  };
  const Row rows[] = {
      {"a driving leader: no reason", Leader::Driving, 18.0, {}, false},
      {"the same, the lane's end in sight before its lane-change distance", Leader::Driving, 18.0, {}, false, 0},
      {"a bus dwelling ahead, room in front of it", Leader::DwellingBus, 18.0, {}, true},
      {"a bus dwelling ahead, queued up to the lane's end", Leader::DwellingBus, 18.0, {37.0, 43.5}, false},
      {"a car pulling in beside its space 3.5 m ahead", Leader::BesideItsSpace, 3.5, {}, true},
      {"the same car 15.5 m ahead: more than two lengths away", Leader::BesideItsSpace, 15.5, {}, false},
  };
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(1);
    LaneEnds ends(2000.0, kTargetEnd, r.targetNeed);
    s.v.record.route = &ends.element;
    s.v.record.routeEnd = 5000.0;
    const double length = r.leader == Leader::DwellingBus ? 12.0 : corridortest::kCarLengthM;
    TFahrzeug* c = run.addCar(kOwnPos + r.gap + length, 0.0, 0.0);
    c->simVehicle->length = length;
    if (r.leader == Leader::Driving) c->simVehicle->speed = 5.0;
    if (r.leader == Leader::DwellingBus) {
      c->simVehicle->ptLine = c;  // any line
      c->simVehicle->stopStatePrevious = kStopStateHalted;
      c->simVehicle->dwellTimeRemainingPrevious = 10.0;
    }
    if (r.leader == Leader::BesideItsSpace) {
      c->simVehicle->parkingLot = &lot;
      c->simVehicle->route = &lotCurrent;
    }
    std::vector<TFahrzeug*> queue;
    for (double front : r.queue) queue.push_back(run.addCar(kOwnPos + front, 0.0, 0.0));
    s.ownLeader = c;
    const Scene::Result out = s.decide(kLaneChangeWishLeft, behavior);
    EXPECT_EQ(out.accepted, r.accepted);
    EXPECT_DOUBLE_EQ(out.waitingLeft, r.accepted ? kEarlierWait + kStep : 0.0);
    c->Unlink();
    for (TFahrzeug* e : queue) e->Unlink();
  }
}

// With reduced-speed areas on the target lane considered, a free change
// from behind an area must gain more than 0.5 m/s² over the decided
// acceleration behind the new leader; without them an area ahead is no
// reason for a change.
TEST_F(LaneChangeDecision, BehindAReducedSpeedAreaTheChangeMustGainAcceleration) {
  struct Row {
    const char* why;
    bool considered;
    double leaderGap;  // m ahead on the target lane; negative: none
    bool accepted;
  };
  const Row rows[] = {
      {"areas not considered: the area ahead is no reason", false, -1.0, false},
      {"considered, nothing on the target lane: free acceleration there", true, -1.0, true},
      {"considered, a car standing 40 m ahead there: no gain", true, 40.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
    behavior.targetLaneRSA = r.considered;
    Scene s(1);
    s.v.record.vehicleType = run.type;
    s.v.record.speed = 10.0;
    TestVehicle area{kKindReducedSpeedArea};
    area.element.position = kOwnPos + 30.0;
    s.ownLeader = &area.element;
    TestVehicle far{kKindCar};
    if (r.leaderGap >= 0.0) {
      s.withTargetLeader = true;
      s.placeAhead(s.m, r.leaderGap, 0.0);
      s.m.record.vehicleType = run.type;
    } else {
      // Something far beyond the look-ahead stands for the empty lane.
      s.targetLeader = &far.element;
      far.element.position = kOwnPos + 1000.0;
      far.record.speed = far.record.desiredSpeed = 30.0;
      far.record.vehicleType = run.type;
    }
    EXPECT_EQ(s.decide(kLaneChangeWishLeft, behavior).accepted, r.accepted);
  }
}

// A bicycle on the target lane that V can pass within that lane does not
// decide, as long as passing it needs no harder braking than the change may
// ask for: V (25 m/s) on lane 2 changes right, where it would ride at 0.74
// of the lane width, the bicycle (4 m/s) at 0.15 (0.87 m between them) or
// 0.3 (0.35 m).
TEST_F(LaneChangeDecision, ABicycleOnTheTargetLaneIsPassedWithinTheLane) {
  struct Row {
    const char* why;
    double bikeY;     // share of the lane width
    double bikeFront; // m ahead of V's front
    bool overtaking;
    bool accepted;
  };
  const Row rows[] = {
      {"wide room beside the bicycle: passed at speed, the lane is free", 0.15, 40.0, true, true},
      {"little room 12 m ahead: slowing to about 5 m/s to pass means braking hard", 0.3, 12.0, true, false},
      {"no passing within lanes: the bicycle 40 m ahead is too slow a leader", 0.15, 40.0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeFreeLaneSelection);
    behavior.OvertakingLeftIsPossible = r.overtaking;
    behavior.lateralMinDist0 = 0.2;
    behavior.lateralMinDist50 = 0.6;
    Scene s(2);
    s.v.element.lane = run.lane();  // its lane is as wide as the target lane
    s.v.record.vehicleType = run.type;
    s.v.record.maxDecelerationCache = -7.5;  // as the pass's first braking computes it
    s.v.record.speed = 25.0;
    s.withLeader = true;
    s.placeAhead(s.c, 20.5, 12.0);
    TFahrzeug* bike = run.addCar(kOwnPos + r.bikeFront, 4.0, 4.0);
    bike->kind = kKindBike;
    bike->simVehicle->length = 2.0;
    bike->simVehicle->width = 0.6;
    bike->simVehicle->lateralPosition = r.bikeY;
    s.targetLeader = bike;
    EXPECT_EQ(s.decide(kLaneChangeWishRight, behavior).accepted, r.accepted);
    s.v.element.lane = nullptr;
    bike->Unlink();
  }
}

// V behind a standing vehicle M with a stop object ahead of M: V lines up
// only when its next route element and M's current one end at the same stop
// of the kind the stop object marks.
TEST(LaneChangeStops, BoundForTheSameStop) {
  IPTLineStop stopA, stopB;
  CParkingLot lot;
  struct Row {
    const char* why;
    CNetObjectBase* vNext;     // object ending V's next route element
    CNetObjectBase* mCurrent;  // object ending M's current route element
    char code;                 // of the stop object ahead of M
    bool bound;
  };
  const Row rows[] = {
      {"both at line stop A", &stopA, &stopA, 'H', true},
      {"V bound for another stop", &stopB, &stopA, 'H', false},
      {"both at the parking lot", &lot, &lot, 'P', true},
      {"a parking lot behind a public-transport stop object", &lot, &lot, 'H', false},
      {"a stop sign", &stopA, &stopA, ' ', false},
      {"V's next element ends at nothing", nullptr, &stopA, 'H', false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TStreckenfolge vCurrent, vNext, mCurrent;
    vCurrent.next = &vNext;
    vNext.objectRef = CNetObjectRef(r.vNext);
    mCurrent.objectRef = CNetObjectRef(r.mCurrent);
    TestVehicle v{kKindBus}, m{kKindBus}, stop{kKindStopObject};
    v.record.route = &vCurrent;
    m.record.route = &mCurrent;
    stop.element.code = r.code;
    EXPECT_EQ(BoundForSameStop(v.element, m.element, stop.element), r.bound);
  }
}

// The target lane fed from two sides behind V (a roundabout's circulating
// lane and an entry joining it part-way): the nearest follower stands 10 m
// behind V's rear at its yield line, another comes on along the lane. The
// change waits for a moving follower closer than the gap its body needs; the
// nearest alone let a car move over at a standstill in front of one at 13 m/s.
TEST_F(LaneChangeDecision, EveryMovingFollowerNeedsItsBodyGap) {
  constexpr double kStandingGapM = 10.0;  // more than two own lengths: the standing one accepts
  struct Row {
    const char* why;
    double gap;    // m, the other follower's front to V's rear
    double speed;  // m/s
    bool accepted;
  };
  const Row rows[] = {
      {"13 m/s at 12 m: refused (needs about 31 m)", 12.0, 13.0, false},
      {"13 m/s at 40 m: accepted", 40.0, 13.0, true},
      {"crawling at 1 m/s at 12 m: accepted", 12.0, 1.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Scene s(1);
    s.v.record.speed = 1.0;
    s.v.record.desiredSpeed = 10.0;
    s.wanted = true;
    s.withFollower = true;
    s.n.element.lane = run.lane();
    s.placeBehind(s.n, kStandingGapM, 0.0);
    TestVehicle other(kKindCar);
    other.element.lane = run.lane();
    s.placeBehind(other, row.gap, row.speed);
    s.followers.Append(&other.element, 0.0);
    EXPECT_EQ(s.decide(kLaneChangeWishLeft, behaviorFor(LaneChangeRuleTypeFreeLaneSelection)).accepted,
              row.accepted);
  }
}

// Two links side by side, one with a second lane, and a conflict area
// between them of one lane conflict over the same stretch of each, in a
// started kernel run.
constexpr double kZoneLinkM = 300.0;
constexpr double kZoneStartM = 200.0;
constexpr double kZoneEndM = 204.0;
struct ZoneRun {
  CLink* major = nullptr;  // link 1
  CLink* minor = nullptr;  // link 2
  CLaneConflict* conflict = nullptr;
  std::unique_ptr<zolvan::testing::GlobalKernelRun> run;
  const simdata::CLaneConflictSimData& lanes() const {
    return *conflict->GetSimDataAs<simdata::CLaneConflictSimData>();
  }
};
ZoneRun runWithAZone(CLink* ZoneRun::*widened, uint32_t laneOf1, uint32_t laneOf2, LaneConflictType type) {
  constexpr double kLinkApartM = 50.0;
  constexpr double kVisibilityM = 100.0;
  constexpr double kGapS = 0.5;
  ZoneRun z;
  auto net = std::make_unique<CNetwork>();
  net->GetSimulation().simPeriod = 3600;
  z.major = zolvan::testing::AddStraightLink(*net, 1, 0.0, kZoneLinkM);
  z.minor = zolvan::testing::AddStraightLink(*net, 2, kLinkApartM, kZoneLinkM);
  (z.*widened)->AddLane(zolvan::testing::kTestLaneWidthM);
  auto area = net->GetManager<CConflictArea>().New(1);
  area->link1.Set(z.major);
  area->link2.Set(z.minor);
  area->status = ConflictAreaStatusTwoYieldsOne;
  area->visibLink1 = area->visibLink2 = kVisibilityM;
  area->frontGapDef = area->rearGapDef = kGapS;
  area->anticipRoutes = 0.0;
  area->AddLaneConflict(laneOf1, laneOf2, type, kZoneStartM, kZoneEndM, kZoneStartM, kZoneEndM);
  z.conflict = area->laneConflicts[0].get();
  net->InsertObject(std::move(area), "");
  z.run = std::make_unique<zolvan::testing::GlobalKernelRun>(std::move(net));
  z.run->Start();
  return z;
}

// Lists `other`, on lane 1 of `link` and braking at 4.6 m/s² at most, in
// the marker's gap list: its front `gap` m before the zone's end, reaching
// the zone's start in `in` s and its rear leaving it in `out` s.
::testing::AssertionResult listAtZone(TFahrzeug& marker, const simdata::CLaneConflictSimData& lanes,
                                      TestVehicle& other, CLink* link, double gap, double in, double out) {
  other.element.lane = link->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>();
  other.element.position = lanes.GetOtherVehicle(&marker)->position - gap;
  other.record.maxDecelerationCache = -4.6;
  LaneConflictGap e;
  e.vehicle = &other.element;
  e.gap = gap;
  e.frontIn = in;
  e.out = out;
  if (!InsertGap(marker, e)) return ::testing::AssertionFailure() << "the gap list did not take the vehicle";
  return ::testing::AssertionSuccess();
}

// Link 2's left lane crosses link 1 over 200-204 m and gives way there (a
// roundabout entry's inner lane crossing the outer circle lane); V drives on
// link 2's right lane and wants to move over to the left. A change that puts
// V's front inside that zone is judged as if V stood at the zone's start:
// it waits for whoever is in the zone or comes before V could clear it.
// Judged where it is, V was in the zone already and went, and stood across
// the lane it gives way to, beside the car on it.
TEST(LaneChangeIntoAYieldingZone, IsJudgedAsAtTheZoneStart) {
  constexpr double kCrawlM = 2.5;  // m/s: V creeps on in a queue, faster than a stop at the line
  struct Row {
    const char* why;
    double frontAt;   // m, V's front on link 2
    bool withOther;   // a car on link 1
    double otherGap;  // m, its front to the zone's end
    double otherSpeed;
    double otherIn;   // s, its front reaches the zone start
    double otherOut;  // s, its rear leaves the zone
    bool accepted;
  };
  const Row rows[] = {
      {"front 2 m into the zone, nobody on link 1: accepted", kZoneStartM + 2.0, false, 0.0, 0.0, 0.0, 0.0, true},
      {"front 2 m into the zone, a car in the zone beside it: refused", kZoneStartM + 2.0, true, 2.0, 3.0, 0.0, 2.0,
       false},
      {"front 2 m into the zone, a car coming in within a second: refused", kZoneStartM + 2.0, true, 12.0, 10.0, 0.8,
       1.7, false},
      {"front 2 m into the zone, the car still a minute away: accepted", kZoneStartM + 2.0, true, 90.0, 10.0, 60.0,
       61.0, true},
      {"front 10 m before the zone, a car in it for 5 s more: accepted, V can stop at the start on the new lane",
       kZoneStartM - 10.0, true, 2.0, 0.5, 0.0, 5.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const ZoneRun z = runWithAZone(&ZoneRun::minor, 1, 2, LaneConflictTypeCrossing);
    const auto& lanes = z.lanes();
    TFahrzeug* marker = lanes.secondMarker();
    ASSERT_FALSE(lanes.GetRightOfWay(marker));

    Scene s(1);
    s.v.element.position = row.frontAt;
    s.v.element.lane = z.minor->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>();
    s.v.record.speed = kCrawlM;
    s.v.record.desiredSpeed = 10.0;
    s.v.record.maxDecelerationCache = -7.0;
    s.v.record.odometer = 1000.0;
    TestVehicle other(kKindCar, 0.0, row.otherSpeed);
    if (row.withOther) {
      ASSERT_TRUE(listAtZone(*marker, lanes, other, z.major, row.otherGap, row.otherIn, row.otherOut));
    }
    s.targetLeader = marker;
    s.wanted = true;
    EXPECT_EQ(s.decide(kLaneChangeWishLeft, behaviorFor(LaneChangeRuleTypeFreeLaneSelection)).accepted,
              row.accepted);
    ClearGapList(*marker);
  }
}

// Link 2 merges into link 1's right lane over 200-204 m and gives way
// there (a roundabout's entry joining the outer circle lane); V drives on
// link 1's left lane, 15 m before the zone at 10 m/s, and wants to move
// over to the right. Link 1 has the right of way, but one merging from
// link 2 that is in the zone or can no longer stop before it merges all
// the same: V waits for it rather than move over beside it. Moving over
// regardless, a circulating car came alongside an entering one in the
// outer lane.
TEST(LaneChangeIntoAMerge, WaitsForOneThatCanNoLongerYield) {
  constexpr double kSpeedMs = 10.0;  // V enters the zone after 1.5 s
  struct Row {
    const char* why;
    double otherGap;    // m, its front to the zone's end
    double otherSpeed;  // m/s, braking at 4.6 m/s² at most
    double otherIn;     // s, its front reaches the zone start
    double otherOut;    // s, its rear leaves the zone
    bool accepted;
  };
  const Row rows[] = {
      {"merging, 6 m short of the zone at 15 m/s, cannot stop, still there when V comes: refused", 10.0, 15.0, 0.4,
       1.9, false},
      {"merging, in the zone and still there when V comes: refused", 2.0, 3.0, 0.0, 2.0, false},
      {"merging, in the zone and gone before V comes: accepted", 2.0, 3.0, 0.0, 1.0, true},
      {"merging, 56 m short of the zone, can still stop and yields: accepted", 60.0, 10.0, 5.6, 6.4, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const ZoneRun z = runWithAZone(&ZoneRun::major, 1, 1, LaneConflictTypeMerging);
    const auto& lanes = z.lanes();
    TFahrzeug* marker = lanes.firstMarker();
    ASSERT_TRUE(lanes.GetRightOfWay(marker));

    Scene s(2);
    s.v.element.position = kZoneStartM - 15.0;
    s.v.element.lane = z.major->GetLane(2)->GetSimDataAs<simdata::CLaneSimData>();
    s.v.record.speed = kSpeedMs;
    s.v.record.desiredSpeed = kSpeedMs;
    s.v.record.maxDecelerationCache = -7.0;
    s.v.record.odometer = 1000.0;
    TestVehicle other(kKindCar, 0.0, row.otherSpeed);
    ASSERT_TRUE(listAtZone(*marker, lanes, other, z.minor, row.otherGap, row.otherIn, row.otherOut));
    s.targetLeader = marker;
    s.wanted = true;
    EXPECT_EQ(s.decide(kLaneChangeWishRight, behaviorFor(LaneChangeRuleTypeFreeLaneSelection)).accepted,
              row.accepted);
    ClearGapList(*marker);
  }
}

// Link 1 (100 m) with a second lane on its left and connector 3 leaving its
// right lane at 90 m (an exit that leaves a roundabout's outer lane part-way
// along the circle), in a started kernel run. V, on the left lane and
// crawling at 3 m/s, wants to move over to the right. A vehicle that has
// driven on past the exit onto the connector is in neither list of the
// right lane, which the neighbour searches walk from V's front on; while
// its rear is still on that lane, its body lies there beside V's, or close
// behind V's rear as a follower would. Moving over regardless, a lorry on a
// roundabout's inner lane swept into the body of the lorry beside it that
// was turning off to the exit.
TEST(LaneChangeBesideAnExit, WaitsForTheBodyStillOnTheTargetLane) {
  constexpr double kExitM = 90.0;
  constexpr double kLorryM = 12.0;
  constexpr double kCarM = 4.5;
  constexpr double kSpeedMs = 3.0;
  struct Row {
    const char* why;
    double frontAt;     // m, V's front on link 1
    double length;      // m, V's
    bool withOther;
    double otherFront;  // m on the connector, which starts at the exit
    double otherLength;
    double otherSpeed;  // m/s
    bool accepted;
  };
  const Row rows[] = {
      {"nobody on the connector: accepted", 95.0, kLorryM, false, 0.0, 0.0, 0.0, true},
      {"a lorry 1 m onto the connector, its body beside V's: refused", 95.0, kLorryM, true, 1.0, kLorryM, 5.0, false},
      {"its front 6 m ahead of V's, its rear still on the right lane: refused", 95.0, kLorryM, true, 11.0, kLorryM,
       5.0, false},
      {"its rear past the exit, on the connector that leads away: accepted", 95.0, kLorryM, true, 13.0, kLorryM, 5.0,
       true},
      {"a car 2 m behind V's rear, closing in at 2 m/s: refused", 97.0, kCarM, true, 0.5, kCarM, 5.0, false},
      {"the same car crawling behind V: accepted", 97.0, kCarM, true, 0.5, kCarM, 1.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto net = std::make_unique<CNetwork>();
    const zolvan::testing::TwoLinks links = zolvan::testing::AddTwoLinksWithConnector(*net);
    links.link1->AddLane(zolvan::testing::kTestLaneWidthM);
    ASSERT_DOUBLE_EQ(links.connector->fromPos, kExitM);
    net->GetSimulation().SetState(SimulationState::Started);  // so that the lanes get their exit points
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();
    setMaxVehicleLength(kLorryM);

    Scene s(2);
    s.v.element.position = row.frontAt;
    s.v.element.lane = links.link1->GetLane(2)->GetSimDataAs<simdata::CLaneSimData>();
    s.v.record.length = row.length;
    s.v.record.speed = kSpeedMs;
    s.v.record.desiredSpeed = 10.0;
    s.wanted = true;
    TestVehicle other(kKindHgv, row.otherFront, row.otherSpeed, row.otherLength);
    if (row.withOther) links.connector->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(&other.element);
    EXPECT_EQ(s.decide(kLaneChangeWishRight, behaviorFor(LaneChangeRuleTypeFreeLaneSelection)).accepted,
              row.accepted);
    if (row.withOther) other.element.Unlink();
    setMaxVehicleLength(kDefaultMaxVehicleLength);
  }
}

}  // namespace
}  // namespace zolvan::kernel
