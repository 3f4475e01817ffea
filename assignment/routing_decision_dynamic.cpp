/*
 * Redirects a vehicle at a dynamic routing decision: it tests the decision's condition, settles
 * which zone counts, gathers candidate lots there, picks one and hands the vehicle a path to it.
 * HandleRoutingDecisionDynamic drives these steps, and each of the other functions answers one of
 * them from the decision's path data, its strategy and the lots' occupancy. The lot draw and the
 * path draw share the random generator of the decision's record, so their order decides the
 * outcome of a run. A step that fails ends the handling early, in some cases with a warning, an
 * assertion or a zone registered for the next path search.
 */
#include "assignment/routing_decision_dynamic.h"

#include "assignment/path_choice.h"
#include "assignment/path_sets.h"
#include "core/message_log.h"
#include "assignment/parking_lot_choice.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/routes/routing_decisions.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/vehicle_type_sets.h"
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

// Zone connectors are exempt from the occupancy tests below: they count neither as full nor as
// short of spaces, and they pass the filter for lots that are not full.
bool isZoneConnector(const CParkingLot& lot) { return lot.GetType() == ParkingLotTypeZoneConnector; }

// A lot in a group is judged by the group's lots that CollectGroupLots returns, not by its own
// occupancy. A vehicle heading for a full lot therefore does not meet the condition while the
// handler still reports the group as not full.
bool lotIsFull(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot& lot,
               const simdata::CParkingLotSimDataHandlerImpl& lots) {
  if (isZoneConnector(lot)) return false;
  if (!lot.IsInGroup()) return lots.IsFull(lot);
  std::vector<CParkingLot*> group;
  CollectGroupLots(group, decision, lot.group, lots);
  return lots.IsGroupFull(group);
}

// The comparison is strict: with a limit of 5, a lot with 5 free spaces does not qualify and one
// with 4 does. For a group the limit applies to the free spaces of its collected lots together,
// not to each lot.
bool lotHasFewerThan(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot& lot, uint32_t spaces,
                     const simdata::CParkingLotSimDataHandlerImpl& lots) {
  if (isZoneConnector(lot)) return false;
  if (!lot.IsInGroup()) return lots.GetFreeSpaces(lot) < spaces;
  std::vector<CParkingLot*> group;
  CollectGroupLots(group, decision, lot.group, lots);
  return lots.GetGroupFreeSpaces(group) < spaces;
}

// Whether the vehicle heads for the decision's reference lot: that lot
// itself, or for a lot of a group, a lot among the group's served lots.
bool headsForReferenceLot(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot& destination,
                          const CParkingLot& reference, const simdata::CParkingLotSimDataHandlerImpl& lots) {
  // A vehicle bound for a zone connector matches no reference lot, not even when the reference is
  // that same connector.
  if (isZoneConnector(destination)) return false;
  if (!destination.IsInGroup()) return &destination == &reference;
  std::vector<CParkingLot*> group;
  CollectGroupLots(group, decision, destination.group, lots);
  return std::find(group.begin(), group.end(), &reference) != group.end();
}

// The format must consume at most three arguments, all as %lu, because exactly three unsigned
// longs are passed on. Text beyond 511 characters is cut off.
void writeWarning(const char* format, unsigned long a, unsigned long b, unsigned long c) {
  char text[512];
  std::snprintf(text, sizeof text, format, a, b, c);
  writeRuntimeWarningText(text);
}

// The bits lie lot by lot, with one bit per vehicle-type set inside each lot. With a setCount of
// 3, the lot at index 2 and set 1 use bit 3 * 2 + 1 = 7. The index is the lot's position in the
// zone record, not its number.
bool usableBit(const assignment::TZielBezirk& zone, uint32_t lotIndex, uint32_t set) {
  const std::size_t bit = static_cast<std::size_t>(zone.setCount) * lotIndex + set;
  // A bit beyond the record is a broken path set, not a missing path.
  return zone.usableLots.at(bit);
}

// Returns null for an unknown number. The cast is needed because the lookup goes through a const
// network, while the candidate lists hold lots that can be changed.
CParkingLot* lotByNumber(const CNetworkBase& network, uint32_t number) {
  return const_cast<CParkingLot*>(network.GetManager<CParkingLot>().GetNoThrow(number));
}

