#include "simdata/priority_rule_sim_data_handler.h"

#include "core/message_log.h"
#include "simdata/priority_rule_sim_data.h"
#include "simdata/records/vehicle_record.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/priority_rule_sim_data.h"

#include <string>

namespace zolvan::simdata {
namespace {

// The marker's key: the rule's number and the marker's position in its list.
std::wstring identificationText(const CConflictMarker& marker) { return ZUtils::Utf8ToWide(marker.GetKeyString()); }

}  // namespace

bool CPriorityRuleSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext& context) {
  const double maxVehicleLength = network_.GetVehicleTypeManager().GetMaxVehicleLength();
  kernel::SetPriorityRuleSpeedBound(network_.GetDesSpeedDistributionManager().GetMaxDesiredSpeed_in_mps());
  kernel::setMaxVehicleLength(maxVehicleLength);
  // Who stands in front of a rule or near a marker used for pedestrians is
  // kept by the pedestrian crossing handler, made after the walkable ground.
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    delete rule.GetSimDataAs<CPriorityRuleSimData>();
    rule.SetSimData(new CPriorityRuleSimData(rule));
  }
  // The per-marker warnings reach the messages window and the log, but a
  // network with many such markers must not open a box for each.
  ZMessaging::MessageContext markerContext;
  ZMessaging::MessageBus::Instance().DisableWriter(kUserInterfaceWriterId, markerContext);
  bool largeGapTime = false;
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    for (const auto& marker : rule.GetConflictMarkers()) {
      delete marker->GetSimDataAs<CConflictMarkerSimData>();
      marker->SetSimData(new CConflictMarkerSimData(*marker, maxVehicleLength));
      const double limit = marker->GetUseForPedestrians() ? kLargeGapTimePedestriansS : kLargeGapTimeVehiclesS;
      if (!(marker->minGapTime > limit)) continue;
      largeGapTime = true;
      LogWarningForObjectInContext(markerContext, rule.GetCombinedKey(),
                                   L"Conflict marker %s: The minimum gap time %.1f s is greater than %.1f s.",
                                   identificationText(*marker), marker->minGapTime, limit);
    }
  }
  if (largeGapTime)
    LogWarningInContext(context,
                        L"At least one of the priority rules has a large gap time. This can make execution during "
                        L"simulation extremely slow. The respective priority rules are listed in the messages "
                        L"window.");
  return true;
}

void CPriorityRuleSimDataHandlerImpl::ClearSimData() {
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    for (const auto& marker : rule.GetConflictMarkers()) {
      delete marker->GetSimDataAs<CConflictMarkerSimData>();
      marker->SetSimData(nullptr);
    }
  }
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    delete rule.GetSimDataAs<CPriorityRuleSimData>();
    rule.SetSimData(nullptr);
  }
}

}  // namespace zolvan::simdata
