/*
 * Searches the network's public-transport stops for pedestrian settings that would not work in a
 * run, and logs a warning on the stop or area concerned. Three checks can be called independently:
 * one looks at a stop's areas, one at the routes leading on from platform edges, one at decisions
 * and route locations on waiting areas. They share no stored state, only the helpers that resolve
 * a stop's areas, visit its line stops and format the text. None of them returns a result, so
 * findings reach the caller only through the message context.
 */
#include "run/pt_stop_checks.h"

#include "core/message_factory.h"
#include "core/message_log.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/zutils/text_conversion.h"
#include "run/pedestrian_checks.h"

#include <map>
#include <utility>

namespace zolvan::run {
namespace {

// A stop with number 12 and name "Main" gives "12: Main"; with an empty name it gives just "12".
std::wstring display(uint32_t no, const std::string& name) {
  return ZUtils::Utf8ToWide(name.empty() ? std::to_string(no) : std::to_string(no) + ": " + name);
}

// The finished text goes in as an argument of "%s", not as the format, so a percent sign in a stop
// or area name is not read as a placeholder.
void warn(ZMessaging::MessageContext& context, const CNetObjectKey& key, const std::wstring& message) {
  LogWarningForObjectInContext(context, key, L"%s", message);
}

// The stop's pedestrian areas that exist, in the stop's order.
std::vector<const CPedestrianArea*> areasOf(const CNetwork& network, const CPTStop& stop) {
  std::vector<const CPedestrianArea*> areas;
  // Numbers that no longer resolve to an area are skipped, so callers need no null test.
  for (uint32_t no : stop.pedAreas)
    if (const CPedestrianArea* area = network.GetManager<CPedestrianArea>().GetNoThrow(no)) areas.push_back(area);
  return areas;
}

// Calls f for the stop's line stops on the lines first, then for those on the routes of partial PT
// decisions. Stops are matched by address, so the stop must be the network's own object. f can run
// many times or not at all.
template <class F>
void forEachLineStopOf(const CNetworkBase& network, const CPTStop& stop, F f) {
  for (const CPTLine& line : network.GetManager<CPTLine>())
    for (const auto& lineStop : line.lineStops)
      if (lineStop->GetPTStop() == &stop) f(*lineStop);
  for (const CVehicleRoutingDecisionPartialPT& decision : network.GetManager<CVehicleRoutingDecisionPartialPT>())
    for (const auto& route : decision.routes)
      for (const auto& lineStop : route->partialLineStops)
        if (lineStop->GetPTStop() == &stop) f(*lineStop);
}

// Orders areas by number instead of address, so the warnings come out in the same order from run
// to run.
struct ByNumber {
  bool operator()(const CPedestrianArea* a, const CPedestrianArea* b) const { return a->GetNo() < b->GetNo(); }
};

}  // namespace

void PreSimChecker_CheckPlatformEdges(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CPTStop& stop : network.GetManager<CPTStop>()) {
    if (!stop.ServesPedestrians()) continue;
    int waiting = 0;
    bool edge = false;
    for (const CPedestrianArea* area : areasOf(network, stop)) {
      if (area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTPlatformEdge)) {
        edge = true;
        // One edge settles the stop, so the waiting count no longer matters. Two waiting areas
        // without an edge give a warning; a stop without waiting areas gives none.
        break;
      }
      if (area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting)) ++waiting;
    }
    if (waiting > 0 && !edge)
      warn(context, stop.GetCombinedKey(),
           ZMessaging::MakeMessage(
               L"There are no platform edges defined for PT Stop %s, pedestrians will not be able to board or alight.",
               display(stop.GetNo(), stop.name))
               .Get());
  }
}

