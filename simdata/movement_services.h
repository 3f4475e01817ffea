#pragma once
// The services that the kernel's movement and transfer take from modules
// outside the kernel: the run values (simulation time and step length, read
// from the clock; the abort flag of the run control; the vehicle-seconds
// total of the time step), the speed reduction a reduced-speed area gives a
// type, the runtime-warnings file, the routing checks and zone-connector
// parking. Below the kernel, so that the run-data handlers write their
// run-time warnings and read route positions through the same services.
//
// Each is one plain function here, so movement and transfer read as the
// design describes them; the modules that own the real services install them
// through setMovementServiceHooks (the program installs the warnings writer
// at start-up, the routing handler the routing checks at run start). Without
// a hook the function does the minimal sound thing documented at it.

#include <cstdint>
#include <string>

class CReducedSpeedArea;
class CVehicleType;
class CNetObjectRef;
class CLink;

namespace zolvan::kernel {

struct TFahrzeug;
struct TSimFahrzeug;

// Run values. Simulation time in s and step length dt in s are the clock's
// (setting them sets the clock; a step length is taken as the nearest whole
// fraction of a second, at most 1 s); the abort flag (1 = stop the run) is the
// run control's; vehicle seconds (s x vehicles) are summed by the movement phase.
double simulationTime();
double stepLength();
int32_t abortFlag();
void setSimulationTime(double seconds);
void setStepLength(double seconds);
void setAbortFlag(int32_t flag);
inline constexpr int32_t kAbortRun = 1;
double vehicleSeconds();
void addVehicleSeconds(double vehicleSecondsOfStep);
void setVehicleSeconds(double value);

// The deceleration (m/s², positive) of the area's speed reduction for the
// vehicle type, read from the network model's area; false when the area has
// none for the type (or either is null).
bool speedReductionDeceleration(const CReducedSpeedArea* area, const CVehicleType* type, double& deceleration);

// One text (UTF-8) for the runtime-warnings file; every kernel run-time
// warning goes through here. Without a hook: one line on standard error.
// Safe to call from the parallel tasks of the time step when the installed
// writer is.
void writeRuntimeWarningText(const std::string& text);

// The routing checks of a vehicle's route end; `afterTransfer` false before
// the transfer, true after it. Without a hook: nothing.
void checkRoutingDestination(TFahrzeug* vehicle, bool afterTransfer);
// False when checkRoutingDestination would change nothing for the vehicle
// now; only reads. Without a check hook false, without this hook true.
bool routingDestinationCheckDue(const TFahrzeug& vehicle);

// Parks and removes the vehicles of the global network that reach their
// zone-connector parking lot.
void parkAtZoneConnectorLots();

// The public-transport line stop that a route element's object reference
// names; null when it names none.
const void* lineStopOfReference(const CNetObjectRef& reference);

// The number of a public-transport line (the record's line); 0 when unknown.
uint32_t ptLineNumber(const void* line);

// Geometry of the objects that split a route on one link.
struct ParkingLotGeometry {
  CLink* link = nullptr;
  double firstSpacePosition = 0.0;  // m
  double spaceLength = 0.0;         // m
};
bool parkingLotGeometry(const CNetObjectRef& lot, ParkingLotGeometry& geometry);
// Start and end position (m) of the stop of a public-transport line stop.
bool lineStopExtent(const CNetObjectRef& lineStop, double& start, double& end);

struct MovementServiceHooks {
  void (*writeRuntimeWarningText)(const std::string&) = nullptr;
  void (*checkRoutingDestination)(TFahrzeug*, bool) = nullptr;
  bool (*routingDestinationCheckDue)(const TFahrzeug&) = nullptr;
  const void* (*lineStopOfReference)(const CNetObjectRef&) = nullptr;
  uint32_t (*ptLineNumber)(const void*) = nullptr;
  bool (*parkingLotGeometry)(const CNetObjectRef&, ParkingLotGeometry&) = nullptr;
  bool (*lineStopExtent)(const CNetObjectRef&, double&, double&) = nullptr;
};
// Installs `hooks` and returns the previous ones.
MovementServiceHooks setMovementServiceHooks(const MovementServiceHooks& hooks);

}  // namespace zolvan::kernel
