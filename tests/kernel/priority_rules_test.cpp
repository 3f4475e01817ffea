#include "kernel/conflicts/priority_rules.h"

#include "kernel/conflicts/priority_deadlock.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_class.h"
#include "simdata/priority_rule_sim_data.h"
#include "simdata/signal_group_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

using simdata::CConflictMarkerSimData;
using simdata::CPriorityRuleSimData;
using simdata::kStopLineClosed;
using simdata::kStopLineFree;

constexpr double kCarLengthM = 4.5;
constexpr double kCarAccelerationMs2 = 3.0;  // what a car can from standstill
constexpr double kLinkLengthM = 200.0;
constexpr double kStopLineM = 90.0;  // on each minor road
constexpr double kShortStopLineM = 50.0;  // on the 100 m road of kBehindConnector
constexpr double kMarkerM = 100.0;   // on the road the rule yields to
constexpr double kGapTimeS = 3.0;
constexpr double kHeadwayM = 5.0;
constexpr uint32_t kCarType = 1;
constexpr uint32_t kTruckType = 2;
constexpr uint32_t kTruckClass = 20;  // holds the truck type only
constexpr double kTimeS = 10.0;      // the step being computed

// The networks, built in code, each with a car type of 4.5 m and a truck
// type in class 20. Markers watch 3 s and 5 m.
enum class Layout {
  // Main road 1, minor road 2 and side road 3 (200 m, one lane each); rule
  // 1 has its stop line on road 2 at 90 m and a marker on road 1.
  kJunction,
  // As kJunction, and rule 1 also watches road 3 (that marker first); rule 2
  // mirrors rule 1: stop line on road 1, marker on road 2. With the markers
  // just past the stop lines a vehicle waiting at one rule's stop line
  // blocks the other rule's marker.
  kCrossed,
  // Road 1 (100 m) leads over connector 3 (from 90 m, 120 m long) onto road
  // 2 at 10 m; rule 1 has its stop line on road 1 and its marker on road 2.
  kBehindConnector,
  // As kJunction, rule 1 switched by group 1 of signal controller 1.
  kSignalled,
};

struct MarkerSetup {
  double maxSpeedKmh = 180.0;
  bool onlyTrucks = false;  // the marker watches class 20 only
  double position = kMarkerM;
};

class PriorityJunction : public zolvan::testing::GlobalKernelRun {
 public:
  explicit PriorityJunction(MarkerSetup marker = {}, Layout layout = Layout::kJunction, int threads = 1)
      : GlobalKernelRun(build(marker, layout, threads)) {
    Start();
    run::SetSimulationSecond(kTimeS);
  }

  CLink* road(uint32_t number) const { return &network->GetLinkManager().Get(number); }
  CPriorityRule& rule(uint32_t number) const { return network->GetManager<CPriorityRule>().Get(number); }
  simdata::CLaneSimData* laneOf(uint32_t roadNo) const {
    return road(roadNo)->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>();
  }
  int32_t stopLineState(uint32_t ruleNo) const {
    return rule(ruleNo).GetSimDataAs<CPriorityRuleSimData>()->stopLines.at(0)->simVehicle->signalState;
  }
  // The blocking vehicle of the rule's marker on `markerRoad`.
  TFahrzeug* blocker(uint32_t ruleNo, uint32_t markerRoad) const {
    for (const auto& marker : rule(ruleNo).conflictMarkers)
      if (marker->GetLink() == road(markerRoad))
        return marker->GetSimDataAs<CConflictMarkerSimData>()->lanes.at(0).blockingVehicle;
    return nullptr;
  }

  // A car (or truck) whose front is at `position` on `roadNo`, created before
  // the current step so that the follower search sees it.
  TFahrzeug* addVehicle(uint32_t roadNo, double position, double speed, uint32_t typeNo = kCarType) {
    run::SetSimulationSecond(0.0);
    TFahrzeug* v = CreateSimulationVehicle(&network->GetVehicleTypeManager().Get(typeNo), 0);
    run::SetSimulationSecond(kTimeS);
    v->position = position;
    v->simVehicle->speed = speed;
    v->simVehicle->length = kCarLengthM;
    v->simVehicle->maxAccelerationCache = kCarAccelerationMs2;
    laneOf(roadNo)->InsertSorted(v);
    return v;
  }

  // Moves the vehicle along road 1 to `position`, keeping its lane sorted.
  void moveOnRoad1(TFahrzeug* vehicle, double position) {
    vehicle->Unlink();
    vehicle->position = position;
    laneOf(1)->InsertSorted(vehicle);
  }

