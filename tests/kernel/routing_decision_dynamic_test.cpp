/*
 * Takes a dynamic routing decision apart into its stages and checks each on a small parking
 * network: whether its condition holds, which zone its strategy aims at, which parking lots are
 * candidates, how one is drawn, and which path leads there. Two tests then send a whole vehicle
 * through the decision in cases where it must keep its destination. Each run is built afresh, gets
 * one decision, and where paths matter a path set that starts with usable lots but no paths.
 * Occupancy is written straight into the run-time data of the abstract lot, so a case needs no
 * simulated traffic.
 */
#include "assignment/routing_decision_dynamic.h"

#include "assignment/path_sets.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/vehicle_class.h"

#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

// Puts decision 8 on link 1; the number turns up again in the expected warning text. A null
// reference means the condition names no lot. The manager owns the decision, so the returned
// reference is good as long as the network is.
CVehicleRoutingDecisionDynamic& addDecision(CNetwork& net, DynamicRoutingCondition condition, CParkingLot* reference,
                                            uint32_t freeSpaces = 0) {
  auto decision = net.GetManager<CVehicleRoutingDecisionDynamic>().New(8);
  decision->link.Set(&net.GetLinkManager().Get(1));
  decision->condition = condition;
  decision->condParkLot.Set(reference);
  decision->condFreeSpaces = freeSpaces;
  CVehicleRoutingDecisionDynamic& raw = *decision;
  net.GetManager<CVehicleRoutingDecisionDynamic>().Insert(std::move(decision));
  return raw;
}

