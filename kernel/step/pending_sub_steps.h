#pragma once
// Kernel sub-steps of the time step, and bodies of its parallel loops, that
// belong to vehicle-specific paths and 3D model states, and the interaction
// sub-step that calls them. Each does what is stated at it; the count of a
// model's 3D states names in a Pending line what it waits for.

#include "kernel/following/interaction_pass.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/step/rear_end.h"

#include <cstdint>

class CLink;
class CModel2D3D;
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
// Number of 3D states of a vehicle model; 0 without one.
int model3DStateCount(const CModel2D3D* model);

}  // namespace zolvan::kernel
