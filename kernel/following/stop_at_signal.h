#pragma once
// The stopping decision at signals: whether a vehicle treats a kind-8 element
// ahead of it (a signal head of a signal group, a block signal or the stop
// line of a priority rule) as its stop line now. Holds the amber and red
// behaviour: whether the driver can still stop, the decision at amber (the
// threshold model or the logistic model), red-amber, signals that apply only
// to some vehicle classes, and the drivers' share of signal compliance.

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;

// Whether `vehicle` stops at the element `signal`; `offset` is the running
// offset of the leader search, so that the distance from the vehicle's front
// to the line is signal.position - (vehicle.position + offset). With
// `alwaysStop` every red or amber stops without the can-stop test. Writes the
// vehicle's amber decision, its time and the ignore-red countdown; nothing
// else. True = stop.
bool halt_an_lsa(TFahrzeug& vehicle, TFahrzeug& signal, double offset, const CDrivingBehavior& behavior,
                 bool alwaysStop);

}  // namespace zolvan::kernel
