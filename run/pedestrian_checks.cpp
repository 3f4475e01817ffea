/*
 * Tests the pedestrian side of a network before a run and logs what it finds, tied to the object
 * concerned where one is named. The speed, width and routing-decision checks just warn and return
 * true, while those for escalator speed, obstacles and input routing can return false. The
 * obstacle check relies on PreSimChecker_RampEndsHitByObstacle for the geometry. The input check
 * passes each time window that has volume to PreSimChecker_CheckRouteCoverage, which logs nothing
 * itself and hands its text back. The functions keep no state of their own between calls.
 */
#include "run/pedestrian_checks.h"

#include "core/message_factory.h"
#include "core/message_log.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/leda_geometry.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/text_conversion.h"

#include <boost/format.hpp>

namespace zolvan::run {
namespace {

// The distribution bounds are compared with these limits in km/h: 0.18 is 0.05 m/s and 11 is about
// 3.06 m/s. A bound equal to a limit passes.
constexpr double kLowestDesiredSpeedKmh = 0.18;
constexpr double kHighestDesiredSpeedKmh = 11.0;
constexpr double kNarrowestBandM = 0.8;
constexpr double kWidestBandM = 1.2;

std::wstring text(const std::string& s) { return ZUtils::Utf8ToWide(s); }
// The number leads because the name may be empty: number 12 named Exit gives "12: Exit", and
// without a name just "12".
std::wstring display(uint32_t no, const std::string& name) {
  return text(name.empty() ? std::to_string(no) : std::to_string(no) + ": " + name);
}

// Divides by 3.6 because the network converts from m/s; the lower limit of 0.18 km/h goes into the
// conversion as 0.05.
std::wstring speedText(const CNetwork& network, double kmh) {
  const CNetPara& para = network.GetNetPara();
  const double shown = para.ConvertFromInternalToExternalSpeed(kmh / 3.6);
  return text((boost::format("%.2f %s") % shown % para.GetSpeedUnitSymbol()).str());
}

// Drops z, so obstacles and ramps are compared in the horizontal plane. Callers have to make sure
// first that both are on the same level.
ZUtils::GeometryPoint plan(const CWorldPoint& p) { return {p.x, p.y}; }

std::vector<ZUtils::GeometryPoint> plan(const std::vector<CWorldPoint>& polygon) {
  std::vector<ZUtils::GeometryPoint> result;
  for (const CWorldPoint& p : polygon) result.push_back(plan(p));
  return result;
}

// The endpoint tests settle an edge that lies wholly or partly inside the obstacle. The segment
// test is needed for an edge that passes right through it with both ends outside.
bool edgeHit(const CPedestrianObstacle& obstacle, const CWorldPoint& a, const CWorldPoint& b) {
  return obstacle.PointIsInside(a.x, a.y) || obstacle.PointIsInside(b.x, b.y) ||
         ZUtils::PolygonIntersectsSegment(plan(obstacle.GetPolygon()), plan(a), plan(b));
}

// The finished message is an argument to "%s", so a percent sign inside it is not read as a format
// code.
void logWarning(ZMessaging::MessageContext& context, const CNetObjectKey& key, const std::wstring& message) {
  LogWarningForObjectInContext(context, key, L"%s", message);
}

}  // namespace

// Goes by flow, so a distribution used by two flows is reported for both. Bounds of 0.1 and 12
// km/h give two warnings for one flow.
bool PreSimChecker_CheckPedestrianSpeeds(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CPedestrianComposition& composition : network.GetManager<CPedestrianComposition>())
    for (const auto& flow : composition.relFlows) {
      const CDesSpeedDistribution* d = flow->GetDesSpeedDistribution();
      if (!d) continue;
      // The bounds are plain fields, so they are refreshed before they are read; the tests below
      // could otherwise use outdated values.
      d->RefreshBounds();
      if (d->lowerBound < kLowestDesiredSpeedKmh)
        LogWarningInContext(context,
                            L"The pedestrian composition %s references the desired speed distribution %s which allows "
                            L"speeds below %s.",
                            display(composition.GetNo(), composition.name), display(d->GetNo(), d->name),
                            speedText(network, kLowestDesiredSpeedKmh));
      if (d->upperBound > kHighestDesiredSpeedKmh)
        LogWarningInContext(context,
                            L"The pedestrian composition %s references the desired speed distribution %s which allows "
                            L"speeds above %s.",
                            display(composition.GetNo(), composition.name), display(d->GetNo(), d->name),
                            speedText(network, kHighestDesiredSpeedKmh));
    }
  return true;
}

