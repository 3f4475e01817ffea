#include "platform/netmodel/pedestrian_routing_decision_static.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/random_number_generator.h"

#include <cmath>

CPedestrianRouteLocation::CPedestrianRouteLocation() { GetAttrIF().ApplyDefaults(this); }

void CPedestrianRouteLocation::SetOwner(CPedestrianRouteStatic* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->intermediatePoints.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRouteLocation, "intermediatePoint", "intermediatePoints") {
  using L = CPedestrianRouteLocation;
  t.Ref("area", &L::area);
  t.Ref("ramp", &L::ramp);
  t.Enum("mode", &L::mode, RouteLocationArea, {{1, "area"}, {2, "point"}});
  t.Attr("x", &L::x, 0.0, "m");
  t.Attr("y", &L::y, 0.0, "m");
}

CNetObjectRef CPedestrianRouteLocation::GetAreaOrRamp() const {
  if (area) return CNetObjectRef(area.get());
  if (ramp) return CNetObjectRef(ramp.get());
  return CNetObjectRef::GetInvalidRef();
}

CPedestrianRouteStatic::CPedestrianRouteStatic() { GetAttrIF().ApplyDefaults(this); }

void CPedestrianRouteStatic::SetOwner(CPedestrianRoutingDecisionStatic* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRouteStatic, "pedestrianRouteStatic", "pedestrianRoutesStatic") {
  using R = CPedestrianRouteStatic;
  t.Attr("no", &R::no, 0u).Min(1.0);
  t.Attr("name", &R::name, std::string());
  t.Ref("destArea", &R::destArea);
  t.Ref("destRamp", &R::destRamp);
  t.Attr("relFlow", &R::relFlow, 1.0).Min(0.0).Max(1e9);
  t.Children("timeIntRelFlows", "timeIntRelFlow", &R::timeIntRelFlows);
  t.Children("intermediatePoints", "intermediatePoint", &R::intermediatePoints);
}

double CPedestrianRouteStatic::GetRelativeFlow(uint32_t intervalNumber) const {
  return RelativeFlowInInterval(timeIntRelFlows, intervalNumber, relFlow);
}

double CPedestrianRouteStatic::GetRelativeFlow(const CTimeInterval& interval) const {
  return GetRelativeFlow(interval.GetNumber());
}

const std::vector<CPedestrianRouteLocation*>& CPedestrianRouteStatic::GetRouteLocations() const {
  // The destination is a location of its own, owned by the route; rebuilt
  // each time so that edits of the route show.
  destination_.SetOwnerAt(const_cast<CPedestrianRouteStatic*>(this),
                          static_cast<uint32_t>(intermediatePoints.size() + 1));
  destination_.area = destArea;
  destination_.ramp = destRamp;
  destination_.SetEndOfRoute(true);
  locations_.clear();
  for (const auto& p : intermediatePoints) locations_.push_back(p.get());
  locations_.push_back(&destination_);
  return locations_;
}

CPedestrianRouteLocation& CPedestrianRouteStatic::AddIntermediatePoint(CPedestrianArea* area, CPedestrianRamp* ramp) {
  auto p = std::make_unique<CPedestrianRouteLocation>();
  p->SetOwner(this);
  p->area.Set(area);
  p->ramp.Set(ramp);
  intermediatePoints.push_back(std::move(p));
  return *intermediatePoints.back();
}

std::string CPedestrianRouteStatic::GetDisplayText() const {
  std::string text = std::to_string(GetOwner() ? GetOwner()->GetNo() : 0u) + "-" + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

std::vector<std::pair<std::string, std::string>> CPedestrianRouteStatic::CheckConsistency() const {
  AttributeProblems problems;
  if (!destArea.key == !destRamp.key) problems.push_back({"destArea", "a destination area or a destination ramp"});
  for (const auto& p : intermediatePoints) {
    if (!p->area.key == !p->ramp.key) {
      problems.push_back({"intermediatePoints", "an area or a ramp for every intermediate point"});
      break;
    }
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) {
      problems.push_back({"intermediatePoints", "finite coordinates for every intermediate point"});
      break;
    }
  }
  for (std::size_t i = 0; i < timeIntRelFlows.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (timeIntRelFlows[k]->timeInt == timeIntRelFlows[i]->timeInt)
        problems.push_back({"timeIntRelFlows", "one relative flow per interval, got interval " +
                                                   std::to_string(timeIntRelFlows[i]->timeInt) + " twice"});
  return problems;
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
  for (const auto& r : routes) shares.push_back(interval ? r->GetRelativeFlow(*interval) : r->relFlow);
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  return i < routes.size() ? routes[i].get() : nullptr;
}

double CPedestrianRoutingDecisionStatic::GetSumOfRelativeFlows(const CTimeInterval& interval) const {
  double sum = 0.0;
  for (const auto& r : routes) sum += r->GetRelativeFlow(interval);
  return sum;
}

CPedestrianRouteStatic& CPedestrianRoutingDecisionStatic::AddRoute(CPedestrianArea* destination, double relativeFlow,
                                                                   CPedestrianRamp* destinationRamp) {
  auto r = std::make_unique<CPedestrianRouteStatic>();
  r->SetOwner(this);
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->destArea.Set(destination);
  r->destRamp.Set(destinationRamp);
  r->relFlow = relativeFlow;
  routes.push_back(std::move(r));
  return *routes.back();
}

std::string CPedestrianRoutingDecisionStatic::GetDisplayText() const {
  std::string text = "Pedestrian routing decision " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

std::vector<std::pair<std::string, std::string>> CPedestrianRoutingDecisionStatic::CheckConsistency() const {
  AttributeProblems problems;
  if (!area.key) problems.push_back({"area", "the pedestrian area of the decision"});
  CheckNumbersExist(*this, "pedClasses", pedClasses, kNetObjectTypePedestrianClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
