#pragma once
// Kernel sub-steps of the time step that belong to vehicle-specific paths,
// and the interaction sub-step that calls them. Each does what is stated at
// it.

#include "kernel/following/interaction_pass.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/step/rear_end.h"

#include <cstdint>

class CLink;
class CNetwork;

namespace zolvan::kernel {

// The interaction pass: sends the step's time and signal states to the
// driver-model libraries, refreshes every vehicle's cached maximum
// deceleration, lets every vehicle decide acceleration and lane change
// (through BerechneAlleStreckenParallel), then drops the paths vehicles made
// for themselves.
void CalculateAllLinks(CNetwork& network);
// Deletes the paths of vehicles leaving their lanes that were made for that
// vehicle alone: every vehicle on an active lane's exit list that holds a
// route-guidance path gives it back (through the subsystems' release call;
// nothing without one registered).
void DeleteAllVehicleSpecificPaths(CNetwork& network);

}  // namespace zolvan::kernel
