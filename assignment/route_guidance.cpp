/*
 * Gives equipped vehicles under way a new path from the route guidance system selected by the
 * current link value mode. NeueZFWegeSetzen drives the run: ziele_berechnen fills a table of
 * targets by start edge once, then for each vehicle-type set neue_wege_setzen searches paths and
 * leaves at most one per vehicle in a map, and wege_an_fahrzeuge_anbinden moves the paths from the
 * map to the vehicles. Table and map live for one run and point to vehicles they do not own. The
 * closures in the graph belong to one set at a time, so searching and attaching must finish for a
 * set before the next begins.
 */
#include "assignment/route_guidance.h"

#include "services/status_text.h"
#include "assignment/edge_values.h"
#include "assignment/edges_at_position.h"
#include "assignment/shortest_paths.h"
#include "assignment/path_choice.h"
#include "assignment/path_search.h"
#include "core/message.h"
#include "core/message_log.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_events.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/active_lanes_vehicle_iterator.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "zfwege";
constexpr int kProgressField = 2;
constexpr int kActivityField = 3;
constexpr int kLeftAligned = 0;

void assertion(const char* message, int line, const char* signature) {
  ZUtils::PostAssertWithMessage(message, kModule, line, signature);
}

// The mode index counts from 0 and the systems from 1, so index 0 appears as system 1 in the log.
std::wstring systemName() { return std::to_wstring(GetLinkValueModeIndex() + 1); }

void showProgress(uint32_t percent) {
  zolvan::app::statusln_text(ZMessaging::Message1<uint32_t>(L"%u%%", percent), kLeftAligned, kProgressField);
}

// The binary search relies on the set's vehicle type numbers being in ascending order. An element
// without a record or a type belongs to no set.
bool inSet(const TFahrzeugtypmenge& set, const kernel::TFahrzeug& element) {
  const kernel::TSimFahrzeug* record = element.simVehicle;
  if (!record || !record->vehicleType) return false;
  return std::binary_search(set.vehicleTypes.begin(), set.vehicleTypes.end(), record->vehicleType->GetNo());
}

uint32_t laneLinkNumber(const kernel::TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  return link ? link->GetNo() : 0;
}

const CLink* laneLink(const kernel::TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  return lane ? lane->GetLink() : nullptr;
}

// The trip being driven; null when the chain names none.
const demand::TFahrt* currentTrip(const kernel::TFahrzeug& element) {
  return element.tripData ? element.tripData->trip(element.tripData->currentTrip) : nullptr;
}

// Uses the same mapping as CurrentRouteGuidanceStrategy: index 0 means the first system, any other
// index the second. Both must change together, or vehicles of one system would be routed by the
// strategy of the other.
uint32_t equipmentFlag() {
  return GetLinkValueModeIndex() == 0 ? VehicleTypeEquipmentRouteGuidance1 : VehicleTypeEquipmentRouteGuidance2;
}

// Gathers the elements before any is worked on, so the target search does not run inside the lane
// iteration.
std::vector<kernel::TFahrzeug*> activeLaneElements() {
  std::vector<kernel::TFahrzeug*> elements;
  for (simdata::CActiveLanesVehicleIterator it(kernel::activeLanesHead(), true); it.IsValid(); it.Next())
    elements.push_back(it.Current());
  return elements;
}

}  // namespace

int32_t CurrentRouteGuidanceStrategy(const CNetwork& network) {
  const CDynamicAssignment& settings = network.GetDynamicAssignment();
  return GetLinkValueModeIndex() == 0 ? settings.routeGuid1Strategy : settings.routeGuid2Strategy;
}

void PrepareRouteGuidanceEvaluation(NodeGraph& graph) {
  const int j = GetLinkValueModeIndex();
  ::LogDebug(L"Eine neue Bewertung für das Zielführungssystem %s wird vorbereitet.", systemName());
  // The counters have a slot for each of the two systems. The test keeps another mode index from
  // reaching past them, and the values of the other system stay as they are.
  if (j == 0 || j == 1) {
    for (const CNodeDynamicData& node : graph.GetNodes()) {
      for (const auto* list : {&node.firstList, &node.secondList}) {
        for (TLink* edge : *list) {
          edge->routeGuidanceCount[j] = 0;
          edge->routeGuidanceSum[j] = 0.0;
        }
      }
    }
  }
  ::LogDebug(L"Die neue Bewertung für das Zielführungssystem %s wurde vorbereitet.", systemName());
}

