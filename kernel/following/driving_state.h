#pragma once
// Fahrzustand ("driving state"): the stop state of a vehicle, maintained once
// per time step before its acceleration is decided. A halted vehicle counts
// its dwell down and drives on when it has run out; a vehicle standing at a
// stop object ahead (a stop sign, a parking lot), in its parking space or at
// its public-transport stop halts there.
//
// The public-transport, trip-chain parking and parking-space parts need the
// demand and public-transport subsystems; they are reached through
// DrivingStateServices, which those subsystems install. Without a service
// the corresponding situation does not arise (no line stop is served, no
// vehicle parks or unparks by trip data).

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;
class Vordermaenner;

// Stop states.
inline constexpr int32_t kStopStateDriving = 0;
inline constexpr int32_t kStopStateHalted = 2;

struct DrivingStateServices {
  // A halted vehicle's dwell ended while it stood at its public-transport
  // stop: advance its route and line stop, record the departure.
  void (*departFromStop)(TFahrzeug& vehicle) = nullptr;
  // A halted vehicle's dwell ended in its parking space: leave it. False
  // when the vehicle has to stay (it halts again).
  bool (*leaveParkingSpace)(TFahrzeug& vehicle, TaskSpecificData& task) = nullptr;
  // A standing public-transport vehicle at its current line stop: serve it
  // (halt with the stop's dwell). True when it halted.
  bool (*serveLineStop)(TFahrzeug& vehicle, TaskSpecificData& task) = nullptr;
  // A standing vehicle in its parking space: halt for the parking duration.
  // True when it halted.
  bool (*enterParkingSpace)(TFahrzeug& vehicle) = nullptr;
  // A standing trip-chain vehicle at the parking lot element `lot`: park,
  // or halt one step with the runtime warning when it is not its lot.
  void (*reachParkingLot)(TFahrzeug& vehicle, TFahrzeug& lot, TaskSpecificData& task) = nullptr;
};
// Installs `services` and returns the previous ones.
DrivingStateServices setDrivingStateServices(const DrivingStateServices& services);

// Updates the stop state of `vehicle` with `leaders` (its leader list; the
// first element that is not a reduced-speed area counts), `behavior` (its
// driving behaviour; the static-obstacle distance) and the calling task's
// data. True only when a dwell ended in this call and the pass-through
// odometer was set, so the same stop object does not stop it again.
bool Fahrzustand(TFahrzeug& vehicle, const Vordermaenner& leaders, const CDrivingBehavior& behavior,
                 TaskSpecificData& task);

// Halts the vehicle: stop state 2, interaction state dwell, desired speed 0.
void haltVehicle(TFahrzeug& vehicle);

}  // namespace zolvan::kernel
