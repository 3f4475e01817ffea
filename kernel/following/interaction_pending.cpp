#include "kernel/following/interaction_pending.h"

#include "kernel/following/parking_stop.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/task_specific_data.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_type.h"

namespace zolvan::kernel {

bool StopObjectApplies(const TFahrzeug& stop, double, const TFahrzeug& vehicle) {
  // Pending: public-transport stops and parking lots as stop objects
  if (vehicle.simVehicle && vehicle.simVehicle->odometer < vehicle.simVehicle->passThroughOdometer) return false;
  if (stop.code == kCodeRealParkingSpace) return ParkingSpaceStopApplies(stop, vehicle);
  return stop.code == kCodeNone;
}

void DriverModelExchange(TFahrzeug&, NeighbourLists&, const CDrivingBehavior&, TaskSpecificData&) {
  // Pending: the per-vehicle exchange with driver-model libraries
}

void SchreibeOEVHalteDatei(const TFahrzeug&) {
  // Pending: the public-transport waiting-time protocol file
}

}  // namespace zolvan::kernel
