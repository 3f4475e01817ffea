// Lane changes through whole runs: overtaking on a two-lane link with the
// return to the right lane, and the lane drop of examples/corridor. Every
// step is checked for vehicles overlapping on a lane where the scenario
// says so, and the runs with 1 and with 8 threads must give the same vehicle
// states at every step.

#include "kernel/following/car_following.h"
#include "kernel/lanechange/lane_change_decision.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/corridor_network.h"
#include "tests/common/global_run.h"
#include "tests/common/road_layouts.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"
#include "tests/kernel/car_following_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using zolvan::testing::FirstDifference;
using zolvan::testing::FirstOverlap;
using zolvan::testing::ScenarioStep;
using zolvan::testing::SnapshotScenario;

constexpr uint32_t kResolution = 10;  // steps per s
constexpr double kLinkLengthM = 3000.0;
constexpr double kCarLengthM = 4.5;
constexpr double kCarWidthM = 1.8;
constexpr double kGoOnConnectorM = 10.0;

// One two-lane link, one W99 behaviour under the outside rule, one car type
// with flat acceleration functions; run with `threads` threads.
class TwoLaneRun : public zolvan::testing::GlobalKernelRun {
 public:
  // `joinAtM` > 0: a one-lane link 2 beside link 1 ends in connector 3,
  // which joins link 1's lane 1 at that position (an entry joining a road
  // part-way along it). `goesOn`: link 1 goes on over the two-lane
  // connector 4 (kGoOnConnectorM long) into the two-lane link 5.
  explicit TwoLaneRun(int threads, double joinAtM = 0.0, bool goesOn = false)
      : GlobalKernelRun(makeNetwork(threads, joinAtM, goesOn)),
        link(&network->GetLinkManager().Get(1)),
        type(&network->GetVehicleTypeManager().Get(1)) {
    InstallTypeRecord(type, std::make_unique<simdata::CVehicleTypeSimData>(testing::flatFunctions()));
    Start();
  }

  TFahrzeug* addCar(int32_t lane, double position, double speed, double desiredSpeed, CLink* on = nullptr) {
    TFahrzeug* car = CreateSimulationVehicle(type, kKindCar, 0);
    TSimFahrzeug& r = *car->simVehicle;
    car->position = position;
    r.speed = speed;
    r.desiredSpeed = r.desiredSpeedOutsideAreas = r.targetSpeed = desiredSpeed;
    r.length = kCarLengthM;
    r.width = kCarWidthM;
    r.driverRandomValues = {0.5, 0.5, 0.5, 0.5};
    r.desiredSpeedQuantile = 0.5;
    (on ? on : link)->GetLane(static_cast<std::size_t>(lane))->GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(car);
    return car;
  }

  CLink* link = nullptr;
  CVehicleType* type = nullptr;

