/*
 * Turns pedestrian callbacks into system log lines about the objects and routes a pedestrian
 * passes through. Each handler first asks logs(), so for a pedestrian that is not being followed
 * it returns before any text is built. Objects get their text from objectText and routes from
 * routeText; both fall back to the same placeholder, so a null or unlisted object still gives a
 * complete message. The handlers keep no state between calls, and the log shows events simply in
 * the order the callbacks arrive.
 */
#include "evaluation/pedestrian/diagnostics_listener.h"

#include "services/gui_settings.h"
#include "core/message_log.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "platform/netmodel/section.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/text_conversion.h"

namespace zolvan::evaluation {
namespace {

std::wstring unknown() { return L"<unknown>"; }

// Tries the typed lookups first and then falls back to the type number. The names come as UTF-8
// and are widened here, because the log texts are wide strings.
std::wstring objectText(const CNetObjectRef& object) {
  if (const auto* area = object.Get<CPedestrianArea>()) return ZUtils::Utf8ToWide(area->GetDisplayText());
  if (const auto* ramp = object.Get<CPedestrianRamp>()) return ZUtils::Utf8ToWide(ramp->GetDisplayText());
  if (const auto* section = object.Get<CSection>()) return ZUtils::Utf8ToWide(section->GetDisplayText());
  // Links are named by their combined key. The second condition guards the dereference below, so a
  // link reference without an object ends up as the placeholder.
  if (object.GetTypeNumber() == kNetObjectTypeLink && object.GetObject())
    return L"Link " + ZUtils::Utf8ToWide(object.GetObject()->GetCombinedKey().ToString());
  // The ground where pedestrians meet a detector, a priority rule, a
  // conflict marker or a conflict area reads as that object.
  switch (object.GetTypeNumber()) {
    case kNetObjectTypePedGeometryDetector:
    case kNetObjectTypePedGeometryPriorityRule:
    case kNetObjectTypePedGeometryConflictMarker:
    case kNetObjectTypePedGeometryLaneConflict:
      // The static_cast relies on these four type numbers standing only for
      // CPedestrianSimulationGeometry objects; adding a case for another class here would make it
      // invalid. A null object falls through to the placeholder.
      if (const auto* geometry = static_cast<const CPedestrianSimulationGeometry*>(object.GetObject())) {
        const CNetObjectBase& owner = geometry->GetOwner();
        // Joins the owner's element name and key with a space: element name "Detector" and key "3"
        // read "Detector 3".
        return ZUtils::Utf8ToWide(owner.GetAttrIFBase().GetElementName() + " " + owner.GetCombinedKey().ToString());
      }
      break;
    default:
      break;
  }
  return unknown();
}

std::wstring routeText(const CPedestrianRoute* route) {
  return route ? ZUtils::Utf8ToWide(route->GetDisplayText()) : unknown();
}

}  // namespace

// An empty set gives "()", so the messages stay well formed when nothing was entered or left.
std::wstring NetObjectListText(const pedestrians::NetObjectSet& objects) {
  std::wstring text = L"(";
  bool first = true;
  for (const CNetObjectRef& object : objects) {
    if (!first) text += L",";
    text += objectText(object);
    // Cleared after the first object, so that commas stand only between entries.
    first = false;
  }
  return text + L")";
}

// The setting is checked first, so while it is off no event pays for the selection lookup.
bool CPedestrianDiagnosticsListener::logs(const pedestrians::CPedestrianSimData& pedestrian) {
  if (!GuiSettings::CDiagnostics::LogPedestrianDetailedRoute()) return false;
  return CViewManager::GetViewManager().GetSelectionManager().IsSelected(kNetObjectTypePedestrian,
                                                                        pedestrian.GetNumber());
}

void CPedestrianDiagnosticsListener::PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                                                 const pedestrians::NetObjectSet& entered,
                                                                 const pedestrians::NetObjectSet& left) {
  if (!logs(pedestrian)) return;
  const uint32_t number = pedestrian.GetNumber();
  // Both lines are written on every change, even if one set is empty; a pedestrian entering its
  // first object logs "()" as left.
  LogSystem(L"Pedestrian %lu left net objects %s.", number, NetObjectListText(left));
  LogSystem(L"Pedestrian %lu entered net objects %s.", number, NetObjectListText(entered));
}

void CPedestrianDiagnosticsListener::PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) {
  if (!logs(pedestrian)) return;
  // This callback is handed no object set, so the list comes from the pedestrian itself and shows
  // what it holds at the time of the call.
  LogSystem(L"Pedestrian %lu got deleted from net objects %s.", pedestrian.GetNumber(),
            NetObjectListText(pedestrian.GetNetObjects()));
}

void CPedestrianDiagnosticsListener::PedestrianGetsInsertedAtInput(const CPedestrianRouteStatic* route,
                                                                   const pedestrians::CPedestrianSimData& pedestrian) {
  if (!logs(pedestrian)) return;
  // A null route gives a null decision and that a null origin, so the single test of origin below
  // covers a gap anywhere in the chain.
  const CPedestrianRoutingDecisionStatic* decision = route ? route->GetRoutingDecision() : nullptr;
  const CPedestrianArea* origin = decision ? decision->area.get() : nullptr;
  if (origin)
    LogSystem(L"Pedestrian %lu started from origin %s with route %s.", pedestrian.GetNumber(),
              ZUtils::Utf8ToWide(origin->GetDisplayText()), routeText(route));
  else
    LogSystem(L"Pedestrian %lu started from origin with route %s.", pedestrian.GetNumber(), routeText(route));
}

void CPedestrianDiagnosticsListener::PedestrianStartsRoute(const CPedestrianRoute* route,
                                                           const pedestrians::CPedestrianSimData& pedestrian) {
  if (logs(pedestrian)) LogSystem(L"Pedestrian %lu started route %s.", pedestrian.GetNumber(), routeText(route));
}

void CPedestrianDiagnosticsListener::PedestrianFinishesRoute(const CPedestrianRoute* route,
                                                             const pedestrians::CPedestrianSimData& pedestrian) {
  if (logs(pedestrian)) LogSystem(L"Pedestrian %lu finished route %s.", pedestrian.GetNumber(), routeText(route));
}

void CPedestrianDiagnosticsListener::PedestrianSkipsRouteLocation(const CPedestrianRouteLocation& location,
                                                                  const pedestrians::CPedestrianSimData& pedestrian) {
  // The skipped place is an area or a ramp, which objectText names by its display text.
  if (logs(pedestrian))
    LogSystem(L"Pedestrian %lu skipped route location %s.", pedestrian.GetNumber(),
              objectText(location.GetAreaOrRamp()));
}

void CPedestrianDiagnosticsListener::PedestrianFinishesSkippedRoute(const CPedestrianRoute* route,
                                                                    const pedestrians::CPedestrianSimData& pedestrian) {
  // Worded exactly as in PedestrianFinishesRoute, so the two events read alike in the log.
  if (logs(pedestrian)) LogSystem(L"Pedestrian %lu finished route %s.", pedestrian.GetNumber(), routeText(route));
}

}  // namespace zolvan::evaluation