bool DeleteVehicleSpecificPath(kernel::TSimFahrzeug& vehicle) {
  TWeg* path = vehicle.routeChoice.view().parkingPath;
  // Only a path marked as coming from route guidance belongs to the vehicle. A path of another
  // origin is left in place, and that counts as success, as does having no path.
  if (!path || path->originType != kPathOriginRouteGuidance) return true;
  // The pointer is cleared before the delete, so the record never points to a destroyed path.
  vehicle.routeChoice.edit().parkingPath = nullptr;
  // The path's destructor takes its mirror out of the path manager.
  delete path;
  CNodeGraphEvents::PathsDeleted();
  return true;
}

// Appends one pair for each end edge of each suitable lot and does not clear the list first. A
// vehicle without a record, a lot or the lot's path data adds nothing, so it simply gets no new
// path in this run.
void get_destination_edges(RouteGuidanceContext& context, const kernel::TFahrzeug& element,
                           std::vector<edge_plot_pair>& list) {
  const kernel::TSimFahrzeug* record = element.simVehicle;
  if (!record || !context.sets) return;
  switch (CurrentRouteGuidanceStrategy(*context.network)) {
    case RouteGuidanceStrategyNewRouteToDestinationParkingLot: {
      CParkingLot* lot = record->parkingDestination;
      const CParkingLotPathDynamicData* set = lot ? context.sets->FindLot(lot->GetNo()) : nullptr;
      if (!set) return;
      for (uint32_t edge : set->endEdges) list.push_back({edge, lot});
      return;
    }
    case RouteGuidanceStrategyNewDestinationParkingLotInSameZone: {
      // Without a trip there is no stay to fit and no destination to weigh:
      // such a vehicle is offered nothing.
      const demand::TFahrt* trip = currentTrip(element);
      if (!trip) return;
      const double d = trip->minimumDwellTime;
      const double t = context.now;
      for (CParkingLot& lot : context.network->GetManager<CParkingLot>()) {
        // The lot must allow the whole stay, counted from now. At t = 3600 with a dwell time of
        // 1800, a lot open until 5000 is left out, because the stay would end at 5400.
        if (lot.maxParkDur < d || lot.openFrom > t || lot.openUntil < t + d) continue;
        if (!lot.HasZone() || lot.GetZoneKey() != static_cast<uint32_t>(record->destinationZone)) continue;
        const CParkingLotPathDynamicData* set = context.sets->FindLot(lot.GetNo());
        if (!set) continue;
        for (uint32_t edge : set->endEdges) list.push_back({edge, &lot});
      }
      return;
    }
    default:
      assertion("unknown route-guidance strategy", __LINE__,
                "void get_destination_edges(RouteGuidanceContext&, const TFahrzeug&, std::vector<edge_plot_pair>&)");
  }
}

