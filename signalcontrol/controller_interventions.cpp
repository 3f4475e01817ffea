#include "signalcontrol/controller_interventions.h"

#include "kernel/step/clock.h"
#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "signalcontrol/sc_messages.h"

#include <memory>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

constexpr int32_t kRouteDecision = 7001;
constexpr int32_t kRouteFlow = 7002;
constexpr int32_t kDesSpeedDecision = 7011;
constexpr int32_t kDesSpeedDistribution = 7012;
constexpr int32_t kStopSign = 7101;
constexpr int32_t kStopSignDwellTime = 7102;

void unknown(const std::string& sender, const wchar_t* what, int64_t number) {
  PostGeneralError(sender, FormatSc(L"%s: %ld", FormatSc(what), static_cast<long>(number)));
}

uint32_t asNumber(int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

// The entry of `entries` for vehicle class `classNo`, or null.
template <class Entry>
Entry* entryOfClass(const std::vector<std::unique_ptr<Entry>>& entries, uint32_t classNo) {
  for (const auto& e : entries)
    if (e->vehClass.key == classNo) return e.get();
  return nullptr;
}

// Sets `attribute` of `entry` to object number `target` as an undoable
// change; false when there is no entry or the network refuses the change.
bool changeEntry(CNetworkBase& network, CAttrObject* entry, const char* attribute, uint32_t target) {
  if (entry == nullptr) return false;
  try {
    return network.SetAttValue(*entry, attribute, CDynAny::Of(target));
  } catch (const CannotConvertException&) {
    return false;
  }
}

void changeDesiredSpeed(CNetworkBase& network, const std::string& sender, uint32_t decisionNo, int32_t classNo,
                        int32_t distributionNo) {
  CDesSpeedDecision* decision = network.GetManager<CDesSpeedDecision>().GetNoThrow(decisionNo);
  if (decision == nullptr) return unknown(sender, L"Unbekannte vWunsch-Entscheidung", decisionNo);
  if (network.GetVehicleClassManager().GetNoThrow(asNumber(classNo)) == nullptr)
    return unknown(sender, L"Unbekannte Fahrzeugklasse-Nummer", classNo);
  if (network.GetDesSpeedDistributionManager().GetNoThrow(asNumber(distributionNo)) == nullptr)
    return unknown(sender, L"Unbekannte Wunschgeschwindigkeitsverteilung", distributionNo);
  if (!changeEntry(network, entryOfClass(decision->vehClassDesSpeeds, asNumber(classNo)), "desSpeedDistr",
                   asNumber(distributionNo)))
    unknown(sender, L"Could not change desired speed distribution for desired speed decision.", decisionNo);
}

void changeDwellTime(CNetworkBase& network, const std::string& sender, uint32_t signNo, int32_t classNo,
                     int32_t distributionNo) {
  CStopSign* sign = network.GetManager<CStopSign>().GetNoThrow(signNo);
  if (sign == nullptr) return unknown(sender, L"Unbekanntes Stoppschild", signNo);
  if (network.GetVehicleClassManager().GetNoThrow(asNumber(classNo)) == nullptr)
    return unknown(sender, L"Unbekannte Fahrzeugklasse-Nummer", classNo);
  if (network.GetManager<CTimeDistribution>().GetNoThrow(asNumber(distributionNo)) == nullptr)
    return unknown(sender, L"Unbekannte Zeitenverteilung", distributionNo);
  if (!changeEntry(network, entryOfClass(sign->vehClassDwellTimes, asNumber(classNo)), "timeDistr",
                   asNumber(distributionNo)))
    unknown(sender, L"Could not change time distribution for stop sign.", signNo);
}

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
      changeDesiredSpeed(network, sender, state.desSpeedDecision, number, value);
      return;
    case kStopSign:
      state.stopSign = asNumber(number);
      return;
    case kStopSignDwellTime:
      changeDwellTime(network, sender, state.stopSign, number, value);
      return;
    default:
      return;
  }
}

void SetRouteRelativeFlow(CNetworkBase& network, double flow, const std::string& sender, uint32_t decision,
                          uint32_t route) {
  // Pending: partial and partial public-transport routing decisions (a route found under two kinds is refused)
  const CVehicleRoutingDecisionStatic* found = network.GetManager<CVehicleRoutingDecisionStatic>().GetNoThrow(decision);
  CVehicleRouteStatic* target = nullptr;
  if (found != nullptr)
    for (const auto& r : found->routes)
      if (r->GetNo() == route) target = r.get();
  if (target == nullptr) {
    PostGeneralError(sender, FormatSc(L"%s: %lu / %lu", FormatSc(L"Unbekannte Routenentscheidung / Route"),
                                      static_cast<unsigned long>(decision), static_cast<unsigned long>(route)));
    return;
  }
  const CTimeIntervalSet* set = network.GetManager<CTimeIntervalSet>().GetNoThrow(TimeIntervalSetNoVehicleRouteStatic);
  if (set == nullptr || set->GetNumIntervals() == 0) {
    // Without intervals the route's own relative flow is the one in force.
    target->relFlow = flow;
    return;
  }
  if (const CTimeInterval* interval = set->GetTimeIntervalForTimeStepEnd(run::SimulationSecond()))
    target->SetRelativeFlow(interval->GetNumber(), flow);
}

}  // namespace zolvan::signalcontrol
