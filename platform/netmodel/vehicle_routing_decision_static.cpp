#include "platform/netmodel/vehicle_routing_decision_static.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/random_number_generator.h"

#include <set>

namespace {
constexpr double kPositionToleranceM = 0.001;

// Whether b can follow a in a route.
bool follows(const CLink* a, const CLink* b) {
  return (b->IsConnector() && b->GetFromLink() == a) || (a->IsConnector() && a->GetToLink() == b);
}
}  // namespace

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

std::vector<CLink*> CVehicleRouteStatic::GetLinkSequence() const {
  std::vector<CLink*> seq;
  const CNetworkBase* net = GetNetwork();
  if (GetOwner() && GetOwner()->GetLink()) seq.push_back(GetOwner()->GetLink());
  if (net)
    for (uint32_t n : linkSeq)
      if (CLink* l = net->GetLinkManager().GetNoThrow(n)) seq.push_back(l);
  if (destLink) seq.push_back(destLink.get());
  return seq;
}

std::vector<std::pair<std::string, std::string>> CVehicleRouteStatic::CheckConsistency() const {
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
