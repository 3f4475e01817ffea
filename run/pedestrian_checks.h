#pragma once
// The pre-run checks of the pedestrian side: desired speeds of compositions,
// the width and speed of escalators and moving walkways, obstacles at ramp
// ends, pedestrian inputs whose area offers no static route (or whose
// routes leave gaps in time), and routing decisions without routes or
// volume.

#include <set>
#include <string>

class CNetwork;
class CPedestrianArea;
class CPedestrianObstacle;
class CPedestrianRamp;
class CPedestrianType;
namespace ZMessaging {
class MessageContext;
}

namespace zolvan::run {

bool PreSimChecker_CheckPedestrianSpeeds(CNetwork& network, ZMessaging::MessageContext& context);
bool PreSimChecker_CheckEscalatorWidths(CNetwork& network, ZMessaging::MessageContext& context);
// Blocks the start when a band moves at least its exit length plus the
// overlap length in one time step.
bool PreSimChecker_CheckEscalatorSpeeds(CNetwork& network, ZMessaging::MessageContext& context);
bool PreSimChecker_CheckObstaclesOnRamps(CNetwork& network);
bool PreSimChecker_CheckPedestrianInputRouting(CNetwork& network);
bool PreSimChecker_CheckPedestrianRoutingDecisions(CNetwork& network, ZMessaging::MessageContext& context);

// 0 none, 1 the bottom edge, 2 the top edge, 3 both.
int PreSimChecker_RampEndsHitByObstacle(const CPedestrianRamp& ramp, const CPedestrianObstacle& obstacle);
// True when static routes leave the area for every type from start to end
// (s); else the text says where the first gap is.
bool PreSimChecker_CheckRouteCoverage(const CPedestrianArea& area, std::set<const CPedestrianType*> types,
                                      double start, double end, std::wstring& text);

}  // namespace zolvan::run
