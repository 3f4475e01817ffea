#include "kernel/following/interaction_pending.h"

#include "kernel/records/fahrzeug.h"
#include "kernel/records/task_specific_data.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_type.h"

namespace zolvan::kernel {
bool StopObjectApplies(const TFahrzeug& stop, double, const TFahrzeug& vehicle) {
  // Pending: public-transport stops and parking lots as stop objects
  if (vehicle.simVehicle && vehicle.simVehicle->odometer < vehicle.simVehicle->passThroughOdometer) return false;
  return stop.code == kCodeNone;
}

LaneConflictGaps LaneConflictGapsOf(const TFahrzeug& marker) {
  // Pending: the gap lists of lane-conflict markers
  LaneConflictGaps gaps;
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  if (conflict) {
    const LaneConflictType type = conflict->GetType();
    gaps.leadersFromOtherLane = type == LaneConflictTypeMerging || type == LaneConflictTypeBranching;
  }
  return gaps;
}

bool check_conflict_area_gap(TFahrzeug&, TFahrzeug&, double, bool, double&, TFahrzeug*, double) {
  // Pending: the conflict-area gap check
  return true;
}

bool PassWithinLane(TFahrzeug&, TFahrzeug&, const Relation&, int32_t, const CDrivingBehavior&, double&, int32_t&,
                    TExpectedTrajectory&) {
  // Pending: passing within the lane
  return false;
}

bool OvertakeVehicle(TFahrzeug&, TFahrzeug&, const Relation&, const CDrivingBehavior&, double&, int32_t&,
                     TExpectedTrajectory&) {
  // Pending: overtaking by lane change
  return false;
}

double DesiredYPosOnLane(const TFahrzeug& vehicle, const Vordermaenner&, const CDrivingBehavior&,
                         const Vordermaenner&, const Vordermaenner&) {
  // Pending: the lateral position within the lane
  return vehicle.simVehicle ? vehicle.simVehicle->lateralPosition : 0.5;
}

void y_pos_change(TFahrzeug&, double, const Vordermaenner&, const CDrivingBehavior&) {
  // Pending: the lateral position within the lane
}

void write_lanechange(const TFahrzeug&, const TFahrzeug*, int32_t, const NeighbourLists&) {
  // Pending: the lane-change protocol file
}

void consider_adjacent_lanes(TFahrzeug&, const CDrivingBehavior&, bool, bool, NeighbourLists&, IntacData&,
                             TaskSpecificData&, TExpectedTrajectory&) {
  // Pending: the neighbours on adjacent lanes (consider_adjacent_lanes)
}

void DriverModelExchange(TFahrzeug&, NeighbourLists&, const CDrivingBehavior&, TaskSpecificData&) {
  // Pending: the per-vehicle exchange with driver-model libraries
}

void SchreibeOEVHalteDatei(const TFahrzeug&) {
  // Pending: the public-transport waiting-time protocol file
}

}  // namespace zolvan::kernel
