/*
 * Creates, cross-links and deletes the run-time records of routing decisions and their routes.
 * InitSimData works in two passes: the first puts markers on the lanes and builds the link
 * sequences, the second searches those sequences for routes that cross a partial, partial PT or
 * managed-lanes decision. The crossing tables filled by the second pass hold plain pointers into
 * sequences owned by other routes' records, so they are valid only as long as those records. Lane
 * records have to exist beforehand, because the markers are inserted into them. PT lines are
 * entered by a separate call after both passes, and ClearSimData takes the records down again.
 */
#include "simdata/routing_decision_sim_data_handler.h"

#include "core/message_log.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/route_length.h"
#include "simdata/route_positions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/pt_line_sim_data.h"

namespace zolvan::simdata {
namespace {

// One pointer for the whole process, shared by the handlers of all networks; the call itself
// carries no network.
RoutingRecordsCall gRoutingRecordsCall = nullptr;

// The cast yields null both for a missing handler and for one of another type. Callers then get a
// static list, emptied on each such call so that marker pointers of an earlier run do not pile up
// in it.
std::vector<kernel::TFahrzeug*>& markerList(CNetwork& network) {
  static std::vector<kernel::TFahrzeug*> unused;
  auto* registry = dynamic_cast<CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (registry) return registry->DecisionMarkerList();
  unused.clear();
  return unused;
}

// The element of a route that covers the point (`link`, `x`), searched from
// the route's start at `start` to its end at `end`; null when it does not
// cross the point.
TStreckenfolge* elementAt(TStreckenfolge* first, double start, double end, const CLink* link, double x) {
  TStreckenfolge* found = nullptr;
  // Lets callers pass on the null of a route without record, or of a decision without link,
  // unchecked: such a route simply does not cross the point.
  if (!first || !link) return nullptr;
  return kernel::str_pos_auf_route(link, x, start, first, end, found) ? found : nullptr;
}

// The links of a route's linkSeq that exist.
std::vector<CLink*> betweenLinks(CNetwork& network, const std::vector<uint32_t>& linkSeq) {
  std::vector<CLink*> between;
  // A number without a link is dropped and the order of the rest is kept: {4, 9, 7} with no link 9
  // gives the links 4 and 7.
  for (uint32_t number : linkSeq)
    if (CLink* step = network.GetLinkManager().GetNoThrow(number)) between.push_back(step);
  return between;
}

// Deletes the run-time records of every decision of type Decision (one
// DecisionRecord each) and of their routes (one RouteRecord each).
template <class Decision, class DecisionRecord, class RouteRecord = CVehicleRouteSimData>
void clearDecisionRecords(CNetwork& network) {
  for (Decision& decision : network.GetManager<Decision>()) {
    for (const auto& route : decision.routes) {
      // RouteRecord must be the very type the record was created with. CVehicleRouteSimData has no
      // virtual destructor, so deleting a managed-lanes record through it would be undefined
      // behaviour.
      delete route->template GetSimDataAs<RouteRecord>();
      route->SetSimData(nullptr);
    }
    delete decision.template GetSimDataAs<DecisionRecord>();
    // With the pointer reset, a second clearing finds no record and deletes null, which does
    // nothing. The markers are untouched here, as the record holds only pointers to them.
    decision.SetSimData(nullptr);
  }
}

// Gives a partial, partial PT or managed-lanes decision on `link` a new
// run-time record: its markers on the lanes and its generator.
template <class Decision>
void renewPartialManagedRecord(Decision& decision, CLink& link, std::vector<kernel::TFahrzeug*>& markers,
                               uint32_t seed) {
  // The new record starts with an empty crossing table, so the table has to be filled again after
  // every renewal. The seed depends on the run seed and the decision's number alone: run seed 42
  // and decision 5 give 47, however many other decisions are created before it.
  delete decision.template GetSimDataAs<CVehicleRoutingDecisionPartialManagedSimData>();
  decision.SetSimData(new CVehicleRoutingDecisionPartialManagedSimData(CNetObjectRef(&decision), link,
                                                                       decision.GetPosition(), markers,
                                                                       seed + decision.GetNo()));
}

// The sequence stays the property of the route's record; null means the route has no record.
template <class Route>
TStreckenfolge* plainSequenceOf(const Route& route) {
  const auto* record = route.template GetSimDataAs<CVehicleRouteSimData>();
  return record ? record->GetLinkSequence() : nullptr;
}

// Enters every route of `routes` (of a decision at `start`) that crosses
// both the decision's point and its end point, with its element at the end
// point.
template <class Routes>
void enterCrossingRoutes(const Routes& routes, double start, const CLink* link, double x, const CLink* endLink,
                         double endX, std::map<CNetObjectRef, TStreckenfolge*>& affected) {
  // Both searches run over the whole route from its own start. Example: a route from link 1 to
  // link 5 by way of 2, 3 and 4 meets a decision on link 2 whose end point is on link 4, and is
  // entered with its element on link 4. If the route ended on link 3, the second search would find
  // nothing and the route would be left out.
  for (const auto& route : routes) {
    TStreckenfolge* first = plainSequenceOf(*route);
    const double end = route->GetDestinationPosition();
    if (!elementAt(first, start, end, link, x)) continue;
    if (TStreckenfolge* atEnd = elementAt(first, start, end, endLink, endX)) affected[CNetObjectRef(route.get())] = atEnd;
  }
}

// Managed-lanes routes carry a record type of their own, so plainSequenceOf, which asks for the
// base type, is not used for them.
TStreckenfolge* sequenceOf(const CVehicleRouteManagedLanes& route) {
  const auto* record = route.GetSimDataAs<CVehicleRouteManagedLanesSimData>();
  return record ? record->GetLinkSequence() : nullptr;
}

}  // namespace

// The return value, not `resumeAt`, tells whether the route crosses: a managed-lanes route of
// another decision is entered with a null element, which gives true together with null.
bool CVehicleRoutingDecisionPartialManagedSimData::FindAffectedRoute(const CNetObjectRef& route,
                                                                      TStreckenfolge*& resumeAt) const {
  auto it = affectedRoutes_.find(route);
  resumeAt = it == affectedRoutes_.end() ? nullptr : it->second;
  return it != affectedRoutes_.end();
}

CDecisionSimData::CDecisionSimData(const CNetObjectRef& decision, CLink& link, double position,
                                   std::vector<kernel::TFahrzeug*>& registryMarkers) {
  markers_.reserve(link.GetNumLanes());
  for (const auto& lane : link.GetLanes()) {
    auto* laneRecord = lane->GetSimDataAs<CLaneSimData>();
    // Lanes without a record, and lanes whose marker could not be created, are skipped. The marker
    // list can therefore be shorter than the lane list, and an index into it is not a lane index.
    if (!laneRecord) continue;
    kernel::TFahrzeug* marker = kernel::CreateLaneElement(decision, kernel::kKindMarker, 0);
    if (!marker) continue;
    // Set before the insertion, so that the sorted insert sees the marker's final position.
    marker->position = position;
    laneRecord->InsertSorted(marker);
    markers_.push_back(marker);
    registryMarkers.push_back(marker);
  }
}

// Ends the life of every element of the sequence, including those that crossing tables of other
// decisions still point to.
CVehicleRouteSimData::~CVehicleRouteSimData() { FreigebenStreckenfolge(sequence_); }

TStreckenfolge* BuildRouteLinkSequence(const std::vector<CLink*>& between, CLink* from, CLink* to) {
  std::vector<CLink*> links;
  links.push_back(from);
  links.insert(links.end(), between.begin(), between.end());
  // From link 3 to link 3 with nothing between gives {3}; by way of link 5 it gives {3, 5, 3},
  // since the vehicle really comes back; from 3 to 4 directly it gives {3, 4}.
  if (!(to == from && between.empty())) links.push_back(to);
  return CreateLinkSequence(links);
}

CVehicleRouteSimDataHandlerImpl::~CVehicleRouteSimDataHandlerImpl() {
  // The flag is set only between a completed InitSimData and the next ClearSimData, so records
  // already cleared are not visited again. The clearing goes through `network_`, which must
  // therefore outlive this handler.
  if (routingServiceInstalled_) ClearSimData();
}

// Takes effect at the next InitSimData or ClearSimData; nothing is called for records that already
// exist. Replacing the call in between would send true to the old one and false to the new one.
void SetRoutingRecordsCall(RoutingRecordsCall call) { gRoutingRecordsCall = call; }

bool CVehicleRouteSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  CreateDecisionAndRouteRecords(static_cast<uint32_t>(network_.GetSimulation().randSeed), markerList(network_));
  // Needs the sequences of all decision types, so it cannot be merged into the creation of the
  // single types: a partial decision may be crossed by a route whose sequence would not be built
  // yet.
  RegisterCrossingRoutes();
  if (gRoutingRecordsCall != nullptr) gRoutingRecordsCall(true);
  // Set even when no call is registered, because the destructor relies on it to know that there
  // are records to clear.
  routingServiceInstalled_ = true;
  return true;
}

