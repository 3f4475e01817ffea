#pragma once
// What the program sends to driver-model libraries outside the per-vehicle
// exchange: the per-step broadcast of time and signal states, the values of
// one neighbouring vehicle, the look-ahead for the next signal and speed
// limit, the announcement of a new vehicle and the release of a vehicle.
// The codes are those of interfaces/driver_model_interface.h.

#include <cstdint>
#include <string>

class CDrivingBehavior;
class CDriverModelEntry;

namespace zolvan::kernel {

struct TFahrzeug;
struct TSimFahrzeug;
struct Vordermann;
class TaskSpecificData;

// The code a library receives for a signal state of the network model's
// numbering: red 1, amber 2, green 3, red-amber 4, flashing amber 5, off 6;
// any other state 0.
int32_t SignalStateCode(int32_t state);

// The category a library receives for a vehicle kind: car 1, HGV 2, bus 3,
// tram 4, pedestrian 5, bike 6 as they are; any other value is an internal
// error and gives 0.
int32_t driver_model_category(int32_t kind);

// The driver-model entry of the vehicle's type; null when the type has no
// loaded library.
CDriverModelEntry* DriverModelEntryOf(const TFahrzeug& vehicle);

// Sends the time-step length, the simulation time and the state of every
// signal head and every priority-rule stop line to every loaded library.
// Nothing without loaded libraries. A refused value is a run-aborting
// message; an exception out of a library also raises the abort flag.
void SendTimeAndSignalData();

// The lateral movement of the vehicle's last lane-change stage, in shares of
// its lane's width (+ left); 0 before its first move.
double LateralMoveOfLastStep(const TSimFahrzeug& record);
// The lever of the lane angle (m): the vehicle length less the distance C
// of its first model segment.
double LaneAngleLever(const TSimFahrzeug& record);
// The lane angle a library receives for `vehicle` (rad, negative to the
// right): asin(|q| / lever) with q the lateral movement of the last step in
// metres; 0 for a lever of 0 or less.
double DriverModelLaneAngle(const TFahrzeug& vehicle);

// Sends the codes 301 to 312 about the vehicle of `node` to `vehicle`'s
// library, with `relativeLane` as index 1 and `relativePosition` as index 2.
// Nothing for an empty node or one that holds no vehicle.
void SendNextVehicleData(TFahrzeug& vehicle, int32_t relativeLane, int32_t relativePosition, const Vordermann* node);

// The next signal and speed limit ahead of `vehicle` within the behaviour's
// look-ahead distance. Distances are -1 when nothing is found.
struct SignsAhead {
  int32_t signalState = 0;
  int32_t controllerKey = 0;
  double signalDistance = -1.0;     // m
  int32_t signalGroup = 0;          // or the priority rule's number
  double signalStateStart = 0.0;    // s, simulation time the state began
  double speedLimitDistance = -1.0; // m
  double speedLimitValue = 0.0;     // m/s
};
// pelops_suche_schilder ("search signs"): the scan along the lane lists
// downstream of the vehicle, across connectors its route takes.
SignsAhead pelops_suche_schilder(TFahrzeug& vehicle, const CDrivingBehavior& behavior, TaskSpecificData& task);

// Announces a vehicle that has just entered the network to the library of
// its type (time, type, number, desired speed, front and rear coordinates,
// then the command "create driver"). Nothing when its type has no library.
// Refusals are run-aborting messages; the remaining calls are made.
void CreateDriverInDriverModel(TFahrzeug& vehicle);

// Tells the library of the vehicle's type that the vehicle is gone (its
// number, then the command "kill driver"). Nothing when its type has no
// loaded library. Refusals are run-aborting messages.
void KillDriverInDriverModel(const TFahrzeug& vehicle);

// Posts `text` at the run-aborting level and raises the abort flag: the run
// stops at its next check.
void DriverModelFailure(const std::wstring& text);

}  // namespace zolvan::kernel
