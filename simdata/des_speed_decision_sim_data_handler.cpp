/*
 * Puts one marker element per desired-speed decision into its lane's run-time list and drops the
 * decisions' pointers to them when the run data are cleared. The lane records must exist before
 * InitSimData runs, since a decision whose lane has none is skipped and gets no marker.
 */
#include "simdata/des_speed_decision_sim_data_handler.h"

#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/speed_objects.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"

namespace zolvan::simdata {

bool CDesSpeedDecisionSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  auto* registry = dynamic_cast<CNetworkSimDataHandlerImpl*>(network_.GetNetworkSimDataHandler());
  for (CDesSpeedDecision& decision : network_.GetManager<CDesSpeedDecision>()) {
    const CLane* lane = decision.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    if (!laneRecord) continue;
    kernel::TFahrzeug* marker = kernel::CreateLaneElement(CNetObjectRef(&decision), kernel::kKindMarker, 0);
    if (!marker) continue;
    marker->position = decision.GetPosition();
    laneRecord->InsertSorted(marker);
    // The registry is optional: without it the marker still stands in its lane list.
    if (registry) registry->DecisionMarkerList().push_back(marker);
    decision.SetSimData(marker);
  }
  return true;
}

void CDesSpeedDecisionSimDataHandlerImpl::ClearSimData() {
  for (CDesSpeedDecision& decision : network_.GetManager<CDesSpeedDecision>()) decision.SetSimData(nullptr);
}

}  // namespace zolvan::simdata