// Files each target under the edge its vehicle can start from, so that one search per start edge
// can later serve several vehicles and destinations. A vehicle with several start edges gets its
// targets under each of them, and the cheapest path is picked later.
bool ziele_berechnen(RouteGuidanceContext& context, ZielTabelle& table) {
  constexpr const char* kSignature = "bool ziele_berechnen(RouteGuidanceContext&, ZielTabelle&)";
  const NodeGraph& graph = *context.graph;
  const uint32_t n = static_cast<uint32_t>(table.size());
  const uint32_t flag = equipmentFlag();
  // A list supplied by the context takes the place of the walk over the active lanes.
  const std::vector<kernel::TFahrzeug*> elements = context.elements ? context.elements() : activeLaneElements();
  for (kernel::TFahrzeug* element : elements) {
    if (!element || !element->isVehicle()) continue;
    const kernel::TSimFahrzeug* record = element->simVehicle;
    if (!record || !record->vehicleType) {
      assertion("vehicle without record or type", __LINE__, kSignature);
      continue;
    }
    // Only a vehicle on an edge between nodes can start a new path there.
    if (!record->routePosition || !record->routePosition->pathLink) continue;
    const TLink& current = *record->routePosition->pathLink;
    const auto e = static_cast<uint32_t>(current.number);
    // Edges between nodes are numbered before the turning edges, so the two bounds let through the
    // former alone.
    if (e < NodeGraph::ErsteKanteNr() || e >= graph.ErsteAbbiegeNr()) continue;
    if (!record->vehicleType->EquipmentIsSet(flag)) continue;
    if (!element->tripData) continue;
    if (record->exitPosition >= 0.0) continue;
    const CLink* link = laneLink(*element);
    if (!link) continue;
    std::set<uint32_t> starts;
    bool insideNode = false;
    EdgePathFilter filter{current.fromNode, current.segments};
    FindEdgesAtLinkPosition(graph, *link, element->position, false, true, false, starts, insideNode, nullptr,
                            &filter, false);
    for (uint32_t s : starts) {
      std::vector<edge_plot_pair> candidates;
      get_destination_edges(context, *element, candidates);
      // Edge numbers start at 1 while the table starts at 0. Number 0 would wrap round when 1 is
      // subtracted, and a number above n would lie past the end.
      if (s == 0 || s > n) {
        assertion("start edge outside the target table", __LINE__, kSignature);
        continue;
      }
      for (const edge_plot_pair& candidate : candidates) {
        TZiel& target = table[s - 1].emplace_back();
        target.destinationEdge = candidate.edge;
        target.vehicle = element;
        target.destinationLot = candidate.lot;
      }
    }
  }
  return true;
}

