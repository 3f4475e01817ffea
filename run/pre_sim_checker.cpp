/*
 * Runs a list of checks over a network and tells whether the simulation may start.
 * PreSimChecker_CheckNetwork takes the installed list, or the standard one while none is
 * installed, calls its entries in order with one message context, and returns false if a blocking
 * entry failed. The checks report through that context, through one of their own or without one,
 * and share helpers for object texts, type names and lengths so that their messages look alike.
 * The installed list is the one piece of state kept between calls, so SetPreSimChecks has to come
 * before the run it is meant for.
 */
#include "run/pre_sim_checker.h"

#include "run/pedestrian_checks.h"
#include "run/pt_stop_checks.h"

#include "core/converter_ref.h"
#include "core/message_log.h"
#include "kernel/step/parallel.h"
#include "platform/attrbase/conversion_registry.h"
#include "platform/attrbase/type_index.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/text_conversion.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::run {
namespace {

// A connector that ends less than this far upstream of its own start on the
// same link (or exactly at it) loops back onto itself.
constexpr double kConnectorLoopToleranceM = 1.0;  // m
// The class list of the vehicle-type check names at most this many types.
constexpr int kMaxListedVehicleTypes = 10;

// These texts take two arguments in a fixed order, the type name and then the object text. A text
// with another number of placeholders does not fit PreSimChecker_LogObjectWarning, which passes
// exactly two.
constexpr const wchar_t* kNoPedestrianTypesText =
    L"%s %s does not affect any pedestrian types. It will have no effect during simulation.";
constexpr const wchar_t* kNoVehicleTypesText =
    L"%s %s does not affect any vehicle types. It will have no effect during simulation.";
constexpr const wchar_t* kNoPTLinesText =
    L"%s %s does not affect any PT lines. It will have no effect during simulation.";
constexpr const wchar_t* kMarkerNoPedestrianTypesText =
    L"A conflict marker of %s %s does not affect any pedestrian types. The conflict marker will have no effect during "
    L"simulation.";
constexpr const wchar_t* kMarkerNoVehicleTypesText =
    L"A conflict marker of %s %s does not affect any vehicle types. The conflict marker will have no effect during "
    L"simulation.";

// Holds the list that SetPreSimChecks replaces and PreSimChecker_CheckNetwork reads. As a local
// static it is built on the first call, so it is ready even when that call comes during static
// initialisation elsewhere. It starts empty, which stands for the standard checks.
PreSimCheckList& installedChecks() {
  static PreSimCheckList checks;
  return checks;
}

// A length as the check messages show it: formatted as a link's 2D length
// with display units, so in the network's unit for short lengths (m or ft)
// with that unit, to the centimetre.
std::wstring formatLength(const CNetwork& network, double metres) {
  constexpr int kLengthDecimals = 2;
  // A local copy is adjusted, so the attribute's own format is not affected by the display
  // settings made here.
  CStringFormat format = CLink::GetAttrIF().Bind(kLinkLength2DAttr).GetStringFormat();
  format.SetDisplayUnits(true);
  format.SetDecimals(kLengthDecimals);
  // The converter gets the format by address. The format is declared first and so is destroyed
  // last, which keeps the address valid for the converter's whole life. The cast is needed because
  // the network arrives here as const.
  core::ConverterRef converter(CConversionRegistry::GetConverter(
      ValueCodeOf<double>(), ValueCodeOf<std::wstring>(), const_cast<CNetwork*>(&network), nullptr, &format));
  return converter.FormatDouble(metres);
}

// The text by which messages name one object: its number, and its name when
// it has one.
std::wstring objectDisplayText(uint32_t number, const std::string& name) {
  std::wstring text = std::to_wstring(number);
  if (!name.empty()) text += L": " + ZUtils::Utf8ToWide(name);
  return text;
}
template <class T>
std::wstring objectDisplayText(const T& object) {
  return objectDisplayText(object.GetNo(), object.name);
}

// The name by which messages introduce an object of a type.
std::wstring typeDisplayName(int32_t typeNumber) {
  // The routing decisions and other types listed here get a readable name. The empty string
  // returned for the rest is a signal to the template below, not a text for a message.
  switch (typeNumber) {
    case kNetObjectTypeVehicleRoutingDecisionStatic: return L"Static vehicle routing decision";
    case kNetObjectTypeVehicleRoutingDecisionManagedLanes: return L"Managed lanes vehicle routing decision";
    case kNetObjectTypeVehicleRoutingDecisionParking: return L"Parking lot vehicle routing decision";
    case kNetObjectTypeVehicleRoutingDecisionPartial: return L"Partial vehicle routing decision";
    case kNetObjectTypeVehicleRoutingDecisionPartialPT: return L"Partial PT vehicle routing decision";
    case kNetObjectTypeVehicleRoutingDecisionDynamic: return L"Dynamic vehicle routing decision";
    case kNetObjectTypeDesSpeedDecision: return L"Desired speed decision";
    case kNetObjectTypePriorityRule: return L"Priority rule";
    case kNetObjectTypeSignalHead: return L"Signal head";
    case kNetObjectTypeDetector: return L"Detector";
    case kNetObjectTypePedestrianRoutingDecisionStatic: return L"Static pedestrian routing decision";
    case kNetObjectTypePedestrianRoutingDecisionPartial: return L"Partial pedestrian routing decision";
    default: return {};
  }
}
// Any other type by the name the network file gives it ("link").
template <class T>
std::wstring typeDisplayName(const T&) {
  // The argument serves just to deduce T; the number and the element name come from the class
  // itself. The table is asked first, and the element name fills in when it has no entry.
  const std::wstring name = typeDisplayName(T::kTypeIdentifier);
  return name.empty() ? ZUtils::Utf8ToWide(T::GetAttrIF().GetElementName()) : name;
}

// An affected-types relation selects nothing when its all-types flag is off
// and its set is empty.
bool selectsNoVehicleClass(bool allVehTypes, const std::vector<uint32_t>& vehClasses) {
  // Works on a flag and a list of numbers, so it serves pedestrian classes and PT lines as well,
  // in spite of its name. With the flag on, the content of the list does not matter.
  return !allVehTypes && vehClasses.empty();
}

// Stops at the first match and returns false for a network without links. The predicate is a plain
// function pointer, so a lambda passed here cannot capture anything.
bool anyLink(const CNetwork& network, bool (*predicate)(const CLink&)) {
  for (const CLink& link : network.GetLinkManager())
    if (predicate(link)) return true;
  return false;
}

// The first connector that leaves `link` at or downstream of `pos`, or null.
const CLink* nextOutboundConnectorDownstream(const CNetwork& network, const CLink& link, double pos) {
  // Scans the links for the smallest start position that is not below pos, so the order in the
  // manager does not matter. With pos 50 and connectors at 40, 80 and 65, the one at 65 is
  // returned. If two start at the same place, the first one met is kept.
  const CLink* next = nullptr;
  for (const CLink& connector : network.GetLinkManager()) {
    if (!connector.IsConnector() || connector.GetFromLink() != &link || connector.GetFromX() < pos) continue;
    if (!next || connector.GetFromX() < next->GetFromX()) next = &connector;
  }
  return next;
}

void PreSimChecker_LogDecisionTooClose(const CNetwork& network, ZMessaging::MessageContext& context,
                                       const CNetObjectKey& key, const std::wstring& typeName,
                                       const std::wstring& objectText, bool onConnector, double distance) {
  // On a connector the text speaks of the distance to its end, otherwise of the distance to the
  // first connector. Both texts take the same three arguments, so one call serves both.
  const wchar_t* format = onConnector ? L"%s %s liegt nur %s vor Ende der Verbindungsstrecke."
                                      : L"%s %s liegt nur %s vor der ersten Verbindungsstrecke.";
  PreSimChecker_LogObjectWarning3(context, key, format, typeName, objectText, formatLength(network, distance));
}

// One member of the decision check: every decision of type T whose next
// outbound connector starts less than maxDistance downstream of it.
template <class T>
void checkDecisionsBeforeConnectors(const CNetwork& network, double maxDistance, ZMessaging::MessageContext& context) {
  for (const T& decision : network.GetManager<T>()) {
    const CLink* link = decision.GetLink();
    if (!link) continue;
    // Decisions without a link or without a connector ahead are left out. The distance cannot be
    // negative, because the search returns connectors at or after the decision.
    const CLink* connector = nextOutboundConnectorDownstream(network, *link, decision.GetPosition());
    if (!connector) continue;
    const double distance = connector->GetFromX() - decision.GetPosition();
    // A distance equal to maxDistance is accepted. With 5 m per step, a decision at 96 and a
    // connector at 100 are 4 m apart and reported; a decision at 95 is not.
    if (distance < maxDistance)
      PreSimChecker_LogDecisionTooClose(network, context, decision.GetCombinedKey(), typeDisplayName(decision),
                                        objectDisplayText(decision), link->IsConnector(), distance);
  }
}

// The members of the affected-types check, in their order.
void affectedTypesOfDynamicRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  // The warning goes under the decision's own key, and the walk continues, so each decision
  // without a class is reported.
  for (const CVehicleRoutingDecisionDynamic& decision : network.GetManager<CVehicleRoutingDecisionDynamic>())
    if (selectsNoVehicleClass(decision.allVehTypes, decision.vehClasses))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoVehicleTypesText,
                                     typeDisplayName(decision), objectDisplayText(decision));
}

