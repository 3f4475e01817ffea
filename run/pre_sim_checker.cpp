#include "run/pre_sim_checker.h"

#include "core/message_log.h"
#include "kernel/step/parallel.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"

#include <cstdio>
#include <string>
#include <utility>

namespace zolvan::run {
namespace {

// A connector that ends less than this far upstream of its own start on the
// same link (or exactly at it) loops back onto itself.
constexpr double kConnectorLoopToleranceM = 1.0;  // m

PreSimCheckList& installedChecks() {
  static PreSimCheckList checks;
  return checks;
}

// A length with its unit, as the check messages show it.
std::wstring formatLength(double metres) {
  wchar_t buffer[64];
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%.2f m", metres);
  return buffer;
}

// The text by which a link is named in messages: its type and number, and its name when it has one.
std::wstring linkDisplayText(const CLink& link) {
  std::wstring text = std::to_wstring(link.GetNo());
  if (!link.name.empty()) text += L": " + ZUtils::Utf8ToWide(link.name);
  return text;
}

bool anyLink(const CNetwork& network, bool (*predicate)(const CLink&)) {
  for (const CLink& link : network.GetLinkManager())
    if (predicate(link)) return true;
  return false;
}

// Steps whose object types the network model does not hold yet: nothing to
// examine, so nothing is reported and they pass.
bool passesWithoutObjects(CNetwork&, ZMessaging::MessageContext&) { return true; }

}  // namespace

void PreSimChecker_LogObjectWarning(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                    const std::wstring& format, const std::wstring& first, const std::wstring& second) {
  LogWarningForObjectInContext(context, key, format, first, second);
}

void PreSimChecker_LogObjectError(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                  const std::wstring& format, const std::wstring& first, const std::wstring& second) {
  LogCriticalForObjectInContext(context, key, format, first, second);
}

void PreSimChecker_CheckEvaluationRecords(CNetwork& network, ZMessaging::MessageContext& context) {
  const CEvaluation& evaluation = network.GetEvaluation();
  if (evaluation.vehRecActive && !anyLink(network, [](const CLink& l) { return l.vehRecActive; }))
    LogWarningInContext(context, L"The vehicle record is active, but no links collect data for the vehicle record.");
  if (evaluation.laneChangesActive && !anyLink(network, [](const CLink& l) { return l.lnChgEvalActive; }))
    LogWarningInContext(context, L"The lane change record is active, but no links collect lane change data.");
  if (evaluation.linkResActive && !anyLink(network, [](const CLink& l) { return l.linkEvalActive; }))
    LogWarningInContext(context, L"The link evaluation is active, but no links collect result data.");
  // The model has no per-area or per-ramp switch for the pedestrian record
  // yet, so no area or ramp collects data for it.
  if (evaluation.pedRecActive)
    LogWarningInContext(context,
                        L"The pedestrian record is active, but no areas or ramps collect data for the pedestrian record.");
  // The grid colour-scheme test looks at open network editors; the headless
  // program has none.
}

void PreSimChecker_CheckVehicleTypeClasses(CNetwork&, ZMessaging::MessageContext&) {
  // Vehicle types are not in the network model yet: none lacks a class.
}

void PreSimChecker_CheckConnectorLoops(CNetwork& network, ZMessaging::MessageContext& context) {
  for (const CLink& link : network.GetLinkManager()) {
    if (!link.IsConnector() || !link.GetFromLink() || link.GetFromLink() != link.GetToLink()) continue;
    const double from = link.GetFromX();
    const double to = link.GetToX();
    if (to <= from && to + kConnectorLoopToleranceM > from) {
      LogWarningForObjectInContext(context, link.GetCombinedKey(),
                                   L"Verbindungsstrecke %s führt von Koordinate %s nach Koordinate %s auf der gleichen "
                                   L"Strecke %lu. Dies kann zu extrem langsamen Simulationen führen.",
                                   linkDisplayText(link), formatLength(from), formatLength(to),
                                   static_cast<unsigned long>(link.GetFromLink()->GetNo()));
    }
  }
}

double GetMaxDistInTimestep(const CNetwork& network) {
  // Desired-speed distributions are not in the network model yet.
  const double maxDesiredSpeed = 0.0;  // m/s
  if (maxDesiredSpeed <= 0.0) return -1.0;
  const uint32_t resolution = network.GetSimulation().simRes;
  return resolution > 0 ? maxDesiredSpeed / resolution : maxDesiredSpeed;
}

void PreSimChecker_CheckDecisionsBeforeConnectors(CNetwork& network, ZMessaging::MessageContext&) {
  // Without a positive desired speed no decision is examined; decisions are
  // not in the network model yet either.
  if (GetMaxDistInTimestep(network) <= 0.0) return;
}

void PreSimChecker_CheckManagedLanesDecisions(CNetwork&, ZMessaging::MessageContext&) {}

bool PreSimChecker_CheckVehicleRoutes(CNetwork&, ZMessaging::MessageContext& context) {
  // The route check is an action of the network editor; the headless program
  // has no editor window.
  LogWarningInContext(context,
                      L"In order to check the vehicle routes, a network window must be open. The routes will not be "
                      L"checked.");
  return true;
}

void PreSimChecker_CheckTravelTimeMeasurements(CNetwork&, ZMessaging::MessageContext&) {}

void PreSimChecker_CheckDynamicAssignment(CNetwork&, ZMessaging::MessageContext&) {
  // The dynamic-assignment settings are not in the network model yet: it is off.
}

bool PreSimChecker_CheckExternalDriverModelThreads(CNetwork& network) {
  if (kernel::GetNumberOfThreads(network) <= 1) return true;
  // No vehicle type of the model uses an external driver model yet.
  return true;
}

void PreSimChecker_CheckAffectedTypes(CNetwork&, ZMessaging::MessageContext&) {
  // None of the twelve object types with affected-type relations is in the
  // network model yet.
}

bool PreSimChecker_CheckAnimationRecordings(CNetwork&) {
  // Animation recordings are not in the network model yet: no file is shared.
  return true;
}

PreSimCheckList StandardPreSimChecks() {
  using Ctx = ZMessaging::MessageContext;
  auto report = [](void (*check)(CNetwork&, Ctx&)) {
    return [check](CNetwork& n, Ctx& c) {
      check(n, c);
      return true;
    };
  };
  return {
      {"CheckEvaluationRecords", false, report(&PreSimChecker_CheckEvaluationRecords)},
      {"CheckVehicleTypeClasses", false, report(&PreSimChecker_CheckVehicleTypeClasses)},
      {"CheckConnectorLoops", false, report(&PreSimChecker_CheckConnectorLoops)},
      {"CheckDecisionsBeforeConnectors", false, report(&PreSimChecker_CheckDecisionsBeforeConnectors)},
      {"CheckManagedLanesDecisions", false, report(&PreSimChecker_CheckManagedLanesDecisions)},
      {"CheckVehicleRoutes", true, &PreSimChecker_CheckVehicleRoutes},
      {"CheckTravelTimeMeasurements", false, report(&PreSimChecker_CheckTravelTimeMeasurements)},
      {"CheckDynamicAssignment", false, report(&PreSimChecker_CheckDynamicAssignment)},
      {"CheckExternalDriverModelThreads", true, [](CNetwork& n, Ctx&) { return PreSimChecker_CheckExternalDriverModelThreads(n); }},
      {"CheckAffectedTypes", false, report(&PreSimChecker_CheckAffectedTypes)},
      // The pedestrian checks take part in the order; the pedestrian objects
      // they examine are not in the network model yet.
      {"CheckPedestrianSpeeds", true, &passesWithoutObjects},
      {"CheckEscalatorWidths", true, &passesWithoutObjects},
      {"CheckEscalatorSpeeds", true, &passesWithoutObjects},
      {"CheckObstaclesOnRamps", true, &passesWithoutObjects},
      {"CheckPedestrianInputRouting", true, &passesWithoutObjects},
      {"CheckPedestrianRoutingDecisions", true, &passesWithoutObjects},
      {"CheckPlatformEdges", false, &passesWithoutObjects},
      {"CheckAlightingRoutes", false, &passesWithoutObjects},
      {"CheckWaitingAreas", false, &passesWithoutObjects},
      {"CheckAnimationRecordings", true, [](CNetwork& n, Ctx&) { return PreSimChecker_CheckAnimationRecordings(n); }},
  };
}

PreSimCheckList SetPreSimChecks(PreSimCheckList checks) { return std::exchange(installedChecks(), std::move(checks)); }

bool PreSimChecker_CheckNetwork(CNetwork& network, ZMessaging::MessageContext& context) {
  const PreSimCheckList checks = installedChecks().empty() ? StandardPreSimChecks() : installedChecks();
  bool passed = true;
  // Every step runs, whatever an earlier one found.
  for (const PreSimCheck& check : checks) {
    const bool ok = check.run ? check.run(network, context) : true;
    if (check.blocking && !ok) passed = false;
  }
  return passed;
}

}  // namespace zolvan::run