// Pass 1: every decision its markers and generator (seeded with the run
// seed plus its number), every route its link sequence.
void CVehicleRouteSimDataHandlerImpl::CreateDecisionAndRouteRecords(uint32_t seed,
                                                                    std::vector<kernel::TFahrzeug*>& markers) {
  // The order of these steps is also the order in which the markers are appended to the registry's
  // list.
  CreateStaticDecisionRecords(seed, markers);
  CreatePartialDecisionRecords(seed, markers);
  // Dynamic decisions draw new lots and paths from a stream of their own.
  for (CVehicleRoutingDecisionDynamic& decision : network_.GetManager<CVehicleRoutingDecisionDynamic>()) {
    CLink* link = decision.GetLink();
    if (!link) continue;
    delete decision.GetSimDataAs<CVehicleRoutingDecisionSimData>();
    // Only the decision gets a record; no link sequence is prepared for a dynamic decision, which
    // is why ClearSimData has no routes to visit for this type.
    decision.SetSimData(new CVehicleRoutingDecisionSimData(CNetObjectRef(&decision), *link, decision.GetPosition(),
                                                           markers, seed + decision.GetNo()));
  }
  CreateManagedLanesDecisionRecords(seed, markers);
  CreateParkingDecisionRecords(seed, markers);
  CreatePartialPTDecisionRecords(seed, markers);
}

