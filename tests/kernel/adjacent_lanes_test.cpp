#include "kernel/lanechange/consider_adjacent_lanes.h"

#include "kernel/following/acceleration.h"
#include "kernel/following/car_following.h"
#include "kernel/following/interaction_pass.h"
#include "kernel/following/regime_action.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/corridor_network.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/kernel/car_following_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr uint32_t kResolution = 10;  // steps per s
constexpr uint32_t kBehaviorNo = 1;
constexpr uint32_t kTypeNo = 100;
constexpr double kLinkLengthM = 1000.0;
constexpr double kLaneWidthM = 3.5;
constexpr double kCarLengthM = 4.5;
constexpr double kCarWidthM = 1.8;
constexpr double kFreeRoadM = 250.0;  // the decision so far: nothing within the look-ahead
constexpr double kKmh = 1.0 / 3.6;
constexpr double kNowS = 10.0;

// Three links side by side, far apart: link 1 with three lanes, link 2 with
// one, link 3 with two; one W74 behaviour with its defaults for every
// vehicle and one car type with flat acceleration functions. Vehicles are
// placed by hand; `collect` and `consider` do for one of them what the
// interaction pass does before its decision and after it.
class AdjacentRun : public zolvan::testing::GlobalKernelRun {
 public:
  AdjacentRun()
      : GlobalKernelRun(makeNetwork()),
        behavior(&network->GetDrivingBehaviorManager().Get(kBehaviorNo)),
        type(&network->GetVehicleTypeManager().Get(kTypeNo)),
        lists(TBBTLS::getTBBTLS().neighbourNodes) {
    InstallTypeRecord(type, std::make_unique<simdata::CVehicleTypeSimData>(testing::flatFunctions()));
    Start();
    // Vehicles that entered in this step have no followers yet.
    run::SetSimulationSecond(kNowS);
  }
  ~AdjacentRun() { lists.ReleaseAll(); }

  CLink& link(uint32_t number) const { return network->GetLinkManager().Get(number); }
  simdata::CLaneSimData* lane(uint32_t linkNo, int32_t laneNo) const {
    return link(linkNo).GetLane(static_cast<size_t>(laneNo))->GetSimDataAs<simdata::CLaneSimData>();
  }

  // A car at `position` (front, m) on `laneNo` of `linkNo`, centred in it.
  TFahrzeug* car(uint32_t linkNo, int32_t laneNo, double position, double speed, double desiredSpeed) {
    TFahrzeug* v = CreateSimulationVehicle(type, kKindCar, 0);
    TSimFahrzeug& r = *v->simVehicle;
    v->position = position;
    r.speed = speed;
    r.desiredSpeed = desiredSpeed;
    r.desiredSpeedOutsideAreas = desiredSpeed;
    r.targetSpeed = desiredSpeed;
    r.length = kCarLengthM;
    r.width = kCarWidthM;
    r.driverRandomValues = {0.5, 0.5, 0.5, 0.5};
    r.desiredSpeedQuantile = 0.5;
    r.odometer = position;
    r.interactionValue = r.interactionValuePrevious = kUnsetTime;
    r.creationTime = 0.0;
    lane(linkNo, laneNo)->InsertSorted(v);
    return v;
  }

  // The lane cursors of the interaction pass when it comes to `vehicle`: it
  // walks all lanes of the link from downstream, so on every lane the next
  // vehicle still to decide is the first one at or behind `vehicle`.
  std::vector<LaneCursor> cursorsFor(const TFahrzeug& vehicle) const {
    const CLink& l = *vehicle.lane->GetLane()->GetLink();
    const auto lanes = static_cast<int32_t>(l.GetNumLanes());
    std::vector<LaneCursor> cursors(static_cast<size_t>(lanes) + 1);
    for (int32_t n = 1; n <= lanes; ++n) {
      TFahrzeug* e = lane(l.GetNo(), n)->tail()->previous;
      while (!e->isSentinel() && (e == &vehicle || !e->isVehicle() || e->position > vehicle.position))
        e = e->previous;
      cursors[static_cast<size_t>(n)].nextUpstream = e;
      cursors[static_cast<size_t>(n)].active = !e->isSentinel();
    }
    return cursors;
  }

  bool collect(TFahrzeug& vehicle, bool ignoreSignals = false) {
    lists.ReleaseAll();
    std::vector<LaneCursor> cursors = cursorsFor(vehicle);
    const auto lanes = static_cast<int32_t>(cursors.size()) - 1;
    const int32_t n = vehicle.laneNumber;
    return CollectNeighbours(*behavior, vehicle, n, lanes, cursors, ignoreSignals, false, task, n < lanes, n > 1,
                             lists);
  }

