#include "evaluation/evaluation.h"

#include "kernel/step/parallel.h"

namespace zolvan::evaluation {

void Evaluations_InitCurrentTimeIntervals() {}
void HandleAllMeasurements() { kernel::HandleAllMeasurementsParallel(); }
void MeasurementInSimulation(TMessung&) {}
void UpdateEvaluationsPerTimeStep() {}
void UpdateQueueCounters() {}

}  // namespace zolvan::evaluation
