/*
 * Models the decision to park and the routes that lead to the parking lots. The decision owns its
 * routes and draws whether a vehicle parks, while each route derives its end position and last
 * link from its lot instead of storing them. A route therefore depends on its owner for the first
 * link and on its lot for the last. The choice among the lots is not made here.
 */
#include "platform/netmodel/vehicle_routing_decision_parking.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/random_number_generator.h"

namespace {
constexpr double kPercent = 100.0;
}  // namespace

CVehicleRouteParking::CVehicleRouteParking() { GetAttrIF().ApplyDefaults(this); }

// Counts the routes already listed, so call it before appending: on an empty list the route gets
// position 1.
void CVehicleRouteParking::SetOwner(CVehicleRoutingDecisionParking* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRouteParking, "vehicleRouteParking", "vehicleRoutesParking") {
  t.Attr("no", &CVehicleRouteParking::no, 0u).Min(1.0);
  t.Attr("name", &CVehicleRouteParking::name, std::string());
  t.Ref("parkLot", &CVehicleRouteParking::parkLot);
  t.List("linkSeq", &CVehicleRouteParking::linkSeq);
}

double CVehicleRouteParking::GetDestinationPosition() const {
  const CParkingLot* lot = parkLot.get();
  return lot ? lot->GetEndPosition() : 0.0;
}

// From a decision on link 3 over link 8 to a lot on link 12 the result is 3, 8, 12; with nothing
// in between and the lot on link 3 it is just 3. A route without an owner passes a null start
// link.
std::vector<CLink*> CVehicleRouteParking::GetLinkSequence() const {
  std::vector<CLink*> seq = RouteLinksBeforeDestination(GetNetwork(), GetOwner() ? GetOwner()->GetLink() : nullptr, linkSeq);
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
  // The path is tested only when its links exist and the lot lies on a link, because otherwise the
  // sequence would lack its end.
  if (!problems.empty() || !parkLot->GetLink()) return problems;
  CheckRouteIsConnected(GetLinkSequence(), problems);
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
  // Only the lower bound is set here; CheckConsistency reports a rate above 100.
  t.Attr("parkRate", &D::parkRate, 100.0, "%").Min(0.0);
  t.Ref("parkDurDistr", &D::parkDurDistr);
  t.Children("vehRoutPark", "vehicleRouteParking", &D::routes);
}

bool CVehicleRoutingDecisionParking::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

// At a rate of 30 a random value of 0.25 becomes 25 and the vehicle parks, while 0.5 becomes 50
// and it does not. The comparison is strict, so a draw of 0 does not park at rate 0. One number is
// drawn on every call, whatever the rate, so changing the rate does not shift the generator's
// sequence here.
CTimeDistribution* CVehicleRoutingDecisionParking::SampleParking(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  const double draw = generator.GetRandomDouble() * kPercent;
  return draw < parkRate ? parkDurDistr.get() : nullptr;
}

CVehicleRouteParking& CVehicleRoutingDecisionParking::AddRoute(CParkingLot* lot, std::vector<uint32_t> between) {
  auto r = std::make_unique<CVehicleRouteParking>();
  // Owner and position are set while the route is not yet in the list, since both this position
  // and the number below come from the current size plus one.
  r->SetOwner(this);
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->parkLot.Set(lot);
  r->linkSeq = std::move(between);
  routes.push_back(std::move(r));
  return *routes.back();
}

// Covers the decision itself and the uniqueness of its route numbers; lots and paths are checked
// by each route's own CheckConsistency.
std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionParking::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  if (parkRate > kPercent) problems.push_back({"parkRate", "a share of at most 100 %, got " + AttrText::FormatDouble(parkRate)});
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
