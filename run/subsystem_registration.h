#pragma once
// The subsystems' registration with the layers below them. The run-time data
// (the run's registry) and the kernel's time step call the subsystems only
// through the seams they own; this fills those seams in. Every path that
// builds a run's registry (a simulation run, an animation replay) calls it
// first; calling it again changes nothing.

namespace zolvan::run {

void RegisterSubsystems();

}  // namespace zolvan::run
