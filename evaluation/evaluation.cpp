#include "evaluation/evaluation.h"

#include "kernel/step/parallel.h"

namespace zolvan::evaluation {

void Evaluations_InitCurrentTimeIntervals() {
  // Pending: evaluation intervals
}

void HandleAllMeasurements() { kernel::HandleAllMeasurementsParallel(); }
void MeasurementInSimulation(TMessung&) {
  // Pending: measurement records of data collections, delays and travel times
}

void UpdateEvaluationsPerTimeStep() {
  // Pending: link segments, network performance and the per-step evaluation output
}

void UpdateQueueCounters() {
  // Pending: queue counters at run time
}

}  // namespace zolvan::evaluation