// Looks at the class selection alone; a missing facility or route is reported by
// PreSimChecker_CheckManagedLanesDecisions, so one decision can appear under both checks.
void affectedTypesOfManagedLanesRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const auto& decision : network.GetManager<CVehicleRoutingDecisionManagedLanes>())
    if (selectsNoVehicleClass(decision.allVehTypes, decision.vehClasses))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoVehicleTypesText,
                                     typeDisplayName(decision), objectDisplayText(decision));
}

void affectedTypesOfParkingRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CVehicleRoutingDecisionParking& decision : network.GetManager<CVehicleRoutingDecisionParking>())
    if (selectsNoVehicleClass(decision.allVehTypes, decision.vehClasses))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoVehicleTypesText,
                                     typeDisplayName(decision), objectDisplayText(decision));
}

void affectedTypesOfPartialRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CVehicleRoutingDecisionPartial& decision : network.GetManager<CVehicleRoutingDecisionPartial>())
    if (selectsNoVehicleClass(decision.allVehTypes, decision.vehClasses))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoVehicleTypesText,
                                     typeDisplayName(decision), objectDisplayText(decision));
}

void affectedTypesOfStaticRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CVehicleRoutingDecisionStatic& decision : network.GetManager<CVehicleRoutingDecisionStatic>())
    if (selectsNoVehicleClass(decision.allVehTypes, decision.vehClasses))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoVehicleTypesText,
                                     typeDisplayName(decision), objectDisplayText(decision));
}

