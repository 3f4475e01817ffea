/*
 * Ties parking lots to the edges of the node graph, keeps the per-lot path records current,
 * reports lots that cannot be served, and places the vehicles that stand in lots at the start.
 * CheckParkingLotEdges fills the edge sets and the turn flag of the lot records; ParkplatzAufLink
 * and the connector-node queries only read them, so it has to run first.
 * ActualizeParkinglotDestinations turns the closure state of the stored paths into one usability
 * bit per lot and vehicle-type set. The remaining functions scan the network's lots directly, by
 * link, position, group or zone, and need no edge sets.
 */
#include "assignment/parking_lot_paths.h"

#include "services/runtime_warnings.h"
#include "assignment/poor_paths.h"
#include "core/message.h"
#include "core/message_log.h"
#include "assignment/parking.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"
#include "simdata/parking_lot_sim_data.h"

#include <algorithm>
#include <span>
#include <string>

namespace zolvan::demand {

using assignment::CParkingLotPathDynamicData;
using assignment::PathSets;

namespace {

constexpr const char* kModule = "parkplatz";
// A line of lot numbers in the warnings file is written once it is longer.
constexpr std::size_t kLotLineLength = 240;

bool isConnectorOrAbstract(const CParkingLot& lot) {
  return lot.GetType() == ParkingLotTypeZoneConnector || lot.GetType() == ParkingLotTypeAbstractParkingLot;
}

// The text is translated while its placeholders are still in place and the values go in
// afterwards, so the lookup sees the same key whatever the numbers are.
std::wstring formatTranslated(const wchar_t* format, std::initializer_list<ZMessaging::detail::FormatArg> args) {
  return ZMessaging::detail::FormatText(Translator::GetTranslated(format),
                                        std::span<const ZMessaging::detail::FormatArg>(args.begin(), args.size()));
}

// Keeps the order of first appearance. The search is linear, which suits the few nodes one lot can
// yield.
void addOnce(std::vector<uint32_t>& nodes, uint32_t node) {
  if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

void addPairOnce(std::vector<std::pair<uint32_t, uint32_t>>& pairs, std::pair<uint32_t, uint32_t> pair) {
  if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
}

// Tells a vehicle that still wants to leave from one parked for good: no trip data, or no trip at
// the next index, both mean it stays.
bool hasNextTrip(const kernel::TFahrzeug& vehicle) {
  return vehicle.tripData && vehicle.tripData->trip(vehicle.tripData->nextTrip) != nullptr;
}

}  // namespace

// Rebuilds the record from scratch, so a repeated call leaves no stale edges. Without a link or a
// finder function the record stays empty with the turn flag off, which CheckParkingLotEdges then
// treats as a lot on no edge.
void CollectParkingLotEdges(CParkingLotPathDynamicData& set, const ParkingLotEdgeFinder& finder) {
  set.endEdges.clear();
  set.startEdges.clear();
  set.onTurnEdge = false;
  const CLink* link = set.lot->GetLink();
  if (!link || !finder.find) return;
  // Both lookups are finished before their results are combined; joining the calls directly with
  // || would skip the second one and leave startEdges empty whenever the first returns true.
  const bool destinationInNode = finder.find(*link, set.lot->GetStartPosition(), true, set.endEdges);
  const bool originInNode = finder.find(*link, set.lot->GetStartPosition(), false, set.startEdges);
  set.onTurnEdge = destinationInNode || originInNode;
}

// Returns false at the first zone lot that has neither a start nor an end edge; the lots after it
// are then not collected, so the sets must not be used after a failure. An edge count other than
// one in a single direction is only logged and does not stop the check.
bool CheckParkingLotEdges(PathSets& sets, const ParkingLotEdgeFinder& finder, ZMessaging::MessageContext& context) {
  for (const auto& set : sets.lots) {
    CParkingLot& lot = *set->lot;
    // Lots without a zone take no part in the path search, so their record is left untouched.
    if (!lot.HasZone()) continue;
    CollectParkingLotEdges(*set, finder);
    const auto number = static_cast<unsigned long>(lot.GetNo());
    if (set->startEdges.empty() && set->endEdges.empty()) {
      // The finder may know that the lot's edge existed but was thrown out. That gets its own
      // text, since the user has to change another lot and not the position of this one.
      if (finder.wasOnDiscardedEdge && finder.wasOnDiscardedEdge(lot.GetNo())) {
        LogCriticalForObject(lot.GetCombinedKey(),
                             std::wstring(L"The edge where parking lot %lu is located is invalid and was discarded "
                                          L"because the edge contains at least one more parking lot spanning all "
                                          L"lanes of a link."),
                             number);
      } else {
        LogCriticalForObject(lot.GetCombinedKey(),
                             std::wstring(L"Der Parkplatz %lu liegt auf keiner gültigen Kante. Er muss auf einer "
                                          L"durchgehenden Streckenfolge zwischen zwei Knoten oder innerhalb eines "
                                          L"Knotens liegen."),
                             number);
      }
      return false;
    }
    if (set->endEdges.size() != 1) {
      LogSystemForObjectInContext(context, lot.GetCombinedKey(),
                                  std::wstring(L"Der Parkplatz %lu liegt als Ziel für die Wegsuche auf mehreren Kanten."),
                                  number);
    }
    if (set->startEdges.size() != 1) {
      LogSystemForObjectInContext(context, lot.GetCombinedKey(),
                                  std::wstring(L"Der Parkplatz %lu liegt als Ort für die Wegsuche auf mehreren Kanten."),
                                  number);
    }
  }
  return true;
}

// Without `lots` the search ends at the first match and returns its number, 0 meaning none. With
// `lots` the matches are appended and the front is returned; the list is not cleared here, so pass
// an empty one or an older entry comes back as the result.
uint32_t ParkplatzAufLink(const PathSets& sets, const NodeGraph& graph, uint32_t edgeNumber, bool asDestination,
                          std::vector<uint32_t>* lots) {
  const TLink* edge = graph.LinkNr(edgeNumber);
  for (const auto& set : sets.lots) {
    const CParkingLot& lot = *set->lot;
    if (!lot.HasZone()) continue;
    const std::set<uint32_t>& edges = asDestination ? set->endEdges : set->startEdges;
    // For a lot flagged as lying on a turn, the number looked up is not the given edge but its
    // first neighbour: the first following edge for a destination, the first preceding edge for an
    // origin. An edge that is unknown or has no such neighbour is reported and the lot is skipped,
    // while the other lots are still tested.
    uint32_t probe = edgeNumber;
    if (set->onTurnEdge) {
      const std::vector<TLink*>* neighbours =
          edge ? (asDestination ? &edge->followingEdges : &edge->precedingEdges) : nullptr;
      if (!neighbours || neighbours->empty()) {
        ZUtils::PostAssertWithMessage("edge without neighbour", kModule, __LINE__, "uint32_t ParkplatzAufLink(...)");
        continue;
      }
      probe = static_cast<uint32_t>(neighbours->front()->number);
    }
    if (edges.count(probe) == 0) continue;
    if (!lots) return lot.GetNo();
    lots->push_back(lot.GetNo());
  }
  return lots && !lots->empty() ? lots->front() : 0;
}

// Whether traffic can go on past the end of this edge: at least one outgoing turn must be open and
// lead to a further edge. An open turn that ends nowhere does not count. Only edges between two
// different nodes may be passed; equal end nodes mark a turn, which is reported and answered with
// false.
bool ExistLinkSuccessors(const TLink& edge) {
  if (edge.fromNode == edge.toNode) {
    ZUtils::PostAssertWithMessage("a turn has no successors of its own", kModule, __LINE__,
                                  "bool ExistLinkSuccessors(const TLink&)");
    return false;
  }
  return std::any_of(edge.outgoingTurns.begin(), edge.outgoingTurns.end(),
                     [](const TLink* turn) { return turn->closed == 0 && !turn->followingEdges.empty(); });
}

// Mirror of ExistLinkSuccessors for the start of the edge: one open incoming turn with an edge
// before it is enough.
bool ExistLinkPredecessors(const TLink& edge) {
  if (edge.fromNode == edge.toNode) {
    ZUtils::PostAssertWithMessage("a turn has no predecessors of its own", kModule, __LINE__,
                                  "bool ExistLinkPredecessors(const TLink&)");
    return false;
  }
  return std::any_of(edge.incomingTurns.begin(), edge.incomingTurns.end(),
                     [](const TLink* turn) { return turn->closed == 0 && !turn->precedingEdges.empty(); });
}

namespace {

// The nodes at which a lot joins the graph. An origin lot feeds the node its edge runs to, a
// destination lot is fed from the node its edge comes from: on an edge from node 3 to node 7 the
// origin gives 7 and the destination 3. Other lot types, lots without a record and closed edges
// give nothing.
std::vector<uint32_t> zoneConnectorNodes(const PathSets& sets, const NodeGraph& graph, const CParkingLot& lot,
                                         bool origin) {
  std::vector<uint32_t> nodes;
  if (!isConnectorOrAbstract(lot)) return nodes;
  // An origin without relative flow is never drawn for a trip, so it offers no node. Destinations
  // are chosen without regard to the flow and pass.
  if (origin && !(lot.relFlow > 0.0)) return nodes;
  const CParkingLotPathDynamicData* set = sets.FindLot(lot.GetNo());
  if (!set) return nodes;
  const std::set<uint32_t>& edges = origin ? set->startEdges : set->endEdges;
  // On a turn only the lowest-numbered edge of the set is looked at, and there is no check for
  // successors or predecessors, because those functions reject turns.
  if (set->onTurnEdge) {
    if (edges.empty()) return nodes;
    const TLink* first = graph.LinkNr(*edges.begin());
    if (first && first->closed == 0) nodes.push_back(origin ? first->fromNode : first->toNode);
    return nodes;
  }
  for (uint32_t number : edges) {
    const TLink* edge = graph.LinkNr(number);
    if (!edge || edge->closed != 0) continue;
    // A dead end is dropped here: its node would join the zone to the graph at a place from which
    // no route goes on, or which none can reach.
    if (origin ? ExistLinkSuccessors(*edge) : ExistLinkPredecessors(*edge)) {
      addOnce(nodes, origin ? edge->toNode : edge->fromNode);
    }
  }
  return nodes;
}

}  // namespace

std::vector<uint32_t> GetParkingLotOriginZoneConnectorNodes(const PathSets& sets, const NodeGraph& graph,
                                                            const CParkingLot& lot) {
  return zoneConnectorNodes(sets, graph, lot, true);
}

std::vector<uint32_t> GetParkingLotDestinationZoneConnectorNodes(const PathSets& sets, const NodeGraph& graph,
                                                                 const CParkingLot& lot) {
  return zoneConnectorNodes(sets, graph, lot, false);
}

// Adds to both lists without clearing them and keeps each pair once: two lots of zone 4 that both
// lead to node 7 give a single {4, 7}. The result is true in every case, so it says nothing about
// whether any node was found.
bool GetAllZoneConnectorNodes(const CNetworkBase& network, const PathSets& sets, const NodeGraph& graph,
                              std::vector<std::pair<uint32_t, uint32_t>>& origins,
                              std::vector<std::pair<uint32_t, uint32_t>>& destinations) {
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (!isConnectorOrAbstract(lot)) continue;
    const uint32_t zone = lot.GetZoneKey();
    for (uint32_t node : GetParkingLotOriginZoneConnectorNodes(sets, graph, lot)) addPairOnce(origins, {zone, node});
    for (uint32_t node : GetParkingLotDestinationZoneConnectorNodes(sets, graph, lot)) {
      addPairOnce(destinations, {zone, node});
    }
  }
  return true;
}

// A missing callback counts as demand, so a relation is taken as unused only when the callback
// says so. `allRelations` overrides the callback.
bool ParkingLotRelationHasNoDemand(const CParkingLot& a, const CParkingLot& b, uint32_t column, bool allRelations,
                                   const ZoneHasNoDemand& zoneHasNoDemand) {
  if (allRelations) return false;
  return zoneHasNoDemand ? zoneHasNoDemand(a.GetZoneKey(), b.GetZoneKey(), column) : false;
}

// Refreshes the usability bits from the current closures, so it has to run again after paths or
// closures change. It needs the zone and destination lists of the records to be filled already; a
// listed lot without destination record or network object is reported and its bit keeps the old
// value.
void ActualizeParkinglotDestinations(const CNetworkBase& network, PathSets& sets, bool allRelations,
                                     const ZoneHasNoDemand& zoneHasNoDemand) {
  constexpr const char* kSignature = "void ActualizeParkinglotDestinations(...)";
  const std::vector<TFahrzeugtypmenge>& typeSets = AlleFahrzeugtypmengen();
  const auto& lotManager = network.GetManager<CParkingLot>();
  for (const auto& origin : sets.lots) {
    for (assignment::TZielBezirk& zone : origin->zoneDestinations) {
      // Bounded by the list of sets and also by the number of sets the zone's bits were laid out
      // for, so that a longer list cannot run into the bits of the next lot.
      for (std::size_t s = 0; s < typeSets.size() && s < zone.setCount; ++s) {
        const TFahrzeugtypmenge& typeSet = typeSets[s];
        for (std::size_t i = 0; i < zone.lots.size(); ++i) {
          assignment::TParkpZiel* entry = origin->FindDestination(zone.lots[i]);
          const CParkingLot* lot = lotManager.GetNoThrow(zone.lots[i]);
          if (!entry || !lot) {
            ZUtils::PostAssertWithMessage("destination lot without record", kModule, __LINE__, kSignature);
            continue;
          }
          // One open path is enough. With no paths at all the test is false, so the lot becomes
          // unusable for this set.
          const bool open = std::any_of(entry->paths.begin(), entry->paths.end(), [&](const auto& path) {
            return !assignment::IsPathClosedForVehicleType(*path, typeSet.number);
          });
          // The bits lie lot by lot, with one bit per set inside a lot. With 3 sets, lot index 2
          // and set place 1 share bit 2 x 3 + 1 = 7. The place in the list is used here, whereas
          // the closure test above takes the set's own number.
          const std::size_t bit = i * zone.setCount + s;
          // A lot with capacity 0 is unusable even when a path to it is open.
          if (bit < zone.usableLots.size()) zone.usableLots[bit] = open && lot->GetCapacity() != 0;
          // Warns only when paths exist and all are closed to the set. Missing paths are not a
          // closure, and relations without demand stay silent unless all relations are asked for.
          if (!entry->paths.empty() && !open &&
              (allRelations || !ParkingLotRelationHasNoDemand(*origin->lot, *lot, typeSet.number, false,
                                                              zoneHasNoDemand))) {
            assignment::WarnPathClosures(network, origin->lot->GetNo(), *entry, typeSet, false);
          }
        }
      }
    }
  }
}

// Looks for lots that would be drawn as origins but have no path to any destination. Zones without
// trips are left out, and without the callback nothing is reported. The message log gets a short
// notice with at most two numbers, the runtime warnings the full list.
void CheckParkingLotRelativeFlowsHavePaths(const CNetworkBase& network, const PathSets& sets,
                                           const std::function<bool(uint32_t zone)>& zoneHasTrips) {
  std::vector<uint32_t> lots;
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {  // ascending numbers
    if (!lot.HasZone() || !(lot.relFlow > 0.0)) continue;
    const CParkingLotPathDynamicData* set = sets.FindLot(lot.GetNo());
    if (!set) continue;
    const bool anyPath = std::any_of(set->destinations.begin(), set->destinations.end(),
                                     [](const assignment::TParkpZiel& d) { return !d.paths.empty(); });
    if (anyPath || !zoneHasTrips || !zoneHasTrips(lot.GetZoneKey())) continue;
    lots.push_back(lot.GetNo());
  }
  if (lots.empty()) return;
  // The number stands in the text's "%s": typed messages print each value by
  // its own type, so the placeholder's letter does not matter.
  if (lots.size() == 1) {
    LogWarning(std::wstring(L"Parkplatz %s hat eine relative Belastung, aber keinen passenden Weg; s. Fehlermeldung "
                            L"in *.err-Datei."),
               static_cast<unsigned long>(lots[0]));
  } else {
    LogWarning(std::wstring(L"Parkplätze %lu, %lu... haben relative Belastungen, aber keine passenden Wege; s. "
                            L"Fehlermeldung in *.err-Datei."),
               static_cast<unsigned long>(lots[0]), static_cast<unsigned long>(lots[1]));
  }
  app::WriteRuntimeWarning(
      Translator::GetTranslated(L"Folgende Parkplätze verfügen über relative Belastungen aber nicht die passenden Wege:"));
  std::wstring line = L"\t";
  for (uint32_t lot : lots) {
    line += std::to_wstring(lot) + L", ";
    // The length is tested after adding, so a line may exceed the limit by one entry but a number
    // is never split. The new line starts with the tab alone, which is why the final write asks
    // for more than one character.
    if (line.size() > kLotLineLength) {
      app::WriteRuntimeWarning(line);
      line = L"\t";
    }
  }
  if (line.size() > 1) app::WriteRuntimeWarning(line);
}

// Writes two reports: the relations for which a path was requested and not found, and the vehicles
// still held in a lot at the end of the run.
void ReportParkingLotsWithoutPaths(const PathSets& sets, int32_t simPeriod, double simSecond) {
  for (const auto& set : sets.lots) {
    const auto lotNumber = static_cast<unsigned long>(set->lot->GetNo());
    for (const assignment::TZielBezirk& zone : set->zoneDestinations) {
      for (std::size_t bit = 0; bit < zone.requestedSets.size(); ++bit) {
        if (!zone.requestedSets[bit]) continue;
        // Bit 0 stands for vehicle type 0; another bit is the number of a vehicle-type set and
        // yields one line per type in it. A number without a set yields no line.
        std::vector<uint32_t> types{0};
        if (bit != 0) {
          const TFahrzeugtypmenge* typeSet = FahrzeugmengeNr(static_cast<uint32_t>(bit));
          types = typeSet ? typeSet->vehicleTypes : std::vector<uint32_t>{};
        }
        for (uint32_t type : types) {
          app::WriteRuntimeWarning(formatTranslated(
              L"Vom Parkplatz %lu zum Bezirk %lu wurde für den Fahrzeugtyp %lu kein Weg gefunden.",
              {lotNumber, static_cast<unsigned long>(zone.zone), static_cast<unsigned long>(type)}));
        }
      }
    }
  }
  // The vehicles left over are reported only when the whole period was simulated. With a period of
  // 3600 s, a run stopped at 1800 s ends here, since vehicles waiting then may simply not have
  // been due yet.
  if (simPeriod > simSecond) return;
  for (const auto& set : sets.lots) {
    const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(*set->lot);
    if (!record) continue;
    // Empty entries and vehicles without a next trip are not counted. The latter include those
    // placed by FillParkingLotsInitialOccupancy, which are meant to stay.
    const auto waiting = static_cast<unsigned long>(std::count_if(
        record->parked.begin(), record->parked.end(), [](const kernel::TFahrzeug* v) { return v && hasNextTrip(*v); }));
    if (waiting == 0) continue;
    app::WriteRuntimeWarning(formatTranslated(L"%lu Fahrzeuge konnten den Parkplatz %lu nicht verlassen.",
                                              {waiting, static_cast<unsigned long>(set->lot->GetNo())}));
  }
}

// Draws the type from the lot's composition with the lot's own generator, so repeated calls can
// give a mix of types. Without composition or run record, or when the draw yields nothing, the
// type with the smallest number is taken. Null when the lot is not of real spaces, has no network,
// or the network has no vehicle types.
CVehicleType* DetermineParkingLotInitialOccupancyVehType(CParkingLot& lot) {
  if (lot.GetType() != ParkingLotTypeRealParkingSpace) {
    ZUtils::PostAssertWithMessage("Internal error: DetermineParkingLotInitialOccupancyVehType: wrong parking lot type.",
                                  kModule, __LINE__, "CVehicleType* DetermineParkingLotInitialOccupancyVehType(CParkingLot&)");
    return nullptr;
  }
  if (const CVehicleComposition* composition = lot.initOccVehComp.get()) {
    simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    if (record)
      if (const CVehicleCompositionRelFlow* entry = composition->Sample(record->spaceGenerator))
        return entry->GetVehicleType();
  }
  CNetworkBase* network = lot.GetNetwork();
  if (!network) return nullptr;
  CVehicleType* smallest = nullptr;
  for (CVehicleType& type : network->GetManager<CVehicleType>())
    if (!smallest || type.GetNo() < smallest->GetNo()) smallest = &type;
  return smallest;
}

// Abstract lots only get their count set, because they hold no single spaces to fill; lots of real
// spaces get actual vehicles. The run records of the lots must exist before the call, or the
// abstract lots keep no count.
bool FillParkingLotsInitialOccupancy(const CNetworkBase& network, ZMessaging::MessageContext& context) {
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (lot.GetType() != ParkingLotTypeAbstractParkingLot) continue;
    if (simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot)) {
      record->occupiedCount = static_cast<int32_t>(lot.initOcc);
    }
  }
  for (CParkingLot& lot : const_cast<CNetworkBase&>(network).GetManager<CParkingLot>()) {
    // The zone is required because the trip chain of each placed vehicle is created with the
    // zone's number.
    if (lot.GetType() != ParkingLotTypeRealParkingSpace || !lot.GetZone() || lot.initOcc == 0) continue;
    // These vehicles have no next trip: they stand in their spaces all run.
    for (uint32_t i = 0; i < lot.initOcc; ++i) {
      CVehicleType* type = DetermineParkingLotInitialOccupancyVehType(lot);
      // Without a type or a chain the filling of this lot ends early and leaves it with fewer
      // vehicles; the next lot is still handled and the function returns true all the same.
      if (!type) break;
      TFahrtkette* chain = TripChain_Create(0, type->GetNo(), lot.GetZone()->GetNo(), false);
      if (!chain) break;
      NeuerFahrzeugInParkplatzSetzen(lot, 0, type, chain);
    }
    if (!lot.initOccVehComp.get()) {
      const std::string id = std::to_string(lot.GetNo()) + (lot.name.empty() ? "" : ": " + lot.name);
      LogSystemForObjectInContext(
          context, CNetObjectKey(kNetObjectTypeParkingLot, {lot.GetNo()}),
          L"Parking lot %s has no vehicle composition, vehicle type with smallest number is used for initial occupancy.",
          std::wstring(id.begin(), id.end()));
    }
  }
  LogDebugInContext(context, std::wstring(L"Die Parkplätze wurden befüllt."));
  return true;
}

