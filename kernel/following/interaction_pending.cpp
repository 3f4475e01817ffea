#include "kernel/following/interaction_pending.h"

#include "kernel/records/fahrzeug.h"
#include "kernel/records/task_specific_data.h"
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

void write_lanechange(const TFahrzeug&, const TFahrzeug*, int32_t, const NeighbourLists&) {
  // Pending: the lane-change protocol file
}

void DriverModelExchange(TFahrzeug&, NeighbourLists&, const CDrivingBehavior&, TaskSpecificData&) {
  // Pending: the per-vehicle exchange with driver-model libraries
}

void SchreibeOEVHalteDatei(const TFahrzeug&) {
  // Pending: the public-transport waiting-time protocol file
}

}  // namespace zolvan::kernel