void CVehicleRouteSimDataHandlerImpl::CreateStaticDecisionRecords(uint32_t seed,
                                                                  std::vector<kernel::TFahrzeug*>& markers) {
  for (CVehicleRoutingDecisionStatic& decision : network_.GetManager<CVehicleRoutingDecisionStatic>()) {
    CLink* link = decision.GetLink();
    if (!link) continue;
    delete decision.GetSimDataAs<CVehicleRoutingDecisionSimData>();
    decision.SetSimData(new CVehicleRoutingDecisionSimData(CNetObjectRef(&decision), *link, decision.GetPosition(),
                                                           markers, seed + decision.GetNo()));
    for (const auto& route : decision.routes) {
      TStreckenfolge* sequence =
          BuildRouteLinkSequence(betweenLinks(network_, route->linkSeq), link, route->GetDestinationLink());
      BerechneStreckenfolge(sequence, true);
      delete route->GetSimDataAs<CVehicleRouteSimData>();
      // The record takes over the sequence and frees it in its destructor. The old record is
      // deleted first, since its sequence would otherwise be lost with the overwritten pointer.
      route->SetSimData(new CVehicleRouteSimData(sequence));
    }
  }
}

void CVehicleRouteSimDataHandlerImpl::ClearSimData() {
  // While the static routes are freed, tables of partial and managed-lanes decisions may still
  // point into them. Deleting a table does not follow its pointers, so the order of these steps
  // does not matter, as long as nobody reads a table in between.
  ClearStaticDecisionRecords();
  for (CVehicleRoutingDecisionDynamic& decision : network_.GetManager<CVehicleRoutingDecisionDynamic>()) {
    delete decision.GetSimDataAs<CVehicleRoutingDecisionSimData>();
    decision.SetSimData(nullptr);
  }
  clearDecisionRecords<CVehicleRoutingDecisionPartial, CVehicleRoutingDecisionPartialManagedSimData>(network_);
  ClearManagedLanesDecisionRecords();
  clearDecisionRecords<CVehicleRoutingDecisionParking, CVehicleRoutingDecisionSimData>(network_);
  clearDecisionRecords<CVehicleRoutingDecisionPartialPT, CVehicleRoutingDecisionPartialManagedSimData>(network_);
  // Pairs each call with false to an earlier one with true, so clearing twice, or without a
  // preceding InitSimData, makes no call. The records are already gone at this point, so the
  // callee must not read them.
  if (routingServiceInstalled_) {
    if (gRoutingRecordsCall != nullptr) gRoutingRecordsCall(false);
    routingServiceInstalled_ = false;
  }
}

