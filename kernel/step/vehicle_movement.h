#pragma once
// Fahren ("driving"): the movement phase of a time step. The interaction pass
// has decided, for every vehicle, an acceleration, a lateral movement and
// whether a lane change starts; this phase carries the decisions out:
//   1. lane changes: every vehicle moves sideways; a vehicle whose centre
//      crosses a lane edge during a lane change moves into the neighbouring
//      lane's list;
//   2. movement: every vehicle integrates speed and position over the step
//      and updates its distance, stop, queue, delay and cost statistics, its
//      reduced-speed-area state and its passed-lanes ring;
//   3. vehicle seconds: dt x the vehicle count of every active lane, counted
//      per link as the links are moved.
// Stages 1 and 2 run per link, in parallel over the links (a vehicle
// changes lanes only within its link). Lists are not re-sorted here (the structure update
// does that at the end of the step); flags 56 and 49 keep a vehicle that was
// moved into a lane walked later from being handled twice.
//
// Lateral positions are shares of the lane width from the lane's right edge
// (0 right edge, 0.5 centre, 1 left edge); a lane change moves one third of a
// lane width per second, so it crosses a lane in 3 s.

#include <oneapi/tbb/spin_mutex.h>


class CLink;

namespace zolvan::simdata {
class CLaneSimData;
}

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;

// The movement phase over the links of the run's link work list (prepared at
// run start by the parallel dispatch), on the run's threads.
void Fahren();

// Stage 1 for one link: lane_changes_on_lane for each lane holding vehicles.
void LaneChangesOnLink(CLink& link);
// The lane-change stage of one lane.
void lane_changes_on_lane(simdata::CLaneSimData* lane);

// Stage 2 for one link: move_vehicles_on_lane for each lane holding vehicles.
void MoveVehiclesOnLink(CLink& link, TaskSpecificData& task);
// The movement stage of one lane.
void move_vehicles_on_lane(simdata::CLaneSimData* lane, TaskSpecificData& task);

// Integrates one vehicle over one step; `distance` receives the distance
// moved (m). Applies the smoothing of acceleration changes for internally
// driven vehicles and the external control of speed.
void update_speed_and_position(TFahrzeug& vehicle, double& distance, TaskSpecificData& task);

// Adds `delta` (lanes) to the lane offset of every entry in use of the
// vehicle's passed-lanes ring.
void shift_rear_end_lane_offsets(double delta, TFahrzeug& vehicle);

// Stages 1 and 2 for one link, one after the other. A vehicle changes lanes
// only within its link and its move reads only its own record and its
// link's data, so a link need not wait for the lane changes of the others:
// the movement phase runs this body per link in one parallel pass.
void LaneChangesAndMovesOnLink(CLink& link, TaskSpecificData& task);

// Stage 3 by a walk over the active-lanes list: dt x vehicle count of every
// lane on it, added to the run's vehicle seconds. The movement phase counts
// the vehicles as it moves the links and walks the list only after an abort.
void AddVehicleSecondsOfActiveLanes();

// Clean-up hook at the end of a run; the movement phase keeps no state.
void CleanupMovementData();

// The lane-change lock: held around moving a vehicle from one lane list to
// another.
tbb::spin_mutex& laneChangeLock();

}  // namespace zolvan::kernel
