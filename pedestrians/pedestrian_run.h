#pragma once
// The pedestrian handlers of one run, as the run's registry holds them, and
// how pedestrian code reaches them from the network. Outside a run (or in
// an animation replay, which builds none) every look-up answers null.

#include "simdata/pedestrian_handler_set.h"

class CNetwork;
namespace ZMessaging {
class MessageContext;
}
namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
namespace zolvan::simdata {
class CNetworkSimDataHandlerImpl;
}

namespace zolvan::pedestrians {

// Creates the event hub; the registry calls it before any other handler.
void CreatePedestrianObserver(simdata::CNetworkSimDataHandlerImpl& registry);
// Creates the geometry and level handlers; the registry calls it right
// after the lanes, so that the handlers of signal heads, priority rules,
// conflict areas and detectors find the partitions of walkable ground.
void CreatePedestrianGroundHandlers(simdata::CNetworkSimDataHandlerImpl& registry);
// Creates the input, route, partial-route and queue handlers, the stops'
// pedestrian side, the crossings' pedestrian side, then the model handler
// and the pedestrian handler, in this order.
void CreatePedestrianHandlers(simdata::CNetworkSimDataHandlerImpl& registry);

// The event hub and the pedestrian handler of an animation replay.
void CreatePedestrianReplayHandlers(simdata::CNetworkSimDataHandlerImpl& registry);

const PedestrianHandlers* GetPedestrianHandlers(const CNetwork& network);
CPedestrianObserverSimDataHandlerImpl* GetObserverHandler(const CNetwork& network);
CPedestrianGeometrySimDataHandlerImpl* GetGeometryHandler(const CNetwork& network);
CLevelSimDataHandlerImpl* GetLevelHandler(const CNetwork& network);
CPedestrianRouteSimDataHandlerImpl* GetRouteHandler(const CNetwork& network);
CPedestrianRoutePartialSimDataHandlerImpl* GetPartialRouteHandler(const CNetwork& network);
PedQueue::PedQueueDataHandler* GetQueueHandler(const CNetwork& network);
CPedestrianModelSimDataHandlerImpl* GetModelHandler(const CNetwork& network);
CPedestrianSimDataHandlerImpl* GetPedestrianHandler(const CNetwork& network);
CPedestrianInputSimDataHandlerImpl* GetInputHandler(const CNetwork& network);
CPTStopPedestrianSimDataHandlerImpl* GetPTStopHandler(const CNetwork& network);
// The run's message context (outside a run: a process-wide one).
ZMessaging::MessageContext& GetRunMessageContext(const CNetwork& network);
// The run's random generator (seeded from the simulation's seed).
ZUtils::CSimpleRandomNumberGenerator* GetRunRandom(const CNetwork& network);

}  // namespace zolvan::pedestrians
