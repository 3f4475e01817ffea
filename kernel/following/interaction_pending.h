#pragma once
// Decisions of the interaction pass that belong to the public-transport and
// parking parts of the model. Each answers as stated at it,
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

// --- Stop objects ---

// Whether the stop object applies to the vehicle: not while the vehicle's
// odometer is still below its stop-ignore mark; stop signs apply,
// public-transport stops and parking lots do not.
bool StopObjectApplies(const TFahrzeug& stop, double offset, const TFahrzeug& vehicle);

// --- Public transport ---

// One row of the public-transport waiting-time protocol; writes none.
void SchreibeOEVHalteDatei(const TFahrzeug& vehicle);

}  // namespace zolvan::kernel
