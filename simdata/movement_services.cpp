/*
 * Forwards calls from vehicle movement and transfer to whatever provides the service, so that
 * callers need no knowledge of the provider. Time, step length and abort flag pass straight
 * through to the run's clock and abort flag, while the vehicle-seconds total is held here. The
 * remaining services mostly look first in one shared hook table and otherwise use a fallback,
 * which reads the network model, writes to standard error or does nothing. An installed hook
 * replaces its fallback entirely: its result, even false or null, is final.
 */
#include "simdata/movement_services.h"

#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/abort_flag.h"
#include "simdata/simulation_clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_type.h"

#include <cmath>
#include <cstdio>

namespace zolvan::kernel {
namespace {

double gVehicleSeconds = 0.0;
// Shared by the whole process and read without a lock, so hooks must not be swapped while a step's
// tasks are running.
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
  // For example, 0.1 s gives 10 steps per second and 0.3 s gives round(3.33) = 3. Lengths above 2
  // s round to 0 and, like zero or negative ones, end up at 1 step per second.
  run::UpdateTimeStepLength(perSecond >= 1.0 ? static_cast<uint32_t>(perSecond) : 1U);
}
void setAbortFlag(int32_t flag) { run::SetAbortFlag(flag); }
double vehicleSeconds() { return gVehicleSeconds; }
void addVehicleSeconds(double vehicleSecondsOfStep) { gVehicleSeconds += vehicleSecondsOfStep; }
void setVehicleSeconds(double value) { gVehicleSeconds = value; }

bool speedReductionDeceleration(const CReducedSpeedArea* area, const CVehicleType* type, double& deceleration) {
  const CVehClassSpeedReduction* reduction =
      area && type ? area->GetVehClassSpeedReductionForVehicleType(type) : nullptr;
  if (!reduction) return false;
  deceleration = reduction->GetDeceleration();
  return true;
}

void writeRuntimeWarningText(const std::string& text) {
  if (gHooks.writeRuntimeWarningText) {
    gHooks.writeRuntimeWarningText(text);
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
}

void checkRoutingDestination(TFahrzeug* vehicle, bool afterTransfer) {
  if (gHooks.checkRoutingDestination) gHooks.checkRoutingDestination(vehicle, afterTransfer);
}

bool routingDestinationCheckDue(const TFahrzeug& vehicle) {
  if (!gHooks.checkRoutingDestination) return false;
  // Without a predicate the answer is true, so a needed check is never skipped.
  return !gHooks.routingDestinationCheckDue || gHooks.routingDestinationCheckDue(vehicle);
}

void parkAtZoneConnectorLots() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  TaskSpecificData task;
  if (GetVehicleCalls().parkAtZoneConnectorLots) GetVehicleCalls().parkAtZoneConnectorLots(*network, task);
}

const void* lineStopOfReference(const CNetObjectRef& reference) {
  if (gHooks.lineStopOfReference) return gHooks.lineStopOfReference(reference);
  // The stops of a line and the partial line stops of a partial PT route.
  return LineStopOfReference(reference);
}

uint32_t ptLineNumber(const void* line) {
  if (!line) return 0;
  // The cast is unchecked: without a hook, the pointer must really be a CPTLine.
  return gHooks.ptLineNumber ? gHooks.ptLineNumber(line) : static_cast<const CPTLine*>(line)->GetNo();
}

bool parkingLotGeometry(const CNetObjectRef& lot, ParkingLotGeometry& geometry) {
  if (gHooks.parkingLotGeometry) return gHooks.parkingLotGeometry(lot, geometry);
  const CParkingLot* parkingLot = lot.Get<CParkingLot>();
  if (!parkingLot) return false;
  geometry.link = parkingLot->GetLink();
  geometry.firstSpacePosition = parkingLot->GetStartPosition();
  geometry.spaceLength = parkingLot->GetSpaceLength();
  // The fields are already written when a missing link makes this false, so use them only on true.
  return geometry.link != nullptr;
}

bool lineStopExtent(const CNetObjectRef& lineStop, double& start, double& end) {
  if (gHooks.lineStopExtent) return gHooks.lineStopExtent(lineStop, start, end);
  // Goes through the hookable lookup above, so a hook there must return a pointer to the
  // IPTLineStop base itself, as the void pointer loses any offset.
  const auto* s = static_cast<const IPTLineStop*>(lineStopOfReference(lineStop));
  const CPTStop* stop = s ? s->GetPTStop() : nullptr;
  if (!stop) return false;
  start = stop->GetPosition();
  // A stop at 120 m with length 30 m spans 120 to 150.
  end = stop->GetPosition() + stop->GetLength();
  return true;
}

MovementServiceHooks setMovementServiceHooks(const MovementServiceHooks& hooks) {
  const MovementServiceHooks previous = gHooks;
  // Replaces the whole table: to change one hook, start from the previous set, or the others fall
  // back.
  gHooks = hooks;
  return previous;
}

}  // namespace zolvan::kernel