 private:
  static std::unique_ptr<CNetwork> build(const MarkerSetup& marker, Layout layout, int threads) {
    auto net = std::make_unique<CNetwork>();
    CSimulation& simulation = net->GetSimulation();
    zolvan::testing::SetShortRun(simulation);
    simulation.useAllCores = false;
    simulation.numCores = static_cast<uint32_t>(threads);
    // A started run: the lane handler pairs the connectors' exit and entry points.
    simulation.SetState(SimulationState::Started);
    if (layout == Layout::kBehindConnector) {
      zolvan::testing::AddTwoLinksWithConnector(*net);
    } else {
      zolvan::testing::AddStraightLink(*net, 1, 0.0, kLinkLengthM);
      zolvan::testing::AddStraightLink(*net, 2, 50.0, kLinkLengthM);
      zolvan::testing::AddStraightLink(*net, 3, 100.0, kLinkLengthM);
    }

    auto model = net->GetManager<CModel2D3D>().New(1);
    CModel2D3DSegment segment;
    segment.length = kCarLengthM;
    model->segments = {segment};
    auto models = net->GetManager<CModel2D3DDistribution>().New(1);
    models->AddElement(model.get(), 1.0);
    for (uint32_t typeNo : {kCarType, kTruckType}) {
      auto type = net->GetVehicleTypeManager().New(typeNo);
      type->model2D3DDistr.Set(models.get());
      net->GetVehicleTypeManager().Insert(std::move(type));
    }
    net->GetManager<CModel2D3D>().Insert(std::move(model));
    net->GetManager<CModel2D3DDistribution>().Insert(std::move(models));
    auto trucks = net->GetVehicleClassManager().New(kTruckClass);
    trucks->vehTypes = {kTruckType};
    net->GetVehicleClassManager().Insert(std::move(trucks));

    auto addRule = [&](uint32_t number, uint32_t stopRoad, std::vector<uint32_t> markerRoads) {
      auto rule = net->GetManager<CPriorityRule>().New(number);
      rule->link.Set(&net->GetLinkManager().Get(stopRoad));
      rule->pos = layout == Layout::kBehindConnector ? kShortStopLineM : kStopLineM;
      CPriorityRule* raw = rule.get();
      net->GetManager<CPriorityRule>().Insert(std::move(rule));
      for (uint32_t markerRoad : markerRoads) {
        CConflictMarker& m = raw->AddConflictMarker(&net->GetLinkManager().Get(markerRoad), 0, marker.position);
        m.minGapTime = kGapTimeS;
        m.minHeadway = kHeadwayM;
        m.maxSpeed = marker.maxSpeedKmh;
        if (marker.onlyTrucks) {
          m.allVehTypes = false;
          m.vehClasses = {kTruckClass};
        }
      }
    };
    switch (layout) {
      case Layout::kJunction:
        addRule(1, 2, {1});
        break;
      case Layout::kSignalled: {
        addRule(1, 2, {1});
        auto controller = net->GetManager<CSignalController>().New(1);
        controller->AddSignalGroup(1);
        CPriorityRule& rule = net->GetManager<CPriorityRule>().Get(1);
        rule.sc.Set(controller.get());
        rule.sg = 1;
        net->GetManager<CSignalController>().Insert(std::move(controller));
        break;
      }
      case Layout::kCrossed:
        addRule(1, 2, {3, 1});
        addRule(2, 1, {2});
        break;
      case Layout::kBehindConnector:
        addRule(1, 1, {2});
        break;
    }
    return net;
  }
};

