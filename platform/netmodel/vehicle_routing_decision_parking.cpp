#include "platform/netmodel/vehicle_routing_decision_parking.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/random_number_generator.h"

#include <set>

namespace {
constexpr double kPositionToleranceM = 0.001;
constexpr double kPercent = 100.0;

// Whether b can follow a in a route.
bool follows(const CLink* a, const CLink* b) {
  return (b->IsConnector() && b->GetFromLink() == a) || (a->IsConnector() && a->GetToLink() == b);
}
}  // namespace

CVehicleRouteParking::CVehicleRouteParking() { GetAttrIF().ApplyDefaults(this); }

void CVehicleRouteParking::SetOwner(CVehicleRoutingDecisionParking* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRouteParking, "vehicleRouteParking", "vehicleRoutesParking") {
  t.Attr("no", &CVehicleRouteParking::no, 0u).Min(1.0);
  t.Attr("name", &CVehicleRouteParking::name, std::string());
  t.Ref("parkLot", &CVehicleRouteParking::parkLot);
  t.List("linkSeq", &CVehicleRouteParking::linkSeq);
}

std::vector<CLink*> CVehicleRouteParking::GetLinkSequence() const {
  std::vector<CLink*> seq;
  const CNetworkBase* net = GetNetwork();
  CLink* first = GetOwner() ? GetOwner()->GetLink() : nullptr;
  if (first) seq.push_back(first);
  if (net)
    for (uint32_t n : linkSeq)
      if (CLink* l = net->GetLinkManager().GetNoThrow(n)) seq.push_back(l);
  CLink* last = parkLot ? parkLot->GetLink() : nullptr;
  // A lot on the decision's own link adds no further link.
  if (last && !(seq.size() == 1 && seq.front() == last)) seq.push_back(last);
  return seq;
}

std::vector<std::pair<std::string, std::string>> CVehicleRouteParking::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!parkLot.key) {
    problems.push_back({"parkLot", "a parking lot for every parking route"});
    return problems;
  }
  CheckNumbersExist(*this, "linkSeq", linkSeq, kNetObjectTypeLink, problems);
  if (!problems.empty() || !parkLot->GetLink()) return problems;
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

CVehicleRoutingDecisionParking::CVehicleRoutingDecisionParking() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutingDecisionParking, "vehicleRoutingDecisionParking",
                         "vehicleRoutingDecisionsParking") {
  using D = CVehicleRoutingDecisionParking;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("allVehTypes", &D::allVehTypes, true);
  t.List("vehClasses", &D::vehClasses);
  t.Attr("parkRate", &D::parkRate, 100.0, "%").Min(0.0);
  t.Ref("parkDurDistr", &D::parkDurDistr);
  t.Children("vehRoutPark", "vehicleRouteParking", &D::routes);
}

bool CVehicleRoutingDecisionParking::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

CTimeDistribution* CVehicleRoutingDecisionParking::SampleParking(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  const double draw = generator.GetRandomDouble() * kPercent;
  return draw < parkRate ? parkDurDistr.get() : nullptr;
}

CVehicleRouteParking& CVehicleRoutingDecisionParking::AddRoute(CParkingLot* lot, std::vector<uint32_t> between) {
  auto r = std::make_unique<CVehicleRouteParking>();
  r->SetOwner(this);
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->parkLot.Set(lot);
  r->linkSeq = std::move(between);
  routes.push_back(std::move(r));
  return *routes.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionParking::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!link.key) problems.push_back({"link", "the link of the decision"});
  else if (pos > link->GetLength() + kPositionToleranceM)
    problems.push_back({"pos", "a position on link " + std::to_string(link.key) + ", got " + AttrText::FormatDouble(pos)});
  if (parkRate > kPercent) problems.push_back({"parkRate", "a share of at most 100 %, got " + AttrText::FormatDouble(parkRate)});
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  std::set<uint32_t> numbers;
  for (const auto& r : routes) {
    if (!numbers.insert(r->no).second)
      problems.push_back({"no", "route numbers used once per decision, got " + std::to_string(r->no) + " twice"});
  }
  return problems;
}