// The lots of the parking network: 1 real spaces (4 free, group 9 with the
// spaceless lot 3, which is always full), 2 zone connector, 4 abstract with
// 10 spaces; all but 3 in zone 1.
TEST(DynamicRoutingDecision, ConditionsReadTheLotsOfTheRun) {
  struct Row {
    const char* why;
    DynamicRoutingCondition condition;
    uint32_t reference;      // lot number, 0 none
    uint32_t freeSpaces;     // N
    uint32_t destination;    // lot number, 0 none
    uint32_t tripZone;
    int32_t abstractOccupied;
    bool holds;
  };
  // Free spaces are compared strictly: with 5 of 10 taken, N = 6 holds and N = 5 does not. Grouped
  // lots are judged together: lot 1 has 4 spaces free, so its group is not full although lot 3 is,
  // and 4 is fewer than N = 5. For the conditions about the reference lot, its state alone is not
  // enough: the vehicle must also be heading for it or for a lot of its group.
  const Row rows[] = {
      {"destination zone is the reference lot's zone", DynamicRoutingConditionDestinationIsZoneOfParkingLot, 4, 0, 1, 1, 0, true},
      {"another destination zone", DynamicRoutingConditionDestinationIsZoneOfParkingLot, 4, 0, 1, 2, 0, false},
      {"no destination zone", DynamicRoutingConditionDestinationIsZoneOfParkingLot, 4, 0, 1, 0, 0, false},
      {"a zone connector is never full", DynamicRoutingConditionDestinationParkingLotFull, 0, 0, 2, 1, 0, false},
      {"a full abstract lot", DynamicRoutingConditionDestinationParkingLotFull, 0, 0, 4, 1, 10, true},
      {"an abstract lot with room", DynamicRoutingConditionDestinationParkingLotFull, 0, 0, 4, 1, 9, false},
      {"a group is full only when all its lots are", DynamicRoutingConditionDestinationParkingLotFull, 0, 0, 1, 1, 0, false},
      {"no destination lot", DynamicRoutingConditionDestinationParkingLotFull, 0, 0, 0, 1, 10, false},
      {"fewer free spaces than N", DynamicRoutingConditionDestinationParkingLotFewerThan, 0, 6, 4, 1, 5, true},
      {"exactly N free spaces", DynamicRoutingConditionDestinationParkingLotFewerThan, 0, 5, 4, 1, 5, false},
      {"a zone connector never lacks spaces", DynamicRoutingConditionDestinationParkingLotFewerThan, 0, 500, 2, 1, 0, false},
      {"heading for the full reference lot", DynamicRoutingConditionParkingLotFull, 4, 0, 4, 1, 10, true},
      {"heading elsewhere while the reference lot is full", DynamicRoutingConditionParkingLotFull, 4, 0, 1, 1, 10, false},
      {"heading for a zone connector reference", DynamicRoutingConditionParkingLotFull, 2, 0, 2, 1, 0, false},
      {"a group lot counts as heading for its group's reference", DynamicRoutingConditionParkingLotFewerThan, 3, 5, 1, 1, 0, true},
      {"reference lot with enough spaces", DynamicRoutingConditionParkingLotFewerThan, 4, 5, 4, 1, 5, false},
      {"always", DynamicRoutingConditionAlways, 0, 0, 0, 0, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A run for each row, because the row changes the occupancy and adds decision 8, which must
    // not carry over into the next.
    zolvan::testing::ParkingRun run;
    auto& lots = run.network->GetManager<CParkingLot>();
    CVehicleRoutingDecisionDynamic& decision =
        addDecision(*run.network, r.condition, r.reference ? lots.GetNoThrow(r.reference) : nullptr, r.freeSpaces);
    simdata::GetParkingLotSimData(*run.lots.abstract)->occupiedCount = r.abstractOccupied;
    // The lot data handler is reached through the concrete class. The assertions end the test here
    // when it is not there, since the call below dereferences it.
    auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(run.network->GetNetworkSimDataHandler());
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(registry->GetParkingLotSimDataHandler(), nullptr);
    EXPECT_EQ(DynamicRoutingConditionHolds(decision, r.destination ? lots.GetNoThrow(r.destination) : nullptr,
                                           r.tripZone, *registry->GetParkingLotSimDataHandler()),
              r.holds);
  }
}

// The trip's own zone is passed as 5 and the abstract lot lies in zone 1, so the result shows
// which of the two a strategy went by. Zone 0 stands for no particular zone. A specified lot
// outside all zones gives nothing to aim at, and the function reports that by returning false.
TEST(DynamicRoutingDecision, StrategiesChooseTheirZone) {
  struct Row {
    const char* why;
    DynamicRoutingStrategy strategy;
    bool specifiedHasZone;
    bool acts;
    uint32_t zone;
  };
  const Row rows[] = {
      {"same zone", DynamicRoutingStrategySameZoneDifferentParkingLotRandom, true, true, 5},
      {"new route to the same lot", DynamicRoutingStrategyNewRouteToDestinationParkingLot, true, true, 5},
      {"any zone", DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction, true, true, 0},
      {"the specified lot's zone", DynamicRoutingStrategySpecifiedParkingLot, true, true, 1},
      {"a specified lot without zone does nothing", DynamicRoutingStrategySpecifiedParkingLot, false, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    zolvan::testing::ParkingRun run;
    CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
    decision.strategy = r.strategy;
    // Set in every row, also for strategies that do not use it: they must still answer 5 or 0 and
    // not the zone of this lot. The empty lot is the one without a zone.
    decision.stratParkLot.Set(r.specifiedHasZone ? run.lots.abstract : run.lots.empty);
    // Matches no expected zone, so a function that returns true without writing the zone is
    // caught, also where 0 is expected.
    uint32_t zone = 99;
    EXPECT_EQ(DynamicRoutingDestinationZone(decision, 5, zone), r.acts);
    if (r.acts) {
      EXPECT_EQ(zone, r.zone);
    }
  }
}

// Position i, counted from 0, takes the draws up to and including (i + 1) / n. With n = 3 a draw
// of 0.5 lies above 1/3 and not above 2/3 and gives 1, while exactly 1/3 still gives 0.
TEST(DynamicRoutingDecision, AUniformDrawPicksTheFirstPositionItReaches) {
  struct Row {
    const char* why;
    std::size_t n;
    double r;
    std::size_t picked;
  };
  const Row rows[] = {{"a half of three is the second", 3, 0.5, 1},
                      {"exactly one third is the first", 3, 1.0 / 3.0, 0},
                      {"0 is the first", 3, 0.0, 0},
                      {"just below 1 is the last", 3, 0.999, 2},
                      {"a single candidate", 1, 0.7, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(PickUniformCandidate(r.n, r.r), r.picked);
  }
}

TEST(DynamicRoutingDecision, ChoiceAmongCandidates) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  zolvan::testing::ParkingRun run;
  zolvan::testing::WarningCapture warnings;
  CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
  // The current lot is not among the candidates, so keeping it cannot be mistaken for a draw that
  // happened to pick it.
  CParkingLot* current = run.lots.spaces;
  const std::vector<CParkingLot*> candidates = {run.lots.connector, run.lots.empty, run.lots.abstract};
  // Running sums, not single shares: the three candidates have 0.2, 0.5 and 0.3. They stand in the
  // order of the candidates.
  const std::vector<double> cumulative = {0.2, 0.7, 1.0};
  struct Row {
    const char* why;
    DynamicRoutingStrategy strategy;
    bool withCandidates;
    bool warns;
  };
  const Row rows[] = {
      {"a new route keeps the lot", DynamicRoutingStrategyNewRouteToDestinationParkingLot, true, false},
      {"the specified lot is passed as the current one", DynamicRoutingStrategySpecifiedParkingLot, true, false},
      {"no other lot keeps the current one with a warning",
       DynamicRoutingStrategySameZoneDifferentParkingLotByBenefitFunction, false, true},
      {"a uniform draw", DynamicRoutingStrategySameZoneDifferentParkingLotRandom, true, false},
      {"a benefit draw", DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The captured lines are shared between rows; without clearing, the warning of the third row
    // would show up in the rows after it.
    zolvan::testing::WarningCapture::Lines().clear();
    decision.strategy = r.strategy;
    ZUtils::CSimpleRandomNumberGenerator generator(17);
    // Same seed as the generator handed to the function, so its first number is the one the
    // function draws first. That lets the expected lot be worked out without touching the real
    // generator.
    ZUtils::CSimpleRandomNumberGenerator twin(17);
    const double draw = twin.GetRandomDouble();
    // Stays the current lot for the strategies that settle the lot beforehand and for an empty
    // candidate list; only the two kinds of draw below replace it.
    CParkingLot* expected = current;
    if (r.withCandidates && r.strategy == DynamicRoutingStrategySameZoneDifferentParkingLotRandom)
      expected = candidates[PickUniformCandidate(3, draw)];
    // The benefit draw takes the first candidate whose running sum reaches the number drawn, with
    // equality counting as reached, just as in the uniform draw.
    if (r.withCandidates && r.strategy == DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction)
      expected = candidates[draw <= 0.2 ? 0 : draw <= 0.7 ? 1 : 2];
    const std::vector<CParkingLot*> given = r.withCandidates ? candidates : std::vector<CParkingLot*>{};
    // 42 is the vehicle number that the warning names, next to decision 8 and the current lot 1.
    EXPECT_EQ(ChooseAmongCandidates(decision, 42, current, given, cumulative, generator), expected);
    // Compares the whole list, so a second warning fails the test as much as a missing one, and
    // the rows without a warning must leave it empty.
    EXPECT_EQ(zolvan::testing::WarningCapture::Lines(),
              r.warns ? std::vector<std::string>{"Bei der dynamischen Routenentscheidung 8 konnte das Fahrzeug 42 mit "
                                                 "Zeilparkplatz 1 keinen anderen Zielparkplatz finden."}
                      : std::vector<std::string>{});
  }
}

// Each row has its own reason for leaving the vehicle alone: no trip data, a vehicle type outside
// the decision's classes, or a decision that was given no path set. The strategy would otherwise
// look for a new route to the same lot. In none of these cases may a warning appear.
TEST(DynamicRoutingDecision, AVehicleThatItDoesNotSendOnKeepsItsDestination) {
  zolvan::testing::ParkingRun run;
  zolvan::testing::WarningCapture warnings;
  // No vehicle type is put into class 2 here, so a decision limited to that class does not apply
  // to the car.
  auto otherClass = run.network->GetVehicleClassManager().New(2);
  run.network->GetVehicleClassManager().Insert(std::move(otherClass));
  CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
  decision.strategy = DynamicRoutingStrategyNewRouteToDestinationParkingLot;
  TFahrzeug* car = CreateSimulationVehicle(run.lots.type, kKindCar, 0);
  // One trip, and currentTrip points at it. The chain belongs to the test; the car is only lent a
  // pointer to it.
  demand::TFahrtkette chain;
  chain.trips = {{0.0, 1, 600}};
  chain.currentTrip = 0;
  struct Row {
    const char* why;
    bool withTripData;
    bool affected;
  };
  const Row rows[] = {
      {"a vehicle without trip data", false, true},
      {"a type the decision does not affect", true, false},
      {"a zone no path from the decision reaches", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    decision.allVehTypes = r.affected;
    decision.vehClasses = r.affected ? std::vector<uint32_t>{} : std::vector<uint32_t>{2};
    car->tripData = r.withTripData ? &chain : nullptr;
    const CNetObjectRef before = CNetObjectRef::GetInvalidRef();
    // Route and destination are written anew for each row because the same car goes through all of
    // them, and a change made in one row must not hide in the next.
    car->simVehicle->routeObject = before;
    car->simVehicle->parkingDestination = run.lots.abstract;
    HandleRoutingDecisionDynamic(decision, *car);
    EXPECT_EQ(car->simVehicle->routeObject, before);
    EXPECT_EQ(car->simVehicle->parkingDestination, run.lots.abstract);
    EXPECT_TRUE(zolvan::testing::WarningCapture::Lines().empty());
  }
  // The chain is a local of this test, so the car gives up the pointer before it is released.
  car->tripData = nullptr;
  VehicleLifetimeManager::Freigeben(car, false);
}


// Zone 1 holds lots 1, 2 and 4; in the decision's path set set 1 may reach
// lots 1 and 4, set 2 none of them.
std::shared_ptr<assignment::CPathDynamicData> givePathSet(CNetwork& net, CVehicleRoutingDecisionDynamic& decision) {
  // Three sets, numbered 0 to 2. The paths added in the tests below therefore carry three shares,
  // one for each set.
  auto data = std::make_shared<assignment::CPathDynamicData>(net, 3, assignment::CollectZoneLots(net));
  assignment::TZielBezirk* zone = data->FindZoneDestination(1);
  EXPECT_NE(zone, nullptr);
  EXPECT_EQ(zone->lots, (std::vector<uint32_t>{1, 2, 4}));
  // The bits lie lot by lot, at 3 * (index of the lot in zone->lots) + set. Index 0 is lot 1 and
  // index 2 is lot 4, so these are entries 1 and 7, both for set 1. Lot 2 at index 1 gets no bit,
  // and sets 0 and 2 reach nothing.
  zone->usableLots[3 * 0 + 1] = true;
  zone->usableLots[3 * 2 + 1] = true;
  // The decision and the caller work on the same data, so paths that a test adds through the
  // returned pointer count for the decision too.
  decision.SetInternal(data);
  return data;
}

TEST(DynamicRoutingDecision, CandidatesComeFromThePathSetsDestinationBits) {
  struct Row {
    const char* why;
    DynamicRoutingStrategy strategy;
    uint32_t current;
    uint32_t set;
    uint32_t duration;
    bool onlyNotFull;
    int32_t abstractOccupied;
    std::vector<uint32_t> expected;
  };
  // Set 1 can reach lots 1 and 4, and each strategy narrows that down. Strategies asking for a
  // different lot drop the current one; the stay is checked for the same zone but not for any
  // zone; occupancy matters only with onlyNotFull, where 10 of 10 taken removes lot 4. The last
  // row does not ask the bits at all: lot 2 has none and set 2 reaches nothing, yet the current
  // lot comes back.
  const Row rows[] = {
      {"same zone leaves the current lot out", DynamicRoutingStrategySameZoneDifferentParkingLotRandom, 4, 1, 600,
       false, 0, {1}},
      {"same zone by benefit keeps the current lot", DynamicRoutingStrategySameZoneParkingLotByBenefitFunction, 4, 1,
       600, false, 0, {1, 4}},
      {"a set without destination bits has none", DynamicRoutingStrategySameZoneParkingLotByBenefitFunction, 4, 2,
       600, false, 0, {}},
      {"a stay beyond the maximum duration fits no lot of the zone",
       DynamicRoutingStrategySameZoneParkingLotByBenefitFunction, 0, 1, 100000, false, 0, {}},
      {"any zone does not look at the stay", DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction, 4, 1, 100000,
       false, 0, {1, 4}},
      {"any different zone leaves the current lot out",
       DynamicRoutingStrategyAnyZoneDifferentParkingLotByBenefitFunction, 1, 1, 600, false, 0, {4}},
      {"only lots not full leaves the full lot out", DynamicRoutingStrategySameZoneParkingLotByBenefitFunction, 0, 1,
       600, true, 10, {1}},
      {"a full lot stays when full ones are allowed", DynamicRoutingStrategySameZoneParkingLotByBenefitFunction, 0, 1,
       600, false, 10, {1, 4}},
      {"a new route keeps the current lot alone", DynamicRoutingStrategyNewRouteToDestinationParkingLot, 2, 2, 600,
       false, 0, {2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    zolvan::testing::ParkingRun run;
    CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
    decision.strategy = r.strategy;
    decision.onlyNotFull = r.onlyNotFull;
    auto data = givePathSet(*run.network, decision);
    simdata::GetParkingLotSimData(*run.lots.abstract)->occupiedCount = r.abstractOccupied;
    auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(run.network->GetNetworkSimDataHandler());
    ASSERT_NE(registry, nullptr);
    std::vector<CParkingLot*> candidates;
    ParkingLotCandidates(decision, r.current, r.set, r.duration, 1, *registry->GetParkingLotSimDataHandler(),
                         candidates);
    std::vector<uint32_t> numbers;
    for (const CParkingLot* lot : candidates) numbers.push_back(lot->GetNo());
    // Compared in order as well: the candidates come in the order of the zone's lots, and a list
    // of running sums has to line up with them.
    EXPECT_EQ(numbers, r.expected);
  }
}

// Group 9 holds lots 1 and 3. Once the decision has a path set, a lot counts only when there is a
// path to it: lot 1 has a usable bit in set 1 but no path, and so drops out with lot 3.
TEST(DynamicRoutingDecision, GroupLotsAreThoseWithPaths) {
  zolvan::testing::ParkingRun run;
  CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(run.network->GetNetworkSimDataHandler());
  ASSERT_NE(registry, nullptr);
  std::vector<CParkingLot*> lots;
  CollectGroupLots(lots, decision, 9, *registry->GetParkingLotSimDataHandler());
  EXPECT_EQ(lots.size(), 2u) << "without a path set the whole group";
  auto data = givePathSet(*run.network, decision);
  // The vector still holds the two lots of the first call, so the empty result also shows that the
  // function starts its output afresh instead of adding to it.
  CollectGroupLots(lots, decision, 9, *registry->GetParkingLotSimDataHandler());
  EXPECT_TRUE(lots.empty()) << "no lot of the group has a path";
  auto path = std::make_unique<TWeg>();
  path->shares = {1.0, 1.0, 1.0};
  // Lot 3 lies outside every zone and still has a destination entry of its own, so a path can be
  // added to it. The list takes over the path.
  assignment::WegAnhaengen(data->FindDestination(3)->paths, std::move(path));
  CollectGroupLots(lots, decision, 9, *registry->GetParkingLotSimDataHandler());
  EXPECT_EQ(lots, (std::vector<CParkingLot*>{run.lots.empty}));
}

TEST(DynamicRoutingDecision, PathsAreDrawnByTheSharesOfTheVehiclesSet) {
  zolvan::testing::ParkingRun run;
  CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
  auto data = givePathSet(*run.network, decision);
  ZUtils::CSimpleRandomNumberGenerator generator(17);
  // Lot 4 has a usable bit in the path set, but its list of paths is still empty, and the draw
  // then answers with null.
  EXPECT_EQ(DecisionPathToLot(decision, 4, zolvan::testing::kParkingVehicleType, generator), nullptr) << "a lot without paths";
  // Shares of set 0 (types without a set): the first path never, the second always.
  auto never = std::make_unique<TWeg>();
  never->shares = {0.0, 0.0, 0.0};
  auto always = std::make_unique<TWeg>();
  always->shares = {1.0, 1.0, 1.0};
  assignment::TListeWege& paths = data->FindDestination(4)->paths;
  // The path with no share goes in first, so taking simply the head of the list would give the
  // wrong one. Neither path is given a cost; the shares alone decide.
  assignment::WegAnhaengen(paths, std::move(never));
  // The list owns the path from here on; the pointer it hands back is kept to recognise the path
  // in the result.
  TWeg* expected = assignment::WegAnhaengen(paths, std::move(always));
  EXPECT_EQ(DecisionPathToLot(decision, 4, zolvan::testing::kParkingVehicleType, generator), expected);
}

TEST(DynamicRoutingDecision, TheBenefitChoiceWeighsLotsWithTheTypesDecisionWeights) {
  // Lot 1 is reached at cost 10, lot 4 at cost 10 + ln 3: with a route weight
  // of -1 and logit scale 1 their shares are 3 : 1.
  struct Row {
    const char* why;
    double departureRouteWeight;
    double decisionRouteWeight;
    double logitScale;
    double lowerLimit;
    std::vector<double> cumulative;
  };
  // With weight -1 the benefits are -10 and -10 - ln 3, and their exponentials stand 3 : 1, so the
  // running sums are 0.75 and 1. Logit scale 2 squares the ratio to 9 : 1, giving 0.9. With a
  // lower limit of 0.3 the share of 0.25 for lot 4 falls away and lot 1 gets everything; lot 4
  // keeps its place in the list, so positions still match the lots.
  const Row rows[] = {
      {"without weights both lots are alike", 0.0, 0.0, 1.0, 0.0001, {0.5, 1.0}},
      {"the decision's route weight prefers the cheaper path", 0.0, -1.0, 1.0, 0.0001, {0.75, 1.0}},
      {"the weight for leaving a lot has no say here", -1.0, 0.0, 1.0, 0.0001, {0.5, 1.0}},
      {"the assignment's logit scale sharpens the choice", 0.0, -1.0, 2.0, 0.0001, {0.9, 1.0}},
      {"the assignment's lower limit drops the dearer lot", 0.0, -1.0, 1.0, 0.3, {1.0, 1.0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    zolvan::testing::ParkingRun run;
    zolvan::testing::WarningCapture warnings;
    CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
    auto data = givePathSet(*run.network, decision);
    // The costs differ by ln 3 so that the shares come out as round figures. Both paths have full
    // shares in every set, which leaves the cost as their one difference.
    for (const auto& [lot, cost] : {std::pair{1u, 10.0}, std::pair{4u, 10.0 + std::log(3.0)}}) {
      auto path = std::make_unique<TWeg>();
      path->cost = cost;
      path->shares = {1.0, 1.0, 1.0};
      assignment::WegAnhaengen(data->FindDestination(lot)->paths, std::move(path));
    }
    // The vehicle type keeps separate weights for leaving a lot and for a routing decision. Both
    // are written in every row, and the remaining weights are 0, so only the cost of the route can
    // tell the lots apart.
    run.lots.type->SetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot, 0, 0, 0,
                                                    r.departureRouteWeight, 0);
    run.lots.type->SetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision, 0, 0, 0,
                                                    r.decisionRouteWeight, 0);
    // Scale and limit belong to the network's assignment and not to the decision, so changing them
    // there affects other choices that read them.
    run.network->GetDynamicAssignment().logitScale = r.logitScale;
    run.network->GetDynamicAssignment().logitLowerLimit = r.lowerLimit;
    auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(run.network->GetNetworkSimDataHandler());
    ASSERT_NE(registry, nullptr);
    const demand::TFahrt trip{0.0, 1, 600};
    std::vector<double> cumulative;
    BenefitProbabilities(decision, {run.lots.spaces, run.lots.abstract}, 0, zolvan::testing::kParkingVehicleType, trip,
                         *registry->GetParkingLotSimDataHandler(), cumulative);
    ASSERT_EQ(cumulative.size(), r.cumulative.size());
    // Compared with a tolerance because the logarithm and the exponentials are rounded.
    for (std::size_t i = 0; i < cumulative.size(); ++i) EXPECT_NEAR(cumulative[i], r.cumulative[i], 1e-9) << i;
  }
}

// Unlike the earlier vehicle test, the decision has a path set here, but its usable bits are for
// set 1 while the car falls under set 0. No candidate is left, so the zone notes that set 0 wants
// paths, and the car drives on unchanged.
TEST(DynamicRoutingDecision, AZoneWithoutPathIsRegisteredForTheNextSearch) {
  zolvan::testing::ParkingRun run;
  zolvan::testing::WarningCapture warnings;
  CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
  decision.strategy = DynamicRoutingStrategySameZoneDifferentParkingLotRandom;
  auto data = givePathSet(*run.network, decision);
  TFahrzeug* car = CreateSimulationVehicle(run.lots.type, kKindCar, 0);
  demand::TFahrtkette chain;
  chain.trips = {{0.0, 1, 600}};
  chain.currentTrip = 0;
  // The trip leads to zone 1, the zone whose request is checked after the call. The chain is again
  // only lent, and is taken back before the car is released.
  car->tripData = &chain;
  car->simVehicle->parkingDestination = run.lots.abstract;
  const CNetObjectRef before = CNetObjectRef::GetInvalidRef();
  car->simVehicle->routeObject = before;
  HandleRoutingDecisionDynamic(decision, *car);
  // The vehicle's type belongs to no set: set 0, which reaches no lot.
  EXPECT_TRUE(data->FindZoneDestination(1)->requestedSets[0]);
  // Asking for a path does not touch the vehicle: with no lot to choose, it keeps its route
  // reference and still heads for lot 4.
  EXPECT_EQ(car->simVehicle->routeObject, before);
  EXPECT_EQ(car->simVehicle->parkingDestination, run.lots.abstract);
  car->tripData = nullptr;
  VehicleLifetimeManager::Freigeben(car, false);
}

}  // namespace
}  // namespace zolvan::kernel
