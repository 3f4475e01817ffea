#include "platform/netmodel/vehicle_routing_decision_static.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/random_number_generator.h"

CVehicleRouteStatic::CVehicleRouteStatic() { GetAttrIF().ApplyDefaults(this); }

void CVehicleRouteStatic::SetOwner(CVehicleRoutingDecisionStatic* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRouteStatic, "vehicleRouteStatic", "vehicleRoutesStatic") {
  t.Attr("no", &CVehicleRouteStatic::no, 0u).Min(1.0);
  t.Attr("name", &CVehicleRouteStatic::name, std::string());
  t.Ref("destLink", &CVehicleRouteStatic::destLink);
  t.Attr("destPos", &CVehicleRouteStatic::destPos, 0.0, "m").Min(0.0);
  t.Attr("relFlow", &CVehicleRouteStatic::relFlow, 1.0).Min(0.0);
  t.List("linkSeq", &CVehicleRouteStatic::linkSeq);
}

uint32_t CVehicleRouteStatic::GetVehicleRoutingDecisionKey() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

std::vector<CLink*> CVehicleRouteStatic::GetLinkSequence() const { return LinkSequenceToDestination(*this); }

std::vector<std::pair<std::string, std::string>> CVehicleRouteStatic::CheckConsistency() const {
  return CheckRouteToDestination(*this);
}

CVehicleRoutingDecisionStatic::CVehicleRoutingDecisionStatic() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutingDecisionStatic, "vehicleRoutingDecisionStatic", "vehicleRoutingDecisionsStatic") {
  using D = CVehicleRoutingDecisionStatic;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("allVehTypes", &D::allVehTypes, true);
  t.List("vehClasses", &D::vehClasses);
  t.Children("vehRoutSta", "vehicleRouteStatic", &D::routes);
}

bool CVehicleRoutingDecisionStatic::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

CVehicleRouteStatic* CVehicleRoutingDecisionStatic::Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  std::vector<double> shares;
  for (const auto& r : routes) shares.push_back(r->relFlow);
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  return i < routes.size() ? routes[i].get() : nullptr;
}

CVehicleRouteStatic& CVehicleRoutingDecisionStatic::AddRoute(CLink* destination, double destinationPos,
                                                              double relativeFlow, std::vector<uint32_t> between) {
  auto r = std::make_unique<CVehicleRouteStatic>();
  r->SetOwner(this);
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->destLink.Set(destination);
  r->destPos = destinationPos;
  r->relFlow = relativeFlow;
  r->linkSeq = std::move(between);
  routes.push_back(std::move(r));
  return *routes.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionStatic::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