TEST(PriorityRules, StopLineClosesWhileTheMainRoadGapIsTooSmall) {
  struct Row {
    const char* why;
    double position;  // m, front of the main-road vehicle on road 1
    double speed;     // m/s
    MarkerSetup marker;
    uint32_t type;
    bool closed;
    bool blocks;  // the vehicle becomes the marker's blocker
  } rows[] = {
      {"far upstream: 9 s away", 10.0, 10.0, {}, kCarType, false, false},
      {"2 s away: within the gap time", 80.0, 10.0, {}, kCarType, true, false},
      {"standing exactly at the headway", kMarkerM - kHeadwayM, 0.0, {}, kCarType, false, false},
      {"standing just inside the headway", kMarkerM - kHeadwayM + 0.1, 0.0, {}, kCarType, true, true},
      {"fast vehicle 20 m away: counts for the gap time", 80.0, 20.0, {30.0}, kCarType, true, false},
      {"too fast for the headway, 4 m away: only its 0.2 s gap time counts", 96.0, 20.0, {30.0}, kCarType, true,
       false},
      {"front past the marker, rear still on it: on the conflict area", kMarkerM + 2.0, 0.0, {}, kCarType, true,
       true},
      {"whole body past the marker", kMarkerM + kCarLengthM + 0.5, 0.0, {}, kCarType, false, false},
      {"type the marker does not watch", 98.0, 0.0, {180.0, true}, kCarType, false, false},
      {"type the marker watches", 98.0, 0.0, {180.0, true}, kTruckType, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    PriorityJunction junction(row.marker);
    TFahrzeug* vehicle = junction.addVehicle(1, row.position, row.speed, row.type);
    HandlePriorityRules(*junction.network);
    EXPECT_EQ(junction.stopLineState(1), row.closed ? kStopLineClosed : kStopLineFree);
    EXPECT_EQ(junction.blocker(1, 1), row.blocks ? vehicle : nullptr);
  }
}

// The gap a rule lets a vehicle take covers the time that vehicle needs to
// clear: from its stop line to the marker and its own length on, with its
// own acceleration, and a margin of 0.5 s. The stop line (road 2 at 90 m) lies
// 51 m from the marker (road 1 at 100 m); a car standing there needs 6.1 s,
// a lorry of 12 m that accelerates at 1 m/s² 11.2 s. A vehicle that clears
// within the marker's gap time takes the marker's gap. The main-road vehicle
// comes at 6 m/s.
TEST(PriorityRules, TheGapCoversTheTimeTheWaitingVehicleNeedsToClear) {
  constexpr double kLorryLengthM = 12.0;
  constexpr double kLorryAccelerationMs2 = 1.0;
  constexpr double kLongGapTimeS = 8.0;
  struct Row {
    const char* why;
    double waitingLength;        // m
    double waitingAcceleration;  // m/s²
    double gapS;                 // the main-road vehicle's time to the marker
    double gapTimeS;             // the marker's minimum gap time
    bool closed;
  } rows[] = {
      {"a car takes a gap of 7.5 s", kCarLengthM, kCarAccelerationMs2, 7.5, kGapTimeS, false},
      {"a car does not take 6.5 s: its clearing time and the margin", kCarLengthM, kCarAccelerationMs2, 6.5,
       kGapTimeS, true},
      {"a car does not take a gap shorter than the marker's gap time", kCarLengthM, kCarAccelerationMs2, 7.5,
       kLongGapTimeS, true},
      {"a car clearing within the marker's gap time takes the marker's gap", kCarLengthM, kCarAccelerationMs2, 8.5,
       kLongGapTimeS, false},
      {"a lorry does not take the car's gap of 7.5 s: it is still crossing when the other comes", kLorryLengthM,
       kLorryAccelerationMs2, 7.5, kGapTimeS, true},
      {"a lorry takes a gap of 12.5 s", kLorryLengthM, kLorryAccelerationMs2, 12.5, kGapTimeS, false},
      {"a marker without a gap time keeps the junction clear by its headway alone", kLorryLengthM,
       kLorryAccelerationMs2, 7.5, 0.0, false},
  };
  constexpr double kMainSpeedMs = 6.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    PriorityJunction junction;
    junction.rule(1).conflictMarkers.at(0)->minGapTime = row.gapTimeS;
    TFahrzeug* waiting = junction.addVehicle(2, kStopLineM - 0.5, 0.0, kTruckType);
    waiting->simVehicle->length = row.waitingLength;
    waiting->simVehicle->maxAccelerationCache = row.waitingAcceleration;
    junction.addVehicle(1, kMarkerM - row.gapS * kMainSpeedMs, kMainSpeedMs);
    HandlePriorityRules(*junction.network);
    EXPECT_EQ(junction.stopLineState(1), row.closed ? kStopLineClosed : kStopLineFree);
  }
}