// Lots of real spaces do not count, even when they lie on the link and belong to the group.
bool LinkHasParkingLot(const CNetworkBase& network, uint32_t group, const CLink& link) {
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (lot.GetLink() == &link && lot.IsInGroup(group) && lot.GetType() != ParkingLotTypeRealParkingSpace) return true;
  }
  return false;
}

// Both ends of the section belong to it: for 10 to 50 a lot starting at 50 is taken. Only the
// start position decides, so a lot that merely reaches into the section is left out. The numbers
// are added to `lots`, and the result is also true when the set held entries before the call.
bool CollectParkingLotsOnLinkSection(const CNetworkBase& network, double from, double to, const CLink& link,
                                     std::set<uint32_t>& lots) {
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (lot.GetLink() != &link || !isConnectorOrAbstract(lot) || !(lot.relFlow > 0.0)) continue;
    if (from <= lot.GetStartPosition() && lot.GetStartPosition() <= to) lots.insert(lot.GetNo());
  }
  return !lots.empty();
}

bool CollectParkingLotsOnLinkSections(const CNetworkBase& network,
                                      const std::vector<std::tuple<const CLink*, double, double>>& sections,
                                      std::set<uint32_t>& lots) {
  // Cleared once here because the call for each section only adds; the set then joins the finds of
  // all sections, and a lot found twice appears once.
  lots.clear();
  for (const auto& [link, from, to] : sections) {
    if (link) CollectParkingLotsOnLinkSection(network, from, to, *link, lots);
  }
  return !lots.empty();
}