// Whether a path from the decision reaches some lot of `zone` for the set.
bool zoneIsReachable(const CVehicleRoutingDecisionDynamic& decision, uint32_t zone, uint32_t set) {
  assignment::CPathDynamicData* data = decision.GetInternal();
  // Having no path data, or data without any destination, is an expected state and gives a
  // warning. A missing zone record in data that does have destinations is treated as an internal
  // error and asserted instead.
  if (!data || data->destinations.empty()) {
    LogWarning(L"No path could be found from decision %lu to zone %lu. Please check your routes.",
               static_cast<unsigned long>(decision.GetNo()), static_cast<unsigned long>(zone));
    return false;
  }
  const assignment::TZielBezirk* record = data->FindZoneDestination(zone);
  if (!record) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  // One usable lot is enough. Opening hours, occupancy and the vehicle's current lot are not
  // looked at here, so a reachable zone can still yield no candidate later.
  for (uint32_t j = 0; j < record->lotCount; ++j)
    if (usableBit(*record, j, set)) return true;
  return false;
}

// Registers `zone` for the set so that the next path search looks for it.
void registerWantedZone(const CVehicleRoutingDecisionDynamic& decision, uint32_t zone, uint32_t set) {
  if (assignment::CPathDynamicData* data = decision.GetInternal()) assignment::ZielBezirkMelden(*data, zone, set);
}

// Whether the trip's stay of `duration` s fits the lot's hours and limit,
// all in whole seconds.
bool stayFits(const CParkingLot& lot, uint32_t duration) {
  // Signed 64-bit values keep now + d from wrapping for long stays. Both ends of the opening time
  // are inclusive: with openUntil 3600 and now 3000, a stay of 600 s fits and one of 601 s does
  // not. The simulation time loses its fraction before the comparison.
  const auto now = static_cast<int64_t>(simulationTime());
  const auto d = static_cast<int64_t>(duration);
  return d <= lot.maxParkDur && now >= lot.openFrom && now + d <= lot.openUntil;
}

// Appends lot j of the zone record if it passes every filter. An index without a lot number, or a
// number the network does not know, is skipped silently. A null duration turns the check of the
// stay off.
void addIfCandidate(std::vector<CParkingLot*>& candidates, const CVehicleRoutingDecisionDynamic& decision,
                    const CNetworkBase& network, const assignment::TZielBezirk& zone, uint32_t j, uint32_t set,
                    uint32_t current, const uint32_t* duration, const simdata::CParkingLotSimDataHandlerImpl& lots) {
  if (j >= zone.lots.size()) return;
  CParkingLot* lot = lotByNumber(network, zone.lots[j]);
  if (!lot) return;
  if (decision.GetOnlyNotFullParkingLots() && !isZoneConnector(*lot) && lots.IsFull(*lot)) return;
  if (duration && !stayFits(*lot, *duration)) return;
  // The current lot is excluded by number, so passing 0 for current lets the vehicle's present
  // destination compete with the others.
  if (usableBit(zone, j, set) && lot->GetNo() != current) candidates.push_back(lot);
}

}  // namespace

// Fills candidates afresh from the decision's path data. The strategy is expressed through two
// values: zone 0 widens the search to all zone records, and current 0 stops the present lot from
// being excluded. If the path data or the network is missing, the list stays empty for the
// strategies that search zones.
void ParkingLotCandidates(const CVehicleRoutingDecisionDynamic& decision, uint32_t currentLot, uint32_t set,
                          uint32_t duration, uint32_t zone, const simdata::CParkingLotSimDataHandlerImpl& lots,
                          std::vector<CParkingLot*>& candidates) {
  candidates.clear();
  uint32_t current = currentLot;
  switch (decision.GetStrategy()) {
    case DynamicRoutingStrategySameZoneParkingLotByBenefitFunction:
      current = 0;
      break;
    case DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction:
      zone = 0;
      current = 0;
      break;
    case DynamicRoutingStrategyAnyZoneDifferentParkingLotByBenefitFunction:
      zone = 0;
      break;
    case DynamicRoutingStrategyNewRouteToDestinationParkingLot:
    case DynamicRoutingStrategySpecifiedParkingLot:
      // These two strategies have a fixed lot, so it is the sole candidate and no filter applies
      // to it. candidateLots returns before calling this function for them, and
      // ChooseAmongCandidates then hands back the current lot directly.
      if (CNetworkBase* network = decision.GetNetwork())
        if (CParkingLot* lot = lotByNumber(*network, currentLot)) candidates.push_back(lot);
      return;
    case DynamicRoutingStrategySameZoneDifferentParkingLotRandom:
    case DynamicRoutingStrategySameZoneDifferentParkingLotByBenefitFunction:
      break;
    default:
      // An unknown strategy is asserted, then handled with the zone and current lot as they were
      // passed in.
      ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
      break;
  }
  assignment::CPathDynamicData* data = decision.GetInternal();
  CNetworkBase* network = decision.GetNetwork();
  if (!data || !network) return;
  if (zone != 0) {
    const assignment::TZielBezirk* record = data->FindZoneDestination(zone);
    if (!record) {
      ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
      return;
    }
    for (uint32_t j = 0; j < record->lotCount; ++j)
      addIfCandidate(candidates, decision, *network, *record, j, set, current, &duration, lots);
    return;
  }
  // Across all zones no duration is passed, so opening hours and maximum stay do not narrow the
  // list here, unlike in the search of a single zone above.
  for (const assignment::TZielBezirk& record : data->zoneDestinations)
    for (uint32_t j = 0; j < record.lotCount; ++j)
      addIfCandidate(candidates, decision, *network, record, j, set, current, nullptr, lots);
}