 private:
  static std::unique_ptr<CNetwork> makeNetwork(int threads, double joinAtM, bool goesOn) {
    auto net = std::make_unique<CNetwork>();
    CSimulation& simulation = net->GetSimulation();
    simulation.simRes = kResolution;
    simulation.randSeed = 42;
    simulation.useAllCores = false;
    simulation.numCores = static_cast<uint32_t>(threads);
    simulation.SetState(SimulationState::Started);
    auto behavior = net->GetDrivingBehaviorManager().New(1);
    behavior->CarFollowingModelType = CarFollowingModelTypeW99;
    behavior->LaneChangeRule = LaneChangeRuleTypeOutSideRule;
    CDrivingBehavior* rawBehavior = behavior.get();
    net->GetDrivingBehaviorManager().Insert(std::move(behavior));
    auto linkType = net->GetLinkBehaviorTypeManager().New(1);
    linkType->drivingBehaviorDef.Set(rawBehavior);
    CLinkBehaviorType* rawLinkType = linkType.get();
    net->GetLinkBehaviorTypeManager().Insert(std::move(linkType));
    net->GetVehicleTypeManager().Insert(net->GetVehicleTypeManager().New(1));
    CLink* link = zolvan::testing::AddStraightLink(*net, 1, 0.0, kLinkLengthM);
    link->AddLane(zolvan::testing::kTestLaneWidthM);
    link->linkBehavType.Set(rawLinkType);
    if (joinAtM > 0.0) {
      constexpr double kBesideM = -20.0;  // m, link 2 to the right of link 1
      constexpr double kJoinLengthM = 20.0;
      const double link2End = joinAtM - kJoinLengthM;
      CLink* link2 = zolvan::testing::AddStraightLink(*net, 2, kBesideM, link2End);
      link2->linkBehavType.Set(rawLinkType);
      CLink* rawJoin = zolvan::kernel::testing::addConnectorAlong(
          *net, 3, link2, 1, link2End, link, 1, joinAtM, 1,
          {{link2End, kBesideM}, {joinAtM, -zolvan::testing::kTestLaneWidthM / 2.0}}, 0.0);
      // The last metres of the connector and of lane 1 before the join
      // share road space: a merge where the connector gives way.
      constexpr double kMergeM = 7.0;
      const double joinEnd = rawJoin->GetLength();
      auto area = net->GetManager<CConflictArea>().New(1);
      area->link1.Set(link);
      area->link2.Set(rawJoin);
      area->status = ConflictAreaStatusTwoYieldsOne;
      area->AddLaneConflict(1, 1, LaneConflictTypeMerging, joinAtM - kMergeM, joinAtM, joinEnd - kMergeM, joinEnd);
      net->InsertObject(std::move(area), "");
    }
    if (goesOn) {
      constexpr double kLink5LengthM = 500.0;
      const double start = kLinkLengthM + kGoOnConnectorM;
      CLink* link5 = zolvan::kernel::testing::addLink(*net, 5, 2, start, start + kLink5LengthM, 0.0);
      zolvan::kernel::testing::addConnector(*net, 4, link, 1, kLinkLengthM, link5, 1, 0.0, 2);
    }
    return net;
  }
};

// What the overtaking car did in one run.
struct OvertakingTrace {
  std::vector<ScenarioStep> steps;
  std::string firstOverlap;
  double leftAt = -1.0;       // s, its change to the left started
  double rightAt = -1.0;      // s, its change back to the right started
  bool passedOnLeft = false;  // ahead of the slow car while on lane 2
  int32_t finalLane = 0;
  double finalLead = 0.0;     // m, its position minus the slow car's
};

constexpr double kSlowSpeed = 15.0;      // m/s
constexpr double kFastDesired = 30.0;    // m/s
constexpr double kRunSeconds = 50.0;

// The class of the fixture's car type, for lane markings.
constexpr uint32_t kCarClass = 10;

OvertakingTrace runOvertaking(int threads, bool noChangeLeftFromLane1 = false) {
  TwoLaneRun run(threads);
  EXPECT_EQ(CurrentThreadCount(), threads) << "threads of the run";
  if (noChangeLeftFromLane1) {
    auto carClass = run.network->GetVehicleClassManager().New(kCarClass);
    carClass->vehTypes = {run.type->GetNo()};
    run.network->GetVehicleClassManager().Insert(std::move(carClass));
    run.link->GetLane(1)->noLnChLVehClasses = {kCarClass};
  }
  TFahrzeug* slow = run.addCar(1, 150.0, kSlowSpeed, kSlowSpeed);
  TFahrzeug* fast = run.addCar(1, 60.0, kFastDesired, kFastDesired);
  OvertakingTrace trace;
  int32_t previousChange = 0;
  while (run::SimulationSecond() < kRunSeconds) {
    SimulationTimeStep();
    trace.steps.push_back(SnapshotScenario(*run.network));
    if (trace.firstOverlap.empty()) trace.firstOverlap = FirstOverlap(*run.network);
    const TSimFahrzeug& r = *fast->simVehicle;
    if (previousChange == 0 && r.laneChange == 1 && trace.leftAt < 0.0) trace.leftAt = run::SimulationSecond();
    if (previousChange == 0 && r.laneChange == -1 && trace.rightAt < 0.0) trace.rightAt = run::SimulationSecond();
    previousChange = r.laneChange;
    if (fast->laneNumber == 2 && fast->position - kCarLengthM > slow->position) trace.passedOnLeft = true;
  }
  trace.finalLane = fast->laneNumber;
  trace.finalLead = fast->position - slow->position;
  return trace;
}

