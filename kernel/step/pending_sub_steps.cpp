#include "kernel/step/pending_sub_steps.h"

#include "kernel/drivermodel/driver_model_data.h"
#include "kernel/following/acceleration.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/vehicle_list.h"
#include "simdata/abort_flag.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/opcore/link_chain.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::kernel {

namespace {

// Every vehicle's maximum deceleration is recomputed before any vehicle
// decides: a vehicle reading its leader's cached value sees this step's.
// Each vehicle writes only its own record, so the lanes go in parallel.
void refreshMaximumDecelerationsOnLane(simdata::CLaneSimData& lane) {
  for (TFahrzeug* e = lane.head()->next; e != nullptr && !e->isSentinel(); e = e->next)
    if (e->isVehicle()) bMinimal(*e, driverLimitsOf(*e, nullptr), true);
}

void refreshMaximumDecelerations() {
  if (!ParallelDispatchActive()) {
    ForEachActiveLaneParallel("CalculateAllLinks",
                              [](simdata::CLaneSimData& lane) { refreshMaximumDecelerationsOnLane(lane); });
    return;
  }
  // With more than one thread per link, split as the interaction pass will
  // split the links: each thread then computes the vehicles whose records it
  // has just written. The lanes with vehicles are the active lanes.
  ForEachLinkBeforeInteractionParallel("CalculateAllLinks", [](CLink& link) {
    for (const auto& lane : link.GetLanes()) {
      auto* data = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (data && data->vehicleCount() != 0) refreshMaximumDecelerationsOnLane(*data);
    }
  });
}

}  // namespace

void CalculateAllLinks(CNetwork& network) {
  SendTimeAndSignalData();
  if (run::AbortFlag() == run::kAbortRun) return;
  refreshMaximumDecelerations();
  BerechneAlleStreckenParallel(network);
  DeleteAllVehicleSpecificPaths(network);
}

void DeleteAllVehicleSpecificPaths(CNetwork&) {
  // A vehicle about to leave the network needs its guidance path no more.
  const auto release = GetVehicleCalls().releaseGuidancePathAtExit;
  if (!release) return;
  for (ActiveLaneNode* node = activeLanesHead(); node != nullptr; node = node->next) {
    if (node->lane == nullptr) continue;
    for (TListeFahrzeuge* entry = node->lane->exitList(); entry != nullptr; entry = entry->next) {
      TSimFahrzeug* record = entry->element ? entry->element->simVehicle : nullptr;
      if (record && record->routeChoice.view().parkingPath) release(*record);
    }
  }
}

}  // namespace zolvan::kernel
