#include "kernel/conflicts/priority_pedestrians.h"

namespace zolvan::kernel {

void LookUpPedsOnPrioLeaf(const CConflictMarker&, simdata::PrioLeafLaneT&, double&, double&) {
  // Pending: pedestrian crossings (pedestrians on the areas a pedestrian marker watches)
}

void FindPedBeforeTree() {
  // Pending: pedestrian crossings (pedestrians waiting in front of a pedestrian rule)
}

void SetPedestrianMembranes(CPriorityRule&, bool) {
  // Pending: pedestrian crossings (state membranes at the stop lines of pedestrian rules)
}

CPriorityRule* PedestrianWaitingRule(const CPedestrian&) {
  // Pending: pedestrian crossings (a pedestrian's waiting rule)
  return nullptr;
}

void ClearPedestrianWaitingRule(CPedestrian&) {
  // Pending: pedestrian crossings (a pedestrian's waiting rule)
}

double PedestrianWaitingValue(const CPedestrian&) {
  // Pending: pedestrian crossings (a pedestrian's waiting value)
  return -1.0;
}

double PedestrianSpeed(const CPedestrian&) {
  // Pending: pedestrian crossings (a pedestrian's speed)
  return 0.0;
}

}  // namespace zolvan::kernel
