#include "kernel/lanechange/lane_change_check.h"

#include "car_following_fixture.h"
#include "kernel/following/regime_action.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

constexpr double kOwnPos = 100.0;  // m
constexpr double kNone = std::numeric_limits<double>::max();
constexpr uint32_t kCarType = 100;
constexpr uint32_t kCarClass = 10;

// A three-lane link with cars of type 100 (class 10), run at 10 steps per s;
// the test vehicles stand beside the lane lists, on the lane records.
std::unique_ptr<CNetwork> threeLanes() {
  auto net = std::make_unique<CNetwork>();
  zolvan::testing::SetShortRun(net->GetSimulation());
  CLink* link = zolvan::testing::AddStraightLink(*net, 1, 0.0, 1000.0);
  link->AddLane(zolvan::testing::kTestLaneWidthM);
  link->AddLane(zolvan::testing::kTestLaneWidthM);
  net->GetVehicleTypeManager().Insert(net->GetVehicleTypeManager().New(kCarType));
  auto cars = net->GetVehicleClassManager().New(kCarClass);
  cars->vehTypes = {kCarType};
  net->GetVehicleClassManager().Insert(std::move(cars));
  return net;
}

class LaneChangeCheck : public ::testing::Test {
 protected:
  LaneChangeCheck() : run(threeLanes()), lists(pool) {
    run::InitSimulationClock(10);
    run::SetSimulationSecond(100.0);
    behavior.CarFollowingModelType = CarFollowingModelTypeW99;
    testing::setW99Example(behavior);
    behavior.LaneChangeRule = LaneChangeRuleTypeFreeLaneSelection;
    v.record.desiredSpeed = 30.0;
    v.record.vehicleType = &run.network->GetVehicleTypeManager().Get(kCarType);
  }

  CLink& link() const { return run.network->GetLinkManager().Get(1); }
  // Puts V on `lane` (1 is the rightmost), beside the lane's list.
  void onLane(int32_t lane) {
    v.element.laneNumber = lane;
    v.element.lane = link().GetLane(static_cast<uint32_t>(lane))->GetSimDataAs<simdata::CLaneSimData>();
  }
  // An empty lane beside: its leader list holds the one empty entry.
  static void empty(Vordermaenner& leaders) { leaders.Append(nullptr, 0.0); }

  struct Outcome {
    bool started = false;
    int32_t targetLane = 0;
    int32_t direction = 0;
    double demanded = kNone;
  };
  Outcome check(bool mergeLeft = false, bool mergeRight = false, const IntacData* best = nullptr) {
    IntacData nothing;
    InitRelationScratch(nothing);
    nothing.acceleration = 0.0;
    Outcome out;
    out.targetLane = v.element.laneNumber;
    const int32_t lanes = static_cast<int32_t>(link().GetNumLanes());
    out.started = PruefeSpw(v.element, best ? *best : nothing, v.element.laneNumber < lanes, v.element.laneNumber > 1,
                            mergeLeft, mergeRight, lists, out.targetLane, nullptr, behavior, 1000.0, out.direction,
                            out.demanded, task);
    return out;
  }

  zolvan::testing::GlobalKernelRun run;
  CDrivingBehavior behavior;
  NeighbourNodePool pool;
  NeighbourLists lists;
  TaskSpecificData task;
  TestVehicle v{kKindCar, kOwnPos, 20.0};
};

TEST_F(LaneChangeCheck, ATramNeverChangesLanes) {
  v.element.kind = kKindTram;
  onLane(1);
  v.record.desiredLane = 2;
  empty(lists.left);
  const Outcome out = check();
  EXPECT_FALSE(out.started);
  EXPECT_EQ(v.record.pendingLaneChange, 0);
  v.element.kind = kKindCar;
  EXPECT_TRUE(check().started) << "a car with the same wish changes";
}

