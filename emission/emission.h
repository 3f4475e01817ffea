#pragma once
// emission/emission.h: the only emission header other folders include. The
// per-step emission calculation and the vehicle's emission block.

namespace zolvan::emission {

struct TEmissionData;  // the emission block of one vehicle

// True when the run computes emissions (emission layers loaded or the
// external emission model in use).
bool IsEmissionCalculationActive();
// The emissions of all vehicles in this step. May set the abort flag.
void BerechneEmission();
// A new emission block with its start values; null when none can be had.
TEmissionData* CreateEmissionData();
// Frees a vehicle's emission block; `data` becomes null. Null is ignored.
void FreeEmissionData(TEmissionData*& data);

}  // namespace zolvan::emission
