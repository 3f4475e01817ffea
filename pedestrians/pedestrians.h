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
class CPedestrianSimData;
// The pedestrians of the run by ascending number (none outside a run).
std::vector<const CPedestrianSimData*> GetPedestrianRecords(const CNetwork& network);
// Removes a pedestrian of the running simulation; false when there is none
// with that number.
bool RemovePedestrian(CNetwork& network, uint32_t number);

// Wall time (s) of the passes of the pedestrian step over the run so far:
// reading the model instances' states (one thread), moving the pedestrians
// alongside one another (all threads), and finishing in order (one thread);
// and the most threads that took part in the second pass of a step.
struct PedestrianStepTimes {
  double models = 0.0;
  double alongside = 0.0;
  double inOrder = 0.0;
  int mostThreads = 0;
};
PedestrianStepTimes GetPedestrianStepTimes(const CNetwork& network);

}  // namespace zolvan::pedestrians

namespace zolvan::pedestrians {

// The names of the attributes a running pedestrian answers.
const std::vector<std::string>& PedestrianAttributeNames();
// Reads attribute `name` of pedestrian `number`: true with the value as
// text (empty when the pedestrian lacks it, e.g. its level on a ramp);
// false, with `error` set, when there is no such pedestrian or attribute.
bool GetPedestrianAttValue(const CNetwork& network, uint32_t number, const std::string& name, std::string& value,
                           std::string& error);
// Sets colour1 to colour4 (ARGB, a whole number); false with `error` when
// the pedestrian, the attribute or the value is not one.
bool SetPedestrianAttValue(CNetwork& network, uint32_t number, const std::string& name, const std::string& value,
                           std::string& error);

}  // namespace zolvan::pedestrians

namespace zolvan::pedestrians {

// The pedestrian OD matrix dialog driven by words (automation and the
// browser page), one run of the dialog per call:
//   show [INTERVAL]
//   setCell INTERVAL ORIGIN DESTINATION VOLUME|empty
//   addOrigin AREA, addDestination AREA
//   removeOrigins AREA..., removeDestinations AREA...
// Intervals count from 1. True when the command did what it says: `answer`
// then describes the matrix of the interval ("interval=I/N origins=A,B
// destinations=C,D A-C=VOLUME ..."); false with `error` and the network
// unchanged otherwise.
bool RunPedODMatrixCommand(CNetwork& network, const std::vector<std::string>& words, std::string& answer,
                           std::string& error);

}  // namespace zolvan::pedestrians