// A vehicle ahead within the own lane, overlapping V's front, blocks the
// side it sits on: blocked on the left, V still tries the right; blocked on
// the right, it gives up.
TEST_F(LaneChangeCheck, ABlockedSideAndTheOtherOne) {
  struct Row {
    const char* why;
    int32_t desiredLane;
    double blockerY;  // lateral position of the vehicle in the own lane
    bool started;
    int32_t target;
  };
  const Row rows[] = {
      {"wish right, blocked on the left: changes right", 1, 0.8, true, 1},
      {"wish right, blocked on the right: stays", 1, 0.2, false, 2},
      {"wish left, blocked on the left: the right is tried but not wished for", 3, 0.8, false, 2},
      {"wish left, blocked on the right: changes left", 3, 0.2, true, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    lists.ReleaseAll();
    v.record.pendingLaneChange = 0;
    onLane(2);
    v.record.desiredLane = r.desiredLane;
    TestVehicle blocker{kKindBike, kOwnPos + 1.0, 5.0, 2.0};
    blocker.record.lateralPosition = r.blockerY;
    lists.own.Append(&blocker.element, 0.0);
    empty(lists.left);
    empty(lists.right);
    const Outcome out = check();
    EXPECT_EQ(out.started, r.started);
    EXPECT_EQ(out.targetLane, r.target);
    EXPECT_EQ(v.record.pendingLaneChange, r.started ? r.target - 2 : 0);
  }
}

// Two cooperation flags make both sides wanted; neither change is possible
// (the new leader is too close on both), and what the right side hands back
// replaces what the left side did: here no braking, where the left side
// asked for -1.0 m/s².
TEST_F(LaneChangeCheck, WithBothSidesWantedTheRightSideHasTheLastWord) {
  behavior.coopLaneChange = true;
  onLane(2);
  TestVehicle leftLeader{kKindCar, kOwnPos + 2.0 + 4.5, 16.0};
  TestVehicle leftFollower{kKindCar, kOwnPos - 4.5 - 60.0, 16.0};
  TestVehicle rightLeader{kKindCar, kOwnPos + 2.0 + 4.5, 19.5};
  lists.left.Append(&leftLeader.element, 0.0);
  lists.leftFollowers.Append(&leftFollower.element, 0.0);
  lists.right.Append(&rightLeader.element, 0.0);
  const Outcome out = check(true, true);
  EXPECT_FALSE(out.started);
  EXPECT_EQ(out.direction, 0);
  EXPECT_EQ(out.demanded, kNone);

  // The left side alone hands back its demand.
  lists.ReleaseAll();
  lists.left.Append(&leftLeader.element, 0.0);
  lists.leftFollowers.Append(&leftFollower.element, 0.0);
  empty(lists.right);
  const Outcome leftOnly = check(false, true);
  EXPECT_FALSE(leftOnly.started);
  EXPECT_EQ(leftOnly.demanded, -1.0) << "4 m/s faster than the new leader and the new follower";
}

// A free change to the left behind a slow leader is accepted by the gap
// check; a lane marking that forbids cars to change left keeps V on its
// lane, while a change the route asks for is made across it.
TEST_F(LaneChangeCheck, AFreeChangeObeysTheLaneMarkingsAWantedOneDoesNot) {
  TestVehicle slow{kKindCar, kOwnPos + 25.0, 12.0};
  slow.record.desiredSpeed = 12.0;
  IntacData best;
  InitRelationScratch(best);
  best.acceleration = 0.0;
  best.object = &slow.element;
  best.distance = 25.0;
  struct Row {
    const char* why;
    bool marked;
    int32_t desiredLane;
    bool started;
  };
  const Row rows[] = {
      {"free change, no marking", false, kNoDesiredLane, true},
      {"free change across a no-left marking for cars", true, kNoDesiredLane, false},
      {"wanted change across the marking", true, 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    lists.ReleaseAll();
    v.record.pendingLaneChange = 0;
    link().GetLane(1)->noLnChLVehClasses = r.marked ? std::vector<uint32_t>{kCarClass} : std::vector<uint32_t>{};
    onLane(1);
    v.record.desiredLane = r.desiredLane;
    lists.own.Append(&slow.element, 0.0);
    empty(lists.left);
    EXPECT_EQ(check(false, false, &best).started, r.started);
  }
}

}  // namespace
}  // namespace zolvan::kernel
