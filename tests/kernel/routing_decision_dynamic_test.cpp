#include "kernel/routes/routing_decision_dynamic.h"

#include "demand/trip_chain.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/vehicle_lifetime.h"
#include "platform/netmodel/vehicle_class.h"

#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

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
    testing::ParkingRun run;
    auto& lots = run.network->GetManager<CParkingLot>();
    CVehicleRoutingDecisionDynamic& decision =
        addDecision(*run.network, r.condition, r.reference ? lots.GetNoThrow(r.reference) : nullptr, r.freeSpaces);
    simdata::GetParkingLotSimData(*run.lots.abstract)->occupiedCount = r.abstractOccupied;
    auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(run.network->GetNetworkSimDataHandler());
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(registry->GetParkingLotSimDataHandler(), nullptr);
    EXPECT_EQ(DynamicRoutingConditionHolds(decision, r.destination ? lots.GetNoThrow(r.destination) : nullptr,
                                           r.tripZone, *registry->GetParkingLotSimDataHandler()),
              r.holds);
  }
}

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
    testing::ParkingRun run;
    CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
    decision.strategy = r.strategy;
    decision.stratParkLot.Set(r.specifiedHasZone ? run.lots.abstract : run.lots.empty);
    uint32_t zone = 99;
    EXPECT_EQ(DynamicRoutingDestinationZone(decision, 5, zone), r.acts);
    if (r.acts) EXPECT_EQ(zone, r.zone);
  }
}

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
  testing::ParkingRun run;
  testing::WarningCapture warnings;
  CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
  CParkingLot* current = run.lots.spaces;
  const std::vector<CParkingLot*> candidates = {run.lots.connector, run.lots.empty, run.lots.abstract};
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
    testing::WarningCapture::Lines().clear();
    decision.strategy = r.strategy;
    ZUtils::CSimpleRandomNumberGenerator generator(17);
    ZUtils::CSimpleRandomNumberGenerator twin(17);
    const double draw = twin.GetRandomDouble();
    CParkingLot* expected = current;
    if (r.withCandidates && r.strategy == DynamicRoutingStrategySameZoneDifferentParkingLotRandom)
      expected = candidates[PickUniformCandidate(3, draw)];
    if (r.withCandidates && r.strategy == DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction)
      expected = candidates[draw <= 0.2 ? 0 : draw <= 0.7 ? 1 : 2];
    const std::vector<CParkingLot*> given = r.withCandidates ? candidates : std::vector<CParkingLot*>{};
    EXPECT_EQ(ChooseAmongCandidates(decision, 42, current, given, cumulative, generator), expected);
    EXPECT_EQ(testing::WarningCapture::Lines(),
              r.warns ? std::vector<std::string>{"Bei der dynamischen Routenentscheidung 8 konnte das Fahrzeug 42 mit "
                                                 "Zeilparkplatz 1 keinen anderen Zielparkplatz finden."}
                      : std::vector<std::string>{});
  }
}

TEST(DynamicRoutingDecision, AVehicleThatItDoesNotSendOnKeepsItsDestination) {
  testing::ParkingRun run;
  testing::WarningCapture warnings;
  auto otherClass = run.network->GetVehicleClassManager().New(2);
  run.network->GetVehicleClassManager().Insert(std::move(otherClass));
  CVehicleRoutingDecisionDynamic& decision = addDecision(*run.network, DynamicRoutingConditionAlways, nullptr);
  decision.strategy = DynamicRoutingStrategyNewRouteToDestinationParkingLot;
  TFahrzeug* car = CreateSimulationVehicle(run.lots.type, kKindCar, 0);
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
    car->simVehicle->routeObject = before;
    car->simVehicle->parkingDestination = run.lots.abstract;
    HandleRoutingDecisionDynamic(decision, *car);
    EXPECT_EQ(car->simVehicle->routeObject, before);
    EXPECT_EQ(car->simVehicle->parkingDestination, run.lots.abstract);
    EXPECT_TRUE(testing::WarningCapture::Lines().empty());
  }
  car->tripData = nullptr;
  VehicleLifetimeManager::Freigeben(car, false);
}

}  // namespace
}  // namespace zolvan::kernel
