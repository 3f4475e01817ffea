#include "evaluation/evaluation.h"

#include "kernel/parallel.h"

namespace zolvan::evaluation {

void Evaluations_InitCurrentTimeIntervals() {}
void HandleAllMeasurements() { kernel::HandleAllMeasurementsParallel(); }
void MeasurementInSimulation(TMessung&) {}
void UpdateEvaluationsPerTimeStep() {}
void UpdateQueueCounters() {}

}  // namespace zolvan::evaluation
