#include "kernel/lanechange/lane_change_decision.h"

#include "car_following_fixture.h"
#include "corridor_fixture.h"
#include "kernel/following/behavior.h"
#include "kernel/following/car_following.h"
#include "kernel/following/fahrzustand.h"
#include "kernel/following/relation.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/neighbour_list.h"
#include "kernel/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/opcore/streckenfolge.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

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
  explicit Scene(int32_t lane) : leaders(pool), followers(pool) {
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
    if (withTargetLeader) {
      leaders.Append(&m.element, 0.0);
    } else {
      leaders.Append(nullptr, 0.0);
    }
    if (withFollower) followers.Append(&n.element, 0.0);
    Relation own;
    InitRelation(own);
    LaneChangeInputs in;
    if (withLeader) {
      in.deciding = &c.element;
      in.decidingDistance = c.element.position - kOwnPos;
      Bewertung(v.element, &c.element, 0.0, own, behavior, 1.0, true);
      ClassifyRegime(own, behavior);
    }
    in.acceleration = 0.0;
    in.targetLeaders = &leaders;
    in.targetFollowers = &followers;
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
TEST_F(LaneChangeDecision, WantedChangeAndTheFollowerOnTheTargetLane) {
  struct Row {
    const char* why;
    std::function<void(Scene&)> setUp;
    bool accepted;
    int32_t prepared;
    double demanded;
  };
  const Row rows[] = {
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
      {"the same follower without cooperation, having just changed lanes: refused",
       [](Scene& s) {
         s.v.record.speed = 0.0;
         s.withFollower = true;
         s.placeBehind(s.n, 3.0, 0.0);
         s.n.record.lastLaneChangeLeftPrevious = kNow - 1.0;
       },
       false, 0, kNone},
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
  const CDrivingBehavior behavior = behaviorFor(LaneChangeRuleTypeOutSideRule);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene s(2);
    s.wanted = true;
    r.setUp(s);
    const Scene::Result out = s.decide(kLaneChangeWishRight, behavior);
    EXPECT_EQ(out.accepted, r.accepted);
    EXPECT_EQ(out.prepared, r.prepared);
    EXPECT_EQ(out.demanded, r.demanded);
    EXPECT_DOUBLE_EQ(out.waitingRight, kEarlierWait) << "a wanted change leaves the waiting time alone";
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

}  // namespace
}  // namespace zolvan::kernel
