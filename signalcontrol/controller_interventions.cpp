/*
 * Carries out the numbered records with which a controller changes routes, desired speeds and
 * stop-sign dwell times in the network. The records work in pairs: the first stores an object's
 * number in the InterventionState, the second applies a value to the object stored there. The
 * selecting record therefore has to come first, and its choice holds until the next one of its
 * kind. Object numbers are looked up only when a value is applied, so an unknown number is
 * reported then and not at selection.
 */
#include "signalcontrol/controller_interventions.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/sc_messages.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

// In each pair the first type selects an object and the second changes it. A new type has to be
// added to both IsInterventionRecord and ApplyInterventionRecord.
constexpr int32_t kRouteDecision = 7001;
constexpr int32_t kRouteFlow = 7002;
constexpr int32_t kDesSpeedDecision = 7011;
constexpr int32_t kDesSpeedDistribution = 7012;
constexpr int32_t kStopSign = 7101;
constexpr int32_t kStopSignDwellTime = 7102;

void unknown(const std::string& sender, const wchar_t* what, int64_t number) {
  PostGeneralError(sender, FormatSc(L"%s: %ld", FormatSc(what), static_cast<long>(number)));
}

// A plain cast would turn -1 into 4294967295; negative numbers become 0 instead.
uint32_t asNumber(int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

// The entry of `entries` for vehicle class `classNo`, or null.
template <class Entry>
Entry* entryOfClass(const std::vector<std::unique_ptr<Entry>>& entries, uint32_t classNo) {
  // The pointer still belongs to the object's entry list, so it must not be deleted or kept beyond
  // the entry's life.
  for (const auto& e : entries)
    if (e->vehClass.key == classNo) return e.get();
  return nullptr;
}

// What changes the distribution of one vehicle class at an object (a
// desired-speed decision, a stop sign), with the texts of its errors.
template <class Owner, class Distribution>
struct ClassDistributionChange {
  // No field uses the template parameters. They tie a set of texts to one pair of types, so
  // passing the stop-sign texts together with the entries of a desired-speed decision does not
  // compile.
  const wchar_t* unknownOwner;
  const wchar_t* unknownDistribution;
  const wchar_t* failed;
  const char* attribute;  // of the class's entry
};

// Sets the distribution of class `classNo` at object `ownerNo` to
// distribution `distributionNo`, as an undoable change of the class's entry
// (`entries` of the object); a missing object, class, distribution or
// entry, or a change the network refuses, is a general error.
template <class Owner, class Distribution, class Entries>
void changeClassDistribution(CNetworkBase& network, const std::string& sender, uint32_t ownerNo, int32_t classNo,
                             int32_t distributionNo, const ClassDistributionChange<Owner, Distribution>& change,
                             Entries Owner::*entries) {
  // Object, class and distribution are checked in this order before anything is changed, and the
  // first one missing is the one reported.
  Owner* owner = network.GetManager<Owner>().GetNoThrow(ownerNo);
  if (owner == nullptr) return unknown(sender, change.unknownOwner, ownerNo);
  if (network.GetVehicleClassManager().GetNoThrow(asNumber(classNo)) == nullptr)
    return unknown(sender, L"Unbekannte Fahrzeugklasse-Nummer", classNo);
  if (network.GetManager<Distribution>().GetNoThrow(asNumber(distributionNo)) == nullptr)
    return unknown(sender, change.unknownDistribution, distributionNo);
  // The class can exist in the network and still have no entry at this object. The pointer is then
  // null, `changed` stays false and the general failure text is posted.
  CAttrObject* entry = entryOfClass(owner->*entries, asNumber(classNo));
  bool changed = false;
  if (entry != nullptr) {
    try {
      // A refusal can arrive as false or as a CannotConvertException; both lead to the same error,
      // which names the object and not the class.
      changed = network.SetAttValue(*entry, change.attribute, CDynAny::Of(asNumber(distributionNo)));
    } catch (const CannotConvertException&) {
      changed = false;
    }
  }
  if (!changed) unknown(sender, change.failed, ownerNo);
}

// The last text of each set is the attribute name handed to SetAttValue, so it has to match the
// attribute of the entry type and is not a message.
const ClassDistributionChange<CDesSpeedDecision, CDesSpeedDistribution> kDesiredSpeedChange{
    L"Unbekannte vWunsch-Entscheidung", L"Unbekannte Wunschgeschwindigkeitsverteilung",
    L"Could not change desired speed distribution for desired speed decision.", "desSpeedDistr"};
const ClassDistributionChange<CStopSign, CTimeDistribution> kDwellTimeChange{
    L"Unbekanntes Stoppschild", L"Unbekannte Zeitenverteilung", L"Could not change time distribution for stop sign.",
    "timeDistr"};

}  // namespace

bool IsInterventionRecord(int32_t type) {
  switch (type) {
    case kRouteDecision:
    case kRouteFlow:
    case kDesSpeedDecision:
    case kDesSpeedDistribution:
    case kStopSign:
    case kStopSignDwellTime:
      return true;
    default:
      return false;
  }
}

