#include "simdata/priority_rule_sim_data_handler.h"

#include "kernel/conflicts/priority_rules.h"
#include "kernel/records/fahrzeug.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/priority_rule_sim_data.h"

namespace zolvan::simdata {
namespace {

void createPedestrianKeepers(CNetwork&) {
  // Pending: the pedestrian model (keepers of the pedestrians on priority rules and on conflict markers)
}

}  // namespace

bool CPriorityRuleSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const double maxVehicleLength = network_.GetVehicleTypeManager().GetMaxVehicleLength();
  kernel::SetPriorityRuleSpeedBound(network_.GetDesSpeedDistributionManager().GetMaxDesiredSpeed_in_mps());
  kernel::setMaxVehicleLength(maxVehicleLength);
  createPedestrianKeepers(network_);
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    delete rule.GetSimDataAs<CPriorityRuleSimData>();
    rule.SetSimData(new CPriorityRuleSimData(rule));
  }
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    for (const auto& marker : rule.GetConflictMarkers()) {
      delete marker->GetSimDataAs<CConflictMarkerSimData>();
      marker->SetSimData(new CConflictMarkerSimData(*marker, maxVehicleLength));
    }
  }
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
