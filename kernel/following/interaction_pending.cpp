#include "kernel/following/interaction_pending.h"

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
  return signal.simVehicle && signal.simVehicle->signalState == kSignalRed;
}

bool StopObjectApplies(const TFahrzeug& stop, double, const TFahrzeug& vehicle) {
  if (vehicle.simVehicle && vehicle.simVehicle->odometer < vehicle.simVehicle->passThroughOdometer) return false;
  return stop.code == kCodeNone;
}

bool StopSignSkipsVehicle(const TFahrzeug&, const TFahrzeug&) { return false; }

LaneConflictGaps LaneConflictGapsOf(const TFahrzeug& marker) {
  LaneConflictGaps gaps;
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  if (conflict) {
    const LaneConflictType type = conflict->GetType();
    gaps.leadersFromOtherLane = type == LaneConflictTypeMerging || type == LaneConflictTypeBranching;
  }
  return gaps;
}

bool check_conflict_area_gap(TFahrzeug&, TFahrzeug&, double, bool, double&, TFahrzeug*, double) { return true; }

bool PassWithinLane(TFahrzeug&, TFahrzeug&, const Relation&, int32_t, const CDrivingBehavior&, double&, int32_t&,
                    TExpectedTrajectory&) {
  return false;
}

bool OvertakeVehicle(TFahrzeug&, TFahrzeug&, const Relation&, const CDrivingBehavior&, double&, int32_t&,
                     TExpectedTrajectory&) {
  return false;
}

double DesiredYPosOnLane(const TFahrzeug& vehicle, const Vordermaenner&, const CDrivingBehavior&,
                         const Vordermaenner&, const Vordermaenner&) {
  return vehicle.simVehicle ? vehicle.simVehicle->lateralPosition : 0.5;
}

void y_pos_change(TFahrzeug&, double, const Vordermaenner&, const CDrivingBehavior&) {}

void write_lanechange(const TFahrzeug&, const TFahrzeug*, int32_t, const NeighbourLists&) {}

void consider_adjacent_lanes(TFahrzeug&, const CDrivingBehavior&, bool, bool, NeighbourLists&, IntacData&,
                             TaskSpecificData&, TExpectedTrajectory&) {}

void DriverModelExchange(TFahrzeug&, NeighbourLists&, const CDrivingBehavior&, TaskSpecificData&) {}

void SchreibeOEVHalteDatei(const TFahrzeug&) {}

}  // namespace zolvan::kernel
