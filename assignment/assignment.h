#pragma once
// assignment/assignment.h: the only assignment header other folders include.
// The per-step entry point of the dynamic assignment.

namespace zolvan::assignment {

// Route-guidance updates and, at each evaluation-interval boundary, the edge
// costs from the simulation. May set the abort flag.
void DynAssign_TimeStep();

}  // namespace zolvan::assignment