// Draws one of the decision's paths to the lot for the vehicle type. A lot the path data does not
// know is asserted, while a known lot without paths gives null quietly. The result still belongs
// to the path data, and the caller has to check that it is open to the type.
TWeg* DecisionPathToLot(CVehicleRoutingDecisionDynamic& decision, uint32_t lotNumber, uint32_t vehicleType,
                        ZUtils::CSimpleRandomNumberGenerator& generator) {
  assignment::CPathDynamicData* data = decision.GetInternal();
  assignment::TParkpZiel* entry = data ? data->FindDestination(lotNumber) : nullptr;
  if (!entry) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return nullptr;
  }
  // Returning before the draw means a lot without paths uses up no random number, so later draws
  // from the same generator keep their sequence.
  if (entry->paths.empty()) return nullptr;
  const uint32_t set = FahrzeugmengeFztypNr(vehicleType);
  const double r = generator.GetRandomDouble();
  if (abortFlag() == kAbortRun) return nullptr;
  return assignment::ChoosePath(entry->paths, set, r);
}

namespace {

// The type's weights of the lot choice at a dynamic routing decision; all 0
// without a type.
demand::ParkingLotSelectionParameters decisionCoefficientsOf(const CVehicleType* type) {
  demand::ParkingLotSelectionParameters c;
  if (!type) return c;
  const CParkingLotSelectionParameters& p =
      type->GetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision);
  c.costCoefficient = p.costCoeff;
  c.attractionCoefficient = p.attractionCoeff;
  c.distanceCoefficient = p.destDistCoeff;
  c.routeCoefficient = p.routeCoeff;
  c.availabilityCoefficient = p.availabilityCoeff;
  return c;
}

}  // namespace

// A lot's route cost is that of its cheapest path from the decision.
void BenefitProbabilities(const CVehicleRoutingDecisionDynamic& decision, const std::vector<CParkingLot*>& candidates,
                          uint32_t set, uint32_t vehicleType, const demand::TFahrt& trip,
                          simdata::CParkingLotSimDataHandlerImpl& lots, std::vector<double>& cumulative) {
  assignment::CPathDynamicData* data = decision.GetInternal();
  CNetworkBase* network = decision.GetNetwork();
  const CZone* destination =
      network && trip.destinationZone != 0 ? network->GetManager<CZone>().GetNoThrow(trip.destinationZone) : nullptr;
  std::vector<demand::TParkingDestination> choice;
  // Entries are built in candidate order. That order has to survive the choice call below, because
  // ChooseAmongCandidates pairs cumulative[i] with candidates[i].
  for (CParkingLot* lot : candidates) {
    demand::TParkingDestination d;
    d.lot = lot;
    d.destinationDistance = demand::ParkingLotDistanceToZone(*lot, destination);
    const assignment::TParkpZiel* entry = data ? data->FindDestination(lot->GetNo()) : nullptr;
    bool first = true;
    if (entry)
      for (const auto& path : entry->paths) {
        // Paths closed to the set must not lower the cost: with a closed path at 120 and open ones
        // at 150 and 140, the lot gets 140. The first flag lets the first open path replace the
        // default value whatever that default is. Without an open path the default stays.
        if (assignment::IsPathClosedForVehicleType(*path, set)) continue;
        if (first || path->cost < d.routeCost) d.routeCost = path->cost;
        first = false;
      }
    choice.push_back(d);
  }
  demand::ParkingChoiceOrigin origin;
  origin.isRoutingDecision = true;
  origin.vehicleType = vehicleType;
  origin.decision = decision.GetNo();
  const CVehicleType* type = network ? network->GetVehicleTypeManager().GetNoThrow(vehicleType) : nullptr;
  const demand::ParkingLotSelectionParameters coefficients = decisionCoefficientsOf(type);
  demand::ParkingLotLogitParameters logit;
  // Without a network the logit settings keep their defaults, and the coefficients stay 0 because
  // no vehicle type could be looked up.
  if (network) {
    logit.scale = network->GetDynamicAssignment().logitScale;
    logit.lowerLimit = network->GetDynamicAssignment().logitLowerLimit;
  }
  // The call works on choice in place. What is needed from it are the cumulative probabilities,
  // which are copied out below; the lot itself is drawn later, from the decision's own generator.
  demand::ChooseDestinationParkingLot(origin, simulationTime(), trip.minimumDwellTime, coefficients, logit, choice,
                                      lots);
  cumulative.clear();
  for (const demand::TParkingDestination& d : choice) cumulative.push_back(d.cumulativeProbability);
}