// Searches the paths of one vehicle-type set and moves the cheapest chosen one per vehicle into
// the map. The caller must have put the set's closures into the graph. When the search cannot be
// set up the result is false and the map is unchanged.
bool neue_wege_setzen(RouteGuidanceContext& context, ZielTabelle& table, FahrzeugWege& map, uint32_t total,
                      const TFahrzeugtypmenge& set, double& counter) {
  constexpr const char* kSignature = "bool neue_wege_setzen(...)";
  const NodeGraph& graph = *context.graph;
  KurzwegControlBlockT block;
  if (!KurzwegInit(block, graph, LinkWertOfValueMode, context.sets)) return false;
  const uint32_t firstTurn = graph.ErsteAbbiegeNr();
  for (std::size_t index = 0; index < table.size(); ++index) {
    const auto start = static_cast<uint32_t>(index + 1);
    std::list<TZiel>& targets = table[index];
    std::vector<uint32_t> numbers;
    for (TZiel& target : targets) {
      // The table is used again for each set, so path and choice of the previous set are wiped
      // first, also for vehicles outside this set. Otherwise an old choice would count again.
      target.path.reset();
      target.chosen = false;
      if (inSet(set, *target.vehicle) &&
          std::find(numbers.begin(), numbers.end(), target.destinationEdge) == numbers.end())
        numbers.push_back(target.destinationEdge);
    }
    if (numbers.empty()) continue;
    // One calculation per start edge covers all its destinations, so they must be registered
    // before it runs. The paths are then read from the block target by target, before the next
    // start edge reuses it.
    ZieleBelegen(block, std::set<uint32_t>(numbers.begin(), numbers.end()));
    KurzWegRechnen(block, start);
    for (TZiel& target : targets) {
      if (!inSet(set, *target.vehicle) || !target.destinationLot || !target.destinationLot->GetLink()) continue;
      const uint32_t originLink = laneLinkNumber(*target.vehicle);
      const uint32_t lotLink = target.destinationLot->GetLink()->GetNo();
      const double originPos = target.vehicle->position;
      const double lotPos = ParkingLotPathPosition(*target.destinationLot);
      // Several vehicles can share a start edge and a destination edge yet need paths of their
      // own, because the link and position of the vehicle and of its lot enter into each one.
      const std::vector<TLink*> edges =
          GebeKurzweg(block, graph, start, target.destinationEdge, start >= firstTurn,
                      target.destinationEdge >= firstTurn, originLink, lotLink, originPos, lotPos);
      if (edges.empty()) continue;
      std::vector<uint32_t> edgeNumbers;
      edgeNumbers.reserve(edges.size());
      for (const TLink* edge : edges) edgeNumbers.push_back(static_cast<uint32_t>(edge->number));
      std::unique_ptr<TWeg> path =
          BaueWeg(graph, context.sets->settings, edgeNumbers, originLink, lotLink, originPos, lotPos);
      if (!path) continue;
      // A guided vehicle is never sent through a route closure.
      if (FindRouteClosureOnPath(*path, originPos, lotPos, context.closures)) continue;
      target.path = std::move(path);
    }
    // Only start edges with targets of the set count towards the progress.
    showProgress(total ? static_cast<uint32_t>(counter / total * 100.0) : 0u);
    // The counter runs on over all sets, and the total is edges times sets. With 200 edges and 3
    // sets, a counter of 150 shows 150 / 600 = 25 %.
    counter += 1.0;
  }
  KurzwegFree(block);

  switch (CurrentRouteGuidanceStrategy(*context.network)) {
    case RouteGuidanceStrategyNewRouteToDestinationParkingLot:
      // Here each found path is a candidate for the lot the vehicle already has, so all are chosen
      // and the cost comparison below decides.
      for (auto& targets : table)
        for (TZiel& target : targets) target.chosen = target.path != nullptr;
      break;
    case RouteGuidanceStrategyNewDestinationParkingLotInSameZone:
      selection_new_parkpdestination(context, table);
      break;
    default:
      assertion("unknown route-guidance strategy", __LINE__, kSignature);
  }

  // Per vehicle the cheapest chosen path stays; on equal cost the first met.
  for (auto& targets : table) {
    for (TZiel& target : targets) {
      if (!target.chosen) {
        target.path.reset();
        continue;
      }
      if (!target.path) {
        assertion("chosen target without a path", __LINE__, kSignature);
        continue;
      }
      // The comparison is by the edges' current values. If the map holds a path of cost 120, one
      // of 95 replaces it, while another of 120 is dropped.
      target.path->cost = WegKostenAusKantenwerten(*target.path);
      std::unique_ptr<TWeg>& entry = map[target.vehicle->number];
      if (entry && entry->cost > target.path->cost) entry.reset();
      if (entry) {
        target.path.reset();
      } else {
        // The origin type is what DeleteVehicleSpecificPath looks for. Without it, the path would
        // not be deleted when the next one replaces it.
        target.path->originType = kPathOriginRouteGuidance;
        target.path->originNumber = static_cast<uint32_t>(target.vehicle->number);
        entry = std::move(target.path);
      }
    }
  }
  return true;
}

