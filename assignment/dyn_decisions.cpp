/*
 * Decides whether a parking lot may serve as a destination of a dynamic routing decision, and
 * words the reports about decisions without paths. The templates in the header walk the network
 * and the path sets and call in here for each single case, so this code sees only one decision,
 * lot or vehicle-type set at a time. It keeps no state between calls. Broken invariants go to the
 * assertion report, while missing paths become warnings for the user.
 */
#include "assignment/dyn_decisions.h"

#include "core/message_log.h"
#include "simdata/movement_services.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/translator.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <cstdio>

namespace zolvan::assignment {

namespace {
constexpr const char* kSourceName = "dyn_decisions";
}  // namespace

namespace dyn_decisions_detail {

void reportInconsistency(const char* what, int line, const char* signature) {
  ZUtils::PostAssertWithMessage(std::string(what), kSourceName, line, signature);
}

}  // namespace dyn_decisions_detail

bool DynDecisionLotQualifies(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot* lot) {
  const int32_t condition = decision.GetCondition();
  if (condition < DynamicRoutingConditionDestinationIsZoneOfParkingLot || condition > DynamicRoutingConditionAlways) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  // Only the two "different parking lot" strategies compare the lot with the decision's own, by
  // pointer. A strategy not listed here is asserted and refused, so a new one must be added to a
  // case before it can yield destinations.
  switch (decision.GetStrategy()) {
    case DynamicRoutingStrategySameZoneDifferentParkingLotByBenefitFunction:
    case DynamicRoutingStrategyAnyZoneDifferentParkingLotByBenefitFunction:
      if (lot == decision.GetParkingLot()) return false;
      break;
    case DynamicRoutingStrategySameZoneDifferentParkingLotRandom:
    case DynamicRoutingStrategySameZoneParkingLotByBenefitFunction:
    case DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction:
    case DynamicRoutingStrategyNewRouteToDestinationParkingLot:
    case DynamicRoutingStrategySpecifiedParkingLot:
      break;
    default:
      ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
      return false;
  }
  // A null lot is refused here at the latest.
  return lot && lot->HasZone();
}

void LogNoStoredPathsForDecision(uint32_t decisionNumber) {
  ZMessaging::MessageContext own;
  LogWarningInContext(own,
                      L"Die Wegedatei enthält keine Wege für die dynamische Routenentscheidung %lu. Aktivieren der "
                      L"Option \"Wege rechnen und schreiben\" notwendig.",
                      static_cast<unsigned long>(decisionNumber));
}

void WriteMissingPathLines(uint32_t decisionNumber, uint32_t zoneNumber, const TFahrzeugtypmenge& set) {
  // Translated once, before the loop over the vehicle types. A translation must keep the three %lu
  // in the order decision, zone, vehicle type, because the arguments are passed by position.
  const std::wstring format = Translator::GetTranslated(
      std::wstring(L"Von der dynamischen Routenentscheidung %lu zum Bezirk %lu wurde für den Fahrzeugtyp %lu kein "
                   L"Weg gefunden"));
  auto write = [&](uint32_t vehicleType) {
    wchar_t line[512];
    std::swprintf(line, sizeof line / sizeof line[0], format.c_str(), static_cast<unsigned long>(decisionNumber),
                  static_cast<unsigned long>(zoneNumber), static_cast<unsigned long>(vehicleType));
    kernel::writeRuntimeWarningText(ZUtils::WideToUtf8(line));
  };
  if (set.vehicleTypes.empty()) write(0);
  for (uint32_t vehicleType : set.vehicleTypes) write(vehicleType);
}

}  // namespace zolvan::assignment
