/*
 * Implements a decision whose routes replace a stretch of a vehicle's way, mostly by passing its
 * own data to helpers shared with the other decision kinds. The decision owns its routes, and a
 * route reads its decision's number back through its owner. Sample collects one relative flow per
 * route, plain or for an interval, and draws among them. The end of the decision is not stored but
 * read from the first route, so the routes have to agree on it.
 */
#include "platform/netmodel/vehicle_routing_decision_partial.h"

#include "platform/netmodel/decision_routes.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/random_number_generator.h"

CVehicleRoutePartial::CVehicleRoutePartial() { GetAttrIF().ApplyDefaults(this); }

void CVehicleRoutePartial::SetOwner(CVehicleRoutingDecisionPartial* owner) {
  // The number handed on is the list size plus one, so this has to run before the route is put
  // into owner->routes: with two routes present the new one gets 3. The owner must not be null.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutePartial, "vehicleRoutePartial", "vehicleRoutesPartial") {
  AddRouteWithRelativeFlowsAttrs(t);
}

double CVehicleRoutePartial::GetRelativeFlow(uint32_t intervalNumber) const {
  // With relFlow 1.0 and a single entry of 0.5 for interval 2, interval 2 gives 0.5 and interval 3
  // gives 1.0.
  return RelativeFlowInInterval(timeIntRelFlows, intervalNumber, relFlow);
}

void CVehicleRoutePartial::SetRelativeFlow(uint32_t intervalNumber, double flow) {
  SetRelativeFlowInInterval(timeIntRelFlows, intervalNumber, flow);
}

uint32_t CVehicleRoutePartial::GetVehicleRoutingDecisionKey() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

std::vector<CLink*> CVehicleRoutePartial::GetLinkSequence() const { return LinkSequenceToDestination(*this); }

std::vector<std::pair<std::string, std::string>> CVehicleRoutePartial::CheckConsistency() const {
  AttributeProblems problems = CheckRouteToDestination(*this);
  // The comparison of ends below is made only for a route that passed the destination check, so a
  // broken route reports just its first problems.
  if (!problems.empty()) return problems;
  CheckEndsWhereTheDecisionsRoutesEnd(*this, problems);
  CheckOneRelativeFlowPerInterval(timeIntRelFlows, problems);
  return problems;
}

CVehicleRoutingDecisionPartial::CVehicleRoutingDecisionPartial() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutingDecisionPartial, "vehicleRoutingDecisionPartial",
                         "vehicleRoutingDecisionsPartial") {
  using D = CVehicleRoutingDecisionPartial;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  // The table can only bound pos from below, because the upper limit depends on the link;
  // CheckConsistency looks at pos together with the link.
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
  // 0.0 is also a valid position on a link, so this value alone does not tell that the decision
  // has no routes.
  return routes.empty() ? 0.0 : routes.front()->GetDestinationPosition();
}

CVehicleRoutePartial* CVehicleRoutingDecisionPartial::Sample(uint32_t intervalNumber,
                                                             ZUtils::CSimpleRandomNumberGenerator& generator) const {
  // Intervals count from 1, which leaves 0 free to mean the plain flows; for 0 the interval
  // entries are not searched at all.
  return SampleRouteByFlow(
      routes,
      [intervalNumber](const CVehicleRoutePartial& r) { return intervalNumber == 0 ? r.relFlow : r.GetRelativeFlow(intervalNumber); },
      generator);
}

CVehicleRoutePartial& CVehicleRoutingDecisionPartial::AddRoute(CLink* destination, double destinationPos,
                                                                double relativeFlow, std::vector<uint32_t> between) {
  return AddRouteToDecision(*this, destination, destinationPos, relativeFlow, std::move(between));
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionPartial::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  // The listed class numbers are checked even while allVehTypes is on.
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
