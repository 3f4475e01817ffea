#pragma once
// pedestrians/pedestrians.h: the only pedestrian header other folders
// include. The per-step entry points of the pedestrian inputs, the
// pedestrian records and the external pedestrian model, and what other
// folders read of the running pedestrians.

#include <cstdint>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::pedestrians {

// The pedestrians of every pedestrian input for the current interval. May
// set the abort flag.
void HandlePedestrianInputs(CNetwork& network);
// Moves the pedestrians outside the external model.
void MovePedestrians(CNetwork& network);
// Removes every pedestrian marked as finished.
void DoErasePedestrians(CNetwork& network);
// Advances the external pedestrian model of every level and ramp by one step.
void AdvancePedestrianModel(CNetwork& network);

// The pedestrians in the network now (0 outside a run).
uint32_t GetPedestrianCount(const CNetwork& network);
// Their numbers, ascending.
std::vector<uint32_t> GetPedestrianNumbers(const CNetwork& network);
// Removes a pedestrian of the running simulation; false when there is none
// with that number.
bool RemovePedestrian(CNetwork& network, uint32_t number);

}  // namespace zolvan::pedestrians
