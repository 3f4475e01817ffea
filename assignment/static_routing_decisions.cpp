/*
 * Provides the parts from which static routing decisions are built: grouping vehicle types into
 * classes, finding or making those classes, and inserting decisions and their routes.
 * VehicleClassMembers splits a type set into groups that choose parking lots alike and have the
 * same demand proportions, and each group can become one vehicle class. A decision refers to its
 * class by number, so the class has to exist first, and a route is inserted into an existing
 * decision. Insertions go through the network or its command processor, and a refusal comes back
 * as null or false.
 */
#include "assignment/static_routing_decisions.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_type.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>

namespace zolvan::assignment {
namespace {

// The decision of a lot lies this far along the lot's link at most.
constexpr double kDecisionPositionM = 1.0;  // m

// Sum of the relative flows of `type` in the demand's composition.
double relativeFlowOf(const CDynAssignDemand& demand, uint32_t type) {
  // The flows are summed because a composition may list a type more than once. A demand without a
  // composition counts as 0.
  const CVehicleComposition* composition = demand.GetVehicleComposition();
  double sum = 0.0;
  if (!composition) return sum;
  for (const auto& flow : composition->relFlows)
    if (flow->vehType.key == type) sum += flow->relFlow;
  return sum;
}

// Being listed is enough, even with a relative flow of 0, which relativeFlowOf cannot tell from
// being absent.
bool compositionLists(const CDynAssignDemand& demand, uint32_t type) {
  const CVehicleComposition* composition = demand.GetVehicleComposition();
  if (!composition) return false;
  return std::any_of(composition->relFlows.begin(), composition->relFlows.end(),
                     [&](const auto& flow) { return flow->vehType.key == type; });
}

bool usesTripChains(const CNetworkBase& network) { return network.GetDynamicAssignment().useTripChains; }

}  // namespace

// With trip chains each type counts as used, and the demands' compositions are not consulted.
bool VehicleTypeUsedByDemand(const CNetworkBase& network, uint32_t type) {
  if (usesTripChains(network)) return true;
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>())
    if (compositionLists(demand, type)) return true;
  return false;
}

bool EqualParkingLotSelectionParameters(const CNetworkBase& network, uint32_t a, uint32_t b) {
  const CVehicleType* typeA = network.GetVehicleTypeManager().GetNoThrow(a);
  const CVehicleType* typeB = network.GetVehicleTypeManager().GetNoThrow(b);
  // An unknown type is reported and treated as different, so it is not merged with another type.
  if (!typeA || !typeB) {
    ZUtils::PostAssert("static_routing_decisions", __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  return typeA->GetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot)
      .Equals(typeB->GetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot));
}

bool SameDemandRatio(const CNetworkBase& network, uint32_t a, uint32_t b) {
  // With trip chains no two types pass as proportional, so VehicleClassMembers gives each type a
  // class of its own.
  if (usesTripChains(network)) return false;
  enum class Kind { Both, OnlyA, OnlyB };
  std::optional<Kind> kind;
  std::optional<double> ratio;
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>()) {
    const double flowA = relativeFlowOf(demand, a);
    const double flowB = relativeFlowOf(demand, b);
    // A demand that brings neither type says nothing about their proportion.
    if (flowA == 0.0 && flowB == 0.0) continue;
    const Kind here = flowA != 0.0 && flowB != 0.0 ? Kind::Both : flowA != 0.0 ? Kind::OnlyA : Kind::OnlyB;
    // The types must appear together in each relevant demand, or the same one must be alone in
    // each. A mixture means that their proportion varies.
    if (kind && *kind != here) return false;
    kind = here;
    if (here != Kind::Both) continue;
    const double r = flowA / flowB;
    // Flows 2 and 1 in one demand and 4 and 2 in the next both give 2 and pass; 3 and 1 would give
    // 3 and fail. The comparison is exact, without a tolerance.
    if (ratio && *ratio != r) return false;
    ratio = r;
  }
  return true;
}

std::vector<std::vector<uint32_t>> VehicleClassMembers(const CNetworkBase& network, const TFahrzeugtypmenge& set) {
  std::vector<uint32_t> used;
  for (uint32_t type : set.vehicleTypes)
    if (VehicleTypeUsedByDemand(network, type)) used.push_back(type);
  auto alike = [&](uint32_t x, uint32_t y) {
    return EqualParkingLotSelectionParameters(network, x, y) && SameDemandRatio(network, x, y);
  };
  std::vector<std::vector<uint32_t>> classes;
  for (std::size_t i = 0; i < used.size(); ++i) {
    bool covered = false;
    // A type that is like an earlier one already belongs to that type's class and must not start a
    // second one.
    for (std::size_t k = 0; k < i && !covered; ++k) covered = alike(used[k], used[i]);
    if (covered) continue;
    // The type is entered without comparing it to itself, so it gets a class even when
    // SameDemandRatio is false for all pairs. With types 1, 2 and 3 of which 1 and 3 are alike,
    // the classes are {1, 3} and {2}.
    std::vector<uint32_t> members = {used[i]};
    for (std::size_t k = i + 1; k < used.size(); ++k)
      if (alike(used[i], used[k])) members.push_back(used[k]);
    classes.push_back(std::move(members));
  }
  return classes;
}