  // The decision beside `vehicle`, after a decision on its own lane that
  // saw nothing within `priorDistance`, or `prior` there.
  IntacData consider(TFahrzeug& vehicle, double priorDistance = kFreeRoadM, TFahrzeug* prior = nullptr) {
    EXPECT_TRUE(collect(vehicle));
    // The step computes every vehicle's maximum deceleration before the pass.
    bMinimal(vehicle, driverLimitsOf(vehicle, behavior), true);
    IntacData decision;
    InitRelationScratch(decision);
    decision.acceleration = 0.5;
    decision.distance = priorDistance;
    decision.object = prior;
    const int32_t n = vehicle.laneNumber;
    const auto lanes = static_cast<int32_t>(vehicle.lane->GetLane()->GetLink()->GetNumLanes());
    consider_adjacent_lanes(vehicle, *behavior, n < lanes, n > 1, lists, decision, task, trajectory);
    return decision;
  }

  CDrivingBehavior* behavior = nullptr;
  CVehicleType* type = nullptr;
  TaskSpecificData task;
  NeighbourLists lists;
  TExpectedTrajectory trajectory{};

 private:
  static std::unique_ptr<CNetwork> makeNetwork() {
    auto net = std::make_unique<CNetwork>();
    CSimulation& simulation = net->GetSimulation();
    simulation.simRes = kResolution;
    simulation.useAllCores = false;
    simulation.numCores = 1;
    simulation.SetState(SimulationState::Started);
    auto behaviorOwned = net->GetDrivingBehaviorManager().New(kBehaviorNo);
    CDrivingBehavior* b = behaviorOwned.get();
    b->CarFollowingModelType = CarFollowingModelTypeW74;
    net->GetDrivingBehaviorManager().Insert(std::move(behaviorOwned));
    auto linkType = net->GetLinkBehaviorTypeManager().New(1);
    linkType->drivingBehaviorDef.Set(b);
    CLinkBehaviorType* linkTypeRaw = linkType.get();
    net->GetLinkBehaviorTypeManager().Insert(std::move(linkType));
    net->GetVehicleTypeManager().Insert(net->GetVehicleTypeManager().New(kTypeNo));
    const int lanes[] = {3, 1, 2};
    for (uint32_t no = 1; no <= 3; ++no) {
      auto l = net->GetLinkManager().New(no);
      const double y = 100.0 * no;
      l->polyline.points = {{0.0, y, 0.0}, {kLinkLengthM, y, 0.0}};
      for (int i = 0; i < lanes[no - 1]; ++i) l->AddLane(kLaneWidthM);
      l->linkBehavType.Set(linkTypeRaw);
      net->GetLinkManager().Insert(std::move(l));
    }
    return net;
  }
};

std::vector<TFahrzeug*> elementsOf(const Vordermaenner& list) {
  std::vector<TFahrzeug*> found;
  for (const Vordermann* n = list.First(); n; n = n->next)
    if (n->element) found.push_back(n->element);
  return found;
}

// --- The neighbour lists ---