// What `number` means depends on the type: the object in a selecting record, the vehicle class or
// route in a changing one. For example, 7011 with number 5 followed by 7012 with number 10 and
// value 3 gives class 10 at decision 5 the distribution 3. Selecting records ignore `value`, and
// several changes may follow one selection.
void ApplyInterventionRecord(CNetworkBase& network, InterventionState& state, const std::string& sender, int32_t type,
                             int32_t number, int32_t value) {
  switch (type) {
    case kRouteDecision:
      state.routingDecision = asNumber(number);
      return;
    case kRouteFlow:
      SetRouteRelativeFlow(network, static_cast<double>(value), sender, state.routingDecision, asNumber(number));
      return;
    case kDesSpeedDecision:
      state.desSpeedDecision = asNumber(number);
      return;
    case kDesSpeedDistribution:
      changeClassDistribution(network, sender, state.desSpeedDecision, number, value, kDesiredSpeedChange,
                              &CDesSpeedDecision::vehClassDesSpeeds);
      return;
    case kStopSign:
      state.stopSign = asNumber(number);
      return;
    case kStopSignDwellTime:
      changeClassDistribution(network, sender, state.stopSign, number, value, kDwellTimeChange,
                              &CStopSign::vehClassDwellTimes);
      return;
    default:
      return;
  }
}

namespace {

// The route `route` of decision `decision` of kind Decision; null when either is missing.
template <class Decision>
auto* findRoute(CNetworkBase& network, uint32_t decision, uint32_t route) {
  using Route = typename std::remove_reference_t<decltype(*std::declval<Decision>().routes.front())>;
  // The decision is found as const, but its routes are held through pointers, so the route
  // returned can still be changed by the caller.
  Route* target = nullptr;
  if (const Decision* found = network.GetManager<Decision>().GetNoThrow(decision))
    for (const auto& r : found->routes)
      if (r->GetNo() == route) target = r.get();
  return target;
}

// Sets the route's relative flow in the interval of set `setNumber` that
// holds the current second; without intervals its own relative flow is the
// one in force.
template <class Route>
void setFlowNow(CNetworkBase& network, Route& target, uint32_t setNumber, double flow) {
  const CTimeIntervalSet* set = network.GetManager<CTimeIntervalSet>().GetNoThrow(setNumber);
  if (set == nullptr || set->GetNumIntervals() == 0) {
    target.relFlow = flow;
    return;
  }
  // When no interval holds the current second, nothing is changed, and the route's own relative
  // flow is not used as a substitute.
  if (const CTimeInterval* interval = set->GetTimeIntervalForTimeStepEnd(run::SimulationSecond()))
    target.SetRelativeFlow(interval->GetNumber(), flow);
}

}  // namespace

void SetRouteRelativeFlow(CNetworkBase& network, double flow, const std::string& sender, uint32_t decision,
                          uint32_t route) {
  // All three kinds are searched even after a hit, because the same pair of numbers may exist in
  // more than one of them and only a full count shows that.
  CVehicleRouteStatic* staticRoute = findRoute<CVehicleRoutingDecisionStatic>(network, decision, route);
  CVehicleRoutePartial* partialRoute = findRoute<CVehicleRoutingDecisionPartial>(network, decision, route);
  CVehicleRoutePartialPT* partialPTRoute = findRoute<CVehicleRoutingDecisionPartialPT>(network, decision, route);
  const int kinds = (staticRoute ? 1 : 0) + (partialRoute ? 1 : 0) + (partialPTRoute ? 1 : 0);
  if (kinds == 0) {
    PostGeneralError(sender, FormatSc(L"%s: %lu / %lu", FormatSc(L"Unbekannte Routenentscheidung / Route"),
                                      static_cast<unsigned long>(decision), static_cast<unsigned long>(route)));
    return;
  }
  // The controller's numbers do not say which kind it means: nothing is
  // changed rather than the wrong route.
  if (kinds > 1) {
    LogError(L"Error in %s: cannot set relative flow for route %lu of routing decision %lu. There are more than one "
             L"route (with different types) with this IDs.",
             ZUtils::Utf8ToWide(sender), static_cast<unsigned long>(route), static_cast<unsigned long>(decision));
    return;
  }
  // Exactly one of the three pointers is set at this point, so one call runs, with the interval
  // set that belongs to its kind of route.
  if (staticRoute) setFlowNow(network, *staticRoute, TimeIntervalSetNoVehicleRouteStatic, flow);
  if (partialRoute) setFlowNow(network, *partialRoute, TimeIntervalSetNoVehicleRoutePartial, flow);
  if (partialPTRoute) setFlowNow(network, *partialPTRoute, TimeIntervalSetNoVehicleRoutePartialPT, flow);
}

}  // namespace zolvan::signalcontrol
