/*
 * Models the choice between a managed and a general-purpose route: the decision owns its routes,
 * and each route refers back to it as owner. AddRoute builds a route and appends it, and GetRoute
 * finds one by type, which GetEndLink and GetEndPosition use to locate the common end. Consistency
 * is checked on two levels, with the decision testing its position, classes and route numbers and
 * each route testing its own path.
 */
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"

CVehicleRouteManagedLanes::CVehicleRouteManagedLanes() { GetAttrIF().ApplyDefaults(this); }

// The position is one past the current list size, so this must run before the route is appended:
// with two routes listed, the new one gets 3.
void CVehicleRouteManagedLanes::SetOwner(CVehicleRoutingDecisionManagedLanes* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRouteManagedLanes, "vehicleRouteManagedLanes", "vehicleRoutesManagedLanes") {
  using R = CVehicleRouteManagedLanes;
  t.Attr("no", &R::no, 0u).Min(1.0);
  t.Attr("name", &R::name, std::string());
  t.Enum("type", &R::type, ManagedLaneTypeManaged, {{1, "managed"}, {2, "generalPurpose"}});
  t.Ref("destLink", &R::destLink);
  t.Attr("destPos", &R::destPos, 0.0, "m").Min(0.0);
  t.List("linkSeq", &R::linkSeq);
}

// Without an owner the key is 0, the same value as the default number of a decision.
uint32_t CVehicleRouteManagedLanes::GetVehicleRoutingDecisionKey() const {
  return GetOwner() ? GetOwner()->GetNo() : 0u;
}

std::vector<CLink*> CVehicleRouteManagedLanes::GetLinkSequence() const { return LinkSequenceToDestination(*this); }

std::vector<std::pair<std::string, std::string>> CVehicleRouteManagedLanes::CheckConsistency() const {
  return CheckRouteToDestination(*this);
}

CVehicleRoutingDecisionManagedLanes::CVehicleRoutingDecisionManagedLanes() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutingDecisionManagedLanes, "vehicleRoutingDecisionManagedLanes",
                         "vehicleRoutingDecisionsManagedLanes") {
  using D = CVehicleRoutingDecisionManagedLanes;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("allVehTypes", &D::allVehTypes, true);
  t.List("vehClasses", &D::vehClasses);
  t.Ref("managedLanesFacility", &D::managedLanesFacility);
  t.Children("vehRoutML", "vehicleRouteManagedLanes", &D::routes);
}

bool CVehicleRoutingDecisionManagedLanes::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

// Routes are searched in list order, so a second route of the same type is never returned.
CVehicleRouteManagedLanes* CVehicleRoutingDecisionManagedLanes::GetRoute(ManagedLaneType type) const {
  for (const auto& r : routes)
    if (r->type == type) return r.get();
  return nullptr;
}

CLink* CVehicleRoutingDecisionManagedLanes::GetEndLink() const {
  const CVehicleRouteManagedLanes* r = GetRoute(ManagedLaneTypeManaged);
  // The general-purpose route counts only when no managed route exists; a managed route whose
  // destination link is null still decides the result.
  if (!r) r = GetRoute(ManagedLaneTypeGeneralPurpose);
  return r ? r->GetDestinationLink() : nullptr;
}

// Has to choose the route in the same order as GetEndLink, otherwise link and position would
// describe different ends. The 0.0 returned without routes is also a valid position, so test the
// link for null first.
double CVehicleRoutingDecisionManagedLanes::GetEndPosition() const {
  const CVehicleRouteManagedLanes* r = GetRoute(ManagedLaneTypeManaged);
  if (!r) r = GetRoute(ManagedLaneTypeGeneralPurpose);
  return r ? r->GetDestinationPosition() : 0.0;
}

CVehicleRouteManagedLanes& CVehicleRoutingDecisionManagedLanes::AddRoute(ManagedLaneType type, CLink* destination,
                                                                          double destinationPos,
                                                                          std::vector<uint32_t> between) {
  auto r = std::make_unique<CVehicleRouteManagedLanes>();
  r->SetOwner(this);
  // Numbers continue from the list size, so the first route added gets 1, which meets the
  // attribute's minimum.
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->type = type;
  r->destLink.Set(destination);
  r->destPos = destinationPos;
  r->linkSeq = std::move(between);
  routes.push_back(std::move(r));
  // The list holds pointers, so the returned reference survives later growth of the list and ends
  // only when the route is destroyed.
  return *routes.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionManagedLanes::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
