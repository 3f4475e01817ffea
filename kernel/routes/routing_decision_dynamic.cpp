/*
 * Decides whether a dynamic routing decision applies to a passing vehicle that has trip data, and
 * which parking lot it is to head for. HandleRoutingDecisionDynamic drives the sequence: filters
 * on the vehicle, the decision's condition, the zone to search, the candidate lots, the choice
 * among them and the path. Conditions read lot occupancy through the parking lot handler, with
 * grouped lots judged as a group. The choice draws from the generator in the decision's own
 * record, so the order in which vehicles reach a decision affects their results. The vehicle's
 * record is written only after a lot has been chosen.
 */
#include "kernel/routes/routing_decision_dynamic.h"

#include "demand/trip_chain.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/step/fahren_services.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/fahrzeugtypmengen.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <algorithm>
#include <cstdio>

namespace zolvan::kernel {
namespace {

// Internal assertions of the routing sub-step carry this module's name.
constexpr const char* kSourceName = "fahren";
// The internal route to a real parking space leaves its vehicle alone.
constexpr int32_t kTypeRealParkingSpaceRoute = 14002;

// Zone connectors are left out of the occupancy tests: they count neither as full nor as short of
// spaces.
bool isZoneConnector(const CParkingLot& lot) { return lot.GetType() == ParkingLotTypeZoneConnector; }

// A lot in a group is judged by the whole group, so a lot whose own spaces are taken does not
// count as full while the handler reports room in its group.
bool lotIsFull(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot& lot,
               const simdata::CParkingLotSimDataHandlerImpl& lots) {
  if (isZoneConnector(lot)) return false;
  if (!lot.IsInGroup()) return lots.IsFull(lot);
  std::vector<CParkingLot*> group;
  CollectGroupLots(group, decision, lot.group, lots);
  return lots.IsGroupFull(group);
}

bool lotHasFewerThan(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot& lot, uint32_t spaces,
                     const simdata::CParkingLotSimDataHandlerImpl& lots) {
  if (isZoneConnector(lot)) return false;
  // The limit itself does not satisfy the condition: with a limit of 5, 4 free spaces give true
  // and 5 give false. A limit of 0 can never hold.
  if (!lot.IsInGroup()) return lots.GetFreeSpaces(lot) < spaces;
  std::vector<CParkingLot*> group;
  CollectGroupLots(group, decision, lot.group, lots);
  return lots.GetGroupFreeSpaces(group) < spaces;
}

// Whether the vehicle heads for the decision's reference lot: that lot
// itself, or for a lot of a group, a lot among the group's served lots.
bool headsForReferenceLot(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot& destination,
                          const CParkingLot& reference, const simdata::CParkingLotSimDataHandlerImpl& lots) {
  if (isZoneConnector(destination)) return false;
  if (!destination.IsInGroup()) return &destination == &reference;
  std::vector<CParkingLot*> group;
  CollectGroupLots(group, decision, destination.group, lots);
  return std::find(group.begin(), group.end(), &reference) != group.end();
}

// `format` must use %lu for its values. The fixed parameter types convert smaller integers to
// unsigned long before the variadic call, which needs exactly that type. Text beyond 511
// characters is cut off.
void writeWarning(const char* format, unsigned long a, unsigned long b, unsigned long c) {
  char text[512];
  std::snprintf(text, sizeof text, format, a, b, c);
  writeRuntimeWarningText(text);
}

// Whether a path from the decision reaches some lot of `zone` for the set.
bool zoneIsReachable(const CVehicleRoutingDecisionDynamic&, uint32_t, uint32_t) {
  // Pending: the decision's path set (ist_ziel_erreichbar over the zone's destination bits)
  return false;
}

// Registers `zone` for the set so that the next path search looks for it.
void registerWantedZone(const CVehicleRoutingDecisionDynamic&, uint32_t, uint32_t) {
  // Pending: the decision's path set (ZielBezirkMelden)
}

// The candidate lots of the strategy, with their cumulative probabilities
// for the benefit strategies.
void candidateLots(const CVehicleRoutingDecisionDynamic&, const CParkingLot*, uint32_t, const demand::TFahrt&, uint32_t,
                   std::vector<CParkingLot*>&, std::vector<double>&) {
  // Pending: the decision's path set (parkplatz_auswahlmenge and the route costs of ChooseDestinationParkingLot)
}

// Gives the vehicle a path from the decision to `lot`; false when there is
// no usable one.
bool takePathToLot(CVehicleRoutingDecisionDynamic&, TSimFahrzeug&, CParkingLot&) {
  // Pending: the decision's path set (DynRoutenEntWegNachParkplatzNr and ApplyPathToVehicle)
  return false;
}

}  // namespace

bool DynamicRoutingConditionHolds(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot* destination,
                                  uint32_t destinationZone, const simdata::CParkingLotSimDataHandlerImpl& lots) {
  const CParkingLot* reference = decision.GetParkingLot();
  switch (decision.GetCondition()) {
    case DynamicRoutingConditionDestinationIsZoneOfParkingLot:
      // Zone 0 stands for no zone; without this test a vehicle that has none would match a
      // reference lot whose key is 0.
      return destinationZone != 0 && reference && reference->GetZoneKey() == destinationZone;
    case DynamicRoutingConditionDestinationParkingLotFull:
      return destination && lotIsFull(decision, *destination, lots);
    case DynamicRoutingConditionDestinationParkingLotFewerThan:
      return destination && lotHasFewerThan(decision, *destination, decision.GetNumberOfFreeSpaces(), lots);
    case DynamicRoutingConditionParkingLotFull:
      // Two lots are involved: the destination only shows whether the vehicle is concerned, while
      // the occupancy tested is that of the reference lot or its group.
      return destination && reference && headsForReferenceLot(decision, *destination, *reference, lots) &&
             lotIsFull(decision, *reference, lots);
    case DynamicRoutingConditionParkingLotFewerThan:
      return destination && reference && headsForReferenceLot(decision, *destination, *reference, lots) &&
             lotHasFewerThan(decision, *reference, decision.GetNumberOfFreeSpaces(), lots);
    case DynamicRoutingConditionAlways:
      return true;
  }
  // Reached only for a condition value without a case above; it is reported and then treated as
  // not fulfilled, so the vehicle keeps its route.
  ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
  return false;
}

bool DynamicRoutingDestinationZone(const CVehicleRoutingDecisionDynamic& decision, uint32_t tripZone,
                                   uint32_t& zone) {
  switch (decision.GetStrategy()) {
    case DynamicRoutingStrategySameZoneDifferentParkingLotRandom:
    case DynamicRoutingStrategySameZoneParkingLotByBenefitFunction:
    case DynamicRoutingStrategySameZoneDifferentParkingLotByBenefitFunction:
    case DynamicRoutingStrategyNewRouteToDestinationParkingLot:
      zone = tripZone;
      return true;
    case DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction:
    case DynamicRoutingStrategyAnyZoneDifferentParkingLotByBenefitFunction:
      // Zone 0 tells the caller that no particular zone is wanted, which makes it skip the
      // reachability test.
      zone = 0;
      return true;
    case DynamicRoutingStrategySpecifiedParkingLot: {
      const CParkingLot* lot = decision.GetStrategyParkingLot();
      // False makes the caller stop before anything in the vehicle's record changes.
      if (!lot || !lot->HasZone()) return false;
      zone = lot->GetZoneKey();
      return true;
    }
  }
  // An unknown strategy is reported and then handled like the any-zone strategies.
  ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
  zone = 0;
  return true;
}

void CollectGroupLots(std::vector<CParkingLot*>& lots, const CVehicleRoutingDecisionDynamic&, uint32_t group,
                      const simdata::CParkingLotSimDataHandlerImpl& handler) {
  // Pending: the decision's path set (only the group's lots it lists with paths)
  lots = handler.GetGroup(group);
}

// Splits the range 0 to 1 into n equal parts and returns the index of the part that holds r. For n
// = 4, r = 0.6 exceeds 0.25 and 0.5 but not 0.75, giving 2; a boundary value such as 0.5 belongs
// to the lower part, giving 1. n must be at least 1, since n - 1 would wrap for 0;
// ChooseAmongCandidates returns earlier for an empty list.
std::size_t PickUniformCandidate(std::size_t n, double r) {
  for (std::size_t k = 1; k < n; ++k)
    if (r <= static_cast<double>(k) / static_cast<double>(n)) return k - 1;
  return n - 1;
}

CParkingLot* ChooseAmongCandidates(const CVehicleRoutingDecisionDynamic& decision, int32_t vehicleNumber,
                                   CParkingLot* current, const std::vector<CParkingLot*>& candidates,
                                   const std::vector<double>& cumulative,
                                   ZUtils::CSimpleRandomNumberGenerator& generator) {
  const DynamicRoutingStrategy strategy = decision.GetStrategy();
  // For these strategies the lot is already settled, so the candidates are ignored and no random
  // number is used up.
  if (strategy == DynamicRoutingStrategyNewRouteToDestinationParkingLot ||
      strategy == DynamicRoutingStrategySpecifiedParkingLot)
    return current;
  // With nothing to choose from, the vehicle keeps its present lot, which may be null; the warning
  // then shows lot number 0.
  if (candidates.empty()) {
    writeWarning("Bei der dynamischen Routenentscheidung %lu konnte das Fahrzeug %lu mit Zeilparkplatz %lu keinen "
                 "anderen Zielparkplatz finden.",
                 decision.GetNo(), static_cast<unsigned long>(vehicleNumber), current ? current->GetNo() : 0ul);
    return current;
  }
  if (abortFlag() == kAbortRun) return nullptr;
  // One number is drawn per choice, even for a single candidate. With cumulative values 0.2, 0.7,
  // 1.0, a draw of 0.5 takes the second candidate, the first whose value is not below the draw.
  const double r = generator.GetRandomDouble();
  if (strategy == DynamicRoutingStrategySameZoneDifferentParkingLotRandom)
    return candidates[PickUniformCandidate(candidates.size(), r)];
  // The cumulative probabilities end at 1; a draw beyond a list that falls
  // short takes the last candidate rather than none.
  for (std::size_t i = 0; i < candidates.size() && i < cumulative.size(); ++i)
    if (cumulative[i] >= r) return candidates[i];
  return candidates.back();
}

void HandleRoutingDecisionDynamic(CVehicleRoutingDecisionDynamic& decision, TFahrzeug& vehicle) {
  TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !vehicle.tripData) return;
  if (record->routeObject.GetTypeNumber() == kTypeRealParkingSpaceRoute) return;
  if (!decision.GetVehicleTypeIsAffected(record->vehicleType)) return;
  // Each failed cast or missing handler passes null on to the next step, so the single test of
  // `lots` covers the whole lookup.
  auto* network = dynamic_cast<CNetwork*>(decision.GetNetwork());
  auto* registry = network ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler())
                           : nullptr;
  const simdata::CParkingLotSimDataHandlerImpl* lots = registry ? registry->GetParkingLotSimDataHandler() : nullptr;
  if (!lots) return;
  // A negative zone becomes 0, meaning no zone. Cast directly, -1 would turn into 4294967295 and
  // be compared as a real zone key.
  const auto vehicleZone = static_cast<uint32_t>(std::max(record->destinationZone, 0));
  if (!DynamicRoutingConditionHolds(decision, record->parkingDestination, vehicleZone, *lots)) return;
  const demand::TFahrt* trip = vehicle.tripData->trip(vehicle.tripData->currentTrip);
  if (!trip) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  uint32_t zone = 0;
  // The search uses the destination zone of the current trip, whereas the condition above used the
  // zone in the vehicle's record; the two can differ once a decision has written the record's
  // zone.
  if (!DynamicRoutingDestinationZone(decision, trip->destinationZone, zone)) return;
  const uint32_t typeNumber = record->vehicleType ? record->vehicleType->GetNo() : 0;
  const uint32_t set = FahrzeugmengeFztypNr(typeNumber);
  if (zone != 0 && !zoneIsReachable(decision, zone, set)) {
    registerWantedZone(decision, zone, set);
    return;
  }
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionSimData>();
  // The record owns the random generator, so without it no choice is possible; the test comes
  // before any change to the vehicle.
  if (!decisionRecord) return;
  // For the specified-lot strategy the decision's own lot stands in as the current one, and
  // ChooseAmongCandidates hands it back unchanged.
  CParkingLot* current = decision.GetStrategy() == DynamicRoutingStrategySpecifiedParkingLot
                             ? decision.GetStrategyParkingLot()
                             : record->parkingDestination;
  std::vector<CParkingLot*> candidates;
  std::vector<double> cumulative;
  candidateLots(decision, current, set, *trip, zone, candidates, cumulative);
  CParkingLot* lot = ChooseAmongCandidates(decision, vehicle.number, current, candidates, cumulative,
                                           decisionRecord->GetRandomGenerator());
  // Tested before the null check because an aborted run also yields null, which is not an internal
  // error.
  if (abortFlag() == kAbortRun) return;
  // Null remains possible here when the vehicle has no parking destination, or the decision no
  // strategy lot, and the choice fell back to it.
  if (!lot) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  // Set before the path is requested, so the record refers to this decision whatever takePathToLot
  // returns.
  record->routeObject = CNetObjectRef(&decision);
  if (takePathToLot(decision, *record, *lot)) {
    record->parkingLot = record->parkingDestination;
    // Later conditions on the destination's zone read this field and so see the chosen lot's zone.
    // The trip's own destination zone stays as it was.
    record->destinationZone = static_cast<int32_t>(lot->GetZoneKey());
    DropReducedSpeedAreaAhead(*record);
    return;
  }
  writeWarning("Bei der dynamischen Routenentscheidung %lu konnte für den Fahrzeugtyp %lu zum Parkplatz %lu kein Weg "
               "gefunden werden.",
               decision.GetNo(), typeNumber, lot->GetNo());
}

}  // namespace zolvan::kernel