// Draws one destination per vehicle with a logit model over the targets that have a path. The
// first loop groups them by vehicle, the second turns utilities into cumulative probabilities, the
// third draws. A lot reached over two end edges takes part as two candidates.
void selection_new_parkpdestination(RouteGuidanceContext& context, ZielTabelle& table) {
  constexpr const char* kSignature = "void selection_new_parkpdestination(RouteGuidanceContext&, ZielTabelle&)";
  const CDynamicAssignment& settings = context.network->GetDynamicAssignment();
  const double lambda = settings.logitScale;
  const double lowerLimit = settings.logitLowerLimit;

  // Candidates per vehicle, each list in the reverse of the walk order.
  std::map<int32_t, std::list<TZiel*>> candidates;
  std::map<int32_t, ZUtils::CSimpleRandomNumberGenerator> generators;
  for (auto& targets : table) {
    for (TZiel& target : targets) {
      if (!target.path) continue;
      const int32_t number = target.vehicle->number;
      // Each vehicle has its own generator, seeded from the run's seed plus its number. Its draw
      // therefore does not depend on which other vehicles are in the table, and the same seed
      // repeats it.
      if (generators.find(number) == generators.end())
        generators.emplace(number, ZUtils::CSimpleRandomNumberGenerator(context.seed + static_cast<uint32_t>(number)));
      // The order of this list matters: the probabilities are accumulated along it, so another
      // order could give another lot for the same draw.
      candidates[number].push_front(&target);
    }
  }

  for (auto& [number, list] : candidates) {
    const kernel::TFahrzeug* element = list.front()->vehicle;
    const kernel::TSimFahrzeug& record = *element->simVehicle;
    const demand::TFahrt* trip = currentTrip(*element);
    const double d = trip ? trip->minimumDwellTime : 0.0;
    const CZone* zone =
        trip && trip->destinationZone ? context.network->GetManager<CZone>().GetNoThrow(trip->destinationZone)
                                      : nullptr;
    const demand::ParkingLotSelectionParameters c =
        context.selectionParameters && record.vehicleType ? context.selectionParameters(*record.vehicleType)
                                                          : demand::ParkingLotSelectionParameters{};
    const double m = static_cast<double>(list.size());
    // Caps the utility so that the sum of the exponentials cannot overflow: each of the m terms is
    // at most DBL_MAX / 2 / m, all together at most DBL_MAX / 2. With 4 candidates and a lambda of
    // 1.5 the cap is about 471.8. A lambda of 0 makes each term 1 and needs no cap.
    const double limit = lambda > 0.0 ? std::log((DBL_MAX / 2.0) / m) / lambda : DBL_MAX;
    for (TZiel* target : list) {
      if (target->vehicle != element) assertion("candidate list mixes vehicles", __LINE__, kSignature);
      target->chosen = false;
      const CParkingLot& lot = *target->destinationLot;
      const double distance = demand::ParkingLotDistanceToZone(lot, zone);
      // The dwell time is in seconds and the fee per hour. A fixed fee of 1, a fee of 2 per hour
      // and a stay of 5400 s give 1 + 5400 * 2 / 3600 = 4.
      const double fee = lot.parkFeeFixed + d * lot.parkFeePerHour / 3600.0;
      const simdata::CParkingLotSimData* simData = simdata::GetParkingLotSimData(lot);
      const double freeShare = simData ? simData->relativeFreeShare : 0.0;
      double utility = c.costCoefficient * fee + c.attractionCoefficient * lot.attraction +
                       c.distanceCoefficient * distance + c.routeCoefficient +
                       c.availabilityCoefficient * freeShare;
      target->utility = std::min(utility, limit);
    }
    double sum = 0.0;
    for (const TZiel* target : list) sum += std::exp(lambda * target->utility);
    // Shares are measured against all candidates, and those not above the lower limit drop out.
    // The rest are scaled to 1 again through the sum kept below.
    auto above = [&](const TZiel* target) {
      return sum > 0.0 && std::exp(lambda * target->utility) / sum > lowerLimit;
    };
    double kept = 0.0;
    for (const TZiel* target : list)
      if (above(target)) kept += std::exp(lambda * target->utility);
    double running = 0.0;
    // Weights 6, 3 and 1 with a lower limit of 0.15 keep the first two, as the third has a share
    // of 0.1. The cumulative values are 6/9 = 0.67, 1 and 1, so a draw of 0.7 takes the second.
    // The dropped third repeats the value before it, and the search stops earlier.
    for (TZiel* target : list) {
      if (above(target)) running += std::exp(lambda * target->utility);
      target->cumulativeProbability = kept > 0.0 ? running / kept : 0.0;
    }
  }

  for (auto& [number, list] : candidates) {
    const double r = generators.at(number).GetRandomDouble();
    // On an abort the remaining vehicles keep their cleared choice and so receive no path.
    if (run::AbortFlag() == 1) break;
    const auto hit = std::find_if(list.begin(), list.end(),
                                  [r](const TZiel* target) { return target->cumulativeProbability >= r; });
    if (hit == list.end()) {
      assertion("no candidate reaches the draw", __LINE__, kSignature);
      continue;
    }
    (*hit)->chosen = true;
  }
}