namespace {

// The candidate lots of the strategy, with their cumulative probabilities
// for the benefit strategies.
void candidateLots(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot* current, uint32_t set,
                   uint32_t vehicleType, const demand::TFahrt& trip, uint32_t zone,
                   simdata::CParkingLotSimDataHandlerImpl& lots, std::vector<CParkingLot*>& candidates,
                   std::vector<double>& cumulative) {
  const DynamicRoutingStrategy strategy = decision.GetStrategy();
  // Both lists stay empty here, which is harmless because ChooseAmongCandidates tests for the same
  // two strategies before it looks at them. The two tests have to be kept in step.
  if (strategy == DynamicRoutingStrategyNewRouteToDestinationParkingLot ||
      strategy == DynamicRoutingStrategySpecifiedParkingLot)
    return;
  ParkingLotCandidates(decision, current ? current->GetNo() : 0, set, trip.minimumDwellTime, zone, lots, candidates);
  // The random strategy needs no probabilities, so cumulative stays empty and PickUniformCandidate
  // does the choice from the number of candidates alone.
  if (strategy != DynamicRoutingStrategySameZoneDifferentParkingLotRandom && !candidates.empty())
    BenefitProbabilities(decision, candidates, set, vehicleType, trip, lots, cumulative);
}

// Gives the vehicle a path from the decision to `lot`; false when there is
// no usable one.
bool takePathToLot(CVehicleRoutingDecisionDynamic& decision, TSimFahrzeug& vehicle, CParkingLot& lot,
                   ZUtils::CSimpleRandomNumberGenerator& generator) {
  const uint32_t type = vehicle.vehicleType ? vehicle.vehicleType->GetNo() : 0;
  TWeg* path = DecisionPathToLot(decision, lot.GetNo(), type, generator);
  // The draw may return a path that is closed to this vehicle type, so closure is tested again
  // before anything on the vehicle changes.
  if (!path || assignment::IsPathClosedForVehicleType(*path, FahrzeugmengeFztypNr(type))) return false;
  uint32_t interval = 0;
  if (CNetworkBase* network = decision.GetNetwork()) {
    // The path is booked in the evaluation interval the current time falls in: with evalInt 600
    // and time 1250, 1250 / 600 is cut to interval 2. The test for a positive length avoids a
    // division by zero, and the lower bound of 0 keeps a negative time out of the unsigned
    // conversion.
    const int32_t length = network->GetDynamicAssignment().evalInt;
    if (length > 0) interval = static_cast<uint32_t>(std::max(simulationTime(), 0.0) / length);
  }
  assignment::ApplyPathToVehicle(vehicle, *path, lot, type, simulationTime(), interval);
  return true;
}

}  // namespace

