/*
 * Forwards link calculation and priority rules to their network-wide parallel versions; the
 * remaining sub-steps do nothing, and the queries report no 3D model states and no active driving
 * simulator.
 */
#include "kernel/pending_sub_steps.h"

#include "kernel/parallel.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::kernel {

void CalculateAllLinks(CNetwork& network) { BerechneAlleStreckenParallel(network); }

void RememberDrivingStates() {}
void HandlePriorityRules(CNetwork&) { HandleAllPrioTreesParallel(); }
void EvaluatePriorityRule(CPriorityRule&, TaskSpecificData&) {}
int model3DStateCount(const CModel2D3D*) { return 0; }

bool DrivingSimulatorInterface::IsActive() { return false; }
void DrivingSimulatorInterface::ExchangeTimeStep() {}

}  // namespace zolvan::kernel
