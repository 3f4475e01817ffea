#pragma once
// Which lane-list elements the network evaluations count: vehicles in the
// network, and vehicles that left it in the current step. A vehicle leaves
// the network when the exit registration of the step marks it for removal
// (its exit position is set); the structure update releases it at the end of
// the same step, so it is counted as having left exactly once. The copy that
// a vehicle leaves behind on its old lane when it moves to the next link is
// registered too, but it is not the vehicle its number names, so it is never
// counted.

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::evaluation {

// True for a vehicle (kinds 1 to 6) that is not registered for removal. An
// element of another kind is never a vehicle. A vehicle element without
// run-time record is reported as an internal error and answers false.
bool Evaluations_VehicleInNetwork(const kernel::TFahrzeug& element);

// True for a vehicle registered for removal in this step that is the vehicle
// its number names (not a copy left behind by a transfer). Same treatment of
// other kinds and missing records.
bool Evaluations_VehicleLeftNetworkThisTimestep(const kernel::TFahrzeug& element);

}  // namespace zolvan::evaluation