bool PreSimChecker_CheckEscalatorWidths(CNetwork& network, ZMessaging::MessageContext& context) {
  const CNetPara& para = network.GetNetPara();
  // Rounds to the two decimals the message prints, so that test and text agree. In metres, 0.796
  // becomes 0.80 and passes. With feet as the unit, it becomes 2.61 against a limit of 2.62 and is
  // reported.
  auto external = [&](double m) { return ZUtils::round(para.ConvertFromInternalToExternalLength(m, kUnitClassShortLength), 2); };
  for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
    if (!ramp.IsRolling()) continue;
    // The inset counts on both sides: a width of 1.5 m with insets of 0.2 m leaves 1.1 m.
    const double u = external(ramp.width - 2 * ramp.sideInset);
    const double lo = external(kNarrowestBandM), hi = external(kWidestBandM);
    if (u >= lo && u <= hi) continue;
    const std::string unit = para.GetDistanceShortUnitSymbol();
    const std::wstring message = ZMessaging::MakeMessage(
        L"The usable width of escalator/moving walkway %lu is %4.2lf %s which is beyond the design range of %4.2lf "
        L"to %4.2lf %s. Unrealistic simulation behavior may occur.",
        static_cast<unsigned long>(ramp.GetNo()), u, text(unit), lo, hi, text(unit));
    logWarning(context, ramp.GetCombinedKey(), message);
  }
  return true;
}

bool PreSimChecker_CheckEscalatorSpeeds(CNetwork& network, ZMessaging::MessageContext& context) {
  bool ok = true;
  // A resolution of 0 counts as one step per second, which keeps the division below defined.
  const uint32_t resolution = network.GetSimulation().simRes ? network.GetSimulation().simRes : 1;
  for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
    if (!ramp.IsRolling()) continue;
    const double v = ramp.speed / 3.6;
    // Distance the band covers in one time step: 1.8 km/h is 0.5 m/s, which at 10 steps per second
    // gives 0.05 m.
    const double step = v / resolution;
    // The band leaves at its destination going forward, at its start in reverse.
    const double exitLength = ramp.IsMovementDirectionReverse() ? ramp.flatLengthStart : ramp.flatLengthDest;
    // The step has to be strictly shorter: with 0.25 m of exit and 0.25 m of overlap, a step of
    // 0.5 m already fails.
    if (step < exitLength + ramp.GetOverlapAreaLength()) continue;
    const std::wstring message = ZMessaging::MakeMessage(
        L"The speed of escalator/moving walkway %lu is too fast (%4.2lf m/s at a simulation resolution of %d). This "
        L"may result in problems during the simulation, e.g. by pedestrians getting caught at the end of the "
        L"escalator/moving walkway.",
        static_cast<unsigned long>(ramp.GetNo()), v, static_cast<int>(resolution));
    logWarning(context, ramp.GetCombinedKey(), message);
    ok = false;
  }
  return ok;
}

// The start edge contributes 1 or 2, depending on whether it is the bottom, and the destination
// edge adds the other value. For a ramp that starts at the top, hits on both edges give 2 + 1 = 3.
int PreSimChecker_RampEndsHitByObstacle(const CPedestrianRamp& ramp, const CPedestrianObstacle& obstacle) {
  int code = 0;
  // The null test comes first because two missing levels would compare equal, and objects without
  // a level would seem to share one.
  if (obstacle.GetLevel() && obstacle.GetLevel() == ramp.GetStartLevel() &&
      edgeHit(obstacle, ramp.GetPointStartLeft(), ramp.GetPointStartRight()))
    code = ramp.StartIsBottom() ? 1 : 2;
  if (obstacle.GetLevel() && obstacle.GetLevel() == ramp.GetDestinationLevel() &&
      edgeHit(obstacle, ramp.GetPointDestinationLeft(), ramp.GetPointDestinationRight()))
    code += ramp.StartIsBottom() ? 2 : 1;
  return code;
}

bool PreSimChecker_CheckObstaclesOnRamps(CNetwork& network) {
  ZMessaging::MessageContext context(true);
  bool ok = true;
  for (const CPedestrianObstacle& obstacle : network.GetManager<CPedestrianObstacle>())
    for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
      const int code = PreSimChecker_RampEndsHitByObstacle(ramp, obstacle);
      // Code 3 meets this test and the next, so a ramp hit at both ends gives two messages, both
      // attached to the obstacle.
      if (code == 1 || code == 3) {
        LogCriticalForObjectInContext(context, obstacle.GetCombinedKey(),
                                      L"The obstacle %s intersects with the bottom of ramp %s. Please ensure that "
                                      L"ramps do not intersect with any obstacles.",
                                      display(obstacle.GetNo(), obstacle.name), display(ramp.GetNo(), ramp.name));
        ok = false;
      }
      if (code == 2 || code == 3) {
        LogCriticalForObjectInContext(context, obstacle.GetCombinedKey(),
                                      L"The obstacle %s intersects with the top of ramp %s. Please ensure that ramps "
                                      L"do not intersect with any obstacles.",
                                      display(obstacle.GetNo(), obstacle.name), display(ramp.GetNo(), ramp.name));
        ok = false;
      }
    }
  return ok;
}

