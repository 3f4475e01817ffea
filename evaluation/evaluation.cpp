#include "evaluation/evaluation.h"

#include "core/exceptions.h"
#include "evaluation/data_collection.h"
#include "evaluation/intervals.h"
#include "evaluation/link_eval_segments.h"
#include "evaluation/measurement.h"
#include "evaluation/network_performance.h"
#include "evaluation/node_evaluation.h"
#include "evaluation/queue_counters.h"
#include "evaluation/record_files.h"
#include "evaluation/ssam_trajectory.h"
#include "evaluation/vehicle_travel_time.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation_run.h"
#include "simdata/sim_data_handler.h"

namespace zolvan::evaluation {
namespace {

// The network and the number of the run in progress; no run (a test run
// keeps no results) gives null.
const CNetwork* runningNetwork(uint32_t& run) {
  const CNetwork* network = GetGlobalNetwork();
  const INetworkSimDataHandler* registry = network ? network->GetNetworkSimDataHandler() : nullptr;
  const CSimulationRun* simulationRun = registry ? registry->GetSimulationRun() : nullptr;
  if (!simulationRun) return nullptr;
  run = simulationRun->GetNo();
  return network;
}

}  // namespace

void Evaluations_InitCurrentTimeIntervals() {
  uint32_t run = 0;
  if (const CNetwork* network = runningNetwork(run)) InitCurrentTimeIntervals(*network, run, run::SimulationSecond());
}

void HandleAllMeasurements() {
  try {
    kernel::HandleAllMeasurementsParallel();
  } catch (const ZUtils::CZExceptions&) {
    // A detection stopped by the abort flag ends the sub-step.
    if (run::AbortFlag() == run::kAbortRun) return;
    throw;
  }
  ClearReportedSkippedStops();
  uint32_t run = 0;
  const CNetwork* network = runningNetwork(run);
  if (!network) {
    // Completions of a run that keeps no results are dropped all the same.
    if (const CNetwork* global = GetGlobalNetwork()) ClearTravelTimeVehicleLists(*global);
    return;
  }
  const double now = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  UpdateDataCollectionMeasurements(*network, run, now, dt);
  WriteDataCollectionRawData(*network, now, dt);
  UpdateVehicleTravelTimes(*network, run, now);
  UpdateDelayMeasurements(*network, run, now);
  WriteVehicleTravelTimeRawData(*network, now);
  ClearTravelTimeVehicleLists(*network);
  UpdateNodeMovementResults(*network, run, now);
  WriteNodeRawData(*network, now);
  ClearNodeVehicleLists(*network);
}

void MeasurementInSimulation(TMessung& measurement) {
  DetectPassages(measurement, run::SimulationSecond(), run::TimeStepLength());
}

void UpdateEvaluationsPerTimeStep() {
  uint32_t run = 0;
  if (const CNetwork* network = runningNetwork(run)) {
    const double now = run::SimulationSecond();
    const double dt = run::TimeStepLength();
    UpdateLinkEvalSegments(*network, run, now, dt);
    UpdateNetworkPerformance(*network, run, now, dt);
    // Here and not after the step: the structure update releases the
    // vehicles that leave, and their last step belongs to the file.
    write_timestep(*network);
  }
  // The record writers, in the order the run made them.
  WriteRecordSteps();
}

void UpdateQueueCounters() {
  uint32_t run = 0;
  if (const CNetwork* network = runningNetwork(run))
    StauzaehlerAuswerten(*network, run, run::SimulationSecond(), run::TimeStepLength());
}

}  // namespace zolvan::evaluation