// Searches the edges from node `a` to node `b` for a lot of the zone. With `firstLinkOnly` it
// returns the lot with the smallest start position on the first section, or null if that section
// has none, without looking further. Otherwise it goes through all sections and returns the lot
// with the largest start position. On equal positions the lot met first stays.
CParkingLot* FindZoneParkingLotBetweenNodes(const CNetworkBase& network, const NodeGraph& graph, uint32_t a,
                                            uint32_t b, uint32_t zone, bool firstLinkOnly) {
  CParkingLot* found = nullptr;
  const auto consider = [&](const TLinkSection& piece) {
    for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
      if (lot.GetLink() != piece.link || lot.GetZoneKey() != zone || !lot.HasZone()) continue;
      // Any overlap counts, including a mere touch: on a piece from 100 to 200, a lot from 190 to
      // 210 is taken and so is one that starts at 200.
      if (piece.toPos < lot.GetStartPosition() || lot.GetEndPosition() < piece.fromPos) continue;
      if (!found || (firstLinkOnly ? lot.GetStartPosition() < found->GetStartPosition()
                                   : lot.GetStartPosition() > found->GetStartPosition())) {
        found = &lot;
      }
    }
  };
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    if (node.nodeNumber != a) continue;
    for (const TLink* edge : node.firstList) {
      if (edge->toNode != b) continue;
      for (const TLinkSection& piece : edge->segments) {
        consider(piece);
        if (firstLinkOnly) return found;
      }
    }
  }
  return found;
}

}  // namespace zolvan::demand
