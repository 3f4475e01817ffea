#pragma once
// pedestrians/pedestrians.h: the only pedestrian header other folders
// include. The per-step entry points of the pedestrian inputs, the
// pedestrian records and the external pedestrian model.

class CNetwork;

namespace zolvan::pedestrians {

// The pedestrians of every pedestrian input for the current interval and the
// public-transport stop arrivals. May set the abort flag.
void HandlePedestrianInputs();
// Moves the pedestrians outside the external model.
void MovePedestrians();
// Removes every pedestrian marked as finished.
void DoErasePedestrians();
// Advances the external pedestrian model of every level and ramp by one step.
void AdvancePedestrianModel(CNetwork& network);

}  // namespace zolvan::pedestrians