// The text is written just before a false result and left as it was on true. An area without a
// network has neither a set nor decisions, so it passes only if no types are asked for.
bool PreSimChecker_CheckRouteCoverage(const CPedestrianArea& area, std::set<const CPedestrianType*> types,
                                      double start, double end, std::wstring& message) {
  const CNetworkBase* network = area.GetNetwork();
  const CTimeIntervalSet* set =
      network ? network->GetManager<CTimeIntervalSet>().GetNoThrow(TimeIntervalSetNoPedestrianRouteStatic) : nullptr;
  std::vector<const CPedestrianRoutingDecisionStatic*> decisions;
  if (network)
    for (const CPedestrianRoutingDecisionStatic& d : network->GetManager<CPedestrianRoutingDecisionStatic>())
      if (d.GetLocationArea() == &area) decisions.push_back(&d);
  // Starts with all required types and strikes out those served by a decision that has a positive
  // flow on some route; a null interval selects the route's own flow. With types A, B and C, a
  // decision for A and B leaves C uncovered.
  auto uncovered = [&](const CTimeInterval* interval) {
    std::set<const CPedestrianType*> rest = types;
    for (const CPedestrianRoutingDecisionStatic* d : decisions) {
      bool flows = false;
      for (const auto& route : d->routes)
        if ((interval ? route->GetRelativeFlow(*interval) : route->relFlow) > 0) flows = true;
      if (!flows) continue;
      if (d->allPedTypes) return std::set<const CPedestrianType*>();
      for (auto it = rest.begin(); it != rest.end();)
        it = d->GetPedestrianTypeIsAffected(*it) ? rest.erase(it) : std::next(it);
    }
    return rest;
  };
  // Without set 11 the routes' own relative flows hold throughout.
  if (!set || set->GetNumIntervals() == 0) {
    if (uncovered(nullptr).empty()) return true;
    message = ZMessaging::MakeMessage(L"For some pedestrian types routes are missing on area %lu for time interval %s.",
                                      static_cast<unsigned long>(area.GetNo()), std::wstring(L"1"));
    return false;
  }
  // Both exist because the empty set was handled above. Taking them as the outer limits relies on
  // the intervals being in ascending order.
  const CTimeInterval& first = *set->timeInts.front();
  const CTimeInterval& last = *set->timeInts.back();
  // A gap at either side fails before types are looked at: routes from 600 to 3600 do not cover a
  // window from 0 to 3600.
  if (first.GetStart() > start || last.GetEffectiveEnd() < end) {
    message = ZMessaging::MakeMessage(
        L"Routes are missing on area %lu during expected time interval %.0f - %.0f (routes present only at %.0f - %.0f).",
        static_cast<unsigned long>(area.GetNo()), start, end, first.GetStart(), last.GetEffectiveEnd());
    return false;
  }
  for (const auto& interval : set->timeInts) {
    // Later intervals start later still, so the walk can end with success. Both comparisons are
    // strict, so an interval that just touches the window is tested too.
    if (interval->GetStart() > end) return true;
    if (interval->GetEffectiveEnd() < start) continue;
    if (!uncovered(interval.get()).empty()) {
      message = ZMessaging::MakeMessage(
          L"For some pedestrian types routes are missing on area %lu for time interval %s.",
          static_cast<unsigned long>(area.GetNo()), std::to_wstring(interval->GetNumber()));
      return false;
    }
  }
  return true;
}

bool PreSimChecker_CheckPedestrianInputRouting(CNetwork& network) {
  ZMessaging::MessageContext context(true);
  bool ok = true;
  // When this is null there are no time windows to compare, and the inputs are tested just for the
  // presence of a decision.
  const CTimeIntervalSet* inputSet = network.GetManager<CTimeIntervalSet>().GetNoThrow(TimeIntervalSetNoPedestrianInput);
  for (const CPedestrianInput& input : network.GetManager<CPedestrianInput>()) {
    const CPedestrianArea* area = input.GetLocationArea();
    if (!area) continue;
    bool hasDecision = false;
    for (const CPedestrianRoutingDecisionStatic& d : network.GetManager<CPedestrianRoutingDecisionStatic>())
      if (d.GetLocationArea() == area) hasDecision = true;
    // One message for the area is enough here; the coverage test has no decision to work with and
    // is skipped.
    if (!hasDecision) {
      LogCriticalForObjectInContext(context, area->GetCombinedKey(),
                                    L"Area %s has a pedestrian input, but no static routing decision.\n",
                                    display(area->GetNo(), area->name));
      ok = false;
      continue;
    }
    if (!inputSet) continue;
    for (const auto& volume : input.timeIntVols) {
      const CTimeInterval* interval = inputSet->GetTimeInterval(volume->timeInt);
      if (!interval || volume->volume <= 0 || !volume->pedComp) continue;
      std::wstring message;
      // Each volume is tested over its own interval and with the types of its own composition, so
      // an area can be reported several times. A volume from 0 to 600 is not affected by a gap
      // that starts at 900.
      if (!PreSimChecker_CheckRouteCoverage(*area, volume->pedComp->GetUsedPedestrianTypes(), interval->GetStart(),
                                            interval->GetEffectiveEnd(), message)) {
        LogCriticalForObjectInContext(context, area->GetCombinedKey(), L"%s", message);
        ok = false;
      }
    }
  }
  return ok;
}

