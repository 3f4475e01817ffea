#pragma once
// c2x/c2x.h: the only C2X header other folders include.
//
// The car-to-X coupling: when a run starts and some vehicle composition
// holds a vehicle type with C2X equipment (flag 32, a C2X vehicle, or 64, a
// roadside unit), the C2X application named in c2x.ini in the network's
// folder is started, the simulator connects to it on the loopback address,
// port 9321 or the one c2x.ini names, makes sure the program it reached is
// the one it started, and hands it the static network data; in every time step,
// just before the structure update, the application reads the step's state
// and sends commands until it declares the step finished. A run without
// such equipment attaches nothing to the time step.

namespace zolvan::c2x {

// Attaches the coupling to the start of every run; once, at program start.
// Calling it again does nothing.
void RegisterC2X();

}  // namespace zolvan::c2x