// Adds to the set without clearing it, and leaves it unchanged when the stop belongs to no
// network. Line stops without an alighting composition contribute nothing.
void PreSimChecker_CollectAlightingPedestrianTypes(const CPTStop& stop, std::set<const CPedestrianType*>& types) {
  const CNetworkBase* network = stop.GetNetwork();
  if (!network) return;
  forEachLineStopOf(*network, stop, [&](const IPTLineStop& lineStop) {
    if (const CPedestrianComposition* composition = lineStop.alightPedComp.get())
      for (const CPedestrianType* type : composition->GetUsedPedestrianTypes()) types.insert(type);
  });
}

void PreSimChecker_CheckAlightingRoutes(CNetwork& network, ZMessaging::MessageContext& context) {
  // Keyed by area, so an edge shared by several stops is checked once, against the union of their
  // passenger types.
  std::map<const CPedestrianArea*, std::set<const CPedestrianType*>, ByNumber> typesByEdge;
  for (const CPTStop& stop : network.GetManager<CPTStop>()) {
    if (!stop.ServesPedestrians()) continue;
    bool alighting = false;
    forEachLineStopOf(network, stop, [&](const IPTLineStop& lineStop) {
      alighting = alighting || lineStop.alightLeft || lineStop.alightRight;
    });
    // Without a line stop that lets passengers out on either side, nobody needs a route onward
    // from this stop's edges.
    if (!alighting) continue;
    std::set<const CPedestrianType*> types;
    PreSimChecker_CollectAlightingPedestrianTypes(stop, types);
    for (const CPedestrianArea* area : areasOf(network, stop))
      if (area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTPlatformEdge))
        typesByEdge[area].insert(types.begin(), types.end());
  }
  // Coverage is asked for the whole run, from second 0 to the simulation period.
  const double end = static_cast<double>(network.GetSimulation().simPeriod);
  for (const auto& [area, types] : typesByEdge) {
    std::wstring coverage;
    if (PreSimChecker_CheckRouteCoverage(*area, types, 0.0, end, coverage)) continue;
    warn(context, area->GetCombinedKey(),
         coverage + L" " + ZMessaging::MakeMessage(L"For alighting pedestrians routes are needed at platforms.").Get() +
             L" " +
             ZMessaging::MakeMessage(
                 L"Passengers without a new route will leave the network upon arrival at the platform edge.")
                 .Get());
  }
}

void PreSimChecker_CheckWaitingAreas(CNetwork& network, ZMessaging::MessageContext& context) {
  // Sets keep an area with several decisions or timed locations down to one warning of each kind.
  std::set<const CPedestrianArea*, ByNumber> withDecisions;
  std::set<const CPedestrianArea*, ByNumber> withTimedLocations;
  for (const CPedestrianRoutingDecisionStatic& decision : network.GetManager<CPedestrianRoutingDecisionStatic>()) {
    const CPedestrianArea* area = decision.GetLocationArea();
    if (area && area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting)) withDecisions.insert(area);
    for (const auto& route : decision.routes)
      for (const CPedestrianRouteLocation* location : route->GetRouteLocations()) {
        const CPedestrianArea* on = location->area.get();
        if (on && on->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting) && on->GetDwellTimeDistribution())
          withTimedLocations.insert(on);
      }
  }
  const std::pair<const std::set<const CPedestrianArea*, ByNumber>*, const wchar_t*> reports[] = {
      {&withDecisions,
       L"The pedestrian area %s is a waiting area for public transport and has static pedestrian routing decisions on "
       L"it. Static pedestrian routing decisions do not have any effect on waiting areas."},
      {&withTimedLocations,
       L"The pedestrian area %s is a waiting area for public transport and has locations of pedestrian routes with "
       L"time distributions on it. The pedestrians will go to a random position on these areas before starting to "
       L"wait."},
  };
  // An area found in both sets gets both warnings, the one about decisions first.
  for (const auto& [areas, format] : reports)
    for (const CPedestrianArea* area : *areas)
      warn(context, area->GetCombinedKey(),
           ZMessaging::MakeMessage(std::wstring(format), display(area->GetNo(), area->name)).Get());
}

}  // namespace zolvan::run
