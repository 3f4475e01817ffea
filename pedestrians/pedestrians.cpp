#include "pedestrians/pedestrians.h"

namespace zolvan::pedestrians {

void HandlePedestrianInputs() {
  // Pending: pedestrian inputs
}

void MovePedestrians() {
  // Pending: pedestrian records
}

void DoErasePedestrians() {
  // Pending: pedestrian records
}

void AdvancePedestrianModel(CNetwork&) {
  // Pending: the external pedestrian model
}

}  // namespace zolvan::pedestrians
