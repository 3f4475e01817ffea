#pragma once
// The runtime warnings of the car-following decisions: a text with the
// simulation time, the vehicle's number, its link's number and its position,
// appended to the runtime-warnings file (the one every part of the program
// writes to). The run goes on.

namespace zolvan::kernel {

struct TFahrzeug;

// `format` takes, in order, %.1f simulation time, %li vehicle number, %lu link
// number and %.1lf position.
void writeVehicleWarning(const char* format, const TFahrzeug& vehicle);

}  // namespace zolvan::kernel
