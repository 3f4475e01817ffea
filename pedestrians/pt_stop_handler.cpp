#include "pedestrians/pt_stop_handler.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pt_stop.h"

namespace zolvan::pedestrians {

std::vector<CPedestrianArea*> PTAreasOfStop(const CNetworkBase& network, const CPTStop& stop, int usage) {
  std::vector<CPedestrianArea*> areas;
  for (uint32_t no : stop.pedAreas)
    if (CPedestrianArea* area = network.GetManager<CPedestrianArea>().GetNoThrow(no))
      if (area->AreaIsUsedAsPTArea(static_cast<PedestrianAreaPTUsage>(usage))) areas.push_back(area);
  return areas;
}

CPTStopHandler::CPTStopHandler(CNetwork& network, const CPTStop& stop, ZUtils::CSimpleRandomNumberGenerator& seeds)
    : network_(network),
      distributions_(seeds),
      first_(seeds.GetRandomUnsignedLong()),
      second_(seeds.GetRandomUnsignedLong()),
      stop_(stop),
      third_(seeds.GetRandomUnsignedLong()) {
  if (const CLink* link = stop.GetLink()) {
    areas_ = std::make_unique<CPTStopAreas>(*link, [this]() -> uint32_t {
      CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_);
      return geometry ? geometry->NextInternalAreaNumber() : 0;
    });
  }
  if (!PTAreasOfStop(network, stop, PedestrianAreaPTUsagePTPlatformEdge).empty() &&
      PTAreasOfStop(network, stop, PedestrianAreaPTUsagePTWaiting).empty())
    LogSystemForObjectInContext(GetRunMessageContext(network), stop.GetCombinedKey(),
                                L"No waiting areas defined for PT Stop %lu. The PT Stop is not used for boarding "
                                L"pedestrians.",
                                static_cast<unsigned long>(stop.GetNo()));
  intervals_ = FillBoardingData(stop);
  connectWaitingAreasAndPlatformEdges();
}

const PTBoardingInterval* CPTStopHandler::GetCurrentBoardingInterval() const {
  return FindBoardingInterval(intervals_, run::SimulationSecond() - run::TimeStepLength() / 2);
}

void CPTStopHandler::connectWaitingAreasAndPlatformEdges() {
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(network_);
  if (!routes) return;
  const auto edges = PTAreasOfStop(network_, stop_, PedestrianAreaPTUsagePTPlatformEdge);
  for (CPedestrianArea* waiting : PTAreasOfStop(network_, stop_, PedestrianAreaPTUsagePTWaiting)) {
    for (CPedestrianArea* edge : edges) {
      std::vector<uint32_t> path;
      if (!routes->FindPathBetweenLocations(CNetObjectRef(waiting), CNetObjectRef(edge), path)) continue;
      waitingAreasOfEdge_[edge].push_back(waiting);
      edgesOfWaitingArea_[waiting].push_back(edge);
    }
  }
}

const std::vector<CPedestrianArea*>& CPTStopHandler::GetWaitingAreasOf(const CPedestrianArea& platformEdge) const {
  static const std::vector<CPedestrianArea*> none;
  auto it = waitingAreasOfEdge_.find(&platformEdge);
  return it == waitingAreasOfEdge_.end() ? none : it->second;
}

const std::vector<CPedestrianArea*>& CPTStopHandler::GetPlatformEdgesOf(const CPedestrianArea& waitingArea) const {
  static const std::vector<CPedestrianArea*> none;
  auto it = edgesOfWaitingArea_.find(&waitingArea);
  return it == edgesOfWaitingArea_.end() ? none : it->second;
}

}  // namespace zolvan::pedestrians
