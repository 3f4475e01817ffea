#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"

#include <set>

namespace {
constexpr double kPositionToleranceM = 0.001;

// Whether b can follow a in a route.
bool follows(const CLink* a, const CLink* b) {
  return (b->IsConnector() && b->GetFromLink() == a) || (a->IsConnector() && a->GetToLink() == b);
}
}  // namespace

CVehicleRouteManagedLanes::CVehicleRouteManagedLanes() { GetAttrIF().ApplyDefaults(this); }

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

uint32_t CVehicleRouteManagedLanes::GetVehicleRoutingDecisionKey() const {
  return GetOwner() ? GetOwner()->GetNo() : 0u;
}

std::vector<CLink*> CVehicleRouteManagedLanes::GetLinkSequence() const {
  std::vector<CLink*> seq;
  const CNetworkBase* net = GetNetwork();
  if (GetOwner() && GetOwner()->GetLink()) seq.push_back(GetOwner()->GetLink());
  if (net)
    for (uint32_t n : linkSeq)
      if (CLink* l = net->GetLinkManager().GetNoThrow(n)) seq.push_back(l);
  if (destLink) seq.push_back(destLink.get());
  return seq;
}

std::vector<std::pair<std::string, std::string>> CVehicleRouteManagedLanes::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!destLink.key) {
    problems.push_back({"destLink", "a destination link for every route"});
    return problems;
  }
  CheckNumbersExist(*this, "linkSeq", linkSeq, kNetObjectTypeLink, problems);
  if (!problems.empty()) return problems;
  if (destPos > destLink->GetLength() + kPositionToleranceM)
    problems.push_back({"destPos", "a position on link " + std::to_string(destLink.key) + " (length " +
                                       AttrText::FormatDouble(destLink->GetLength()) + " m), got " +
                                       AttrText::FormatDouble(destPos)});
  std::vector<CLink*> seq = GetLinkSequence();
  for (std::size_t i = 1; i < seq.size(); ++i) {
    if (!follows(seq[i - 1], seq[i])) {
      problems.push_back({"linkSeq", "a connected sequence, link " + std::to_string(seq[i]->GetNo()) +
                                         " does not follow link " + std::to_string(seq[i - 1]->GetNo())});
      break;
    }
  }
  return problems;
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

CVehicleRouteManagedLanes* CVehicleRoutingDecisionManagedLanes::GetRoute(ManagedLaneType type) const {
  for (const auto& r : routes)
    if (r->type == type) return r.get();
  return nullptr;
}

CLink* CVehicleRoutingDecisionManagedLanes::GetEndLink() const {
  const CVehicleRouteManagedLanes* r = GetRoute(ManagedLaneTypeManaged);
  if (!r) r = GetRoute(ManagedLaneTypeGeneralPurpose);
  return r ? r->GetDestinationLink() : nullptr;
}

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
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->type = type;
  r->destLink.Set(destination);
  r->destPos = destinationPos;
  r->linkSeq = std::move(between);
  routes.push_back(std::move(r));
  return *routes.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionManagedLanes::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!link.key) problems.push_back({"link", "the link of the decision"});
  else if (pos > link->GetLength() + kPositionToleranceM)
    problems.push_back({"pos", "a position on link " + std::to_string(link.key) + ", got " + AttrText::FormatDouble(pos)});
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  std::set<uint32_t> numbers;
  for (const auto& r : routes) {
    if (!numbers.insert(r->no).second)
      problems.push_back({"no", "route numbers used once per decision, got " + std::to_string(r->no) + " twice"});
  }
  return problems;
}