// On every lane of every link one car 30 m ahead of the vehicle and two
// behind it, the nearer 20 m back.
TEST(AdjacentNeighbours, ListsExistForTheLanesThereAre) {
  struct Row {
    const char* why;
    uint32_t link;
    int32_t lane;
    bool left, right, left2, right2;
  };
  const Row rows[] = {
      {"lane 1 of a one-lane link: no adjacent lists", 2, 1, false, false, false, false},
      {"lane 2 of a two-lane link: no second-lane lists", 3, 2, false, true, false, false},
      {"lane 1 of a two-lane link", 3, 1, true, false, false, false},
      {"lane 1 of three: both lanes to the left", 1, 1, true, false, true, false},
      {"lane 2 of three: one lane each side", 1, 2, true, true, false, false},
      {"lane 3 of three: both lanes to the right", 1, 3, false, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    AdjacentRun run;
    constexpr double kAt = 500.0;
    struct LaneCars {
      TFahrzeug* ahead;
      TFahrzeug* behind;
      TFahrzeug* farBehind;
    };
    std::vector<LaneCars> cars(4);
    const auto lanes = static_cast<int32_t>(run.link(row.link).GetNumLanes());
    TFahrzeug* vehicle = nullptr;
    for (int32_t n = 1; n <= lanes; ++n) {
      cars[static_cast<size_t>(n)] = {run.car(row.link, n, kAt + 30.0, 10.0, 10.0),
                                      run.car(row.link, n, kAt - 20.0, 10.0, 10.0),
                                      run.car(row.link, n, kAt - 40.0, 10.0, 10.0)};
      if (n == row.lane) vehicle = run.car(row.link, n, kAt, 10.0, 10.0);
    }
    ASSERT_TRUE(run.collect(*vehicle));
    NeighbourLists& l = run.lists;
    // One follower for the decisions on the lanes beside, as many as are
    // observed ahead (the behaviour's 4, so both here) on the lanes beyond.
    auto expectSide = [&](bool exists, int32_t laneNo, const Vordermaenner& leaders, const Vordermaenner& followers,
                          const char* side, bool beyond) {
      SCOPED_TRACE(side);
      if (!exists) {
        EXPECT_TRUE(leaders.Empty());
        EXPECT_TRUE(followers.Empty());
        return;
      }
      const LaneCars& c = cars[static_cast<size_t>(laneNo)];
      ASSERT_FALSE(elementsOf(leaders).empty());
      EXPECT_EQ(elementsOf(leaders).front(), c.ahead);
      const std::vector<TFahrzeug*> expected =
          beyond ? std::vector<TFahrzeug*>{c.behind, c.farBehind} : std::vector<TFahrzeug*>{c.behind};
      EXPECT_EQ(elementsOf(followers), expected);
    };
    expectSide(row.left, row.lane + 1, l.left, l.leftFollowers, "left", false);
    expectSide(row.right, row.lane - 1, l.right, l.rightFollowers, "right", false);
    expectSide(row.left2, row.lane + 2, l.left2, l.left2Followers, "second left", true);
    expectSide(row.right2, row.lane - 2, l.right2, l.right2Followers, "second right", true);
    EXPECT_EQ(l.nearestLeft, row.left ? cars[static_cast<size_t>(row.lane + 1)].ahead : nullptr);
    EXPECT_EQ(l.nearestRight, row.right ? cars[static_cast<size_t>(row.lane - 1)].ahead : nullptr);
  }
}

// A car waiting on lane 3 to change right: on lane 1 a car just behind it
// stays, and one 17 m back at 18 m/s has all but crossed into lane 2 (its
// lane change began in an earlier step). The decision must see the second
// one: it comes into lane 2 too close behind the waiting car's rear. Seen
// only as far as the nearest car of lane 1, it was missed, the waiting car
// forced in and the fast one braked into it.
TEST(AdjacentNeighbours, ACarCrossingFromTheLaneBeyondIsSeenPastOneThatStays) {
  AdjacentRun run;
  TFahrzeug* vehicle = run.car(1, 3, 300.0, 0.0, 20.0);
  TFahrzeug* staying = run.car(1, 1, 297.4, 16.4, 20.0);
  TFahrzeug* crossing = run.car(1, 1, 280.5, 18.4, 25.0);
  crossing->simVehicle->laneChange = 1;
  crossing->simVehicle->lateralPosition = 0.97;
  ASSERT_TRUE(run.collect(*vehicle));
  const std::vector<TFahrzeug*> beyond = elementsOf(run.lists.right2Followers);
  EXPECT_NE(std::find(beyond.begin(), beyond.end(), staying), beyond.end());
  EXPECT_NE(std::find(beyond.begin(), beyond.end(), crossing), beyond.end()) << "hidden by the car that stays";
}

// Ahead on the lane beyond, a car crossing over into the lane between from
// the head of a queue there is seen past the queue: with the four observed
// vehicles alone, a car on lane 1 took the middle lane in front of it at
// 20 m/s and could not stop (weaving section, seed 72).
TEST(AdjacentNeighbours, ACarCrossingOverAheadOfAQueueOnTheLaneBeyondIsSeen) {
  AdjacentRun run;
  TFahrzeug* vehicle = run.car(1, 1, 203.0, 20.5, 25.0);
  for (const double queued : {209.0, 215.5, 222.0, 228.5}) run.car(1, 3, queued, 0.5, 25.0);
  TFahrzeug* crossing = run.car(1, 3, 235.0, 0.2, 25.0);
  crossing->simVehicle->laneChange = -1;
  crossing->simVehicle->lateralPosition = 0.23;
  ASSERT_TRUE(run.collect(*vehicle));
  const std::vector<TFahrzeug*> beyond = elementsOf(run.lists.left2);
  EXPECT_NE(std::find(beyond.begin(), beyond.end(), crossing), beyond.end()) << "hidden by the queue";
}

// A car that has stopped at the end of its lane past the signal head there,
// beside a turn pocket whose head has just turned red: the car standing in
// the pocket with its front beside the car's body, behind the pocket's
// head, is the follower its lane change is judged on. Hidden behind the red
// head, it counted as none, and the car swung into the pocket across its
// front (signalised junction, a left turner at the stop line). A red head
// behind the car's rear still hides what stands behind it.
TEST(AdjacentNeighbours, AVehicleBesideTheBodyIsAFollowerPastARedHeadBesideIt) {
  constexpr double kStoppedAtM = 599.6;  // front, m: past the heads at 599 m
  constexpr int32_t kRed = 1;
  struct Row {
    const char* why;
    double headAtM;
    double pocketCarAtM;
    bool seen;
  };
  const Row rows[] = {
      {"the red head lies beside the body: the car behind it is beside the body", 599.0, 597.9, true},
      {"beside the body, the car behind it stands back: it may still draw up beside the body", 599.0, 590.0, true},
      {"the red head lies behind the rear: the car behind it stops there", 594.0, 590.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    AdjacentRun run;
    TFahrzeug* vehicle = run.car(1, 2, kStoppedAtM, 0.0, 14.0);
    TFahrzeug* inPocket = run.car(1, 3, r.pocketCarAtM, 0.0, 14.0);
    TFahrzeug* head = CreateLaneElement(CNetObjectRef(), kKindSignal, 0);
    head->code = 'S';
    head->simVehicle->signalState = kRed;
    head->position = r.headAtM;
    run.lane(1, 3)->InsertSorted(head);
    ASSERT_TRUE(run.collect(*vehicle));
    const std::vector<TFahrzeug*> followers = elementsOf(run.lists.leftFollowers);
    EXPECT_EQ(std::find(followers.begin(), followers.end(), inPocket) != followers.end(), r.seen);
  }
}

// The driver-model exchange is told about two followers on each adjacent
// lane; the decisions need one.
TEST(AdjacentNeighbours, IgnoringSignalsCollectsTwoFollowersPerAdjacentLane) {
  AdjacentRun run;
  TFahrzeug* vehicle = run.car(3, 1, 500.0, 10.0, 10.0);
  TFahrzeug* near = run.car(3, 2, 480.0, 10.0, 10.0);
  TFahrzeug* far = run.car(3, 2, 460.0, 10.0, 10.0);
  run.car(3, 2, 440.0, 10.0, 10.0);
  ASSERT_TRUE(run.collect(*vehicle, true));
  EXPECT_EQ(elementsOf(run.lists.leftFollowers), (std::vector<TFahrzeug*>{near, far}));
  ASSERT_TRUE(run.collect(*vehicle, false));
  EXPECT_EQ(elementsOf(run.lists.leftFollowers), std::vector<TFahrzeug*>{near});
}

// The element just ahead of the vehicle on an adjacent lane, which a
// vehicle braking for its lane change names as its target, is the next
// vehicle or object there; position markers are passed over, wherever they lie.
TEST(AdjacentNeighbours, TheElementAheadOnAnAdjacentLaneIsNoPositionMarker) {
  for (const double markerAt : {495.0, 505.0}) {
    SCOPED_TRACE(markerAt < 500.0 ? "a marker behind the vehicle" : "a marker ahead of it");
    AdjacentRun run;
    TFahrzeug* vehicle = run.car(3, 1, 500.0, 10.0, 10.0);
    run.car(3, 2, 480.0, 10.0, 10.0);
    TFahrzeug* ahead = run.car(3, 2, 530.0, 10.0, 10.0);
    TFahrzeug* marker = CreateLaneElement(CNetObjectRef(), kKindMarker, 0);
    marker->position = markerAt;
    run.lane(3, 2)->InsertSorted(marker);
    ASSERT_TRUE(run.collect(*vehicle));
    EXPECT_EQ(run.lists.elementAhead, ahead);
    EXPECT_EQ(elementsOf(run.lists.left).front(), ahead);
  }
}

// --- Passing on the forbidden side ---

// Right-hand traffic: under the outside rule a vehicle must not pass one on
// its left on the right. The vehicle at 100 m on lane 1 of link 3; a car on
// lane 2 10 m ahead. Both drive above their desired speed, so that even
// free driving brakes harder than the limit.
TEST(AdjacentLanes, OutsideRuleKeepsBehindAFastVehicleOnTheLeftWithoutHardBraking) {
  struct Row {
    const char* why;
    LaneChangeRuleType rule;
    bool leftHandTraffic;
    double ownSpeedKmh;
    double leftSpeedKmh;
    int32_t decidedLaneChange;
    bool limited;         // the car on the left decides
    double acceleration;  // m/s², when it does and the value is fixed; else NAN: stronger braking than -1
  };
  const double kAny = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {"faster than the car on the left: no braking harder than -1", LaneChangeRuleTypeOutSideRule, false, 90.0, 70.0,
       0, true, -1.0},
      {"slower than it: no braking at all", LaneChangeRuleTypeOutSideRule, false, 60.0, 70.0, 0, true, 0.0},
      {"changing to the left: the car there is a leader", LaneChangeRuleTypeOutSideRule, false, 90.0, 70.0, 1, true,
       kAny},
      {"a slow car on the left (50 km/h) is passed", LaneChangeRuleTypeOutSideRule, false, 60.0, 50.0, 0, false, 0.0},
      {"left-hand traffic passes on the right", LaneChangeRuleTypeOutSideRule, true, 90.0, 70.0, 0, false, 0.0},
      {"free lane selection passes on either side", LaneChangeRuleTypeFreeLaneSelection, false, 90.0, 70.0, 0, false,
       0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    AdjacentRun run;
    run.behavior->LaneChangeRule = row.rule;
    run.network->GetNetPara().leftHandTraffic = row.leftHandTraffic;
    TFahrzeug* vehicle = run.car(3, 1, 100.0, row.ownSpeedKmh * kKmh, 40.0 * kKmh);
    TFahrzeug* left = run.car(3, 2, 110.0, row.leftSpeedKmh * kKmh, 40.0 * kKmh);
    vehicle->simVehicle->pendingLaneChange = row.decidedLaneChange;
    vehicle->simVehicle->pendingRelativeTargetLane = row.decidedLaneChange;

    const IntacData d = run.consider(*vehicle);
    if (!row.limited) {
      EXPECT_EQ(d.object, nullptr);
      EXPECT_EQ(d.acceleration, kNoAccelerationYet);
      continue;
    }
    EXPECT_EQ(d.object, left);
    EXPECT_EQ(d.relation.dx, 10.0);
    if (std::isnan(row.acceleration)) {
      EXPECT_LT(d.acceleration, -1.0);
    } else {
      EXPECT_EQ(d.acceleration, row.acceleration);
    }
  }
}

// --- Vehicles moving into the lane ---

// A vehicle beside that is changing into the vehicle's lane is a leader,
// whatever the lane-change rule; so is one two lanes over that is moving
// into the lane the vehicle is changing to.
TEST(AdjacentLanes, AVehicleMovingIntoTheLaneIsALeader) {
  struct Row {
    const char* why;
    uint32_t link;
    int32_t ownLane;
    int32_t decidedLaneChange;
    int32_t otherLane;
    int32_t otherUnderWay;  // its relative target lane of the lane change under way
    bool leader;
  };
  const Row rows[] = {
      {"from the left", 3, 1, 0, 2, -1, true},
      {"from the right", 3, 2, 0, 1, 1, true},
      {"beside and staying there", 3, 1, 0, 2, 0, false},
      {"beside and moving away", 1, 2, 0, 3, 1, false},
      {"two lanes over into the lane the vehicle moves to", 1, 1, 1, 3, -1, true},
      {"two lanes over, staying", 1, 1, 1, 3, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    AdjacentRun run;
    run.behavior->LaneChangeRule = LaneChangeRuleTypeFreeLaneSelection;
    TFahrzeug* vehicle = run.car(row.link, row.ownLane, 100.0, 15.0, 15.0);
    vehicle->simVehicle->pendingLaneChange = row.decidedLaneChange;
    vehicle->simVehicle->pendingRelativeTargetLane = row.decidedLaneChange;
    // The lane in between carries a car far ahead.
    TFahrzeug* farAhead =
        row.otherLane - row.ownLane == 2 ? run.car(row.link, row.ownLane + 1, 250.0, 15.0, 15.0) : nullptr;
    TFahrzeug* other = run.car(row.link, row.otherLane, 108.0, 10.0, 10.0);
    other->simVehicle->laneChange = row.otherUnderWay;
    other->simVehicle->relativeTargetLane = row.otherUnderWay;

    const IntacData d = run.consider(*vehicle);
    if (row.leader) {
      EXPECT_EQ(d.object, other);
      EXPECT_LT(d.acceleration, -1.0) << "8 m ahead and 5 m/s slower";
    } else {
      EXPECT_NE(d.object, other);
      if (!farAhead) {
        EXPECT_EQ(d.acceleration, kNoAccelerationYet);
      }
    }
  }
}

// A lorry bound for an off-ramp has forced its way into the lane to its
// right past the end of its own and holds its sideways movement while the
// car's front is beside its body. The car does not stop for it: the lorry
// waits for it to pass, and the two stood side by side until the lorry was
// removed after its 60 s (motorway, mid-way between the ramps). Once the
// lorry's body reaches into the car's lane, or while the car's front is
// still behind the lorry's rear, the lorry is a leader again.
TEST(AdjacentLanes, ACarDrivesPastALorryWaitingBesideItToMoveOver) {
  constexpr double kLorryAtM = 314.2;  // front; its rear at 302.2 m
  constexpr double kLorryLengthM = 12.0;
  constexpr double kLorryWidthM = 2.5;
  struct Row {
    const char* why;
    double carAtM;
    double lorryY;       // its lateral position in its lane
    bool forcingBeside;  // it holds its sideways movement for the car
    bool leader;
  };
  const Row rows[] = {
      {"the car's front beside the waiting lorry's body: it drives on", 304.3, 0.51, true, false},
      {"the lorry's body already reaches into the car's lane", 304.3, 0.3, true, true},
      {"the lorry moves over without waiting", 304.3, 0.51, false, true},
      {"the car's front still behind the lorry's rear", 299.3, 0.51, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    AdjacentRun run;
    TFahrzeug* car = run.car(3, 1, row.carAtM, 0.0, 27.0);
    TFahrzeug* lorry = run.car(3, 2, kLorryAtM, 0.0, 24.0);
    TSimFahrzeug& l = *lorry->simVehicle;
    l.length = kLorryLengthM;
    l.width = kLorryWidthM;
    l.lateralPosition = row.lorryY;
    l.laneChange = -1;
    l.relativeTargetLane = -1;
    l.forcingInBesidePrevious = row.forcingBeside;

    const IntacData d = run.consider(*car);
    if (row.leader) {
      EXPECT_EQ(d.object, lorry);
    } else {
      EXPECT_NE(d.object, lorry);
      EXPECT_GT(d.acceleration, 0.0) << "it starts past the lorry";
    }
  }
}

// A vehicle that has come over from the vehicle's lane to the right is
// followed as a leader there for 5 s from the change's start, and after that
// while its body can still reach back: until its front has driven the
// body's length (4.5 m) and 1 m more since its sideways movement ended, so
// that its rear stands where its front stood, however long it stands.
TEST(AdjacentLanes, AVehicleThatCameOverIsALeaderWhileItsBodyReachesBack) {
  constexpr double kOdometerM = 500.0;
  constexpr double kNoEndM = -1.0;  // no end of the sideways movement recorded
  struct Row {
    const char* why;
    double startedAgoS;
    int32_t sideways;      // its lane change under way (-1) or ended (0)
    double endOdometerM;   // where its sideways movement ended
    bool leader;
  };
  const Row rows[] = {
      {"still moving sideways, started 2 s ago", 2.0, -1, kNoEndM, true},
      {"ended 6 m ago, started 2 s ago", 2.0, 0, kOdometerM - 6.0, true},
      {"started 6 s ago, ended and standing since", 6.0, 0, kOdometerM, true},
      {"started 6 s ago, ended 5 m ago", 6.0, 0, kOdometerM - 5.0, true},
      {"started 6 s ago, ended 6 m ago: clear of the lane", 6.0, 0, kOdometerM - 6.0, false},
      {"started 6 s ago, its end not recorded", 6.0, 0, kNoEndM, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    AdjacentRun run;
    run.behavior->LaneChangeRule = LaneChangeRuleTypeFreeLaneSelection;
    TFahrzeug* vehicle = run.car(3, 2, 100.0, 15.0, 15.0);
    TFahrzeug* other = run.car(3, 1, 108.0, 10.0, 10.0);
    TSimFahrzeug& o = *other->simVehicle;
    o.lastLaneChangeRightPrevious = kNowS - row.startedAgoS;
    o.laneChange = row.sideways;
    o.odometer = kOdometerM;
    o.laneChangeEndOdometer = row.endOdometerM;

    const IntacData d = run.consider(*vehicle);
    if (row.leader) {
      EXPECT_EQ(d.object, other);
    } else {
      EXPECT_NE(d.object, other);
    }
  }
}

// --- Lateral room ---

// A behaviour that watches the adjacent lanes passes a vehicle beside at the
// speed its lateral room allows, and treats it as a leader when there is no
// room. Both cars 3 m apart at 15 m/s; lanes 3.5 m, cars 1.8 m wide, the
// lateral minimum distance 1 m.
TEST(AdjacentLanes, LateralRoomToAVehicleBesideDecidesBetweenPassingAndFollowing) {
  struct Row {
    const char* why;
    int32_t ownLane;
    double ownY;
    double otherY;
    bool follows;
  };
  const Row rows[] = {
      {"both centred: 1.7 m of room, it passes", 1, 0.5, 0.5, false},
      {"towards each other on the left: no room", 1, 0.8, 0.2, true},
      {"towards each other on the right: no room", 2, 0.2, 0.8, true},
      {"apart on the left: room", 1, 0.2, 0.8, false},
      {"apart on the right: room", 2, 0.8, 0.2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    AdjacentRun run;
    run.behavior->LaneChangeRule = LaneChangeRuleTypeFreeLaneSelection;
    run.behavior->ObserveAdjacentLane = true;
    TFahrzeug* vehicle = run.car(3, row.ownLane, 100.0, 15.0, 15.0);
    TFahrzeug* other = run.car(3, 3 - row.ownLane, 103.0, 15.0, 15.0);
    vehicle->simVehicle->lateralPosition = row.ownY;
    other->simVehicle->lateralPosition = row.otherY;

    const IntacData d = run.consider(*vehicle);
    EXPECT_EQ(d.object, other);
    if (row.follows) {
      EXPECT_NE(d.state, kIntacPass);
      EXPECT_LT(d.acceleration, -1.0);
    } else {
      EXPECT_EQ(d.state, kIntacPass);
    }
  }
}

// --- Cooperative braking ---

// The vehicle at 100 m on lane 1 drives 20 m/s; a car 25 m ahead on lane 2
// at 18 m/s wants to come over to the right.
TEST(AdjacentLanes, CooperativeBrakingLetsOneMergingVehicleInAtATime) {
  constexpr int32_t kOtherPartner = 99;
  struct Row {
    const char* why;
    double sinceMarkM;      // odometer since the kept cooperation mark; negative: none kept
    bool markedThisOne;     // the kept partner is the merging car
    double priorDistanceM;  // of the decision before the traffic beside was seen
    bool secondWantsIn;     // a second car ahead of it on lane 2 wants in too
    bool brakes;
    double leaderSpeed = -1.0;  // m/s of a car on lane 1 that decided before; negative: none
    double ownSpeed = 20.0;     // m/s
    double mergingAt = 125.0;   // m, the merging car's front
    double mergingSpeed = 18.0; // m/s
  };
  const Row rows[] = {
      {"no cooperation before: it brakes", -1.0, false, kFreeRoadM, false, true},
      {"30 m after braking for another: not yet", 30.0, false, kFreeRoadM, false, false},
      {"51 m after braking for another: it brakes", 51.0, false, kFreeRoadM, false, true},
      {"30 m into braking for this one: it goes on", 30.0, true, kFreeRoadM, false, true},
      {"it merges beyond what the vehicle already follows", -1.0, false, 10.0, false, false},
      {"the car ahead of it wants in as well: that one is let in", -1.0, false, kFreeRoadM, true, false},
      {"its slow leader nearer by can still stop behind it: that one lets it in", -1.0, false, 10.0, false, false,
       2.0},
      {"its leader nearer by is too fast to stop behind it: the vehicle lets it in", -1.0, false, 10.0, false, true,
       18.0},
      // Standing beside the merging car's rear at its lane end, braking
      // opens no gap: held up for it, both stood for good.
      {"standing with its front beside the merging car's rear: it does not wait for it", -1.0, false, kFreeRoadM,
       false, false, -1.0, 0.0, 103.0, 0.0},
      {"standing with its front 0.3 m behind the merging car's rear, short of the 0.5 m it needs to move in: it "
       "does not wait for it (a whole weave stood for 25 minutes)",
       -1.0, false, kFreeRoadM, false, false, -1.0, 0.0, 104.8, 0.0},
      {"standing 0.5 m behind the merging car's rear: it lets it in", -1.0, false, kFreeRoadM, false, true, -1.0,
       0.0, 105.0, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    AdjacentRun run;
    run.behavior->LaneChangeRule = LaneChangeRuleTypeFreeLaneSelection;
    TFahrzeug* vehicle = run.car(3, 1, 100.0, row.ownSpeed, 20.0);
    TFahrzeug* merging = run.car(3, 2, row.mergingAt, row.mergingSpeed, 20.0);
    merging->simVehicle->desiredLane = 1;
    TFahrzeug* second = nullptr;
    if (row.secondWantsIn) {
      second = run.car(3, 2, 160.0, 18.0, 20.0);
      second->simVehicle->desiredLane = 1;
    }
    TFahrzeug* leader =
        row.leaderSpeed >= 0.0 ? run.car(3, 1, 100.0 + row.priorDistanceM, row.leaderSpeed, 20.0) : nullptr;
    TSimFahrzeug& r = *vehicle->simVehicle;
    if (row.sinceMarkM >= 0.0) {
      r.interactionValuePrevious = r.interactionValue = r.odometer - row.sinceMarkM;
      r.interactionWordPrevious = r.interactionWord = row.markedThisOne ? merging->number : kOtherPartner;
    }
    const double keptMark = r.interactionValue;
    const int32_t keptPartner = r.interactionWord;

    const IntacData d = run.consider(*vehicle, row.priorDistanceM, leader);
    if (row.brakes) {
      EXPECT_EQ(d.object, merging);
      EXPECT_EQ(d.state, kIntacBrakeCoop);
      EXPECT_GE(d.acceleration, max_verz_koop(*vehicle, driverLimitsOf(*vehicle, run.behavior)));
      EXPECT_EQ(r.interactionValue, r.odometer);
      EXPECT_EQ(r.interactionWord, merging->number);
      continue;
    }
    EXPECT_NE(d.object, merging);
    if (second) {
      EXPECT_EQ(d.object, second);
      continue;
    }
    EXPECT_EQ(d.acceleration, kNoAccelerationYet);
    EXPECT_EQ(r.interactionValue, keptMark);
    EXPECT_EQ(r.interactionWord, keptPartner);
  }
}

// A vehicle whose behaviour ends cooperations out of reach forgets its
// partner once that one has fallen back behind it on the side lane (and
// then considers the car beside, here one that pulls away too fast).
TEST(AdjacentLanes, EndingCooperationClearsThePartnerThatFellBack) {
  for (const bool endSwitch : {false, true}) {
    SCOPED_TRACE(endSwitch ? "ends cooperations" : "keeps them");
    AdjacentRun run;
    run.behavior->LaneChangeRule = LaneChangeRuleTypeFreeLaneSelection;
    run.behavior->coopEndOutOfReach = endSwitch;
    TFahrzeug* vehicle = run.car(3, 1, 100.0, 20.0, 20.0);
    TFahrzeug* fellBack = run.car(3, 2, 90.0, 15.0, 20.0);
    TFahrzeug* merging = run.car(3, 2, 125.0, 28.0, 30.0);
    merging->simVehicle->desiredLane = 1;
    TSimFahrzeug& r = *vehicle->simVehicle;
    r.interactionValuePrevious = r.interactionValue = r.odometer - 60.0;
    r.interactionWordPrevious = r.interactionWord = fellBack->number;

    const IntacData d = run.consider(*vehicle, 10.0);
    EXPECT_EQ(d.acceleration, kNoAccelerationYet);
    EXPECT_EQ(r.interactionWord, endSwitch ? 0 : fellBack->number);
    EXPECT_EQ(r.interactionValue, endSwitch ? kUnsetTime : r.odometer - 60.0);
  }
}

// --- Through the interaction pass ---

// The pass takes the decision beside the vehicle when it is lower than the
// one on its own lane, and reports the vehicle beside as the target.
TEST(AdjacentLanes, ThePassBrakesForAVehicleMergingInFront) {
  AdjacentRun run;
  TFahrzeug* vehicle = run.car(3, 1, 100.0, 15.0, 15.0);
  TFahrzeug* merging = run.car(3, 2, 108.0, 10.0, 10.0);
  merging->simVehicle->laneChange = -1;
  merging->simVehicle->relativeTargetLane = -1;
  for (TFahrzeug* v : {vehicle, merging}) bMinimal(*v, driverLimitsOf(*v, run.behavior), true);
  TaskSpecificData task;
  uint32_t count = 0;
  BerechneStrecke(run.link(3), task, count);
  EXPECT_EQ(count, 2u);
  EXPECT_LT(vehicle->simVehicle->decidedAcceleration, -1.0);
  EXPECT_EQ(vehicle->simVehicle->targetNumber, merging->number);
}

// --- Independent of the thread count ---

// What the decisions beside a vehicle leave in its record, for comparing runs.
struct Decided {
  int32_t number = 0;
  double position = 0.0;
  double speed = 0.0;
  double acceleration = 0.0;
  int32_t state = 0;
  int32_t target = 0;
  double cooperationMark = 0.0;
  int32_t cooperationPartner = 0;
  friend bool operator==(const Decided&, const Decided&) = default;
};

struct CorridorDecisions {
  int threadsUsed = 0;
  std::vector<std::vector<Decided>> steps;
};

// The corridor (two lanes dropping to one) with twice its demand and a
// behaviour that watches the adjacent lanes and ends cooperations out of
// reach, for 200 s with `threads` threads. The sanitizers slow a run
// several times over: under them it runs the first 70 s, in which vehicles
// already brake for merging ones and pass beside them hundreds of times;
// the whole 200 s run in the build without them.
CorridorDecisions runCorridor(int threads) {
  constexpr int32_t kPeriodS = zolvan::testing::kSanitizedBuild ? 70 : 200;
  constexpr double kExactVolume = 1800.0;  // veh/h, on top of the example's 1800
  constexpr double kTolerance = 1e-6;
  std::unique_ptr<CNetwork> owned = zolvan::testing::LoadCorridorWithExactInput(kExactVolume);
  CSimulation& simulation = owned->GetSimulation();
  simulation.simPeriod = kPeriodS;
  simulation.useAllCores = false;
  simulation.numCores = static_cast<uint32_t>(threads);
  simulation.useMaxSimSpeed = true;
  CDrivingBehavior& behavior = owned->GetDrivingBehaviorManager().Get(kBehaviorNo);
  behavior.ObserveAdjacentLane = true;
  behavior.coopEndOutOfReach = true;

  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  CorridorDecisions trace;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  trace.threadsUsed = CurrentThreadCount();
  while (run::SimulationSecond() < kPeriodS - kTolerance) {
    SimulationTimeStep();
    std::vector<Decided> states;
    for (CLink& link : GetGlobalNetwork()->GetLinkManager())
      for (const auto& lane : link.GetLanes())
        if (auto* record = lane->GetSimDataAs<simdata::CLaneSimData>())
          for (TFahrzeug* e : zolvan::testing::LaneVehicles(record)) {
            const TSimFahrzeug& r = *e->simVehicle;
            states.push_back({e->number, e->position, r.speed, r.acceleration, r.interactionState, r.targetNumber,
                              r.interactionValue, r.interactionWord});
          }
    trace.steps.push_back(std::move(states));
  }
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return trace;
}

TEST(AdjacentLanes, OneAndEightThreadsDecideAlikeBesideEachOther) {
  const CorridorDecisions single = runCorridor(1);
  const CorridorDecisions eight = runCorridor(8);
  ASSERT_EQ(single.threadsUsed, 1);
  ASSERT_EQ(eight.threadsUsed, 8);

  // The run must show what it claims: vehicles braking cooperatively for
  // merging ones and passing vehicles beside them.
  int cooperating = 0;
  int passing = 0;
  for (const auto& states : single.steps)
    for (const Decided& d : states) {
      cooperating += d.state == kIntacBrakeCoop ? 1 : 0;
      passing += d.state == kIntacPass ? 1 : 0;
    }
  EXPECT_GT(cooperating, 0);
  EXPECT_GT(passing, 0);

  ASSERT_EQ(single.steps.size(), eight.steps.size());
  for (std::size_t step = 0; step < single.steps.size(); ++step) {
    const auto& a = single.steps[step];
    const auto& b = eight.steps[step];
    if (a == b) continue;
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    ADD_FAILURE() << "step " << step + 1 << ": first difference at entry " << at
                  << (at < a.size() ? " vehicle " + std::to_string(a[at].number) : std::string());
    return;
  }
}

}  // namespace
}  // namespace zolvan::kernel
