#include "simdata/lane_sim_data_handler.h"

#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"

#include <new>

namespace zolvan::simdata {
namespace {

CLaneSimData* recordOf(const CLane* lane) { return lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr; }

// Makes a paired exit point and entry marker and inserts them, sorted.
void placePair(CLane* exitLane, double exitPosition, CLane* entryLane, double entryPosition) {
  CLaneSimData* exitRecord = recordOf(exitLane);
  CLaneSimData* entryRecord = recordOf(entryLane);
  if (!exitRecord || !entryRecord) return;
  kernel::TFahrzeug* exitPoint = kernel::CreateLaneElement(CNetObjectRef(exitLane), kernel::kKindExitPoint, 0);
  kernel::TFahrzeug* entry = kernel::CreateLaneElement(CNetObjectRef(entryLane), kernel::kKindMarker, 0);
  if (!exitPoint || !entry) {
    kernel::VehicleLifetimeManager::Freigeben(exitPoint, false);
    kernel::VehicleLifetimeManager::Freigeben(entry, false);
    return;
  }
  exitPoint->position = exitPosition;
  entry->position = entryPosition;
  entry->code = kernel::kCodeConnectorEntry;
  exitPoint->partner = entry;
  entry->partner = exitPoint;
  exitRecord->InsertSorted(exitPoint);
  entryRecord->InsertSorted(entry);
}

}  // namespace

bool CLaneSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  CNetObjectManager<CLink>& links = network_.GetLinkManager();
  for (CLink& link : links) {
    link.polyline.RememberLength();
    for (const auto& lane : link.GetLanes()) {
      auto* record = new CLaneSimData(lane.get(), static_cast<int32_t>(lane->GetNumber()), CNetObjectRef(lane.get()));
      lane->SetSimData(record);
    }
  }
  const CSimulation& simulation = network_.GetSimulation();
  if (!simulation.IsSimulationActive() && !simulation.IsTestRunActive()) return true;
  for (CLink& connector : links) {
    if (!connector.IsConnector()) continue;
    CLink* from = connector.GetFromLink();
    CLink* to = connector.GetToLink();
    if (!from || !to) continue;
    for (std::size_t i = 1; i <= connector.GetNumLanes(); ++i) {
      CLane* fromLane = from->GetLane(connector.GetFromLaneIndex() + i - 1);
      CLane* connectorLane = connector.GetLane(i);
      CLane* toLane = to->GetLane(connector.GetToLaneIndex() + i - 1);
      placePair(fromLane, connector.GetFromX(), connectorLane, 0.0);
      placePair(connectorLane, connector.GetLength(), toLane, connector.GetToX());
    }
  }
  return true;
}

void CLaneSimDataHandlerImpl::ClearSimData() {
  for (CLink& link : network_.GetLinkManager()) {
    for (const auto& lane : link.GetLanes()) {
      delete recordOf(lane.get());
      lane->SetSimData(nullptr);
    }
  }
}

}  // namespace zolvan::simdata