// The zone condition looks only at the destination zone, where 0 means the vehicle has none. The
// occupancy conditions are false for a vehicle without a destination lot, and the last two also
// need a reference lot on the decision. An unknown condition is asserted and counts as not met.
bool DynamicRoutingConditionHolds(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot* destination,
                                  uint32_t destinationZone, const simdata::CParkingLotSimDataHandlerImpl& lots) {
  const CParkingLot* reference = decision.GetParkingLot();
  switch (decision.GetCondition()) {
    case DynamicRoutingConditionDestinationIsZoneOfParkingLot:
      return destinationZone != 0 && reference && reference->GetZoneKey() == destinationZone;
    case DynamicRoutingConditionDestinationParkingLotFull:
      return destination && lotIsFull(decision, *destination, lots);
    case DynamicRoutingConditionDestinationParkingLotFewerThan:
      return destination && lotHasFewerThan(decision, *destination, decision.GetNumberOfFreeSpaces(), lots);
    case DynamicRoutingConditionParkingLotFull:
      // Two things must hold together: the vehicle is bound for the reference lot, or for a group
      // that serves it, and the reference lot is full. A full reference lot does not redirect
      // vehicles bound elsewhere.
      return destination && reference && headsForReferenceLot(decision, *destination, *reference, lots) &&
             lotIsFull(decision, *reference, lots);
    case DynamicRoutingConditionParkingLotFewerThan:
      return destination && reference && headsForReferenceLot(decision, *destination, *reference, lots) &&
             lotHasFewerThan(decision, *reference, decision.GetNumberOfFreeSpaces(), lots);
    case DynamicRoutingConditionAlways:
      return true;
  }
  ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
  return false;
}

// Sets the zone to search, with 0 standing for any zone. False comes back only when the strategy's
// specified lot is missing or has no zone; zone is then left untouched and the caller gives up on
// the redirection.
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
      zone = 0;
      return true;
    case DynamicRoutingStrategySpecifiedParkingLot: {
      const CParkingLot* lot = decision.GetStrategyParkingLot();
      if (!lot || !lot->HasZone()) return false;
      zone = lot->GetZoneKey();
      return true;
    }
  }
  ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
  zone = 0;
  return true;
}

// Replaces the contents of lots with the group's lots that the decision has at least one path to,
// for whichever vehicle type. If a group has three lots and the decision has paths to two of them,
// occupancy is judged by those two alone.
void CollectGroupLots(std::vector<CParkingLot*>& lots, const CVehicleRoutingDecisionDynamic& decision, uint32_t group,
                      const simdata::CParkingLotSimDataHandlerImpl& handler) {
  lots.clear();
  const assignment::CPathDynamicData* data = decision.GetInternal();
  if (!data) {
    // Outside a run of the assignment the decision knows no paths: the
    // whole group stands for itself.
    lots = handler.GetGroup(group);
    return;
  }
  for (const assignment::TParkpZiel& entry : data->destinations)
    if (entry.lot && entry.lot->IsInGroup(group) && !entry.paths.empty()) lots.push_back(entry.lot);
}

// Splits the range from 0 to 1 into n equal parts whose upper bounds are inclusive. With n = 4, r
// = 0.25 gives index 0, r = 0.6 gives index 2 because 0.6 <= 3/4, and r = 0.9 falls through to
// index 3. n must be at least 1, since n - 1 would wrap for 0; the caller handles an empty list
// beforehand.
std::size_t PickUniformCandidate(std::size_t n, double r) {
  for (std::size_t k = 1; k < n; ++k)
    if (r <= static_cast<double>(k) / static_cast<double>(n)) return k - 1;
  return n - 1;
}

// Returns the lot to drive to. Without candidates it warns and keeps the current lot, which may be
// null, and an aborted run also gives null. A random number is drawn even for a single candidate,
// but none for the two strategies with a fixed lot.
CParkingLot* ChooseAmongCandidates(const CVehicleRoutingDecisionDynamic& decision, int32_t vehicleNumber,
                                   CParkingLot* current, const std::vector<CParkingLot*>& candidates,
                                   const std::vector<double>& cumulative,
                                   ZUtils::CSimpleRandomNumberGenerator& generator) {
  const DynamicRoutingStrategy strategy = decision.GetStrategy();
  if (strategy == DynamicRoutingStrategyNewRouteToDestinationParkingLot ||
      strategy == DynamicRoutingStrategySpecifiedParkingLot)
    return current;
  if (candidates.empty()) {
    writeWarning("Bei der dynamischen Routenentscheidung %lu konnte das Fahrzeug %lu mit Zeilparkplatz %lu keinen "
                 "anderen Zielparkplatz finden.",
                 decision.GetNo(), static_cast<unsigned long>(vehicleNumber), current ? current->GetNo() : 0ul);
    return current;
  }
  if (abortFlag() == kAbortRun) return nullptr;
  const double r = generator.GetRandomDouble();
  if (strategy == DynamicRoutingStrategySameZoneDifferentParkingLotRandom)
    return candidates[PickUniformCandidate(candidates.size(), r)];
  // The cumulative probabilities end at 1; a draw beyond a list that falls
  // short takes the last candidate rather than none.
  for (std::size_t i = 0; i < candidates.size() && i < cumulative.size(); ++i)
    if (cumulative[i] >= r) return candidates[i];
  return candidates.back();
}

