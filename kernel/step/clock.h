#pragma once
// The simulation clock as the kernel uses it: the clock itself (time, step
// length, the tolerant time tests) is data below the kernel
// (simdata/simulation_clock.h); starting it for a run is the kernel's, since
// that also resets the kernel's vehicle-time accumulator.

#include "simdata/simulation_clock.h"

#include <cstdint>

namespace zolvan::run {

// Reads the resolution (time steps per simulation second) from the global
// network's simulation, sets TimeStepLength to 1 / resolution, the time to 0
// and the kernel's vehicle-time accumulator to -1. Returns the resolution.
// Without a global network, or with resolution 0, the step length is 1 s and
// the answer 0.
uint32_t InitSimulationClock();
// As InitSimulationClock, for an explicit resolution (0 is taken as 1).
uint32_t InitSimulationClock(uint32_t resolution);

}  // namespace zolvan::run