std::string VehicleClassName(const std::vector<uint32_t>& members) {
  std::string name = Translator::GetTranslated(std::string("VehTypes "));
  for (uint32_t type : members) name += std::to_string(type) + "+";
  // Removes the last plus sign, so types 1 and 3 end in "1+3". Without members there is none, and
  // the prefix would lose a character.
  if (!members.empty()) name.pop_back();
  return name;
}

CVehicleClass* FindOrCreateVehicleClass(CNetworkBase& network, const std::vector<uint32_t>& members) {
  for (CVehicleClass& existing : network.GetVehicleClassManager()) {
    // Equal size plus each member being found means equal sets, whatever the order, as long as
    // members holds no duplicates.
    if (existing.vehTypes.size() != members.size()) continue;
    const bool all = std::all_of(members.begin(), members.end(), [&](uint32_t type) {
      return std::find(existing.vehTypes.begin(), existing.vehTypes.end(), type) != existing.vehTypes.end();
    });
    if (all) return &existing;
  }
  auto created = network.GetVehicleClassManager().New(0);
  created->vehTypes = members;
  created->name = VehicleClassName(members);
  // Taken before the move, since the network owns the class afterwards.
  CVehicleClass* raw = created.get();
  return network.InsertObject(std::move(created), "Insert vehicle class") ? raw : nullptr;
}

// The decision never lies behind the start of the lot: a start of 0.4 m gives 0.4, a start of 25 m
// gives 1.0.
double DecisionPositionAtLot(const CParkingLot& lot) {
  return lot.GetStartPosition() < kDecisionPositionM ? lot.GetStartPosition() : kDecisionPositionM;
}

namespace static_routing_detail {

std::vector<std::pair<int32_t, int32_t>> intervalPairs(const std::vector<int32_t>& starts, int32_t length) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t start : starts) {
    const int32_t end = start + length;
    // A bad interval is reported but still added, so that pair k keeps matching start k and volume
    // k in insertRoute.
    if (start < 0 || end < 0 || end <= start) ZUtils::PostAssert("static_routing_decisions", __LINE__, __PRETTY_FUNCTION__);
    pairs.emplace_back(start, end);
  }
  return pairs;
}

std::wstring lotCountText(std::size_t counter, std::size_t lots) {
  wchar_t text[128];
  // swprintf expects the buffer size in wide characters, not bytes, hence the division.
  std::swprintf(text, sizeof text / sizeof text[0], L"Create routing decisions...%lu/%lu",
                static_cast<unsigned long>(counter), static_cast<unsigned long>(lots));
  return text;
}

CVehicleRoutingDecisionStatic* insertDecision(CNetworkBase& network, const CParkingLot& lot,
                                              const CVehicleClass& vehicleClass) {
  auto decision = network.GetManager<CVehicleRoutingDecisionStatic>().New(0);
  char name[64];
  std::snprintf(name, sizeof name, Translator::GetTranslated(std::string("Parking Lot %lu")).c_str(),
                static_cast<unsigned long>(lot.GetNo()));
  decision->name = name;
  decision->link.Set(lot.GetLink());
  decision->pos = DecisionPositionAtLot(lot);
  // Switched off so that the decision applies to the given class rather than to all vehicle types.
  decision->allVehTypes = false;
  decision->vehClasses = {vehicleClass.GetNo()};
  CVehicleRoutingDecisionStatic* raw = decision.get();
  return network.InsertObject(std::move(decision), "Insert vehicle routing decision") ? raw : nullptr;
}

bool insertRoute(CNetworkBase& network, CVehicleRoutingDecisionStatic& decision, uint32_t number, CLink* destLink,
                 double destPos, const std::vector<double>& volumes,
                 const std::vector<std::pair<int32_t, int32_t>>& pairs, std::vector<uint32_t> links) {
  auto route = std::make_unique<CVehicleRouteStatic>();
  route->no = number;
  route->destLink.Set(destLink);
  route->destPos = destPos;
  // The total covers all volumes, including those for which no interval is found below.
  route->relFlow = 0.0;
  for (double volume : volumes) route->relFlow += volume;
  const CTimeIntervalSet* intervals =
      network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoVehicleRouteStatic);
  for (std::size_t k = 0; k < volumes.size() && k < pairs.size(); ++k) {
    // The interval is looked up by its start time, not its position, so the set for static routes
    // must already contain these intervals. A missing set or interval is reported and skipped.
    const CTimeInterval* interval = intervals ? intervals->GetTimeIntervalForTime(pairs[k].first) : nullptr;
    if (!interval) {
      ZUtils::PostAssert("static_routing_decisions", __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    route->SetRelativeFlow(interval->GetNumber(), volumes[k]);
  }
  route->linkSeq = std::move(links);
  // The route belongs to a decision, so it goes in through its own insert command, which takes
  // over ownership.
  return network.GetCommandProcessor().DoCommand(
      std::make_unique<CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd>(network, decision,
                                                                                    std::move(route)),
      "Insert route");
}

}  // namespace static_routing_detail

}  // namespace zolvan::assignment
