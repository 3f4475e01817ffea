/*
 * Puts a red stop object into the lane list for each stop sign and hangs a small record on the
 * sign that points to it. Lane records must exist before InitSimData runs, since a sign whose lane
 * has none is skipped without a message.
 */
#include "simdata/stop_sign_sim_data_handler.h"

#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/stop_sign.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::simdata {

bool CStopSignSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  for (CStopSign& sign : network_.GetManager<CStopSign>()) {
    const CLane* lane = sign.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    if (!laneRecord) continue;
    kernel::TFahrzeug* element = kernel::CreateLaneElement(CNetObjectRef(&sign), kernel::kKindStopObject, 0);
    if (!element) continue;
    element->position = sign.GetPosition();
    if (element->simVehicle) element->simVehicle->signalState = kSignalStateRed;
    element->code = kCodeStopSign;
    laneRecord->InsertSorted(element);
    // A record left from an earlier initialisation is freed here; its element is not touched.
    delete sign.GetSimDataAs<CStopSignSimData>();
    sign.SetSimData(new CStopSignSimData(element));
  }
  return true;
}

void CStopSignSimDataHandlerImpl::ClearSimData() {
  for (CStopSign& sign : network_.GetManager<CStopSign>()) {
    if (auto* record = sign.GetSimDataAs<CStopSignSimData>()) {
      delete record;
      // Cleared so that a repeated call finds no record to delete twice.
      sign.SetSimData(nullptr);
    }
  }
}

}  // namespace zolvan::simdata
