#pragma once
// Pre-run checks of the pedestrian side of public-transport stops: stops
// with waiting areas but no platform edge, platform edges from which no
// static route leads alighting passengers on, and waiting areas carrying
// static routing decisions or timed route locations, which do nothing
// there. They only warn.

#include <set>

class CNetwork;
class CPedestrianType;
class CPTStop;
namespace ZMessaging {
class MessageContext;
}

namespace zolvan::run {

void PreSimChecker_CheckPlatformEdges(CNetwork& network, ZMessaging::MessageContext& context);
void PreSimChecker_CheckAlightingRoutes(CNetwork& network, ZMessaging::MessageContext& context);
void PreSimChecker_CheckWaitingAreas(CNetwork& network, ZMessaging::MessageContext& context);
// The pedestrian types of the passengers alighting at the stop's line stops.
void PreSimChecker_CollectAlightingPedestrianTypes(const CPTStop& stop, std::set<const CPedestrianType*>& types);

}  // namespace zolvan::run