void wege_an_fahrzeuge_anbinden(RouteGuidanceContext& context, ZielTabelle& table, FahrzeugWege& map) {
  constexpr const char* kSignature =
      "void wege_an_fahrzeuge_anbinden(RouteGuidanceContext&, ZielTabelle&, FahrzeugWege&)";
  bool attached = false;
  for (auto& targets : table) {
    for (TZiel& target : targets) {
      if (!target.chosen) continue;
      // A vehicle can have several chosen targets but has one map entry, so the first target met
      // takes it and the others find nothing. The lot still fits the path: under one strategy all
      // targets of a vehicle name the same lot, under the other just one is chosen.
      const auto entry = map.find(target.vehicle->number);
      if (entry == map.end()) continue;
      std::unique_ptr<TWeg> path = std::move(entry->second);
      map.erase(entry);
      if (!path || !path->edges || !path->startElement || !target.destinationLot) {
        assertion("guidance path without edges", __LINE__, kSignature);
        continue;
      }
      kernel::TSimFahrzeug& record = *target.vehicle->simVehicle;
      // The old guidance path must go while the record still points to it, before the new one is
      // applied.
      DeleteVehicleSpecificPath(record);
      TWeg& given = *path.release();  // the vehicle owns it from here
      ApplyPathToVehicle(record, given, *target.destinationLot, record.vehicleType->GetNo(), context.now,
                         context.interval);
      record.previousRoute = given.startElement;
      record.previousRoutePosition = record.routePosition;
      MirrorPath(given, context.sets->pathManager);
      // The mirror is a key of the path manager, reached through the path;
      // the vehicle no longer follows a route object of the network.
      record.routeObject = CNetObjectRef::GetInvalidRef();
      attached = true;
    }
  }
  // One event after the whole table is enough, and none is sent when no vehicle got a path.
  if (attached) CNodeGraphEvents::PathsCreated();
}

bool NeueZFWegeSetzen(RouteGuidanceContext& context) {
  constexpr const char* kSignature = "bool NeueZFWegeSetzen(RouteGuidanceContext&)";
  zolvan::app::statusln_text(ZMessaging::Message(true, L"ortsunabhängige Wegsuche..."), kLeftAligned,
                             kActivityField);
  showProgress(0);
  ::LogDebug(L"Neue Wege für das Zielführungs-System %s werden gesucht.", systemName());
  const uint32_t n = context.graph->CountAllEdges();
  // The table keeps one list per edge, turning edges included. Targets sit in linked lists, so
  // pointers to them stay valid while further targets are added.
  ZielTabelle table(n);
  ziele_berechnen(context, table);
  FahrzeugWege map;
  double counter = 0.0;
  const std::vector<TFahrzeugtypmenge>& sets = AlleFahrzeugtypmengen();
  if (sets.empty()) assertion("no vehicle-type sets", __LINE__, kSignature);
  const uint32_t total = n * static_cast<uint32_t>(sets.size());
  bool result = false;
  for (const TFahrzeugtypmenge& set : sets) {
    if (set.number == 0) continue;
    // The closures must be in the graph before the search, since a path for one set may use edges
    // that are closed to another.
    SetVehicleTypeSetClosure(*context.graph, set.number);
    // The call stands before the old result on purpose: the other way round, the first success
    // would skip the search for the remaining sets. The result is true when the search ran for at
    // least one set.
    result = neue_wege_setzen(context, table, map, total, set, counter) || result;
    wege_an_fahrzeuge_anbinden(context, table, map);
  }
  // Each map entry comes from a target that is still chosen, so attaching takes out every one. A
  // leftover entry means the two steps no longer agree.
  if (!map.empty()) assertion("vehicle map left non-empty", __LINE__, kSignature);
  ::LogDebug(L"Neue Wege für das Zielführungs-System %s wurden gesucht.", systemName());
  zolvan::app::statusln_clear(kProgressField);
  zolvan::app::statusln_clear(kActivityField);
  return result;
}

}  // namespace zolvan::assignment