// Priority rules and signal heads: the pedestrian classes when the object is
// used for pedestrians, else the vehicle classes.
template <class T>
void affectedTypesOfVehicleOrPedestrianObjects(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const T& object : network.GetManager<T>()) {
    // The usage decides which selection counts. A pedestrian object leaves the loop body here, so
    // an empty vehicle selection on it gives no warning, and the reverse holds for vehicle
    // objects.
    if (object.GetUseForPedestrians()) {
      if (selectsNoVehicleClass(object.allPedTypes, object.pedClasses))
        PreSimChecker_LogObjectWarning(context, object.GetCombinedKey(), kNoPedestrianTypesText,
                                       typeDisplayName(object), objectDisplayText(object));
      continue;
    }
    if (selectsNoVehicleClass(object.allVehTypes, object.vehClasses))
      PreSimChecker_LogObjectWarning(context, object.GetCombinedKey(), kNoVehicleTypesText, typeDisplayName(object),
                                     objectDisplayText(object));
  }
}

// A conflict marker is named by the priority rule that owns it.
void affectedTypesOfConflictMarkers(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CPriorityRule& rule : network.GetManager<CPriorityRule>()) {
    // Markers are tested separately from the rule, with their own usage flag and classes. Two
    // empty markers of one rule give two warnings with the same text, since the text names just
    // the rule.
    for (const auto& marker : rule.GetConflictMarkers()) {
      if (marker->GetUseForPedestrians()) {
        if (selectsNoVehicleClass(marker->allPedTypes, marker->pedClasses))
          PreSimChecker_LogObjectWarning(context, rule.GetCombinedKey(), kMarkerNoPedestrianTypesText,
                                         typeDisplayName(rule), objectDisplayText(rule));
        continue;
      }
      if (selectsNoVehicleClass(marker->allVehTypes, marker->vehClasses))
        PreSimChecker_LogObjectWarning(context, rule.GetCombinedKey(), kMarkerNoVehicleTypesText,
                                       typeDisplayName(rule), objectDisplayText(rule));
    }
  }
}

