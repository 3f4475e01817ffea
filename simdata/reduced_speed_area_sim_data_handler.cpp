/*
 * Places lane elements for reduced speed areas in the sorted lists of their lanes and leaves on
 * the area a record pointing to its element. InitSimData skips an area whose lane has no record,
 * so the lane records must exist before it runs.
 */
#include "simdata/reduced_speed_area_sim_data_handler.h"

#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/speed_objects.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::simdata {

bool CReducedSpeedAreaSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  for (CReducedSpeedArea& area : network_.GetManager<CReducedSpeedArea>()) {
    const CLane* lane = area.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    if (!laneRecord) continue;
    kernel::TFahrzeug* element =
        kernel::CreateLaneElement(CNetObjectRef(&area), kernel::kKindReducedSpeedArea, 0);
    if (!element) continue;
    element->code = kCodeReducedSpeedArea;
    element->position = area.GetPosition();
    laneRecord->InsertSorted(element);
    // The area may still hold a record from an earlier call; it is freed here because SetSimData
    // puts a new one in its place.
    delete area.GetSimDataAs<CReducedSpeedAreaSimData>();
    area.SetSimData(new CReducedSpeedAreaSimData(element));
  }
  return true;
}

void CReducedSpeedAreaSimDataHandlerImpl::ClearSimData() {
  for (CReducedSpeedArea& area : network_.GetManager<CReducedSpeedArea>()) {
    if (auto* record = area.GetSimDataAs<CReducedSpeedAreaSimData>()) {
      delete record;
      area.SetSimData(nullptr);
    }
  }
}

}  // namespace zolvan::simdata
