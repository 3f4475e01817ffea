#include "simdata/lane_sim_data_handler.h"

#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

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
  // A connector may leave or join a fraction of a millimetre beyond its
  // link's end (a length typed to the centimetre, the drawn link a little
  // shorter). There the link's end is the point: a vehicle whose front is
  // past the end but short of the connector would otherwise leave the
  // network rather than take the connector.
  auto withinLink = [](const CLane* lane, double position) {
    const CLink* link = lane->GetLink();
    return link ? std::min(position, link->GetLength()) : position;
  };
  exitPoint->position = withinLink(exitLane, exitPosition);
  entry->position = withinLink(entryLane, entryPosition);
  entry->code = kernel::kCodeConnectorEntry;
  exitPoint->partner = entry;
  entry->partner = exitPoint;
  exitRecord->InsertSorted(exitPoint);
  entryRecord->InsertSorted(entry);
}

// A connector that leaves this close to its link's end continues the road
// there, m; one further upstream is a branch off it.
constexpr double kContinuesTheRoadM = 25.0;

// A vehicle without a route takes any connector that every vehicle may take
// (it follows the first it passes). On a link that such a connector
// continues at its end, a lane that none leaves ends with the link: its
// vehicles have to change to a lane that leads on, within the longest
// lane-change distance of those connectors. Where the road does not go on,
// every lane leads off the network at the link's end.
void markRoutelessLaneEnds(CNetObjectManager<CLink>& links) {
  std::unordered_map<const CLink*, double> laneChangeDistance;
  for (const CLink& connector : links)
    if (connector.IsConnector() && connector.GetFromLink() &&
        connector.GetConnectorDirection() == ConnectorDirectionAll &&
        connector.GetFromX() >= connector.GetFromLink()->GetLength() - kContinuesTheRoadM) {
      double& distance = laneChangeDistance[connector.GetFromLink()];
      distance = std::max(distance, connector.lnChgDist);
    }
  for (CLink& link : links) {
    const auto found = laneChangeDistance.find(&link);
    if (found == laneChangeDistance.end()) continue;
    std::vector<CLaneSimData*> ending;
    double lastExit = 0.0;  // m: where the road's last connector leaves
    for (const auto& lane : link.GetLanes()) {
      CLaneSimData* record = recordOf(lane.get());
      if (!record) continue;
      bool leadsOn = false;
      for (const kernel::TFahrzeug* e = record->head()->next; e && !e->isSentinel(); e = e->next) {
        const kernel::TFahrzeug* partner = e->kind == kernel::kKindExitPoint ? e->partner : nullptr;
        const CLane* partnerLane = partner && partner->lane ? partner->lane->GetLane() : nullptr;
        const CLink* connector = partnerLane ? partnerLane->GetLink() : nullptr;
        if (!connector || connector->GetConnectorDirection() != ConnectorDirectionAll) continue;
        leadsOn = true;
        if (e->position >= link.GetLength() - kContinuesTheRoadM) lastExit = std::max(lastExit, e->position);
      }
      if (!leadsOn) ending.push_back(record);
    }
    // A vehicle merges before the last connector leaves the lane beside it:
    // beyond it, that lane leads nowhere either.
    constexpr double kMostLaneChangeDistance = std::numeric_limits<int16_t>::max();  // m, as TSpurInfo holds it
    const TSpurInfo end{static_cast<int32_t>(std::floor(std::min(lastExit, link.GetLength()))),
                        static_cast<int16_t>(std::min(found->second, kMostLaneChangeDistance))};
    for (CLaneSimData* record : ending) record->setRoutelessLaneInfo(end);
  }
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
  markRoutelessLaneEnds(links);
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