// The lanes beside that a car's own wish reports as unusable: one closed to
// its class, or one a marking forbids it to change to. Without a route the
// car wishes for no lane.
TEST(LaneChangeScenario, TheLanesBesideThatACarMayNotUse) {
  struct Row {
    const char* why;
    int32_t lane;
    bool closeLane2;
    bool noLeftFromLane1;
    bool noRightFromLane2;
    bool leftUnusable;
    bool rightUnusable;
  };
  const Row rows[] = {
      {"every lane open, on lane 1", 1, false, false, false, false, false},
      {"every lane open, on lane 2", 2, false, false, false, false, false},
      {"lane 2 closed to cars", 1, true, false, false, true, false},
      {"no change to the left from lane 1", 1, false, true, false, true, false},
      {"no change to the right from lane 2", 2, false, false, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TwoLaneRun run(1);
    auto carClass = run.network->GetVehicleClassManager().New(kCarClass);
    carClass->vehTypes = {run.type->GetNo()};
    run.network->GetVehicleClassManager().Insert(std::move(carClass));
    if (row.closeLane2) run.link->GetLane(2)->blockedVehClasses = {kCarClass};
    if (row.noLeftFromLane1) run.link->GetLane(1)->noLnChLVehClasses = {kCarClass};
    if (row.noRightFromLane2) run.link->GetLane(2)->noLnChRVehClasses = {kCarClass};
    TFahrzeug* car = run.addCar(row.lane, 100.0, kSlowSpeed, kSlowSpeed);
    bool left = false;
    bool right = false;
    double distance = 0.0;
    EXPECT_EQ(WunschSpwRichtung(*car, true, &left, &right, &distance), kNoLaneChangeWish);
    EXPECT_EQ(left, row.leftUnusable);
    EXPECT_EQ(right, row.rightUnusable);
  }
}

TEST(LaneChangeScenario, AFasterCarOvertakesAndReturnsRightAfterSixSeconds) {
  const OvertakingTrace single = runOvertaking(1);
  EXPECT_EQ(single.firstOverlap, "");
  ASSERT_GT(single.leftAt, 0.0) << "the fast car changed to the left lane behind the slow one";
  EXPECT_TRUE(single.passedOnLeft) << "it passed the slow car on the left lane";
  ASSERT_GT(single.rightAt, single.leftAt) << "it returned to the right lane";
  EXPECT_GE(single.rightAt - single.leftAt, kSixSecondRule) << "not before the six-second rule lets it";
  EXPECT_EQ(single.finalLane, 1);
  EXPECT_GT(single.finalLead, kCarLengthM) << "it ends ahead of the slow car";

  const OvertakingTrace eight = runOvertaking(8);
  EXPECT_EQ(FirstDifference(single.steps, eight.steps), "") << "1 and 8 threads";
}

// A marking that forbids changing left from lane 1 holds the free change
// back, though the gap on lane 2 is accepted: the faster car stays behind.
TEST(LaneChangeScenario, ANoLeftChangeMarkingKeepsTheFasterCarBehind) {
  const OvertakingTrace marked = runOvertaking(1, true);
  EXPECT_EQ(marked.firstOverlap, "");
  EXPECT_LT(marked.leftAt, 0.0) << "no change to the left";
  EXPECT_EQ(marked.finalLane, 1);
  EXPECT_LT(marked.finalLead, 0.0) << "still behind the slow car";
}

// Back to the right lane only once the car there has fallen back far
// enough: a car whose front is still beside counts as "free" to the regime
// classes while it falls back, but does not accept the gap. That holds for
// a car that entered the network in this very step as well (as a vehicle
// input places one beside a car at the link start).
TEST(LaneChangeScenario, NoReturnRightOntoACarBeside) {
  struct Row {
    const char* why;
    bool enteredThisStep;
  };
  const Row rows[] = {{"a car beside", false}, {"a car beside that entered in this step", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TwoLaneRun run(1);
    TFahrzeug* fast = run.addCar(2, 100.0, kFastDesired, kFastDesired);
    TFahrzeug* beside = run.addCar(1, 98.0, kSlowSpeed, kSlowSpeed);
    if (row.enteredThisStep) beside->simVehicle->creationTime = run::SimulationSecond() + run::TimeStepLength();
    SimulationTimeStep();
    EXPECT_EQ(fast->simVehicle->laneChange, 0) << "no change onto the car beside";
    double changedAt = -1.0;
    std::string overlap;
    while (run::SimulationSecond() < 20.0 && changedAt < 0.0) {
      SimulationTimeStep();
      if (overlap.empty()) overlap = FirstOverlap(*run.network);
      if (fast->simVehicle->laneChange == -1) changedAt = run::SimulationSecond();
    }
    EXPECT_GT(changedAt, 0.0) << "it returns once there is room";
    EXPECT_GT(fast->position - kCarLengthM, beside->position) << "ahead of the other car by then";
    EXPECT_EQ(overlap, "");
  }
}

// A car that forced its way in past its lane end beside the new follower
// moves sideways only once that follower is behind it. A follower that
// drives on past the car's front is the first leader there, its body still
// beside the car until its rear is ahead: released as soon as its front was
// past, a car standing at its last place swept its body into the side of a
// lorry that passed it slowly in the weaving section.
TEST(LaneChangeScenario, ForcedInBesideACarItMovesOverOnceThatCarsRearIsAhead) {
  constexpr double kForcingFront = 100.0;  // m
  constexpr double kPassingSpeed = 5.0;    // m/s
  constexpr double kBodyGap = 0.5;         // m the rear must be ahead of the front
  TwoLaneRun run(1);
  TFahrzeug* forcing = run.addCar(2, kForcingFront, 0.0, 0.0);
  TFahrzeug* passing = run.addCar(1, kForcingFront + 1.0, kPassingSpeed, kPassingSpeed);
  TSimFahrzeug& r = *forcing->simVehicle;
  r.laneChange = -1;
  r.forcingInBeside = true;
  bool released = false;
  double rearAhead = 0.0;  // m, the passing car's rear ahead of the front when released
  while (run::SimulationSecond() < 5.0 && !released) {
    const double lateral = r.lateralPosition;
    rearAhead = passing->position - kCarLengthM - forcing->position;
    SimulationTimeStep();
    released = r.lateralPosition != lateral;
  }
  ASSERT_TRUE(released) << "it moves over once the other car is past";
  EXPECT_GE(rearAhead, kBodyGap) << "moved sideways while the other car's body was beside it";
  EXPECT_EQ(FirstOverlap(*run.network), "");
}

// Puts `r` in the middle of a change to the lane on its right, `lateral`
// lane widths from its own lane's right edge, moving a third of a lane
// width a second.
void inAChangeToTheRight(TSimFahrzeug& r, double lateral) {
  r.laneChange = r.pendingLaneChange = -1;
  r.relativeTargetLane = r.pendingRelativeTargetLane = -1;
  r.lateralPosition = r.previousLateralPosition = r.rearLateralPosition = lateral;
  r.lateralStep = -run::TimeStepLength() / 3.0;
}

// Steps a held lane change on until it moves sideways again, 30 s at most:
// whether it did, how far the other car's rear was ahead of its front
// (`rearAhead`) in the step it did, and the first overlap of bodies.
struct Release {
  bool released = false;
  double rearAhead = 0.0;  // m
  std::string overlap;
};
template <class RearAhead>
Release stepUntilItMovesOver(TwoLaneRun& run, const TSimFahrzeug& r, const RearAhead& rearAhead) {
  Release release;
  while (run::SimulationSecond() < 30.0 && !release.released) {
    const double lateral = r.lateralPosition;
    release.rearAhead = rearAhead();
    SimulationTimeStep();
    if (release.overlap.empty()) release.overlap = FirstOverlap(*run.network);
    release.released = r.lateralPosition != lateral;
  }
  return release;
}

// A car that stands in the middle of its change to the right, 0.3 of a
// lane width from lane 1, holds its sideways movement while the car ahead
// on lane 1 has its rear beside it, and goes on once that rear is ahead of
// its front, or at once with nobody beside. Moving on sideways while it
// stood, a circulating car swept its front into the body of a car merging
// into the lane beside it.
TEST(LaneChangeScenario, StandingInTheMiddleOfAChangeItMovesOverOnceTheCarBesideIsPast) {
  constexpr double kStandingFront = 100.0;  // m
  constexpr double kLateral = 0.3;          // lane widths from lane 2's right edge
  constexpr double kBodyGap = 0.5;          // m the rear must be ahead of the front
  struct Row {
    const char* why;
    double otherFront;  // m, on lane 1; 0: nobody there
    double otherSpeed;  // m/s
    bool movesAtOnce;
  };
  const Row rows[] = {
      {"a car crawling past beside it: held until its rear is ahead", kStandingFront + 1.0, 0.5, false},
      {"a car standing beside it, its front 1 m ahead: held", kStandingFront + 1.0, 0.0, false},
      {"nobody on lane 1: the change goes on", 0.0, 0.0, true},
      {"the car on lane 1 10 m ahead: the change goes on", kStandingFront + 10.0 + kCarLengthM, 0.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TwoLaneRun run(1);
    TFahrzeug* standing = run.addCar(2, kStandingFront, 0.0, 0.0);
    TFahrzeug* other = row.otherFront > 0.0 ? run.addCar(1, row.otherFront, row.otherSpeed, row.otherSpeed) : nullptr;
    TSimFahrzeug& r = *standing->simVehicle;
    inAChangeToTheRight(r, kLateral);
    SimulationTimeStep();
    EXPECT_EQ(r.lateralPosition < kLateral, row.movesAtOnce);
    if (row.movesAtOnce || row.otherSpeed == 0.0) continue;
    const Release release =
        stepUntilItMovesOver(run, r, [&] { return other->position - kCarLengthM - standing->position; });
    ASSERT_TRUE(release.released) << "it moves over once the other car is past";
    EXPECT_GE(release.rearAhead, kBodyGap) << "moved sideways while the other car's body was beside it";
    EXPECT_EQ(release.overlap, "");
  }
}

// The same standing car, its front 2 m before the point where a connector
// joins lane 1 (after a merge where the connector gives way), and a car
// standing at the end of that connector, its front 1 m ahead of the
// standing car's and its body beside it. One still on the connector gives
// way to the car moving over into the lane it joins: the change goes on,
// every step. Held for such a one, a circulating car and an entering car
// that waited for it stood for good at a roundabout's entry, and the
// entries behind them with them.
TEST(LaneChangeScenario, StandingInTheMiddleOfAChangeItDoesNotWaitForOneStillOnAJoiningConnector) {
  constexpr double kJoinAtM = 100.0;
  constexpr double kLateral = 0.3;
  TwoLaneRun run(1, kJoinAtM);
  CLink& join = run.network->GetLinkManager().Get(3);
  TFahrzeug* standing = run.addCar(2, kJoinAtM - 2.0, 0.0, 0.0);
  TFahrzeug* joining = run.addCar(1, join.GetLength() - 1.0, 0.0, 0.0, &join);
  TSimFahrzeug& r = *standing->simVehicle;
  inAChangeToTheRight(r, kLateral);
  constexpr int kSteps = 5;  // the merge lists the joining car after the first
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(step);
    const double lateral = r.lateralPosition;
    SimulationTimeStep();
    EXPECT_EQ(joining->lane, join.GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()) << "still on the connector";
    EXPECT_LT(r.lateralPosition, lateral) << "the change goes on";
  }
}

// A car on lane 2 free to return to lane 1, its front 2 m before the point
// where connector 3 joins lane 1, and a car on the last metres of that
// connector (inside the merge). The one on the connector is in neither list
// of lane 1 while the joining point lies ahead, yet its body comes into
// lane 1 beside the car: the car starts no change while that one is level
// with it, driving or standing, or closes in behind its rear. One crawling
// a few metres behind the rear, or standing 20 m back at its yield point,
// keeps the change waiting for nothing. (A circulating car moved over into
// a roundabout's outer lane at walking pace with an entering car driving
// level with it at the entry's end; both stopped, and the changer's front
// swept into the entering car.)
TEST(LaneChangeScenario, ACarOnTheLastMetresOfAJoiningConnectorKeepsTheCarBesideFromMovingOver) {
  constexpr double kJoinAtM = 100.0;
  constexpr double kFront = kJoinAtM - 2.0;  // m, on lane 2
  constexpr double kSpeed = 3.0;             // m/s
  constexpr double kWatchS = 1.0;            // s the change must not start
  struct Row {
    const char* why;
    double besideFront;  // m, the entering car's front carried over onto lane 1
    double speed;        // m/s, the entering car's
    bool starts;         // whether the change starts within the watch
  };
  const Row rows[] = {
      {"level with it, as fast", kFront + 0.5, kSpeed, false},
      {"level with it, standing at the connector's end", kFront + 0.5, 0.0, false},
      {"its front beside the car's rear, closing in", kFront - 3.0, 2.0 * kSpeed, false},
      {"crawling 2 m behind the car's rear: room enough", kFront - kCarLengthM - 2.0, 0.5, true},
      {"standing 20 m back, at its yield point", kFront - 20.0, 0.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TwoLaneRun run(1, kJoinAtM);
    CLink& join = run.network->GetLinkManager().Get(3);
    TFahrzeug* car = run.addCar(2, kFront, kSpeed, kSpeed);
    run.addCar(1, join.GetLength() - (kJoinAtM - row.besideFront), row.speed, row.speed, &join);
    const TSimFahrzeug& r = *car->simVehicle;
    bool started = false;
    while (run::SimulationSecond() < kWatchS && !started) {
      SimulationTimeStep();
      started = r.laneChange != 0;
    }
    EXPECT_EQ(started, row.starts);
    EXPECT_EQ(FirstOverlap(*run.network), "");
  }
}

// The same standing car at the very end of connector 4, and a car beside
// it on lane 1 already on link 5, which the connector leads to: its front
// 2 m past the standing car's, its rear beside it. Driving on past, that one
// waits for nobody: the standing car holds its sideways movement until that
// rear is ahead. An entering car standing at the end of a roundabout's
// entry, moving over to the inner lane, swept its front into a circulating
// car creeping past on the circle link the entry joins. One that stands
// there may be waiting for the car moving over in front of it: the change
// goes on (held for such a one, a circulating car that braked for an
// entering car's change and the entering car stood for good).
TEST(LaneChangeScenario, StandingAtTheEndOfAConnectorItWaitsForTheCarDrivingPastOnTheLinkAhead) {
  constexpr double kLateral = 0.3;
  constexpr double kStandingFront = kGoOnConnectorM - 0.1;  // m, on connector 4
  constexpr double kOtherFront = 2.0 - 0.1;                 // m, on link 5
  constexpr double kBodyGap = 0.5;                          // m the rear must be ahead of the front
  struct Row {
    const char* why;
    double otherSpeed;  // m/s
    bool held;
  };
  const Row rows[] = {
      {"a car crawling past beside it: held until its rear is ahead", 0.5, true},
      {"a car driving past beside it: held until its rear is ahead", 2.0, true},
      {"a car standing beside it, maybe waiting for it: the change goes on", 0.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TwoLaneRun run(1, 0.0, true);
    CLink& connector = run.network->GetLinkManager().Get(4);
    CLink& ahead = run.network->GetLinkManager().Get(5);
    TFahrzeug* standing = run.addCar(2, kStandingFront, 0.0, 0.0, &connector);
    TFahrzeug* other = run.addCar(1, kOtherFront, row.otherSpeed, row.otherSpeed, &ahead);
    TSimFahrzeug& r = *standing->simVehicle;
    inAChangeToTheRight(r, kLateral);
    SimulationTimeStep();
    EXPECT_EQ(r.lateralPosition == kLateral, row.held);
    if (!row.held) continue;
    const Release release = stepUntilItMovesOver(
        run, r, [&] { return other->position - kCarLengthM + kGoOnConnectorM - standing->position; });
    ASSERT_TRUE(release.released) << "it moves over once the other car is past";
    EXPECT_GE(release.rearAhead, kBodyGap) << "moved sideways while the other car's body was beside it";
    EXPECT_EQ(release.overlap, "");
  }
}

// A car that cut in ahead a moment ago and now brakes hard for a queue on
// its new lane: the car behind brakes at once as hard as it must to stop
// behind where the other stops. Its car following alone built the braking
// up over a second or more and ran into the other's rear. A leader that
// changed lanes long ago is left to the car following, which brakes gently
// here, unless the car behind is itself moving over into that leader's
// lane: then it is the one cutting in.
TEST(LaneChangeScenario, BehindACarThatCutInAndBrakesHardTheCarBehindBrakesAtOnce) {
  constexpr double kLeaderFront = 150.0;   // m
  constexpr double kLeaderSpeed = 20.0;    // m/s
  constexpr double kLeaderBraking = -5.0;  // m/s²
  constexpr double kGap = 25.0;            // m, the leader's rear to the front behind
  constexpr double kSpeed = 24.0;          // m/s
  // Stopping behind where the leader stops: 24² / (2 (25 - 0.5 + 20² / 10)).
  constexpr double kNeeded = -kSpeed * kSpeed / (2.0 * (kGap - 0.5 + kLeaderSpeed * kLeaderSpeed / 10.0));
  struct Row {
    const char* why;
    double changedAgo;  // s since the leader's lane change
    bool changingOver;  // the car behind moves from lane 1 into the leader's lane 2
    bool brakesAtOnce;
  };
  const Row rows[] = {{"cut in 2 s ago", 2.0, false, true},
                      {"changed lanes a minute ago", 60.0, false, false},
                      {"changed lanes a minute ago, the car behind moving over into its lane", 60.0, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TwoLaneRun run(1);
    TFahrzeug* leader = run.addCar(row.changingOver ? 2 : 1, kLeaderFront, kLeaderSpeed, kLeaderSpeed);
    TFahrzeug* car = run.addCar(1, kLeaderFront - kCarLengthM - kGap, kSpeed, kSpeed);
    if (row.changingOver) {
      TSimFahrzeug& c = *car->simVehicle;
      c.laneChange = c.pendingLaneChange = 1;
      c.relativeTargetLane = c.pendingRelativeTargetLane = 1;
      c.lateralPosition = 0.7;
    }
    TSimFahrzeug& l = *leader->simVehicle;
    l.acceleration = kLeaderBraking;
    l.lastLaneChangeLeft = l.lastLaneChangeLeftPrevious = run::SimulationSecond() - row.changedAgo;
    SimulationTimeStep();
    const double decided = car->simVehicle->decidedAcceleration;
    if (row.brakesAtOnce) {
      EXPECT_LE(decided, kNeeded + 1e-9);
    } else {
      EXPECT_GT(decided, kNeeded);
    }
  }
}

// The corridor's lane drop in dense traffic: lane 2 of link 1 ends where
// the connector to the one-lane link 2 leaves lane 1. The demand is more
// than one lane carries, so a queue forms on both lanes before the drop.
struct LaneDropTrace {
  std::vector<ScenarioStep> steps;
  std::string firstOverlap;
  int32_t reachedLink2 = 0;
  std::vector<std::string> lost;            // vehicles that left link 1 otherwise than onto link 2
  std::vector<int32_t> earlyLane2NotMerged; // on lane 2 early in the run, not on link 2 at its end
  std::set<int32_t> mergedFromLane2;        // vehicles seen on lane 2 that reached link 2
  int32_t cooperativeBrakingSteps = 0;      // vehicle steps braking to let a merging vehicle in
};

// The sanitizers slow a run several times over: under them the lane drop
// runs for its first 200 s, the queue formed and merging, and the counts
// below are a third of the whole run's; the whole 600 s run in the build
// without them.
constexpr double kWholePeriodS = 600.0;
constexpr double kLaneDropPeriodS = zolvan::testing::kSanitizedBuild ? 200.0 : kWholePeriodS;
// Vehicles first seen on lane 2 up to this second have time to pass the
// queue at the lane drop before the run ends.
constexpr double kEarlyOnLane2S = kLaneDropPeriodS / 2.0;
// Vehicles over the lane drop, and of them those from lane 2, at the least:
// 200 and 100 in the whole run, pro rata in a shorter one.
constexpr int32_t kLeastReachedLink2 = static_cast<int32_t>(200 * kLaneDropPeriodS / kWholePeriodS);
constexpr std::size_t kLeastMergedFromLane2 = static_cast<std::size_t>(100 * kLaneDropPeriodS / kWholePeriodS);

LaneDropTrace runLaneDrop(int threads) {
  constexpr double kPeriodS = kLaneDropPeriodS;
  constexpr double kExactVolume = 360.0;  // veh/h on top of the example's 1800
  std::unique_ptr<CNetwork> owned = zolvan::testing::LoadCorridorWithExactInput(kExactVolume);
  CSimulation& simulation = owned->GetSimulation();
  simulation.simPeriod = static_cast<int32_t>(kPeriodS);
  simulation.useAllCores = false;
  simulation.numCores = static_cast<uint32_t>(threads);
  simulation.useMaxSimSpeed = true;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  LaneDropTrace trace;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  EXPECT_EQ(CurrentThreadCount(), threads) << "threads of the run";
  std::map<int32_t, zolvan::testing::ScenarioVehicleState> last;
  std::set<int32_t> earlyOnLane2;
  std::set<int32_t> everOnLane2;
  std::set<int32_t> onLink2;
  while (run::SimulationSecond() < kPeriodS - 1e-6) {
    SimulationTimeStep();
    ScenarioStep now = SnapshotScenario(*GetGlobalNetwork());
    if (trace.firstOverlap.empty())
      if (std::string overlap = FirstOverlap(*GetGlobalNetwork()); !overlap.empty())
        trace.firstOverlap = "at " + std::to_string(run::SimulationSecond()) + " s: " + overlap;
    std::map<int32_t, zolvan::testing::ScenarioVehicleState> current;
    for (const auto& s : now) {
      current[s.number] = s;
      if (s.link == 1 && s.laneNumber == 2) {
        everOnLane2.insert(s.number);
        if (run::SimulationSecond() <= kEarlyOnLane2S) earlyOnLane2.insert(s.number);
      }
      if (s.link != 1) onLink2.insert(s.number);
      if (s.interactionState == kIntacBrakeCoop) ++trace.cooperativeBrakingSteps;
    }
    // Off link 1 means onto the connector; anything else is a vehicle lost.
    for (const auto& [number, s] : last)
      if (!current.contains(number) && s.link == 1)
        trace.lost.push_back("vehicle " + std::to_string(number) + " at " + std::to_string(s.position) +
                             " m on lane " + std::to_string(s.laneNumber) + " at " +
                             std::to_string(run::SimulationSecond()) + " s");
    last = std::move(current);
    trace.steps.push_back(std::move(now));
  }
  for (int32_t number : everOnLane2)
    if (onLink2.contains(number)) trace.mergedFromLane2.insert(number);
  for (int32_t number : earlyOnLane2)
    if (!onLink2.contains(number)) trace.earlyLane2NotMerged.push_back(number);
  trace.reachedLink2 = static_cast<int32_t>(onLink2.size());
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return trace;
}

// Every vehicle merges: the cars on lane 1 brake to let those from lane 2
// in, none is lost at the lane's end (driving off it or removed after
// waiting there), and no two vehicles ever overlap on a lane.
TEST(LaneChangeScenario, AtTheLaneDropEveryVehicleMergesAndNoneOverlaps) {
  const LaneDropTrace single = runLaneDrop(1);
  EXPECT_GT(single.reachedLink2, kLeastReachedLink2) << "the fixture must carry traffic over the lane drop";
  EXPECT_GT(single.mergedFromLane2.size(), kLeastMergedFromLane2) << "vehicles from lane 2 merged and went on";
  EXPECT_GT(single.cooperativeBrakingSteps, 0) << "cars on lane 1 braked to let merging vehicles in";
  for (const std::string& lost : single.lost) ADD_FAILURE() << lost << " left the network before the lane drop";
  for (int32_t number : single.earlyLane2NotMerged)
    ADD_FAILURE() << "vehicle " << number << " was on lane 2 by " << kEarlyOnLane2S << " s and did not reach link 2";
  EXPECT_EQ(single.firstOverlap, "");

  const LaneDropTrace eight = runLaneDrop(8);
  EXPECT_EQ(FirstDifference(single.steps, eight.steps), "") << "1 and 8 threads";
}

}  // namespace
}  // namespace zolvan::kernel
