/*
 * Gives the movement code one place to reach the clock, the abort flag, vehicle type data, parking
 * lots and warnings. Clock and abort calls pass straight through to the run's own state, while the
 * vehicle-time sum is kept here. Other services go to a replaceable set of hooks, and where a hook
 * is empty the function falls back to its own answer or does nothing. Hooks therefore have to be
 * set before the calls that depend on them.
 */
#include "kernel/step/fahren_services.h"

#include "kernel/drivermodel/driver_model.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/vehicle_type_sim_data.h"

#include <cmath>
#include <cstdio>

namespace zolvan::kernel {
namespace {

// Summed over the steps; InitSimulationClock overwrites it with -1 at the start of a run.
double gVehicleSeconds = 0.0;
MovementServiceHooks gHooks;

}  // namespace

double simulationTime() { return run::SimulationSecond(); }
double stepLength() { return run::TimeStepLength(); }
int32_t abortFlag() { return run::AbortFlag(); }
void setSimulationTime(double seconds) { run::SetSimulationSecond(seconds); }
void setStepLength(double seconds) {
  // The clock counts steps per second; a length that is no whole fraction of
  // a second is taken as the nearest one.
  const double perSecond = seconds > 0.0 ? std::round(1.0 / seconds) : 0.0;
  // 0.3 s gives 3.33, rounded to 3 steps per second, so the length becomes 1/3 s. 3 s rounds to 0
  // and, like zero or negative lengths, ends up as one step per second.
  run::UpdateTimeStepLength(perSecond >= 1.0 ? static_cast<uint32_t>(perSecond) : 1U);
}
void setAbortFlag(int32_t flag) { run::SetAbortFlag(flag); }
double vehicleSeconds() { return gVehicleSeconds; }
void addVehicleSeconds(double vehicleSecondsOfStep) { gVehicleSeconds += vehicleSecondsOfStep; }
void setVehicleSeconds(double value) { gVehicleSeconds = value; }

VehicleTypeTraits vehicleTypeTraits(const CVehicleType* type) {
  // Without a type the caller gets the default traits.
  if (!type) return {};
  VehicleTypeTraits traits;
  traits.externalDriverModel = type->UsesExternalDriverModel();
  if (traits.externalDriverModel) {
    const simdata::CVehicleTypeSimData* record = simdata::GetVehicleTypeSimData(type);
    const CDriverModelEntry* entry = record ? record->GetDriverModel() : nullptr;
    // Asked only for types with an external driver model; a missing record or model entry counts
    // as no simple lane change.
    traits.simpleLaneChange = entry && entry->UsesSimpleLaneChange();
  }
  traits.costPerSecond = type->costCoeffTime;
  traits.costPerMetre = type->costCoeffDist;
  traits.costPerLinkCost = type->costCoeffLinkCost;
  return traits;
}

bool speedReductionDeceleration(const CReducedSpeedArea* area, const CVehicleType* type, double& deceleration) {
  const CVehClassSpeedReduction* reduction =
      area && type ? area->GetVehClassSpeedReductionForVehicleType(type) : nullptr;
  // On false the caller's deceleration is left untouched, so it may hold a default beforehand.
  if (!reduction) return false;
  deceleration = reduction->GetDeceleration();
  return true;
}

void writeRuntimeWarningText(const std::string& text) {
  // A hook takes the text over entirely: nothing goes to stderr then, and the line end is added
  // only there.
  if (gHooks.writeRuntimeWarningText) {
    gHooks.writeRuntimeWarningText(text);
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
}

void checkRoutingDestination(TFahrzeug* vehicle, bool afterTransfer) {
  // Without the hook no route is ended or resumed by this call.
  if (gHooks.checkRoutingDestination) gHooks.checkRoutingDestination(vehicle, afterTransfer);
}

void parkAtZoneConnectorLots() {
  // Pending: parking lots (zone-connector lots, their parking and removal of vehicles)
  if (gHooks.parkAtZoneConnectorLots) gHooks.parkAtZoneConnectorLots();
}

const void* lineStopOfReference(const CNetObjectRef& reference) {
  // Pending: public-transport line stops
  return gHooks.lineStopOfReference ? gHooks.lineStopOfReference(reference) : nullptr;
}

uint32_t ptLineNumber(const void* line) {
  // Pending: public-transport lines
  return gHooks.ptLineNumber && line ? gHooks.ptLineNumber(line) : 0;
}

bool parkingLotGeometry(const CNetObjectRef& lot, ParkingLotGeometry& geometry) {
  // A set hook has the last word: when it answers false, the lot itself is not consulted.
  if (gHooks.parkingLotGeometry) return gHooks.parkingLotGeometry(lot, geometry);
  const CParkingLot* parkingLot = lot.Get<CParkingLot>();
  if (!parkingLot) return false;
  geometry.link = parkingLot->GetLink();
  geometry.firstSpacePosition = parkingLot->GetStartPosition();
  geometry.spaceLength = parkingLot->GetSpaceLength();
  // A lot without a link counts as having no geometry, though position and space length have been
  // filled in by then; use them only on true.
  return geometry.link != nullptr;
}

bool lineStopExtent(const CNetObjectRef& lineStop, double& start, double& end) {
  // Pending: public-transport stops (start and end position of a line stop's stop)
  return gHooks.lineStopExtent && gHooks.lineStopExtent(lineStop, start, end);
}

MovementServiceHooks setMovementServiceHooks(const MovementServiceHooks& hooks) {
  // Copied before the overwrite, so the caller can later put the earlier set back. The set is
  // replaced whole: a hook left empty in the new one is gone, even if the old one had it.
  const MovementServiceHooks previous = gHooks;
  gHooks = hooks;
  return previous;
}

}  // namespace zolvan::kernel
