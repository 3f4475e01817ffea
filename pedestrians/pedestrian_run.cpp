/*
 * Builds a run's pedestrian handlers in stages and finds them again from nothing but the network.
 * The creating functions write pointers into the PedestrianHandlers set inside the registry; the
 * look-ups go back the same way, from the network's handler interface to the registry
 * (registryOf), to the set (GetPedestrianHandlers), to one field (handlerOf). No handler pointer
 * is cached here, so a look-up answers what the set holds at that moment, and a handler has to be
 * created before the code that needs it asks. The message context and the random generator come
 * from the registry itself.
 */
#include "pedestrians/pedestrian_run.h"

#include "pedestrians/geometry_handler.h"
#include "pedestrians/crossings.h"
#include "pedestrians/input_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/model_handler.h"
#include "pedestrians/partial_routing.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/queue_store.h"
#include "pedestrians/pt_waiting_areas.h"
#include "pedestrians/route_graph.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/network.h"
#include "simdata/network_sim_data_handler.h"

#include <typeinfo>

namespace zolvan::pedestrians {
namespace {

// Asked several times per pedestrian and step, from every thread: the
// registry is nearly always of exactly this type, which one comparison of
// the type shows; only another type pays for the search of a cast.
simdata::CNetworkSimDataHandlerImpl* registryOf(const CNetwork& network) {
  INetworkSimDataHandler* handler = network.GetNetworkSimDataHandler();
  // This test has to come first: typeid on a dereferenced null pointer throws std::bad_typeid.
  if (!handler) return nullptr;
  // Equal type ids mean the object is exactly the registry class, which makes the unchecked
  // static_cast valid.
  if (typeid(*handler) == typeid(simdata::CNetworkSimDataHandlerImpl))
    return static_cast<simdata::CNetworkSimDataHandlerImpl*>(handler);
  // Finds a class derived from the registry; another implementation of the interface gives null.
  return dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(handler);
}

}  // namespace

void CreatePedestrianObserver(simdata::CNetworkSimDataHandlerImpl& registry) {
  registry.GetPedestrianHandlers().observer = registry.CreateHandler<CPedestrianObserverSimDataHandlerImpl>();
}

void CreatePedestrianGroundHandlers(simdata::CNetworkSimDataHandlerImpl& registry) {
  PedestrianHandlers& h = registry.GetPedestrianHandlers();
  h.geometry = registry.CreateHandler<CPedestrianGeometrySimDataHandlerImpl>();
  h.levels = registry.CreateHandler<CLevelSimDataHandlerImpl>();
}

void CreatePedestrianHandlers(simdata::CNetworkSimDataHandlerImpl& registry) {
  // Each pointer is stored as soon as its CreateHandler call returns. A handler made further down
  // can therefore find those above it through the look-ups, but not the reverse, so moving a line
  // changes what a handler can see while it is being made.
  PedestrianHandlers& h = registry.GetPedestrianHandlers();
  h.inputs = registry.CreateHandler<CPedestrianInputSimDataHandlerImpl>();
  h.routes = registry.CreateHandler<CPedestrianRouteSimDataHandlerImpl>();
  h.partial = registry.CreateHandler<CPedestrianRoutePartialSimDataHandlerImpl>();
  h.queues = registry.CreateHandler<PedQueue::PedQueueDataHandler>();
  h.ptStops = registry.CreateHandler<CPTStopPedestrianSimDataHandlerImpl>();
  // The crossings' lines exist before the model set-up sends them.
  h.crossings = registry.CreateHandler<CPedestrianCrossingSimDataHandlerImpl>();
  h.model = registry.CreateHandler<CPedestrianModelSimDataHandlerImpl>();
  h.pedestrians = registry.CreateHandler<CPedestrianSimDataHandlerImpl>();
}

void CreatePedestrianReplayHandlers(simdata::CNetworkSimDataHandlerImpl& registry) {
  CreatePedestrianObserver(registry);
  // Stored after the observer, so the pedestrian handler can already look the event hub up.
  registry.GetPedestrianHandlers().pedestrians = registry.CreateHandler<CPedestrianSimDataHandlerImpl>();
}

const PedestrianHandlers* GetPedestrianHandlers(const CNetwork& network) {
  simdata::CNetworkSimDataHandlerImpl* registry = registryOf(network);
  return registry ? &registry->GetPedestrianHandlers() : nullptr;
}

namespace {

// The member pointer names the field: GetQueueHandler passes &PedestrianHandlers::queues, and H
// becomes PedQueue::PedQueueDataHandler. Null means either no registry or a field not filled, and
// callers cannot tell which.
template <class H>
H* handlerOf(const CNetwork& network, H* PedestrianHandlers::*member) {
  const PedestrianHandlers* h = GetPedestrianHandlers(network);
  return h ? h->*member : nullptr;
}

}  // namespace

CPedestrianObserverSimDataHandlerImpl* GetObserverHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::observer);
}
CPedestrianGeometrySimDataHandlerImpl* GetGeometryHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::geometry);
}
CLevelSimDataHandlerImpl* GetLevelHandler(const CNetwork& network) { return handlerOf(network, &PedestrianHandlers::levels); }
CPedestrianRouteSimDataHandlerImpl* GetRouteHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::routes);
}
CPedestrianRoutePartialSimDataHandlerImpl* GetPartialRouteHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::partial);
}
PedQueue::PedQueueDataHandler* GetQueueHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::queues);
}
CPedestrianModelSimDataHandlerImpl* GetModelHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::model);
}
CPedestrianSimDataHandlerImpl* GetPedestrianHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::pedestrians);
}
CPedestrianInputSimDataHandlerImpl* GetInputHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::inputs);
}

CPTStopPedestrianSimDataHandlerImpl* GetPTStopHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::ptStops);
}

CPedestrianCrossingSimDataHandlerImpl* GetCrossingHandler(const CNetwork& network) {
  return handlerOf(network, &PedestrianHandlers::crossings);
}

ZMessaging::MessageContext& GetRunMessageContext(const CNetwork& network) {
  // Made once, on the first call, and shared by networks without a registry, so the function can
  // return a reference in either case.
  static ZMessaging::MessageContext outsideRun;
  simdata::CNetworkSimDataHandlerImpl* registry = registryOf(network);
  return registry ? registry->GetMessageContext() : outsideRun;
}

ZUtils::CSimpleRandomNumberGenerator* GetRunRandom(const CNetwork& network) {
  simdata::CNetworkSimDataHandlerImpl* registry = registryOf(network);
  // Unlike the message context there is no substitute outside a run: callers must be ready for
  // null.
  return registry ? registry->GetRunRandomGenerator() : nullptr;
}

}  // namespace zolvan::pedestrians