// A parking decision: markers and its generator; every route the sequence
// from the decision's link to the lot's link.
void CVehicleRouteSimDataHandlerImpl::CreateParkingDecisionRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers) {
  for (CVehicleRoutingDecisionParking& decision : network_.GetManager<CVehicleRoutingDecisionParking>()) {
    CLink* link = decision.GetLink();
    if (!link) continue;
    delete decision.GetSimDataAs<CVehicleRoutingDecisionSimData>();
    decision.SetSimData(new CVehicleRoutingDecisionSimData(CNetObjectRef(&decision), *link, decision.GetPosition(),
                                                           markers, seed + decision.GetNo()));
    for (const auto& route : decision.routes) {
      // A parking route supplies its complete list of links itself, so neither the links between
      // nor the destination are put together here.
      TStreckenfolge* sequence = CreateLinkSequence(route->GetLinkSequence());
      BerechneStreckenfolge(sequence, true);
      delete route->GetSimDataAs<CVehicleRouteSimData>();
      route->SetSimData(new CVehicleRouteSimData(sequence));
    }
  }
}

namespace {

// Managed-lanes and partial decisions: markers, generator and the
// crossing-route table; every route its link sequence from the decision's
// link to its destination.
template <class Decision, class RouteSimData>
void createRoutedDecisionRecords(CNetwork& network, uint32_t seed, std::vector<kernel::TFahrzeug*>& markers) {
  // RouteSimData has to agree with the type used for reading and clearing these routes: the
  // managed-lanes record for managed-lanes decisions, the plain one for partial decisions.
  for (Decision& decision : network.GetManager<Decision>()) {
    CLink* link = decision.GetLink();
    if (!link) continue;
    renewPartialManagedRecord(decision, *link, markers, seed);
    for (const auto& route : decision.routes) {
      TStreckenfolge* sequence =
          BuildRouteLinkSequence(betweenLinks(network, route->linkSeq), link, route->GetDestinationLink());
      BerechneStreckenfolge(sequence, true);
      delete route->template GetSimDataAs<RouteSimData>();
      route->SetSimData(new RouteSimData(sequence));
    }
  }
}

}  // namespace

void CVehicleRouteSimDataHandlerImpl::CreateManagedLanesDecisionRecords(uint32_t seed,
                                                                std::vector<kernel::TFahrzeug*>& markers) {
  createRoutedDecisionRecords<CVehicleRoutingDecisionManagedLanes, CVehicleRouteManagedLanesSimData>(network_, seed,
                                                                                                    markers);
}

void CVehicleRouteSimDataHandlerImpl::CreatePartialDecisionRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers) {
  createRoutedDecisionRecords<CVehicleRoutingDecisionPartial, CVehicleRouteSimData>(network_, seed, markers);
}

