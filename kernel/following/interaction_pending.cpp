#include "kernel/following/interaction_pending.h"

#include "kernel/following/acceleration.h"
#include "kernel/following/car_following.h"
#include "kernel/following/relation.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/task_specific_data.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_type.h"

namespace zolvan::kernel {
namespace {

constexpr int32_t kSignalRed = 1;

}  // namespace

bool halt_an_lsa(TFahrzeug&, TFahrzeug& signal, double, const CDrivingBehavior&, bool) {
  // Pending: the signal decision at amber and for block signals and priority rules
  return signal.simVehicle && signal.simVehicle->signalState == kSignalRed;
}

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

void PassVehicle(TFahrzeug& vehicle, TFahrzeug&, Relation& relation, double& a, double,
                 const CDrivingBehavior& behavior, int32_t& state, TExpectedTrajectory& trajectory) {
  // Pending: passing within the lane (braking to the passing speed)
  const DriverLimits limits = driverLimitsOf(vehicle, &behavior);
  const double dx = relation.dx;
  relation.dx = behavior.LookAheadDistMax;
  if (behavior.CarFollowingModelType == CarFollowingModelTypeW99) {
    WWunsch(vehicle, nullptr, relation, behavior, limits, a, trajectory);
  } else {
    Wunsch(vehicle, nullptr, relation, limits, a, trajectory);
  }
  relation.dx = dx;
  state = kIntacFree;
}

void DriverModelExchange(TFahrzeug&, NeighbourLists&, const CDrivingBehavior&, TaskSpecificData&) {
  // Pending: the per-vehicle exchange with driver-model libraries
}

void SchreibeOEVHalteDatei(const TFahrzeug&) {
  // Pending: the public-transport waiting-time protocol file
}

}  // namespace zolvan::kernel
