/*
 * Implements partial routes for public-transport lines: a decision owns routes, and a route owns
 * the stops served along it. Stops and routes take their place in the owner's list from its
 * current size, so the owner is set before the object is appended. A decision filters lines by
 * number and draws a route by relative flow through the same helpers as the other decision kinds.
 * The route's check compares its stops with the links it runs over, while the decision's check
 * covers its position, line numbers and route numbers.
 */
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"

#include "platform/netmodel/decision_routes.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/zutils/random_number_generator.h"

#include <algorithm>

CPartialPTLineStop::CPartialPTLineStop() { GetAttrIF().ApplyDefaults(this); }

// Makes the stop part of a route and takes over the route's network. The owner must not be null
// and must not yet hold this stop, since the position is the current list size plus one: the first
// stop gets 1, the third gets 3.
void CPartialPTLineStop::SetOwner(CVehicleRoutePartialPT* owner) {
  route_ = owner;
  position_ = static_cast<uint32_t>(owner->partialLineStops.size() + 1);
  SetNetwork(owner->GetNetwork());
}

// The third stop of route 2 in decision 4 has the key (4, 2, 3). A stop without a route gets 0 for
// both the decision and the route, so such stops are told apart by position at most.
CNetObjectKey CPartialPTLineStop::GetCombinedKey() const {
  const CVehicleRoutePartialPT* route = route_;
  return CNetObjectKey(GetTypeNumber(), {route ? route->GetVehicleRoutingDecisionKey() : 0u, route ? route->GetNo() : 0u,
                                         position_});
}

ZOLVAN_DEFINE_ATTR_TABLE(CPartialPTLineStop, "partialLineStop", "partialLineStops") {
  using S = CPartialPTLineStop;
  t.Ref("ptStop", &S::ptStop);
  t.Attr("depOffset", &S::depOffset, 0.0, "s");
  t.Attr("skippable", &S::skippable, false);
  // A share of the passengers, hence the limits 0 and 1.
  t.Attr("alightShare", &S::alightShare, 0.0).Min(0.0).Max(1.0);
  t.Enum("dwellTimeDef", &S::dwellTimeDef, DwellTimeDefinitionCalculation, {{1, "distribution"}, {2, "calculation"}});
  t.Ref("dwellTimeDistr", &S::dwellTimeDistr);
  t.Attr("dwellValueDecides", &S::dwellValueDecides, false);
  t.Attr("alightRight", &S::alightRight, true);
  t.Attr("alightLeft", &S::alightLeft, false);
  t.Attr("boardRight", &S::boardRight, true);
  t.Attr("boardLeft", &S::boardLeft, false);
  t.Attr("doorway", &S::doorway, false);
  t.Ref("alightPedComp", &S::alightPedComp);
}

// Tries the two kinds of stop one after the other, because they are looked up by different types.
// The second result is converted to the common base, and a null stays null in that conversion.
const IPTLineStop* LineStopOfReference(const CNetObjectRef& reference) {
  if (const IPTLineStop* lineStop = reference.Get<IPTLineStop>()) return lineStop;
  return reference.Get<CPartialPTLineStop>();
}

CVehicleRoutePartialPT::CVehicleRoutePartialPT() { GetAttrIF().ApplyDefaults(this); }

void CVehicleRoutePartialPT::SetOwner(CVehicleRoutingDecisionPartialPT* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutePartialPT, "vehicleRoutePartialPT", "vehicleRoutesPartialPT") {
  AddRouteWithRelativeFlowsAttrs(t);
  t.Children("partialLineStops", "partialLineStop", &CVehicleRoutePartialPT::partialLineStops);
}

double CVehicleRoutePartialPT::GetRelativeFlow(uint32_t intervalNumber) const {
  return RelativeFlowInInterval(timeIntRelFlows, intervalNumber, relFlow);
}

void CVehicleRoutePartialPT::SetRelativeFlow(uint32_t intervalNumber, double flow) {
  SetRelativeFlowInInterval(timeIntRelFlows, intervalNumber, flow);
}

uint32_t CVehicleRoutePartialPT::GetVehicleRoutingDecisionKey() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

std::vector<CLink*> CVehicleRoutePartialPT::GetLinkSequence() const { return LinkSequenceToDestination(*this); }