// A vehicle detector has no class restriction in the model (it detects every
// vehicle class) and an empty PT-line list means every line, so only a
// detector for pedestrians can select nothing.
void affectedTypesOfDetectors(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CDetector& detector : network.GetManager<CDetector>())
    if (detector.detectPeds && selectsNoVehicleClass(detector.allPedTypes, detector.pedClasses))
      PreSimChecker_LogObjectWarning(context, detector.GetCombinedKey(), kNoPedestrianTypesText,
                                     typeDisplayName(detector), objectDisplayText(detector));
}

// A decision that lists no line, and is not for all lines, serves none.
void affectedTypesOfPartialPTRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CVehicleRoutingDecisionPartialPT& decision : network.GetManager<CVehicleRoutingDecisionPartialPT>())
    if (selectsNoVehicleClass(decision.allPTLines, decision.ptLines))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoPTLinesText, typeDisplayName(decision),
                                     objectDisplayText(decision));
}

// Static decisions are walked before partial ones, so their warnings come first. Whether the
// decisions have routes or volume is a matter for PreSimChecker_CheckPedestrianRoutingDecisions.
void affectedTypesOfPedestrianRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CPedestrianRoutingDecisionStatic& decision : network.GetManager<CPedestrianRoutingDecisionStatic>())
    if (selectsNoVehicleClass(decision.allPedTypes, decision.pedClasses))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoPedestrianTypesText,
                                     typeDisplayName(decision), objectDisplayText(decision));
  for (const CPedestrianRoutingDecisionPartial& decision : network.GetManager<CPedestrianRoutingDecisionPartial>())
    if (selectsNoVehicleClass(decision.allPedTypes, decision.pedClasses))
      PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(), kNoPedestrianTypesText,
                                     typeDisplayName(decision), objectDisplayText(decision));
}

}  // namespace

// The format has to contain two "%s" places, filled with first and then second. The key ties the
// message to its object, independently of what the text says.
void PreSimChecker_LogObjectWarning(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                    const std::wstring& format, const std::wstring& first, const std::wstring& second) {
  LogWarningForObjectInContext(context, key, format, first, second);
}

// Differs from the warning in severity alone. Logging does not fail a check by itself; the caller
// still has to return false.
void PreSimChecker_LogObjectError(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                  const std::wstring& format, const std::wstring& first, const std::wstring& second) {
  LogCriticalForObjectInContext(context, key, format, first, second);
}

void PreSimChecker_LogObjectWarning3(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                     const std::wstring& format, const std::wstring& first, const std::wstring& second,
                                     const std::wstring& third) {
  LogWarningForObjectInContext(context, key, format, first, second, third);
}

// The number comes last, so its "%lu" has to be the last placeholder. The cast gives the argument
// the type that this placeholder expects.
void PreSimChecker_LogObjectWarning4(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                     const std::wstring& format, const std::wstring& first, const std::wstring& second,
                                     const std::wstring& third, uint32_t number) {
  LogWarningForObjectInContext(context, key, format, first, second, third, static_cast<unsigned long>(number));
}

void PreSimChecker_CheckEvaluationRecords(CNetwork& network, ZMessaging::MessageContext& context) {
  const CEvaluation& evaluation = network.GetEvaluation();
  // A record that is switched on needs at least one link that collects for it. The flag is tested
  // first, so the links are not walked for a record that is off.
  if (evaluation.vehRecActive && !anyLink(network, [](const CLink& l) { return l.vehRecActive; }))
    LogWarningInContext(context, L"The vehicle record is active, but no links collect data for the vehicle record.");
  if (evaluation.laneChangesActive && !anyLink(network, [](const CLink& l) { return l.lnChgEvalActive; }))
    LogWarningInContext(context, L"The lane change record is active, but no links collect lane change data.");
  if (evaluation.linkResActive && !anyLink(network, [](const CLink& l) { return l.linkEvalActive; }))
    LogWarningInContext(context, L"The link evaluation is active, but no links collect result data.");
  if (evaluation.GetPedestrianRecordActive()) {
    bool collects = false;
    // The assignment inside the condition is intended: it stores the area's flag and leaves the
    // loop once it is true. After the loop, collects is true exactly if some area records. With no
    // areas it stays false and the ramps are searched.
    for (const CPedestrianArea& area : network.GetManager<CPedestrianArea>())
      if ((collects = area.pedRecActive)) break;
    if (!collects)
      for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>())
        if ((collects = ramp.pedRecActive)) break;
    if (!collects)
      LogWarningInContext(context,
                          L"The pedestrian record is active, but no areas or ramps collect data for the pedestrian record.");
  }
  // The grid colour-scheme test looks at open network editors; the headless
  // program has none.
}

