#pragma once
// Decisions of the interaction pass that belong to the public-transport,
// parking and driver-model parts of the model. Each answers as stated at it,
// and its definition names in a Pending line what it waits for, so that the
// pass runs whole.

#include "kernel/conflicts/conflict_area_gap.h"  // its callers include this header
#include "kernel/following/expected_trajectory.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/lane_change_check.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/records/neighbour_list.h"

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;
struct IntacData;
struct DriverLimits;
struct LaneCursor;
class TaskSpecificData;
class Vordermaenner;

// --- Driver models and public transport ---

// Hands the vehicle to its driver-model library for this step; the decision
// stays as it is.
void DriverModelExchange(TFahrzeug& vehicle, NeighbourLists& lists, const CDrivingBehavior& behavior,
                         TaskSpecificData& task);

}  // namespace zolvan::kernel
