#include "simdata/pt_stop_sim_data_handler.h"

#include "kernel/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "simdata/boarding_volume_sim_data.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::simdata {
namespace {
constexpr int32_t kSignalStateRed = 1;
}

bool CPTStopSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const auto seed = static_cast<uint32_t>(network_.GetSimulation().randSeed);
  for (CPTStop& stop : network_.GetManager<CPTStop>()) {
    for (const auto& volume : stop.boardingVolumes) {
      delete volume->GetSimDataAs<CBoardingVolumeSimData>();
      volume->SetSimData(new CBoardingVolumeSimData(*volume, seed));
    }
    const CLane* lane = stop.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    if (!laneRecord) continue;
    kernel::TFahrzeug* element = kernel::CreateLaneElement(CNetObjectRef(&stop), kernel::kKindStopObject, 0);
    if (!element) continue;
    element->position = stop.GetInternalStopsignPosition();
    if (element->simVehicle) element->simVehicle->signalState = kSignalStateRed;
    element->code = kCodePTStop;
    laneRecord->InsertSorted(element);
    delete stop.GetSimDataAs<CPTStopSimData>();
    stop.SetSimData(new CPTStopSimData(element));
  }
  return true;
}

void CPTStopSimDataHandlerImpl::ClearSimData() {
  for (CPTStop& stop : network_.GetManager<CPTStop>()) {
    for (const auto& volume : stop.boardingVolumes) {
      delete volume->GetSimDataAs<CBoardingVolumeSimData>();
      volume->SetSimData(nullptr);
    }
    delete stop.GetSimDataAs<CPTStopSimData>();
    stop.SetSimData(nullptr);
  }
}

}  // namespace zolvan::simdata