void PreSimChecker_CheckVehicleTypeClasses(CNetwork& network, ZMessaging::MessageContext& context) {
  const CVehicleClassManager& classes = network.GetVehicleClassManager();
  int count = 0;
  std::wstring list;
  for (const CVehicleType& type : network.GetVehicleTypeManager()) {
    // A type is accepted as soon as one class contains it; how many do makes no difference.
    if (classes.GetFirstVehicleClassContainingType(&type)) continue;
    ++count;
    if (count == 1) {
      list = objectDisplayText(type);
    } else if (count > kMaxListedVehicleTypes) {
      // The eleventh type found adds the dots and ends the walk, so twelve unassigned types give
      // ten names followed by " ... ". The count is then 11 rather than the true total, which is
      // enough to choose between the singular and plural texts below.
      list += L" ... ";
      break;
    } else {
      list += L", " + objectDisplayText(type);
    }
  }
  if (count == 1)
    LogWarningInContext(context, L"Der Fahrzeugtyp %s ist keiner Fahrzeugklasse zugeordnet.", list);
  else if (count > 1)
    LogWarningInContext(context, L"Die Fahrzeugtypen %s sind keiner Fahrzeugklasse zugeordnet.", list);
}

void PreSimChecker_CheckConnectorLoops(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CLink& link : network.GetLinkManager()) {
    // A missing start link is excluded before the comparison, because two missing ends would count
    // as the same link.
    if (!link.IsConnector() || !link.GetFromLink() || link.GetFromLink() != link.GetToLink()) continue;
    const double from = link.GetFromX();
    const double to = link.GetToX();
    // The end must lie at the start or less than the tolerance before it. From 100 m to 99.5 m is
    // reported, since 99.5 + 1 exceeds 100. From 100 m to 99 m is not, and neither is an end
    // further downstream, such as 100.5 m.
    if (to <= from && to + kConnectorLoopToleranceM > from) {
      PreSimChecker_LogObjectWarning4(context, link.GetCombinedKey(),
                                      L"Verbindungsstrecke %s führt von Koordinate %s nach Koordinate %s auf der "
                                      L"gleichen Strecke %lu. Dies kann zu extrem langsamen Simulationen führen.",
                                      objectDisplayText(link), formatLength(network, from),
                                      formatLength(network, to),
                                      link.GetFromLink()->GetNo());
    }
  }
}

double GetMaxDistInTimestep(const CNetwork& network) {
  const double maxDesiredSpeed = network.GetDesSpeedDistributionManager().GetMaxDesiredSpeed_in_mps();  // m/s
  // The negative result means that no distance can be given, and callers have to test for it
  // before comparing.
  if (maxDesiredSpeed <= 0.0) return -1.0;
  const uint32_t resolution = network.GetSimulation().simRes;
  // The fastest desired speed divided by the steps per second: 50 m/s at 10 steps gives 5 m. A
  // resolution of 0 is treated as one step per second, which avoids dividing by zero.
  return resolution > 0 ? maxDesiredSpeed / resolution : maxDesiredSpeed;
}

