#pragma once
// Vehicle insertion from vehicle inputs. Each step, right after the clock has
// advanced, the inputs' time interval is advanced, the vehicles left waiting
// from earlier steps are placed, then every vehicle whose arrival time has
// passed. Placing one vehicle: draw its type from the input's composition,
// create it and draw its properties, choose the lane of the input link on
// which it enters, and choose its start position and speed so that it
// neither starts too close to its leader nor too fast for it. A vehicle that
// does not fit waits for the next step.

#include "platform/netmodel/driving_behavior.h"

#include <cstdint>

class CLane;
class CLink;
class CTimeInterval;
class CVehicleType;
class CVehicleInput;

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::kernel {
struct TFahrzeug;
struct TSimFahrzeug;
struct VehicleSamplingContext;
class TaskSpecificData;
}

namespace zolvan::simdata {
class VehicleSourceSimData;
}

namespace zolvan::demand {

// Places one vehicle of `input` that arrived at `arrival` (simulation s);
// true when it entered the network. False when it does not fit, when no
// lane of the link is open to it, or when the run is aborting.
bool InsertSimulationObject(CVehicleInput& input, const CTimeInterval& interval, double arrival);

// The lane for a new vehicle that is in no lane list: the first lane with
// nothing relevant ahead, else the one with the largest free distance to its
// leader. What lies ahead is found by the leaders' search from the link's
// start (across connectors, with signals and stop objects judged as for any
// vehicle); reduced-speed areas and lane-conflict markers do not count. A
// vehicle on a neighbouring lane that is changing into a lane counts as a
// leader on that lane when its rear is nearer than the lane's own leader's.
// Sets the vehicle's speed and lateral position and caches its maximum
// deceleration and acceleration at its desired speed; `leader` and `offset`
// return the leader on that lane (null: none) and its offset D (m; the
// leader lies at its position - D from the link's start). Null when every
// lane is closed to the vehicle while the link is open to it. The element
// is in no lane list on return. `task` lends the searches their spare nodes.
CLane* DetermineInsertionLane(kernel::TFahrzeug& vehicle, kernel::TFahrzeug*& leader, CLink& link, double& offset,
                              const CDrivingBehavior& behavior, kernel::TaskSpecificData& task);

// The lateral share of a new vehicle by its behaviour's desired lateral
// position: middle 0.5, right 0.1, left 0.9, any: one draw of `generator`.
void BestimmeInitialenYAnteilFuerFahrzeug(const CDrivingBehavior& behavior,
                                          ZUtils::CSimpleRandomNumberGenerator& generator,
                                          kernel::TSimFahrzeug& vehicle);

// Turns the record's lateral share of the free room into a fraction of a
// lane of width `laneWidth` (m): 0 right edge, 1 left edge, 0.5 centre; a
// vehicle wider than the lane is centred.
void ApplyLateralShareToLaneWidth(double laneWidth, kernel::TSimFahrzeug& vehicle);

// The driving behaviour of `type` on `link` by the link's behaviour type;
// null when it gives none.
const CDrivingBehavior* DrivingBehaviorOnLink(const CLink& link, const CVehicleType* type);

// A vehicle source's own streams (an input's, a line's), as the kernel's
// sampling of a new vehicle reads them.
kernel::VehicleSamplingContext SamplingContextOf(simdata::VehicleSourceSimData& source);

// Distance (m) a new vehicle at `speed` (m/s) needs to its leader.
double RequiredInsertionDistance(int32_t kind, double speed, double firstDriverRandom, double leaderLength);

}  // namespace zolvan::demand
