/*
 * Ties partial routes to the decision that owns them and holds the settings by which one of them
 * is chosen. A route has no decision number or area of its own and asks its owner for both. The
 * decision in turn takes its destination from its first route, which stands for all of them only
 * as long as the check for a common destination passes.
 */
#include "platform/netmodel/pedestrian_routing_decision_partial.h"

#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_decision_routes.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/time_interval.h"

#include <cmath>

namespace {

constexpr double kMaxExponent = 100.0;  // (1/T)^k beyond this underflows for any travel time

}  // namespace

CPedestrianRoutePartial::CPedestrianRoutePartial() { GetAttrIF().ApplyDefaults(this); }

// Call before the route is added to the decision: the position is the current number of routes
// plus one.
void CPedestrianRoutePartial::SetOwner(CPedestrianRoutingDecisionPartial* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRoutePartial, "pedestrianRoutePartial", "pedestrianRoutesPartial") {
  // The list comes from the template shared by both kinds of route, so an attribute added there
  // appears in the other kind too.
  DefinePedestrianRouteAttributes(t);
}

uint32_t CPedestrianRoutePartial::GetDecisionNo() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

// Null when the route has no owner or the owner's area is not resolved.
CPedestrianArea* CPedestrianRoutePartial::GetDecisionArea() const {
  return GetOwner() ? GetOwner()->GetLocationArea() : nullptr;
}

// Points are searched in walking order, so the first of several queuing areas counts. Points on a
// ramp are passed over, and the destination is not looked at, even if it is a queuing area.
const CPedestrianRouteLocation* CPedestrianRoutePartial::FindFirstDesk() const {
  for (const auto& p : intermediatePoints)
    if (p->area && p->area->isQueue) return p.get();
  return nullptr;
}

CPedestrianRoutingDecisionPartial::CPedestrianRoutingDecisionPartial() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRoutingDecisionPartial, "pedestrianRoutingDecisionPartial",
                         "pedestrianRoutingDecisionsPartial") {
  using D = CPedestrianRoutingDecisionPartial;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("area", &D::area);
  t.Attr("allPedTypes", &D::allPedTypes, true);
  t.List("pedClasses", &D::pedClasses);
  t.Enum("routeChoiceMeth", &D::routeChoiceMeth, RouteChoiceMethodStatic,
         {{1, "static"}, {2, "travelTime"}, {3, "servicePointSelection"}});
  t.Enum("travTmMeth", &D::travTmMeth, RouteChoiceTravelTimeBestRoute,
         {{1, "bestRoute"}, {2, "kirchhoff"}, {3, "logit"}, {4, "logitReciprocal"}});
  // At the default of 3.5 a route that takes twice as long has 1 / 2^3.5, about 0.09, of the
  // other's weight. An exponent of 0 makes travel times irrelevant.
  t.Attr("kirchExp", &D::kirchExp, 3.5).Min(0.0).Max(kMaxExponent);
  t.Attr("bestRouteShare", &D::bestRouteShare, 1.0).Min(0.0).Max(1.0);
  t.Attr("logitScaleFact", &D::logitScaleFact, 10.0, "s").Min(0.0, true).Max(1e9);
  // Unlike the scale above, which divides in exp(-T/a), this factor multiplies in exp(c/T), so 0
  // is meaningful: each route then has the same weight.
  t.Attr("logitRecipFact", &D::logitRecipFact, 10.0, "s").Min(0.0).Max(1e9);
  t.Attr("numTravTms", &D::numTravTms, 10u).Max(1e6);
  t.Attr("maxPedsPerServPt", &D::maxPedsPerServPt, 1u).Max(1e6);
  t.Children("pedRoutPart", "pedestrianRoutePartial", &D::routes);
}

// pedClasses holds class numbers rather than pointers, so the network goes along with them.
bool CPedestrianRoutingDecisionPartial::GetPedestrianTypeIsAffected(const CPedestrianType* type) const {
  return IsPedestrianTypeInClasses(GetNetwork(), allPedTypes, pedClasses, type);
}

// Reads the first route only, and the empty case has to be caught first because front() needs an
// element.
CNetObjectRef CPedestrianRoutingDecisionPartial::GetDestination() const {
  return routes.empty() ? CNetObjectRef::GetInvalidRef() : routes.front()->GetDestination();
}

double CPedestrianRoutingDecisionPartial::GetSumOfRelativeFlows(const CTimeInterval& interval) const {
  return SumOfPedestrianRouteFlows(routes, interval);
}

CPedestrianRoutePartial& CPedestrianRoutingDecisionPartial::AddRoute(CPedestrianArea* destination,
                                                                     double relativeFlow,
                                                                     CPedestrianRamp* destinationRamp) {
  return AppendPedestrianRoute(*this, routes, destination, relativeFlow, destinationRamp);
}

std::string CPedestrianRoutingDecisionPartial::GetDisplayText() const {
  std::string text = "Partial pedestrian routing decision " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

// Works on keys and numbers as entered, so references are compared even where they do not resolve.
std::vector<std::pair<std::string, std::string>> CPedestrianRoutingDecisionPartial::CheckConsistency() const {
  AttributeProblems problems;
  if (!area.key) problems.push_back({"area", "the pedestrian area of the decision"});
  // Runs even when allPedTypes is set, so a class number that does not exist is looked for in
  // either case.
  CheckNumbersExist(*this, "pedClasses", pedClasses, kNetObjectTypePedestrianClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  // The routes are ways to one destination: the route choice compares them.
  for (const auto& r : routes) {
    // Both keys must match, so an area and a ramp with the same number stay different
    // destinations. The first route is compared with itself and passes; with routes to areas 5, 5
    // and 8 the third is reported. Calling front() is valid here since the loop body runs only
    // when there is a route.
    if (r->destArea.key == routes.front()->destArea.key && r->destRamp.key == routes.front()->destRamp.key) continue;
    problems.push_back({"pedRoutPart", "one common destination for all routes of the decision, route " +
                                           std::to_string(r->no) + " ends elsewhere"});
    // One differing route is enough to show the problem; further ones are not listed.
    break;
  }
  return problems;
}