void PreSimChecker_CheckDecisionsBeforeConnectors(CNetwork& network, ZMessaging::MessageContext& context) {
  const double maxDistance = GetMaxDistInTimestep(network);
  // Without a usable distance, the check ends silently. The calls below fix the order of the
  // messages, with desired speed decisions first; another decision type joins the check by a
  // further call here.
  if (maxDistance <= 0.0) return;
  checkDecisionsBeforeConnectors<CDesSpeedDecision>(network, maxDistance, context);
  checkDecisionsBeforeConnectors<CVehicleRoutingDecisionDynamic>(network, maxDistance, context);
  checkDecisionsBeforeConnectors<CVehicleRoutingDecisionManagedLanes>(network, maxDistance, context);
  checkDecisionsBeforeConnectors<CVehicleRoutingDecisionPartial>(network, maxDistance, context);
  checkDecisionsBeforeConnectors<CVehicleRoutingDecisionPartialPT>(network, maxDistance, context);
  checkDecisionsBeforeConnectors<CVehicleRoutingDecisionStatic>(network, maxDistance, context);
  checkDecisionsBeforeConnectors<CVehicleRoutingDecisionParking>(network, maxDistance, context);
}

void PreSimChecker_CheckManagedLanesDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const auto& decision : network.GetManager<CVehicleRoutingDecisionManagedLanes>()) {
    // Captures the current decision by reference and supplies its number, so each text passed in
    // needs exactly one "%lu".
    auto log = [&](const wchar_t* text) {
      LogWarningForObjectInContext(context, decision.GetCombinedKey(), std::wstring(text),
                                   static_cast<unsigned long>(decision.GetNo()));
    };
    // The facility and the routes are judged independently, so one decision can give two warnings.
    // The three route texts below exclude one another: with both routes missing, the first covers
    // them and the single ones are not repeated.
    if (!decision.GetManagedLanesFacility()) log(L"Managed lanes decision %lu: no managed lanes facility assigned.");
    const bool managed = decision.GetRoute(ManagedLaneTypeManaged) != nullptr;
    const bool general = decision.GetRoute(ManagedLaneTypeGeneralPurpose) != nullptr;
    if (!managed && !general) log(L"Managed lanes decision %lu has no routes.");
    else if (!managed) log(L"Managed lanes decision %lu has no managed route.");
    else if (!general) log(L"Managed lanes decision %lu has no GP route.");
  }
}

bool PreSimChecker_CheckVehicleRoutes(CNetwork& network, ZMessaging::MessageContext& context) {
  // Both ways out return true, so this step cannot stop a start although its list entry is
  // blocking. The difference is the warning that is given when there is no editor.
  if (!GetNetEditor(network)) {
    LogWarningInContext(
        context,
        std::wstring(L"In order to check the vehicle routes, a network window must be open. The routes will not be checked."));
    return true;
  }
  // The route check is an action of the network editor's own library, which
  // the program's front ends do not offer: it cannot act, so the start goes
  // ahead.
  return true;
}

void PreSimChecker_CheckTravelTimeMeasurements(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CVehicleTravelTimeMeasurement& measurement : network.GetManager<CVehicleTravelTimeMeasurement>()) {
    if (!measurement.StartAndEndOnSameLocation()) continue;
    LogWarningForObjectInContext(context, measurement.GetCombinedKey(),
                                 L"The vehicle travel time measurement %s starts and ends on the same location. No "
                                 L"data will be collected for this measurement.",
                                 objectDisplayText(measurement));
  }
}

bool PreSimChecker_CheckDynamicAssignment(CNetwork& network, ZMessaging::MessageContext& context) {
  const CDynamicAssignment& assignment = network.GetDynamicAssignment();
  // When the assignment is not in use, its settings are not looked at, so bad intervals there
  // neither log nor block.
  if (!assignment.UseDynamicAssignment()) return true;
  // The assignment's time step divides the simulation second by these three
  // intervals, so a run with one of them at 0 cannot start.
  bool passed = true;
  // An interval that is not positive fails the check, whereas one longer than the run gives just a
  // warning: 900 against a period of 600 still passes. The else keeps an invalid interval from
  // being compared with the period.
  if (assignment.evalInt <= 0) {
    LogCriticalInContext(context, L"Das Bewertungs-Zeitintervall der dynamischen Umlegung muss größer als 0 sein.");
    passed = false;
  } else if (network.GetSimulation().simPeriod < assignment.evalInt) {
    LogWarningInContext(context,
                        L"Das Bewertungs-Zeitintervall der dynamischen Umlegung ist größer als die Simulationsdauer.");
  }
  const int32_t guidanceIntervals[] = {assignment.routeGuid1Int, assignment.routeGuid2Int};
  // Counts from 1 because the number appears in the message, hence the - 1 for the array. Both
  // intervals are tested, so two bad ones give two messages.
  for (int system = 1; system <= 2; ++system) {
    if (guidanceIntervals[system - 1] > 0) continue;
    LogCriticalInContext(context, L"Das Intervall der Routenführung %d der dynamischen Umlegung muss größer als 0 sein.",
                         system);
    passed = false;
  }
  for (const CVehicleRoutingDecisionDynamic& decision : network.GetManager<CVehicleRoutingDecisionDynamic>()) {
    const CParkingLot* lot = decision.GetStrategyParkingLot();
    // Reports a decision when its strategy names a parking lot and that lot has no zone. A
    // decision without a lot is skipped, which also keeps the dereference below valid. The warning
    // does not change the result.
    if (decision.GetStrategy() != DynamicRoutingStrategySpecifiedParkingLot || !lot || lot->HasZone()) continue;
    PreSimChecker_LogObjectWarning(context, decision.GetCombinedKey(),
                                   L"The dynamic routing decision %s references parking lot %s which cannot be used "
                                   L"for dynamic assignment. The decision will be ignored. In order to activate this "
                                   L"parking lot for dynamic assignment, please assign a zone to it.",
                                   objectDisplayText(decision), objectDisplayText(*lot));
  }
  return passed;
}