// Works through the checks from cheap to costly and leaves the vehicle's route alone if one of
// them fails. Vehicles without a simulation record or trip data, those on the internal route to a
// real parking space and types the decision does not affect are passed over without a message.
void HandleRoutingDecisionDynamic(CVehicleRoutingDecisionDynamic& decision, TFahrzeug& vehicle) {
  TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !vehicle.tripData) return;
  if (record->routeObject.GetTypeNumber() == kTypeRealParkingSpaceRoute) return;
  if (!decision.GetVehicleTypeIsAffected(record->vehicleType)) return;
  auto* network = dynamic_cast<CNetwork*>(decision.GetNetwork());
  auto* registry = network ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler())
                           : nullptr;
  simdata::CParkingLotSimDataHandlerImpl* lots = registry ? registry->GetParkingLotSimDataHandler() : nullptr;
  if (!lots) return;
  // A negative zone in the record becomes 0, which the condition test reads as having no
  // destination zone. Cast directly, it would turn into a huge zone number.
  const auto vehicleZone = static_cast<uint32_t>(std::max(record->destinationZone, 0));
  if (!DynamicRoutingConditionHolds(decision, record->parkingDestination, vehicleZone, *lots)) return;
  const demand::TFahrt* trip = vehicle.tripData->trip(vehicle.tripData->currentTrip);
  if (!trip) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  uint32_t zone = 0;
  if (!DynamicRoutingDestinationZone(decision, trip->destinationZone, zone)) return;
  const uint32_t typeNumber = record->vehicleType ? record->vehicleType->GetNo() : 0;
  const uint32_t set = FahrzeugmengeFztypNr(typeNumber);
  // Zone 0 skips this test because no single zone is wanted. For an unreachable zone the vehicle
  // keeps its route, and the registration gives the next path search the chance to supply paths
  // for later vehicles.
  if (zone != 0 && !zoneIsReachable(decision, zone, set)) {
    registerWantedZone(decision, zone, set);
    return;
  }
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionSimData>();
  if (!decisionRecord) return;
  // For the specified-lot strategy the decision's own lot takes the place of the vehicle's
  // destination, and ChooseAmongCandidates then returns it unchanged.
  CParkingLot* current = decision.GetStrategy() == DynamicRoutingStrategySpecifiedParkingLot
                             ? decision.GetStrategyParkingLot()
                             : record->parkingDestination;
  std::vector<CParkingLot*> candidates;
  std::vector<double> cumulative;
  candidateLots(decision, current, set, typeNumber, *trip, zone, *lots, candidates, cumulative);
  CParkingLot* lot = ChooseAmongCandidates(decision, vehicle.number, current, candidates, cumulative,
                                           decisionRecord->GetRandomGenerator());
  // Has to come before the null test: an abort makes ChooseAmongCandidates return null, which
  // would otherwise be reported as an internal error.
  if (abortFlag() == kAbortRun) return;
  if (!lot) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  record->routeObject = CNetObjectRef(&decision);
  if (takePathToLot(decision, *record, *lot, decisionRecord->GetRandomGenerator())) {
    // Runs after the new path has been applied, so it copies the parking destination the record
    // holds at that point. The zone follows the chosen lot, as it can differ from the trip's zone
    // under the strategies that search any zone.
    record->parkingLot = record->parkingDestination;
    record->destinationZone = static_cast<int32_t>(lot->GetZoneKey());
    DropReducedSpeedAreaAhead(*record);
    return;
  }
  // Reached when the lot has no path or the drawn path is closed to the vehicle type. No path has
  // been applied then, and the record's parking lot and destination zone keep their values.
  writeWarning("Bei der dynamischen Routenentscheidung %lu konnte für den Fahrzeugtyp %lu zum Parkplatz %lu kein Weg "
               "gefunden werden.",
               decision.GetNo(), typeNumber, lot->GetNo());
}

}  // namespace zolvan::kernel