namespace {

// The no-routes and zero-volume test of one static or partial decision,
// over the intervals of its set (none without the set).
template <class T>
void PreSimChecker_CheckRouteVolumes(const CNetwork& network, const T& d, uint32_t setNo,
                                     ZMessaging::MessageContext& context, const std::wstring& noEffect) {
  if (d.routes.empty()) {
    logWarning(context, d.GetCombinedKey(),
               ZMessaging::MakeMessage(L"The pedestrian routing decision %lu has no routes.",
                                       static_cast<unsigned long>(d.GetNo()))
                       .Get() +
                   L" " + noEffect);
    return;
  }
  const CTimeIntervalSet* set = network.GetManager<CTimeIntervalSet>().GetNoThrow(setNo);
  if (!set) return;
  // Zero intervals are reported one by one: a decision with volume in two of five intervals gives
  // three warnings.
  for (const auto& interval : set->timeInts)
    if (d.GetSumOfRelativeFlows(*interval) == 0)
      logWarning(context, d.GetCombinedKey(),
                 ZMessaging::MakeMessage(L"The route volumes are 0 for all routes starting at pedestrian routing "
                                         L"decision %lu at pedestrian area %lu for time interval %s.",
                                         static_cast<unsigned long>(d.GetNo()),
                                         static_cast<unsigned long>(d.GetLocationAreaKey()),
                                         std::to_wstring(interval->GetNumber()))
                         .Get() +
                     L" " + noEffect);
}

void checkServicePoints(const CPedestrianRoutingDecisionPartial& d, ZMessaging::MessageContext& context,
                        const std::wstring& noEffect) {
  bool anyQueue = false;
  for (const auto& route : d.routes) {
    if (route->ServicePointRouteHasQueuingArea()) {
      anyQueue = true;
      continue;
    }
    logWarning(context, d.GetCombinedKey(),
               ZMessaging::MakeMessage(L"The route %lu of routing decision %lu of type 'Service point selection' has "
                                       L"no intermediate point on a queuing area. This route will be ignored.",
                                       static_cast<unsigned long>(route->GetNo()),
                                       static_cast<unsigned long>(d.GetNo()))
                   .Get());
  }
  // This is also reached when there are no routes. Three routes without a queuing area give four
  // warnings, one each and this one; if one of the three has such an area, there are two.
  if (!anyQueue)
    logWarning(context, d.GetCombinedKey(),
               ZMessaging::MakeMessage(L"Routing decision %lu of type 'Service point selection' has only routes "
                                       L"without queuing areas.",
                                       static_cast<unsigned long>(d.GetNo()))
                       .Get() +
                   L" " + noEffect);
}

}  // namespace

bool PreSimChecker_CheckPedestrianRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context) {
  const std::wstring noEffect = ZMessaging::MakeMessage(L"This routing decision will have no effect during simulation.");
  for (const CPedestrianRoutingDecisionStatic& d : network.GetManager<CPedestrianRoutingDecisionStatic>())
    PreSimChecker_CheckRouteVolumes(network, d, TimeIntervalSetNoPedestrianRouteStatic, context, noEffect);
  for (const CPedestrianRoutingDecisionPartial& d : network.GetManager<CPedestrianRoutingDecisionPartial>()) {
    // The method decides what is tested: volumes for static choice, queuing areas for service
    // point selection. A decision with another method passes untested.
    if (d.GetRouteChoiceMethod() == RouteChoiceMethodStatic)
      PreSimChecker_CheckRouteVolumes(network, d, TimeIntervalSetNoPedestrianRoutePartial, context, noEffect);
    else if (d.GetRouteChoiceMethod() == RouteChoiceMethodServicePointSelection)
      checkServicePoints(d, context, noEffect);
  }
  return true;
}

}  // namespace zolvan::run
