#pragma once
// evaluation/evaluation.h: the only evaluation header other folders include.
// The per-step entry points of the vehicle and network evaluations.
//
// The evaluation lies below signal control, which writes its protocols
// through the result files and the database here; the evaluation includes
// nothing of signalcontrol/.

// Result files: names, opening, the common header and the column lines.
#include "services/result_file.h"
// Results per object, run, interval and class, and the interval evaluations.
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
// Measurement cross-sections and the data-collection measurements.
#include "evaluation/data_collection.h"
#include "evaluation/measurement.h"
// Link evaluation segments and the network performance.
#include "evaluation/link_eval_segments.h"
#include "evaluation/network_performance.h"
#include "evaluation/vehicle_in_network.h"
// Vehicle travel-time measurements and delay measurements.
#include "evaluation/vehicle_travel_time.h"
// Node movements and node raw data.
#include "evaluation/node_evaluation.h"

namespace zolvan::evaluation {

// Before anything measures: the time interval of the current step of every
// evaluation with data in this run.
void Evaluations_InitCurrentTimeIntervals();
// Data collection, delays, travel times and node evaluation of all
// cross-sections, per cross-section in parallel.
void HandleAllMeasurements();
// Measures one cross-section for the current step (body of the parallel loop).
void MeasurementInSimulation(TMessung& measurement);
// Link segments, network performance, then the per-step output of every
// evaluation. May set the abort flag.
void UpdateEvaluationsPerTimeStep();
// The queue length of every queue counter. May set the abort flag.
void UpdateQueueCounters();

}  // namespace zolvan::evaluation
