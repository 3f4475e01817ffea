/*
 * Implements static routing decisions, their routes and the per-interval relative flows. A route
 * keeps a plain flow plus a list of entries for single intervals, and a lookup takes the matching
 * entry or falls back to the plain flow. Both forms of Sample feed such flows into one shared
 * draw, differing only in where the flow comes from. The entry type and the lookup function also
 * serve the partial routes, so a change to either affects those as well.
 */
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include "platform/netmodel/decision_routes.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/random_number_generator.h"

CVehicleRouteStaticTimeIntRelFlow::CVehicleRouteStaticTimeIntRelFlow() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRouteStaticTimeIntRelFlow, "timeIntRelFlow", "timeIntRelFlows") {
  // The lower limit of 1 matches the numbering of intervals and keeps 0 from being used as an
  // interval number.
  t.Attr("timeInt", &CVehicleRouteStaticTimeIntRelFlow::timeInt, 1u).Min(1.0);
  t.Attr("relFlow", &CVehicleRouteStaticTimeIntRelFlow::relFlow, 1.0).Min(0.0);
}

CVehicleRouteStatic::CVehicleRouteStatic() { GetAttrIF().ApplyDefaults(this); }

// Call this before the route is added to the decision, as the number passed on is the list size
// plus one: the first route gets 1.
void CVehicleRouteStatic::SetOwner(CVehicleRoutingDecisionStatic* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->routes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRouteStatic, "vehicleRouteStatic", "vehicleRoutesStatic") {
  AddRouteWithRelativeFlowsAttrs(t);
}

double CVehicleRouteStatic::GetRelativeFlow(uint32_t intervalNumber) const {
  return RelativeFlowInInterval(timeIntRelFlows, intervalNumber, relFlow);
}

// The first matching entry wins, so the order of the list matters if an interval occurs twice; the
// routes' CheckConsistency looks for that. An entry with flow 0 still counts as a match and gives
// 0, not the fallback, which allows a route to be switched off for one interval.
double RelativeFlowInInterval(const std::vector<std::unique_ptr<CVehicleRouteStaticTimeIntRelFlow>>& flows,
                              uint32_t intervalNumber, double otherwise) {
  for (const auto& e : flows)
    if (e->timeInt == intervalNumber) return e->relFlow;
  return otherwise;
}

double CVehicleRouteStatic::GetRelativeFlow(const CTimeInterval& interval) const {
  return GetRelativeFlow(interval.GetNumber());
}

void CVehicleRouteStatic::SetRelativeFlow(uint32_t intervalNumber, double flow) {
  SetRelativeFlowInInterval(timeIntRelFlows, intervalNumber, flow);
}

// Adds up the flow of every interval, with the plain flow filling in where the route has no entry.
// With relFlow 2, three intervals and an entry of 5 for interval 2, the sum is 2 + 5 + 2 = 9.
double CVehicleRouteStatic::GetSumOfRelativeFlows() const {
  const CNetworkBase* net = GetNetwork();
  const CTimeIntervalSet* set =
      net ? net->GetManager<CTimeIntervalSet>().GetNoThrow(TimeIntervalSetNoVehicleRouteStatic) : nullptr;
  // Without a network, an interval set or intervals in it there is nothing to add up, and the
  // plain flow stands for the whole period. A sum over no intervals would be 0 and make the route
  // look unused.
  if (!set || set->GetNumIntervals() == 0) return relFlow;
  double sum = 0.0;
  for (const auto& interval : set->timeInts) sum += GetRelativeFlow(*interval);
  return sum;
}

uint32_t CVehicleRouteStatic::GetVehicleRoutingDecisionKey() const { return GetOwner() ? GetOwner()->GetNo() : 0u; }

std::vector<CLink*> CVehicleRouteStatic::GetLinkSequence() const { return LinkSequenceToDestination(*this); }

std::vector<std::pair<std::string, std::string>> CVehicleRouteStatic::CheckConsistency() const {
  AttributeProblems problems = CheckRouteToDestination(*this);
  // Runs even when the route itself has problems, because the entries can be judged without the
  // link sequence.
  CheckOneRelativeFlowPerInterval(timeIntRelFlows, problems);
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

// Uses the plain flows only; interval entries have no influence on this draw.
CVehicleRouteStatic* CVehicleRoutingDecisionStatic::Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  return SampleRouteByFlow(routes, [](const CVehicleRouteStatic& r) { return r.relFlow; }, generator);
}

CVehicleRouteStatic* CVehicleRoutingDecisionStatic::Sample(const CTimeInterval& interval,
                                                           ZUtils::CSimpleRandomNumberGenerator& generator) const {
  // The fallback works route by route, so one draw can mix interval entries of some routes with
  // plain flows of others. With an entry of 3 on the first route and none on the second, whose
  // relFlow is 1, the draw uses 3 and 1.
  return SampleRouteByFlow(
      routes, [&interval](const CVehicleRouteStatic& r) { return r.GetRelativeFlow(interval); }, generator);
}

CVehicleRouteStatic& CVehicleRoutingDecisionStatic::AddRoute(CLink* destination, double destinationPos,
                                                              double relativeFlow, std::vector<uint32_t> between) {
  return AddRouteToDecision(*this, destination, destinationPos, relativeFlow, std::move(between));
}

std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionStatic::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  // The class numbers are checked whether or not allVehTypes is on.
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  // Concerns the route numbers within this decision, which identify a route only together with the
  // number of the decision.
  CheckRouteNumbersUnique(routes, problems);
  return problems;
}
