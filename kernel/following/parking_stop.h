#pragma once
// The parking half of the stop-object decision: a real parking space's
// element stops exactly the vehicle that is on its way to park in that space.

#include "simdata/records/parking_codes.h"

namespace zolvan::kernel {

struct TFahrzeug;

// Whether the real-space element `space` (code 'O') stops `vehicle`: the
// element shows red or amber, the vehicle has a parking duration above 0,
// follows a parking route to the element's lot, and the last space of its
// reserved run is the element's space.
bool ParkingSpaceStopApplies(const TFahrzeug& space, const TFahrzeug& vehicle);

}  // namespace zolvan::kernel
