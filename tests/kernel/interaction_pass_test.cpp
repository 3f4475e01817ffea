/*
 * Places cars on a single-link corridor, runs the car-following pass over them and checks what
 * becomes of them. Some tests call BerechneStrecke, IntacLeaders or DistanceToLaneEnd once and
 * compare exact results; others advance the corridor for hundreds of steps and check speeds and
 * gaps within tolerances, once per car-following model. A car is added with its position, speed
 * and desired speed, and tests that need a special state write it into the car's simVehicle record
 * before the pass. The removal tests also collect the warnings file, which has to be set up before
 * the pass that writes to it.
 */
#include "kernel/following/interaction_pass.h"

#include "kernel/following/driving_state.h"
#include "kernel/following/leader_search.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/kernel/corridor_fixture.h"
#include "tests/kernel/warnings_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zolvan::kernel {
namespace {

using corridortest::CorridorRun;
using corridortest::netGap;

// Long enough that no car runs off the end: in the longest run, 1800 steps of 0.1 s, the slow
// leader goes from 400 m at 8 m/s to about 1840 m.
constexpr double kLongLinkM = 3000.0;
constexpr double kForeverS = 1e9;  // dwell of a standing obstacle

struct ModelRow {
  const char* why;
  CarFollowingModelTypeValue model;
};
constexpr ModelRow kModels[] = {{"W74", CarFollowingModelTypeW74}, {"W99", CarFollowingModelTypeW99}};

// The count starts at 7 rather than 0 to show that the pass adds to it: an overwritten count would
// read 0 on the empty link and 3 at the end, instead of 7 and 7 + 3 = 10.
TEST(InteractionPass, CountsEveryVehicleAndSkipsEmptyLinks) {
  CorridorRun run(CarFollowingModelTypeW99, kLongLinkM);
  ASSERT_TRUE(run.built);
  TaskSpecificData task;
  uint32_t count = 7;
  BerechneStrecke(*run.link, task, count);
  EXPECT_EQ(count, 7u) << "an empty link leaves the count alone";

  run.addCar(100.0, 10.0, 15.0);
  run.addCar(200.0, 10.0, 15.0);
  // A standing car with no desired speed has to be counted like the moving ones.
  run.addCar(50.0, 0.0, 0.0);
  BerechneStrecke(*run.link, task, count);
  EXPECT_EQ(count, 10u);
}

TEST(InteractionPass, LeadersOfAVehicleNearestFirstAndNothingAheadOfTheFirst) {
  CorridorRun run(CarFollowingModelTypeW99, kLongLinkM);
  TFahrzeug* last = run.addCar(100.0, 10.0, 15.0);
  TFahrzeug* middle = run.addCar(150.0, 10.0, 15.0);
  TFahrzeug* first = run.addCar(220.0, 10.0, 15.0);
  TaskSpecificData task;
  Vordermaenner leaders(TBBTLS::getTBBTLS().neighbourNodes);

  IntacLeaders(leaders, *last, false, *run.behavior, task);
  ASSERT_EQ(leaders.Count(), 2u);
  EXPECT_EQ(leaders.First()->element, middle);
  EXPECT_EQ(leaders.First()->next->element, first);
  EXPECT_EQ(leaders.First()->distanceOffset, 0.0);

  // The same list is filled again without being emptied here. A count of 1 after the earlier 2
  // shows that the search starts the list over instead of appending to it.
  IntacLeaders(leaders, *first, false, *run.behavior, task);
  ASSERT_EQ(leaders.Count(), 1u);
  EXPECT_EQ(leaders.First()->element, nullptr) << "nothing within the look-ahead: one empty entry";

  // Two vehicles are still ahead of the last car, so a count of 1 can come only from this limit.
  run.behavior->ObservedVehicles = 1;
  IntacLeaders(leaders, *last, false, *run.behavior, task);
  EXPECT_EQ(leaders.Count(), 1u) << "the collection ends at the observed count";
}

TEST(InteractionPass, AVehicleAcceleratesToItsDesiredSpeed) {
  constexpr double kDesired = 15.0;  // m/s
  for (const ModelRow& row : kModels) {
    SCOPED_TRACE(row.why);
    CorridorRun run(row.model, kLongLinkM);
    TFahrzeug* car = run.addCar(10.0, 0.0, kDesired);
    run.steps(10);
    EXPECT_GT(car->simVehicle->speed, 0.5) << "it starts to move";
    EXPECT_GT(car->simVehicle->decidedAcceleration, 0.0);
    // Together with the first 10 steps this makes 40 s. Getting from 10 m past 400 m in that time
    // takes a mean speed of about 9.8 m/s, so a car that reaches its desired speed too sluggishly
    // fails the position check.
    run.steps(390);
    EXPECT_NEAR(car->simVehicle->speed, kDesired, 1.0);
    EXPECT_GT(car->position, 400.0);
  }
}

TEST(InteractionPass, APlatoonSettlesBehindASlowLeaderWithoutCollision) {
  constexpr double kSlow = 8.0;  // m/s
  constexpr int kFollowers = 4;
  for (const ModelRow& row : kModels) {
    SCOPED_TRACE(row.why);
    CorridorRun run(row.model, kLongLinkM);
    TFahrzeug* leader = run.addCar(400.0, kSlow, kSlow);
    // The followers start at 360, 320, 280 and 240 m and close in on the leader at 14 - 8 = 6 m/s,
    // so they have to brake before they can settle.
    for (int i = 1; i <= kFollowers; ++i) run.addCar(400.0 - 40.0 * i, 14.0, 20.0);

    // W74 oscillates around its following distance: the gaps are averaged
    // over the last 30 s.
    constexpr int kSteps = 1800;
    constexpr int kAveragedSteps = 300;
    double smallestGap = 1e9;
    // Entry i belongs to the pair of cars i and i + 1 counted from the rear, so entry 0 is the gap
    // of the rearmost follower.
    std::vector<double> gapSums(kFollowers, 0.0);
    for (int step = 0; step < kSteps; ++step) {
      run.steps(1);
      const auto cars = run.vehicles();
      for (std::size_t i = 0; i + 1 < cars.size(); ++i) {
        // The smallest gap is taken over the whole run, including the approach, where a collision
        // is most likely; the averages leave the approach out.
        smallestGap = std::min(smallestGap, netGap(*cars[i], *cars[i + 1]));
        // Steps 1500 to 1799 are summed, exactly the 300 samples the mean is divided by later. The
        // index check keeps the write inside gapSums, because the number of cars is asserted only
        // after the loop.
        if (step >= kSteps - kAveragedSteps && i < gapSums.size()) gapSums[i] += netGap(*cars[i], *cars[i + 1]);
      }
    }
    EXPECT_GT(smallestGap, 0.5) << "no collision";

    const auto cars = run.vehicles();
    ASSERT_EQ(cars.size(), static_cast<std::size_t>(kFollowers + 1));
    // The vehicles come ordered from rear to front, which the gap loops rely on when they take car
    // i + 1 as the leader of car i.
    EXPECT_EQ(cars.back(), leader);
    const CDrivingBehavior& b = *run.behavior;
    // The following distance of the model at the leader's speed (net gap):
    // W99 from cc0 + cc1 v up to cc2 more; W74 from AX + BX up to the
    // perception threshold, taken generously as AX + 2.5 BX.
    const double ax = row.model == CarFollowingModelTypeW99 ? b.W99cc0 : b.W74ax;
    // W99 grows linearly with speed, W74 with its square root: at 8 m/s the W74 factor is
    // multiplied by about 2.83.
    const double bx = row.model == CarFollowingModelTypeW99 ? b.W99cc1 * kSlow
                                                            : (b.W74bxAdd + 0.5 * b.W74bxMult) * std::sqrt(kSlow);
    const double widest = row.model == CarFollowingModelTypeW99 ? ax + bx + b.W99cc2 : ax + 2.5 * bx;
    for (std::size_t i = 0; i + 1 < cars.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(cars[i]->simVehicle->speed, kSlow, 0.6);
      const double meanGap = gapSums[i] / kAveragedSteps;
      EXPECT_GT(meanGap, ax + bx - 1.0);
      EXPECT_LT(meanGap, widest + 1.0);
    }
  }
}

TEST(InteractionPass, AVehicleStopsBehindAStandingObstacleAtTheStandstillDistance) {
  for (const ModelRow& row : kModels) {
    SCOPED_TRACE(row.why);
    CorridorRun run(row.model, kLongLinkM);
    TFahrzeug* obstacle = run.addCar(500.0, 0.0, 0.0);
    haltVehicle(*obstacle);
    // The dwell has to outlast the 60 s of the run, or the obstacle could drive off before the car
    // has come to rest behind it.
    obstacle->simVehicle->dwellTimeRemaining = kForeverS;
    TFahrzeug* car = run.addCar(300.0, 15.0, 15.0);
    // At 15 m/s the 200 m to the obstacle take about 13 s, which leaves most of the 60 s for
    // braking and creeping up to the final gap.
    run.steps(600);
    EXPECT_EQ(obstacle->position, 500.0);
    EXPECT_EQ(car->simVehicle->speed, 0.0);
    const double standstill = row.model == CarFollowingModelTypeW99 ? run.behavior->W99cc0 : run.behavior->W74ax;
    EXPECT_NEAR(netGap(*car, *obstacle), standstill, 0.5);
  }
}

// A vehicle that has waited longer than the behaviour's limit for a lane
// change is removed, with a warning line that names its route.
TEST(InteractionPass, AVehicleWaitingTooLongForALaneChangeIsRemovedWithTheWarningLine) {
  constexpr double kNow = 30.0;       // s
  constexpr double kWaitLimit = 60.0; // s
  // Declared outside the loop because the second row refers to its route. The numbers 3 and 2 set
  // here give the "3-2" in the expected text.
  CVehicleRoutingDecisionStatic decision;
  decision.no = 3;
  CVehicleRouteStatic& route = decision.AddRoute(nullptr, 0.0, 1.0);
  route.no = 2;
  struct Row {
    const char* why;
    CNetObjectRef route;
    std::string text;
  } rows[] = {
      {"no route: a path of the dynamic assignment", CNetObjectRef::GetInvalidRef(), "(on a Dyn. Assignment path)"},
      {"a static route as the editor names it", CNetObjectRef(&route), "(on vehicleRouteStatic 3-2)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CorridorRun run(CarFollowingModelTypeW99, kLongLinkM);
    run.behavior->DiffusionTime = kWaitLimit;
    // A name before :: is looked up only among namespaces, types and templates, so the local
    // object run does not hide the one meant here.
    run::SetSimulationSecond(kNow);
    TFahrzeug* car = run.addCar(250.0, 0.0, 0.0);
    TSimFahrzeug& r = *car->simVehicle;
    r.routeObject = row.route;
    r.laneChangeWait = kWaitLimit;  // one more step exceeds the limit
    testing::WarningsFile warnings;
    TaskSpecificData task;
    uint32_t count = 0;
    BerechneStrecke(*run.link, task, count);
    // The whole list is compared, so a second warning would fail as well. The vehicle's number and
    // record are read after its removal, which therefore has to leave them readable.
    EXPECT_EQ(warnings.Lines(),
              std::vector<std::string>{"Simulation time 30.0: After 60.0 seconds of waiting for lane change the vehicle " +
                                       std::to_string(car->number) + " " + row.text +
                                       " was removed from link 1 at position 250.0."});
    EXPECT_FALSE(r.checkRoute) << "a removed vehicle is not reported as leaving its route";
    EXPECT_TRUE(r.removedWithoutArriving) << "the evaluations do not count it as arrived";
  }
}

// A vehicle removed after waiting too long for a lane change frees the
// spaces it reserved in its lot, and no others.
TEST(InteractionPass, AVehicleRemovedForWaitingFreesItsReservedSpaces) {
  CorridorRun run(CarFollowingModelTypeW99, kLongLinkM);
  CParkingLot lot;
  ZUtils::CSimpleRandomNumberGenerator seeds(1);
  simdata::CParkingLotSimData record(seeds);
  lot.SetSimData(&record);
  TFahrzeug* car = run.addCar(250.0, 0.0, 0.0);
  TSimFahrzeug& r = *car->simVehicle;
  // No limit is set in this test; the wait is simply far longer than a usual one, so the next pass
  // removes the car.
  r.laneChangeWait = kForeverS;
  r.parkingLot = &lot;
  r.reservedParkingSpace = 2;
  TFahrzeug* other = CreateSimulationVehicle(run.type, kKindCar, 0);  // holds space 0, off the lanes
  // The car holds entries 1 and 2 although its record names only space 2, so the expected result
  // shows that its entries are found by occupant and not just by that number.
  record.spaceOccupants = {other, car, car, nullptr};
  testing::WarningsFile warnings;
  TaskSpecificData task;
  uint32_t count = 0;
  BerechneStrecke(*run.link, task, count);
  EXPECT_EQ(warnings.Lines().size(), 1u) << "the waiting vehicle was removed";
  EXPECT_EQ(record.spaceOccupants, (std::vector<TFahrzeug*>{other, nullptr, nullptr, nullptr}));
  // The lot only borrows the record, which is destroyed before it because it was declared later,
  // so the pointer is taken back first.
  lot.SetSimData(nullptr);
  // This vehicle was never put on the corridor's link, so the test frees it itself.
  VehicleLifetimeManager::Freigeben(other, false);
}

// The lane-change check measures the way to the lane end from the route's
// current element, or from the alternative element list when that element
// lies on no link.
TEST(InteractionPass, DistanceToTheLaneEndFallsBackToTheAlternativeElements) {
  CorridorRun run(CarFollowingModelTypeW99, kLongLinkM);
  TFahrzeug* car = run.addCar(100.0, 10.0, 10.0);
  TSimFahrzeug& r = *car->simVehicle;
  TStreckenfolge* onLink = AllocateLinkSequence(run.link);
  TStreckenfolge* alternative = AllocateLinkSequence(run.link);
  TStreckenfolge* offLink = AllocateLinkSequence(nullptr);
  // The lane information has to be created before its entries are written below. The element on no
  // link gets none.
  ASSERT_TRUE(SpurenInfoErzeugen(onLink, 1) && SpurenInfoErzeugen(alternative, 1));
  // The two distances differ so that the result tells which element was used: with the car at 100
  // m, 400 gives 300 and 700 gives 600.
  onLink->laneInfo[1].distance = 400;
  alternative->laneInfo[1].distance = 700;
  struct Row {
    const char* why;
    TStreckenfolge* route;
    TStreckenfolge* alternatives;
    double expected;
  } rows[] = {
      {"the current element's lane information", onLink, alternative, 300.0},
      {"an element on no link: the first alternative element", offLink, alternative, 600.0},
      {"an element on no link and no alternative", offLink, nullptr, 0.0},
      {"no route", nullptr, alternative, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    r.route = row.route;
    r.alternativeElements = row.alternatives;
    EXPECT_EQ(DistanceToLaneEnd(*car, 1), row.expected);
  }
  // The car lives on until the corridor is destroyed, so its pointers are cleared before the
  // elements they point to are freed.
  r.route = nullptr;
  r.alternativeElements = nullptr;
  for (TStreckenfolge* e : {onLink, alternative, offLink}) FreigebenStreckenfolge(e);
}

}  // namespace
}  // namespace zolvan::kernel