// A rule switched by a signal group watches its markers only in the states
// of its mode: red for mode red, red-amber and green for mode green; in the
// other states its stop line stays free whatever comes.
TEST(PriorityRules, ASignalledRuleHoldsTrafficOnlyInTheStatesOfItsMode) {
  struct Row {
    const char* why;
    PriorityRuleSignalMode mode;
    int32_t groupState;
    bool closed;
  } rows[] = {
      {"mode red, group red", PriorityRuleSignalModeRed, 1, true},
      {"mode red, group green", PriorityRuleSignalModeRed, 3, false},
      {"mode red, group red-amber", PriorityRuleSignalModeRed, 2, false},
      {"mode green, group green", PriorityRuleSignalModeGreen, 3, true},
      {"mode green, group red-amber", PriorityRuleSignalModeGreen, 2, true},
      {"mode green, group amber", PriorityRuleSignalModeGreen, 4, false},
      {"mode green, group red", PriorityRuleSignalModeGreen, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    PriorityJunction junction({}, Layout::kSignalled);
    ASSERT_TRUE(junction.built);
    junction.rule(1).signalMode = row.mode;
    CSignalGroup& group = *junction.network->GetManager<CSignalController>().Get(1).GetSignalGroup(1);
    auto* groupRecord = group.GetSimDataAs<simdata::CSignalGroupSimData>();
    ASSERT_NE(groupRecord, nullptr);
    simdata::SetSignalGroupState(*groupRecord, row.groupState);
    junction.addVehicle(1, 80.0, 10.0);  // 2 s away: within the gap time
    HandlePriorityRules(*junction.network);
    EXPECT_EQ(junction.stopLineState(1), row.closed ? kStopLineClosed : kStopLineFree);
  }
}

// The row "too fast ... 0.2 s" above closes through the gap time. With a gap
// time below 0.2 s only the headway could close it, and a vehicle faster than
// the marker's maximum speed does not count for the headway.
TEST(PriorityRules, VehicleFasterThanTheMarkerIgnoredForTheHeadway) {
  PriorityJunction junction({30.0});
  junction.rule(1).conflictMarkers.at(0)->minGapTime = 0.1;
  junction.addVehicle(1, 96.0, 20.0);
  HandlePriorityRules(*junction.network);
  EXPECT_EQ(junction.stopLineState(1), kStopLineFree);
}

TEST(PriorityRules, StopLineOpensAgainOnceTheGapIsFree) {
  PriorityJunction junction;
  TFahrzeug* vehicle = junction.addVehicle(1, 90.0, 10.0);
  HandlePriorityRules(*junction.network);
  EXPECT_EQ(junction.stopLineState(1), kStopLineClosed);
  junction.moveOnRoad1(vehicle, kMarkerM + kCarLengthM + 1.0);
  HandlePriorityRules(*junction.network);
  EXPECT_EQ(junction.stopLineState(1), kStopLineFree);
  EXPECT_EQ(junction.blocker(1, 1), nullptr);
}

// Road 2 starts at 10 m, where the connector joins it. A car 3 m into road
// 2 still has 1.5 m of its body on the connector: it covers a marker at 11 m
// but not one at 9 m, although its rear lies behind 9 m in road 2's
// positions. Cars on road 1 reach the marker over the 120 m connector; a car
// far down road 2 at 50 m/s makes the markers look back 150 m.
TEST(PriorityRules, MarkerBehindAConnector) {
  constexpr double kEntryM = 10.0;     // where the connector joins road 2
  constexpr double kConnectorM = 120.0;
  struct Row {
    const char* why;
    double marker;     // m on road 2
    uint32_t road;     // the car's road
    double position;   // m, the car's front
    double speed;      // m/s
    bool onConnector;  // the car's rear is still on the connector
    bool closed;
  } rows[] = {
      {"body across the join covers a marker past it", 11.0, 2, 13.0, 0.0, true, true},
      {"the rear on the connector leaves a marker before the join", 9.0, 2, 13.0, 0.0, true, false},
      {"without the passed connector the same rear would cover it", 9.0, 2, 13.0, 0.0, false, true},
      {"on road 1, 126 m away at 50 m/s: 2.5 s", 11.0, 1, 85.0, 50.0, false, true},
      {"on road 1, 126 m away at 30 m/s: 4.2 s", 11.0, 1, 85.0, 30.0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    PriorityJunction junction({.position = row.marker}, Layout::kBehindConnector);
    junction.addVehicle(2, 90.0, 50.0);
    TFahrzeug* car = junction.addVehicle(row.road, row.position, row.speed);
    if (row.onConnector) {
      // As the transfer onto road 2 leaves it: the connector lane, its
      // positions shifted onto road 2's, and the odometer at which the rear
      // leaves it.
      TSimFahrzeug& r = *car->simVehicle;
      r.odometer = 1000.0;
      const double onRoad2 = row.position - kEntryM;
      r.passedLanes[0] = {junction.laneOf(3), kEntryM - kConnectorM, r.odometer + kCarLengthM - onRoad2, 0};
      r.ringStart = 0;
      r.ringCount = 1;
    }
    HandlePriorityRules(*junction.network);
    EXPECT_EQ(junction.stopLineState(1), row.closed ? kStopLineClosed : kStopLineFree);
  }
}

// The time step evaluates the rules at the end of its structure update.
TEST(PriorityRules, TimeStepClosesTheStopLineForTheNextStep) {
  PriorityJunction junction;
  junction.addVehicle(1, 80.0, 10.0);
  SimulationTimeStep();
  EXPECT_EQ(junction.stopLineState(1), kStopLineClosed);
}

// Markers 2 m past the stop lines: vehicle A waits at rule 1's stop line on
// road 2 and stands 3 m before rule 2's marker there; vehicle B waits at rule
// 2's stop line on road 1, 3 m before rule 1's marker. Each rule holds the
// vehicle the other one waits for. Vehicle C, waiting at no rule, may stand
// on rule 1's other marker (road 3), which the search looks at first.
TEST(PriorityRules, DeadlockOfTwoRulesReleasesTheVehicleThatStoodLongest) {
  struct Row {
    const char* why;
    double standstillA, standstillB;  // s
    bool withC;
    double speedC;  // m/s
    int released;   // 0 none, 1 A, 2 B
  } rows[] = {
      {"B has stood longer", 10.0, 20.0, false, 0.0, 2},
      {"A has stood longer", 30.0, 20.0, false, 0.0, 1},
      {"C stands and waits at no rule: skipped, the cycle is found", 10.0, 20.0, true, 0.0, 2},
      {"C creeps on: the path through rule 1 is broken", 10.0, 20.0, true, 0.1, 0},
  };
  constexpr double kMarkerPastStopLineM = 2.0;
  constexpr double kGapToStopLineM = 1.0;
  constexpr double kOdometerM = 500.0;
  constexpr double kWaitingAtM = kStopLineM - kGapToStopLineM;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    PriorityJunction junction({.position = kStopLineM + kMarkerPastStopLineM}, Layout::kCrossed);
    TFahrzeug* a = junction.addVehicle(2, kWaitingAtM, 0.0);
    TFahrzeug* b = junction.addVehicle(1, kWaitingAtM, 0.0);
    TFahrzeug* c = row.withC ? junction.addVehicle(3, kWaitingAtM, row.speedC) : nullptr;
    a->simVehicle->standstillTime = row.standstillA;
    b->simVehicle->standstillTime = row.standstillB;
    for (TFahrzeug* v : {a, b}) {
      v->simVehicle->odometer = kOdometerM;
      v->simVehicle->gapToTarget = kGapToStopLineM;
    }
    // What the interaction pass leaves in the records of vehicles at a stop line.
    a->simVehicle->waitingAtPriorityRule = &junction.rule(1);
    b->simVehicle->waitingAtPriorityRule = &junction.rule(2);

    HandlePriorityRules(*junction.network);

    EXPECT_EQ(junction.stopLineState(1), kStopLineClosed);
    EXPECT_EQ(junction.stopLineState(2), kStopLineClosed);
    EXPECT_EQ(junction.blocker(1, 1), b);
    EXPECT_EQ(junction.blocker(1, 3), c);
    EXPECT_EQ(junction.blocker(2, 2), a);
    const double releasedAt = kOdometerM + kGapToStopLineM + 0.001;
    const double deadlockMark = -kTimeS;
    switch (row.released) {
      case 0:
        EXPECT_EQ(a->simVehicle->priorityPosition, 0.0);
        EXPECT_EQ(b->simVehicle->priorityPosition, 0.0);
        break;
      case 1:
        EXPECT_DOUBLE_EQ(a->simVehicle->priorityPosition, releasedAt);
        EXPECT_EQ(b->simVehicle->priorityPosition, deadlockMark);
        break;
      default:
        EXPECT_EQ(a->simVehicle->priorityPosition, deadlockMark);
        EXPECT_DOUBLE_EQ(b->simVehicle->priorityPosition, releasedAt);
        break;
    }
  }
}

// The rules are evaluated in parallel; every rule writes only its own stop
// lines and marker lanes, so 1 and 8 threads give the same states.
TEST(PriorityRules, SameStopLineStatesWithOneAndEightThreads) {
  auto states = [](int threads) {
    PriorityJunction junction({.position = 92.0}, Layout::kCrossed, threads);
    EXPECT_EQ(CurrentThreadCount(), threads);
    junction.addVehicle(1, 75.0, 10.0);  // 1.7 s from rule 1's marker
    junction.addVehicle(2, 40.0, 10.0);  // 5.2 s from rule 2's marker
    HandlePriorityRules(*junction.network);
    return std::vector<int32_t>{junction.stopLineState(1), junction.stopLineState(2)};
  };
  const std::vector<int32_t> one = states(1);
  EXPECT_EQ(one, (std::vector<int32_t>{kStopLineClosed, kStopLineFree}));
  EXPECT_EQ(states(8), one);
}

}  // namespace
}  // namespace zolvan::kernel
