#include "kernel/conflicts/priority_pedestrians.h"

namespace zolvan::kernel {

void LookUpPedsOnPrioLeaf(const CConflictMarker&, simdata::PrioLeafLaneT&, double&, double&) {
  // Pending: the pedestrian model (pedestrians on the areas a pedestrian marker watches)
}

void FindPedBeforeTree() {
  // Pending: the pedestrian model (pedestrians waiting in front of a pedestrian rule)
}

void SetPedestrianMembranes(CPriorityRule&, bool) {
  // Pending: the pedestrian model (state membranes at the stop lines of pedestrian rules)
}

CPriorityRule* PedestrianWaitingRule(const CPedestrian&) {
  // Pending: the pedestrian model (a pedestrian's waiting rule)
  return nullptr;
}

void ClearPedestrianWaitingRule(CPedestrian&) {
  // Pending: the pedestrian model (a pedestrian's waiting rule)
}

double PedestrianWaitingValue(const CPedestrian&) {
  // Pending: the pedestrian model (a pedestrian's waiting value)
  return -1.0;
}

double PedestrianSpeed(const CPedestrian&) {
  // Pending: the pedestrian model (a pedestrian's speed)
  return 0.0;
}

}  // namespace zolvan::kernel