// Partial PT decisions: as partial decisions, and every route's sequence
// carries an element of its own for each of its partial line stops.
void CVehicleRouteSimDataHandlerImpl::CreatePartialPTDecisionRecords(uint32_t seed,
                                                             std::vector<kernel::TFahrzeug*>& markers) {
  for (CVehicleRoutingDecisionPartialPT& decision : network_.GetManager<CVehicleRoutingDecisionPartialPT>()) {
    CLink* link = decision.GetLink();
    if (!link) continue;
    renewPartialManagedRecord(decision, *link, markers, seed);
    for (const auto& route : decision.routes) {
      // Such a route gets no sequence; without a record it also enters no crossing table, as its
      // sequence then reads as null.
      if (!route->GetDestinationLink()) continue;
      std::vector<const IPTLineStop*> stops;
      for (const auto& s : route->partialLineStops) stops.push_back(s.get());
      std::vector<CLink*> links{link};
      for (CLink* between : betweenLinks(network_, route->linkSeq)) links.push_back(between);
      // The same rule as in BuildRouteLinkSequence: from link 3 by way of 5 and 6 back to 3 gives
      // {3, 5, 6, 3}, while a route that stays on link 3 gives {3}.
      if (!(route->GetDestinationLink() == link && route->linkSeq.empty())) links.push_back(route->GetDestinationLink());
      TStreckenfolge* sequence = BuildRouteWithStops(links, stops, route->GetDestinationPosition());
      delete route->GetSimDataAs<CVehicleRouteSimData>();
      route->SetSimData(new CVehicleRouteSimData(sequence));
    }
  }
}

// Has to run after InitSimData, which replaces the decision records and with them their tables.
// The key is the line itself, not one of its routes, and the stored element belongs to the line's
// sequence.
void RegisterPTLinesCrossingPartialPTDecisions(CNetwork& network) {
  for (CVehicleRoutingDecisionPartialPT& decision : network.GetManager<CVehicleRoutingDecisionPartialPT>()) {
    auto* record = decision.GetSimDataAs<CVehicleRoutingDecisionPartialManagedSimData>();
    const CLink* endLink = decision.GetEndLink();
    if (!record || decision.routes.empty() || !endLink) continue;
    for (CPTLine* line : decision.GetAffectedPTLines()) {
      // This first search only serves as a test that the line passes the decision's point; the
      // element kept is the one at the end point.
      if (!kernel::find_pt_line_entry_element(decision.GetLink(), decision.GetPosition(), line)) continue;
      if (TStreckenfolge* atEnd = kernel::find_pt_line_entry_element(endLink, decision.GetEndPosition(), line))
        record->AffectedRoutes()[CNetObjectRef(line)] = atEnd;
    }
  }
}

