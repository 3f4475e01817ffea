/*
 * Ties static pedestrian routes to the decision that owns them and lets the decision draw one of
 * them by relative flow. Both constructors fill the members with the defaults of their attribute
 * tables, and the decision's table lists the routes as its children. A route reads its decision's
 * number and area through its owner, so it answers 0 and null until it has one. The test for
 * affected pedestrian types is shared with priority rules.
 */
#include "platform/netmodel/pedestrian_routing_decision_static.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_decision_routes.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/random_number_generator.h"

#include <cmath>

CPedestrianRouteStatic::CPedestrianRouteStatic() { GetAttrIF().ApplyDefaults(this); }

void CPedestrianRouteStatic::SetOwner(CPedestrianRoutingDecisionStatic* owner) {
  // The index is one past the current count, so this must run before the route joins the owner's
  // list: with two routes present the new one gets 3. The owner is dereferenced and must not be
  // null.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRouteStatic, "pedestrianRouteStatic", "pedestrianRoutesStatic") {
  DefinePedestrianRouteAttributes(t);
}

uint32_t CPedestrianRouteStatic::GetDecisionNo() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

CPedestrianArea* CPedestrianRouteStatic::GetDecisionArea() const {
  return GetOwner() ? GetOwner()->GetLocationArea() : nullptr;
}

CPedestrianRoutingDecisionStatic::CPedestrianRoutingDecisionStatic() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRoutingDecisionStatic, "pedestrianRoutingDecisionStatic",
                         "pedestrianRoutingDecisionsStatic") {
  using D = CPedestrianRoutingDecisionStatic;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("area", &D::area);
  t.Attr("allPedTypes", &D::allPedTypes, true);
  t.List("pedClasses", &D::pedClasses);
  t.Children("pedRoutSta", "pedestrianRouteStatic", &D::routes);
}

bool CPedestrianRoutingDecisionStatic::GetPedestrianTypeIsAffected(const CPedestrianType* type) const {
  return IsPedestrianTypeInClasses(GetNetwork(), allPedTypes, pedClasses, type);
}

CPedestrianRouteStatic* CPedestrianRoutingDecisionStatic::Sample(const CTimeInterval* interval,
                                                                 ZUtils::CSimpleRandomNumberGenerator& generator) const {
  std::vector<double> shares;
  // The shares stand in the order of the routes, so the index picked from them is also the index
  // of the route. Without an interval the route's own relFlow is its share.
  for (const auto& r : routes) shares.push_back(interval ? r->GetRelativeFlow(*interval) : r->relFlow);
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  // An index past the end means that nothing was picked, which is also the outcome with no routes.
  // The random number has been drawn by then, so the generator advances either way.
  return i < routes.size() ? routes[i].get() : nullptr;
}

double CPedestrianRoutingDecisionStatic::GetSumOfRelativeFlows(const CTimeInterval& interval) const {
  return SumOfPedestrianRouteFlows(routes, interval);
}

CPedestrianRouteStatic& CPedestrianRoutingDecisionStatic::AddRoute(CPedestrianArea* destination, double relativeFlow,
                                                                   CPedestrianRamp* destinationRamp) {
  return AppendPedestrianRoute(*this, routes, destination, relativeFlow, destinationRamp);
}

std::string CPedestrianRoutingDecisionStatic::GetDisplayText() const {
  std::string text = "Pedestrian routing decision " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

std::vector<std::pair<std::string, std::string>> CPedestrianRoutingDecisionStatic::CheckConsistency() const {
  AttributeProblems problems;
  // This tests the key alone: it reports a decision with no area set, not a key whose area does
  // not exist.
  if (!area.key) problems.push_back({"area", "the pedestrian area of the decision"});
  CheckNumbersExist(*this, "pedClasses", pedClasses, kNetObjectTypePedestrianClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
