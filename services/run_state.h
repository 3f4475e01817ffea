#pragma once
// What the subsystems may know of the run in progress and ask of it, without
// reaching up into run control (run/run_control.h), which keeps these up to
// date and answers the stop request.

#include <cstdint>
#include <functional>

namespace zolvan::run {

// The index of the current run of a multi-run (0 for the first), which is
// also the number of runs finished. Set by run control only.
int32_t RunIndex();
void SetRunIndex(int32_t index);

// A global network exists and its simulation is active.
bool IsSimulationRunning();

// Asks run control to stop the simulation (as the stop command does): no
// further step and, after the current run, no further run of a multi-run.
// Without run control in the program only the execution mode goes to idle.
// Always true.
bool StopSimulation();
// Run control installs its stop entry (empty: none) and gets the previous one.
using SimulationStopEntry = std::function<bool()>;
SimulationStopEntry SetSimulationStopEntry(SimulationStopEntry entry);

}  // namespace zolvan::run
