#include "pedestrians/pedestrians.h"

namespace zolvan::pedestrians {

void HandlePedestrianInputs() {}
void MovePedestrians() {}
void DoErasePedestrians() {}
void AdvancePedestrianModel(CNetwork&) {}

}  // namespace zolvan::pedestrians
