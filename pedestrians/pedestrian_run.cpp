#include "pedestrians/pedestrian_run.h"

#include "pedestrians/geometry_handler.h"
#include "pedestrians/input_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/model_handler.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/route_graph.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/network.h"
#include "simdata/network_sim_data_handler.h"

namespace zolvan::pedestrians {
namespace {

simdata::CNetworkSimDataHandlerImpl* registryOf(const CNetwork& network) {
  return dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
}

}  // namespace

void CreatePedestrianObserver(simdata::CNetworkSimDataHandlerImpl& registry) {
  registry.GetPedestrianHandlers().observer = registry.CreateHandler<CPedestrianObserverSimDataHandlerImpl>();
}

void CreatePedestrianHandlers(simdata::CNetworkSimDataHandlerImpl& registry) {
  PedestrianHandlers& h = registry.GetPedestrianHandlers();
  h.geometry = registry.CreateHandler<CPedestrianGeometrySimDataHandlerImpl>();
  h.levels = registry.CreateHandler<CLevelSimDataHandlerImpl>();
  h.inputs = registry.CreateHandler<CPedestrianInputSimDataHandlerImpl>();
  h.routes = registry.CreateHandler<CPedestrianRouteSimDataHandlerImpl>();
  h.model = registry.CreateHandler<CPedestrianModelSimDataHandlerImpl>();
  h.pedestrians = registry.CreateHandler<CPedestrianSimDataHandlerImpl>();
}

void CreatePedestrianReplayHandlers(simdata::CNetworkSimDataHandlerImpl& registry) {
  CreatePedestrianObserver(registry);
  registry.GetPedestrianHandlers().pedestrians = registry.CreateHandler<CPedestrianSimDataHandlerImpl>();
}

const PedestrianHandlers* GetPedestrianHandlers(const CNetwork& network) {
  simdata::CNetworkSimDataHandlerImpl* registry = registryOf(network);
  return registry ? &registry->GetPedestrianHandlers() : nullptr;
}

CPedestrianObserverSimDataHandlerImpl* GetObserverHandler(const CNetwork& network) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->observer : nullptr;
}
CPedestrianGeometrySimDataHandlerImpl* GetGeometryHandler(const CNetwork& network) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->geometry : nullptr;
}
CLevelSimDataHandlerImpl* GetLevelHandler(const CNetwork& network) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->levels : nullptr;
}
CPedestrianRouteSimDataHandlerImpl* GetRouteHandler(const CNetwork& network) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->routes : nullptr;
}
CPedestrianModelSimDataHandlerImpl* GetModelHandler(const CNetwork& network) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->model : nullptr;
}
CPedestrianSimDataHandlerImpl* GetPedestrianHandler(const CNetwork& network) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->pedestrians : nullptr;
}
CPedestrianInputSimDataHandlerImpl* GetInputHandler(const CNetwork& network) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->inputs : nullptr;
}

ZMessaging::MessageContext& GetRunMessageContext(const CNetwork& network) {
  static ZMessaging::MessageContext outsideRun;
  simdata::CNetworkSimDataHandlerImpl* registry = registryOf(network);
  return registry ? registry->GetMessageContext() : outsideRun;
}

ZUtils::CSimpleRandomNumberGenerator* GetRunRandom(const CNetwork& network) {
  simdata::CNetworkSimDataHandlerImpl* registry = registryOf(network);
  return registry ? registry->GetRunRandomGenerator() : nullptr;
}

}  // namespace zolvan::pedestrians