bool PreSimChecker_CheckExternalDriverModelThreads(CNetwork& network) {
  // The thread count is tested first because one thread is compatible with the external models;
  // the vehicle types then need not be walked.
  if (kernel::GetNumberOfThreads(network) <= 1) return true;
  for (const CVehicleType& type : network.GetVehicleTypeManager()) {
    if (!type.UsesExternalDriverModel()) continue;
    // Logged once, without a message context, and the walk ends here.
    LogCritical(L"External driver model DLL interface does not work with multiple cores.");
    return false;
  }
  return true;
}

void PreSimChecker_CheckAffectedTypes(CNetwork& network, ZMessaging::MessageContext& context) {
  using Member = void (*)(CNetwork&, ZMessaging::MessageContext&);
  // The order of this table is the order of the warnings. An entry has to match the Member
  // signature, and a template has to be listed once for each type it should cover, as with
  // priority rules and signal heads.
  static constexpr Member kMembers[] = {
      &affectedTypesOfDynamicRoutingDecisions,
      &affectedTypesOfManagedLanesRoutingDecisions,
      &affectedTypesOfParkingRoutingDecisions,
      &affectedTypesOfPartialRoutingDecisions,
      &affectedTypesOfStaticRoutingDecisions,
      &affectedTypesOfVehicleOrPedestrianObjects<CPriorityRule>,
      &affectedTypesOfVehicleOrPedestrianObjects<CSignalHead>,
      &affectedTypesOfConflictMarkers,
      &affectedTypesOfDetectors,
      &affectedTypesOfPartialPTRoutingDecisions,
      &affectedTypesOfPedestrianRoutingDecisions,
  };
  for (Member member : kMembers) member(network, context);
}

bool PreSimChecker_CheckAnimationRecordings(CNetwork& network) {
  ZMessaging::MessageContext own;
  // File names in their order, each with the numbers of the recordings
  // switched on for it, in the order they were met.
  std::map<std::string, std::vector<uint32_t>> numbersByFile;
  // Recordings that are off do not count, since they write nothing. The key is the full name built
  // from the network's last file name, and two recordings clash when those strings are equal.
  for (const CANIRecording& recording : network.GetManager<CANIRecording>())
    if (recording.active)
      numbersByFile[recording.GetFullFileName(network.GetLastFileName())].push_back(recording.GetNo());
  bool passed = true;
  for (const auto& [file, numbers] : numbersByFile) {
    // A file with one recording is fine. A stored list has at least one number, so front is valid.
    // If recordings 2, 5 and 7 are active and 2 and 7 share a file, one message lists "2, 7".
    if (numbers.size() < 2) continue;
    std::wstring list = std::to_wstring(numbers.front());
    for (std::size_t i = 1; i < numbers.size(); ++i) list += L", " + std::to_wstring(numbers[i]);
    LogCriticalInContext(own,
                         L"Animation recordings %s are all set to the same file name \"%s\". Multiple animation "
                         L"recordings can't write to the same file.",
                         list, ZUtils::Utf8ToWide(file));
    passed = false;
  }
  return passed;
}

