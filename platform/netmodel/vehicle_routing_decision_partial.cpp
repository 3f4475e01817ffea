#include "platform/netmodel/vehicle_routing_decision_partial.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/random_number_generator.h"

CVehicleRoutePartial::CVehicleRoutePartial() { GetAttrIF().ApplyDefaults(this); }

void CVehicleRoutePartial::SetOwner(CVehicleRoutingDecisionPartial* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutePartial, "vehicleRoutePartial", "vehicleRoutesPartial") {
  using R = CVehicleRoutePartial;
  t.Attr("no", &R::no, 0u).Min(1.0);
  t.Attr("name", &R::name, std::string());
  t.Ref("destLink", &R::destLink);
  t.Attr("destPos", &R::destPos, 0.0, "m").Min(0.0);
  t.Attr("relFlow", &R::relFlow, 1.0).Min(0.0);
  t.List("linkSeq", &R::linkSeq);
  t.Children("timeIntRelFlows", "timeIntRelFlow", &R::timeIntRelFlows);
}

double CVehicleRoutePartial::GetRelativeFlow(uint32_t intervalNumber) const {
  return RelativeFlowInInterval(timeIntRelFlows, intervalNumber, relFlow);
}

void CVehicleRoutePartial::SetRelativeFlow(uint32_t intervalNumber, double flow) {
  for (const auto& e : timeIntRelFlows)
    if (e->timeInt == intervalNumber) {
      e->relFlow = flow;
      return;
    }
  auto e = std::make_unique<CVehicleRouteStaticTimeIntRelFlow>();
  e->timeInt = intervalNumber;
  e->relFlow = flow;
  timeIntRelFlows.push_back(std::move(e));
}

uint32_t CVehicleRoutePartial::GetVehicleRoutingDecisionKey() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

std::vector<CLink*> CVehicleRoutePartial::GetLinkSequence() const { return LinkSequenceToDestination(*this); }

std::vector<std::pair<std::string, std::string>> CVehicleRoutePartial::CheckConsistency() const {
  AttributeProblems problems = CheckRouteToDestination(*this);
  if (!problems.empty()) return problems;
  // The vehicles of all routes of a decision rejoin their former route at
  // one point; a route ending elsewhere would leave them without one.
  const CVehicleRoutingDecisionPartial* decision = GetOwner();
  if (decision && !decision->routes.empty() && decision->routes.front().get() != this) {
    const CVehicleRoutePartial& first = *decision->routes.front();
    if (first.destLink.key != destLink.key)
      problems.push_back({"destLink", "the destination link of the decision's other routes (" +
                                          std::to_string(first.destLink.key) + "), got " +
                                          std::to_string(destLink.key)});
    else if (first.destPos != destPos)
      problems.push_back({"destPos", "the destination position of the decision's other routes (" +
                                         AttrText::FormatDouble(first.destPos) + " m), got " +
                                         AttrText::FormatDouble(destPos) + " m"});
  }
  for (std::size_t i = 0; i < timeIntRelFlows.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (timeIntRelFlows[k]->timeInt == timeIntRelFlows[i]->timeInt)
        problems.push_back({"timeIntRelFlows", "one relative flow per interval, got interval " +
                                                   std::to_string(timeIntRelFlows[i]->timeInt) + " twice"});
  return problems;
}

CVehicleRoutingDecisionPartial::CVehicleRoutingDecisionPartial() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutingDecisionPartial, "vehicleRoutingDecisionPartial",
                         "vehicleRoutingDecisionsPartial") {
  using D = CVehicleRoutingDecisionPartial;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("allVehTypes", &D::allVehTypes, true);
  t.List("vehClasses", &D::vehClasses);
  t.Children("vehRoutPart", "vehicleRoutePartial", &D::routes);
}

bool CVehicleRoutingDecisionPartial::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

CLink* CVehicleRoutingDecisionPartial::GetEndLink() const {
  return routes.empty() ? nullptr : routes.front()->GetDestinationLink();
}

double CVehicleRoutingDecisionPartial::GetEndPosition() const {
  return routes.empty() ? 0.0 : routes.front()->GetDestinationPosition();
}

CVehicleRoutePartial* CVehicleRoutingDecisionPartial::Sample(uint32_t intervalNumber,
                                                             ZUtils::CSimpleRandomNumberGenerator& generator) const {
  std::vector<double> shares;
  for (const auto& r : routes) shares.push_back(intervalNumber == 0 ? r->relFlow : r->GetRelativeFlow(intervalNumber));
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  return i < routes.size() ? routes[i].get() : nullptr;
}

CVehicleRoutePartial& CVehicleRoutingDecisionPartial::AddRoute(CLink* destination, double destinationPos,
                                                                double relativeFlow, std::vector<uint32_t> between) {
  auto r = std::make_unique<CVehicleRoutePartial>();
  r->SetOwner(this);
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->destLink.Set(destination);
  r->destPos = destinationPos;
  r->relFlow = relativeFlow;
  r->linkSeq = std::move(between);
  routes.push_back(std::move(r));
  return *routes.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionPartial::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