CPartialPTLineStop& CVehicleRoutePartialPT::AddLineStop(CPTStop* stop, double departureOffset) {
  auto s = std::make_unique<CPartialPTLineStop>();
  // Has to come before the push_back below, otherwise the stop would count itself and its position
  // would be one too high.
  s->SetOwner(this);
  s->ptStop.Set(stop);
  s->depOffset = departureOffset;
  partialLineStops.push_back(std::move(s));
  // The local pointer is empty after the move, so the stop is reached through the list. The list
  // holds pointers, so the returned reference stays valid when later stops make the list grow.
  return *partialLineStops.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutePartialPT::CheckConsistency() const {
  AttributeProblems problems = CheckRouteToDestination(*this);
  // The checks below, including the search for stops off the route, need a usable link sequence,
  // so they are left out when the destination check has found problems.
  if (!problems.empty()) return problems;
  CheckEndsWhereTheDecisionsRoutesEnd(*this, problems);
  CheckOneRelativeFlowPerInterval(timeIntRelFlows, problems);
  // A stop the route does not pass would never be served.
  const std::vector<CLink*> links = GetLinkSequence();
  for (const auto& s : partialLineStops) {
    const CPTStop* stop = s->GetPTStop();
    // A stop whose reference leads to no object is passed over here. For a route over links 1, 10
    // and 2, a stop on link 5 is reported with that link number; link 0 in the message stands for
    // a stop that has no link.
    if (stop && std::find(links.begin(), links.end(), stop->GetLink()) == links.end())
      problems.push_back({"partialLineStops", "stops on the route's links, got stop " +
                                                  std::to_string(s->GetPTStopKey()) + " on link " +
                                                  std::to_string(stop->GetLink() ? stop->GetLink()->GetNo() : 0u)});
  }
  return problems;
}

CVehicleRoutingDecisionPartialPT::CVehicleRoutingDecisionPartialPT() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutingDecisionPartialPT, "vehicleRoutingDecisionPartialPT",
                         "vehicleRoutingDecisionsPartialPT") {
  using D = CVehicleRoutingDecisionPartialPT;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("allPTLines", &D::allPTLines, true);
  t.List("ptLines", &D::ptLines);
  t.Children("vehRoutPartPT", "vehicleRoutePartialPT", &D::routes);
}

// A null line is refused before allPTLines is looked at, so it is not affected even by a decision
// for all lines. With allPTLines on, the numbers in ptLines have no influence.
bool CVehicleRoutingDecisionPartialPT::GetPTLineIsAffected(const CPTLine* line) const {
  if (!line) return false;
  if (allPTLines) return true;
  return std::find(ptLines.begin(), ptLines.end(), line->GetNo()) != ptLines.end();
}

std::vector<CPTLine*> CVehicleRoutingDecisionPartialPT::GetAffectedPTLines() const {
  std::vector<CPTLine*> lines;
  const CNetworkBase* net = GetNetwork();
  if (!net) return lines;
  for (CPTLine& line : net->GetManager<CPTLine>())
    if (GetPTLineIsAffected(&line)) lines.push_back(&line);
  return lines;
}

// Reads the first route on behalf of all of them; the check of a route is what holds the others to
// the same end.
CLink* CVehicleRoutingDecisionPartialPT::GetEndLink() const {
  return routes.empty() ? nullptr : routes.front()->GetDestinationLink();
}

// Gives 0.0 without routes, which can also be a real position, so ask GetEndLink first.
double CVehicleRoutingDecisionPartialPT::GetEndPosition() const {
  return routes.empty() ? 0.0 : routes.front()->GetDestinationPosition();
}

CVehicleRoutePartialPT* CVehicleRoutingDecisionPartialPT::Sample(uint32_t intervalNumber,
                                                                 ZUtils::CSimpleRandomNumberGenerator& generator) const {
  // For interval 0 the plain relFlow is used directly. For any other number a route without an
  // entry still takes part in the draw with its plain flow.
  return SampleRouteByFlow(
      routes,
      [intervalNumber](const CVehicleRoutePartialPT& r) { return intervalNumber == 0 ? r.relFlow : r.GetRelativeFlow(intervalNumber); },
      generator);
}

CVehicleRoutePartialPT& CVehicleRoutingDecisionPartialPT::AddRoute(CLink* destination, double destinationPos,
                                                                    double relativeFlow,
                                                                    std::vector<uint32_t> between) {
  return AddRouteToDecision(*this, destination, destinationPos, relativeFlow, std::move(between));
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionPartialPT::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  // The numbers are checked even when allPTLines is on, so a stale list does not stay unnoticed
  // until the flag is switched off.
  CheckNumbersExist(*this, "ptLines", ptLines, kNetObjectTypePTLine, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
