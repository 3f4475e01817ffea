#pragma once
// The interaction pass of one link: the decision half of a time step. For
// every vehicle on the link it finds the objects ahead and behind, decides
// the acceleration (the car-following regime and the object that determines
// it), the lane change and the lateral movement, or hands the vehicle to its
// driver-model library. It writes decisions into the vehicle records only;
// the movement phase carries them out later in the step.
//
// All lanes of the link are walked together from the downstream end, so
// every vehicle is decided after all vehicles further downstream on any lane.
// Runs in parallel over links; each call writes only the records of its
// link's vehicles, its task's data and its thread's node pool.

#include <cstdint>

class CLink;

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;

// Interaction states the pass sets beyond those of the regime action.
inline constexpr double kNoConstraint = 9.99;          // m/s²: the lane end does not constrain
inline constexpr double kLaneChangeDoneNow = 9.999;    // m/s²: the sideways movement is complete

// BerechneStrecke ("compute link"): runs the pass for `link`. `count` grows by
// one for every vehicle with a record that the pass reaches (also those it
// then skips); it is never reset here. Stops early, with its lists released,
// when the run aborts.
void BerechneStrecke(const CLink& link, TaskSpecificData& task, uint32_t& count);

// The distance (m) from the vehicle to where `laneNumber` stops serving its
// route, as the lane-change check gets it: from the route's current element,
// or from the first element of the alternative element list when the current
// element lies on no link. 0 without a route.
double DistanceToLaneEnd(const TFahrzeug& vehicle, int32_t laneNumber);

}  // namespace zolvan::kernel