void CVehicleRouteSimDataHandlerImpl::RegisterCrossingRoutes() {
  // Partial decisions: the static routes and the partial routes of other
  // partial decisions that cross both the decision's point and its end point.
  auto& partialDecisions = network_.GetManager<CVehicleRoutingDecisionPartial>();
  for (CVehicleRoutingDecisionPartial& decision : partialDecisions) {
    auto* record = decision.GetSimDataAs<CVehicleRoutingDecisionPartialManagedSimData>();
    const CLink* endLink = decision.GetEndLink();
    // A decision that has no record, no routes to offer or no end link keeps an empty table, so
    // FindAffectedRoute answers false for every route.
    if (!record || decision.routes.empty() || !endLink) continue;
    auto& affected = record->AffectedRoutes();
    for (CVehicleRoutingDecisionStatic& other : network_.GetManager<CVehicleRoutingDecisionStatic>())
      enterCrossingRoutes(other.routes, other.GetPosition(), decision.GetLink(), decision.GetPosition(), endLink,
                          decision.GetEndPosition(), affected);
    // Identity is compared by address, which works because both loops take the decisions by
    // reference; a copy in either loop would make a decision register its own routes.
    for (CVehicleRoutingDecisionPartial& other : partialDecisions)
      if (&other != &decision)
        enterCrossingRoutes(other.routes, other.GetPosition(), decision.GetLink(), decision.GetPosition(), endLink,
                            decision.GetEndPosition(), affected);
  }
  // Partial PT decisions: the partial PT routes of other such decisions (the
  // lines' routes are entered once the lines have their records).
  auto& partialPTDecisions = network_.GetManager<CVehicleRoutingDecisionPartialPT>();
  // Only decisions of the same type are searched here; static and partial routes do not enter the
  // table of a partial PT decision.
  for (CVehicleRoutingDecisionPartialPT& decision : partialPTDecisions) {
    auto* record = decision.GetSimDataAs<CVehicleRoutingDecisionPartialManagedSimData>();
    const CLink* endLink = decision.GetEndLink();
    if (!record || decision.routes.empty() || !endLink) continue;
    for (CVehicleRoutingDecisionPartialPT& other : partialPTDecisions)
      if (&other != &decision)
        enterCrossingRoutes(other.routes, other.GetPosition(), decision.GetLink(), decision.GetPosition(), endLink,
                            decision.GetEndPosition(), record->AffectedRoutes());
  }
  auto& managedLanesDecisions = network_.GetManager<CVehicleRoutingDecisionManagedLanes>();
  for (CVehicleRoutingDecisionManagedLanes& decision : managedLanesDecisions) {
    auto* record = decision.GetSimDataAs<CVehicleRoutingDecisionPartialManagedSimData>();
    const CLink* endLink = decision.GetEndLink();
    // Both the managed and the general-purpose route must exist; with just one of them there is no
    // choice to make, and the table stays empty.
    if (!record || decision.routes.empty() || !endLink || !decision.GetRoute(ManagedLaneTypeManaged) ||
        !decision.GetRoute(ManagedLaneTypeGeneralPurpose))
      continue;
    auto& affected = record->AffectedRoutes();
    // Static routes follow the rule of enterCrossingRoutes: they must cover the decision's point
    // and its end point, and the element at the end point is stored.
    for (CVehicleRoutingDecisionStatic& other : network_.GetManager<CVehicleRoutingDecisionStatic>()) {
      for (const auto& route : other.routes) {
        const auto* routeRecord = route->GetSimDataAs<CVehicleRouteSimData>();
        TStreckenfolge* first = routeRecord ? routeRecord->GetLinkSequence() : nullptr;
        const double start = other.GetPosition();
        const double end = route->GetDestinationPosition();
        if (!elementAt(first, start, end, decision.GetLink(), decision.GetPosition())) continue;
        if (TStreckenfolge* atEnd = elementAt(first, start, end, endLink, decision.GetEndPosition()))
          affected[CNetObjectRef(route.get())] = atEnd;
      }
    }
    for (CVehicleRoutingDecisionManagedLanes& other : managedLanesDecisions) {
      if (&other == &decision) continue;
      for (const auto& route : other.routes) {
        TStreckenfolge* first = sequenceOf(*route);
        const double start = other.GetPosition();
        const double end = route->GetDestinationPosition();
        // Unlike for static routes, crossing the decision's point is enough; the end point of this
        // decision is not looked up on the other managed-lanes route.
        TStreckenfolge* atDecision = elementAt(first, start, end, decision.GetLink(), decision.GetPosition());
        if (!atDecision) continue;
        // Output values of the length calculation. They are not used afterwards: only its success
        // decides whether the route is entered.
        double toDecision = -1.0;
        double fromDecision = -1.0;
        if (kernel::CalculateRouteLength2(*route, atDecision, decision.GetPosition(), toDecision, fromDecision)) {
          // The null is a real entry, as the key alone marks the route as crossing. Leaving the
          // assignment out would make FindAffectedRoute report that the route does not cross.
          affected[CNetObjectRef(route.get())] = nullptr;
        } else {
          // The route is left out of the table, and the loop goes on with the next one; the
          // initialization as a whole does not fail.
          LogWithPriority<ZMessaging::MessagePriority::System>(
              std::wstring(L"Failed to determine position of managed lanes decision %lu on %s route of decision %lu!"),
              static_cast<unsigned long>(decision.GetNo()), std::wstring(route->IsManagedRoute() ? L"Managed" : L"GP"),
              static_cast<unsigned long>(other.GetNo()));
        }
      }
    }
  }
}

void CVehicleRouteSimDataHandlerImpl::ClearStaticDecisionRecords() {
  clearDecisionRecords<CVehicleRoutingDecisionStatic, CVehicleRoutingDecisionSimData>(network_);
}

void CVehicleRouteSimDataHandlerImpl::ClearManagedLanesDecisionRecords() {
  // The third argument is needed here because the default route record type is the base class, not
  // the type these routes were given.
  clearDecisionRecords<CVehicleRoutingDecisionManagedLanes, CVehicleRoutingDecisionPartialManagedSimData,
                       CVehicleRouteManagedLanesSimData>(network_);
}

}  // namespace zolvan::simdata