PreSimCheckList StandardPreSimChecks() {
  using Ctx = ZMessaging::MessageContext;
  // Turns a check that returns nothing into one that returns true, so that it fits the list. The
  // inner lambda copies the function pointer and therefore stays valid after this function has
  // returned.
  auto report = [](void (*check)(CNetwork&, Ctx&)) {
    return [check](CNetwork& n, Ctx& c) {
      check(n, c);
      return true;
    };
  };
  // An entry gives a name, whether a false result blocks the start, and the function to run, in
  // the order of execution. The flag alone does not make a check stop a run: several blocking
  // entries, such as CheckEscalatorWidths, return true in each case. Checks without a context
  // parameter are wrapped in a lambda that ignores the one passed in.
  return {
      {"CheckEvaluationRecords", false, report(&PreSimChecker_CheckEvaluationRecords)},
      {"CheckVehicleTypeClasses", false, report(&PreSimChecker_CheckVehicleTypeClasses)},
      {"CheckConnectorLoops", false, report(&PreSimChecker_CheckConnectorLoops)},
      {"CheckDecisionsBeforeConnectors", false, report(&PreSimChecker_CheckDecisionsBeforeConnectors)},
      {"CheckManagedLanesDecisions", false, report(&PreSimChecker_CheckManagedLanesDecisions)},
      {"CheckVehicleRoutes", true, &PreSimChecker_CheckVehicleRoutes},
      {"CheckTravelTimeMeasurements", false, report(&PreSimChecker_CheckTravelTimeMeasurements)},
      {"CheckDynamicAssignment", true, &PreSimChecker_CheckDynamicAssignment},
      {"CheckExternalDriverModelThreads", true, [](CNetwork& n, Ctx&) { return PreSimChecker_CheckExternalDriverModelThreads(n); }},
      {"CheckAffectedTypes", false, report(&PreSimChecker_CheckAffectedTypes)},
      {"CheckPedestrianSpeeds", true, &PreSimChecker_CheckPedestrianSpeeds},
      {"CheckEscalatorWidths", true, &PreSimChecker_CheckEscalatorWidths},
      {"CheckEscalatorSpeeds", true, &PreSimChecker_CheckEscalatorSpeeds},
      {"CheckObstaclesOnRamps", true, [](CNetwork& n, Ctx&) { return PreSimChecker_CheckObstaclesOnRamps(n); }},
      {"CheckPedestrianInputRouting", true,
       [](CNetwork& n, Ctx&) { return PreSimChecker_CheckPedestrianInputRouting(n); }},
      {"CheckPedestrianRoutingDecisions", true, &PreSimChecker_CheckPedestrianRoutingDecisions},
      {"CheckPlatformEdges", false, report(&PreSimChecker_CheckPlatformEdges)},
      {"CheckAlightingRoutes", false, report(&PreSimChecker_CheckAlightingRoutes)},
      {"CheckWaitingAreas", false, report(&PreSimChecker_CheckWaitingAreas)},
      {"CheckAnimationRecordings", true, [](CNetwork& n, Ctx&) { return PreSimChecker_CheckAnimationRecordings(n); }},
  };
}

// Returns the previous list, so a caller can put it back afterwards. An empty list brings the
// standard checks back; it does not switch checking off.
PreSimCheckList SetPreSimChecks(PreSimCheckList checks) { return std::exchange(installedChecks(), std::move(checks)); }

bool PreSimChecker_CheckNetwork(CNetwork& network, ZMessaging::MessageContext& context) {
  // Works on its own copy, so a check that calls SetPreSimChecks changes later runs and not the
  // list being walked here.
  const PreSimCheckList checks = installedChecks().empty() ? StandardPreSimChecks() : installedChecks();
  bool passed = true;
  // Every step runs, whatever an earlier one found.
  for (const PreSimCheck& check : checks) {
    // An entry without a function counts as passed, and the test keeps it from being called.
    const bool ok = check.run ? check.run(network, context) : true;
    // The result of an entry that is not blocking is dropped here, so such a check can make itself
    // known just through its messages. Once passed is false, nothing sets it back.
    if (check.blocking && !ok) passed = false;
  }
  return passed;
}

}  // namespace zolvan::run
