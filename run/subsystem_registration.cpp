#include "run/subsystem_registration.h"

#include "assignment/assignment.h"
#include "assignment/dynamic_assignment_sim_data_handler.h"
#include "demand/demand.h"
#include "demand/insertion_protocol.h"
#include "evaluation/animation_recorder.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_database.h"
#include "evaluation/lane_change_protocol.h"
#include "evaluation/measurement_sim_data_handler.h"
#include "evaluation/memory_report.h"
#include "evaluation/pedestrian/pedestrian_evaluations.h"
#include "evaluation/pt_waiting_times.h"
#include "evaluation/result_set_lock.h"
#include "evaluation/ssam_trajectory.h"
#include "kernel/step/sub_steps.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrians.h"
#include "signalcontrol/signalcontrol.h"
#include "simdata/network_sim_data_handler.h"

class CVehicleInput;

namespace zolvan::run {
namespace {

using simdata::CNetworkSimDataHandlerImpl;

void createPedestrianHandlers(CNetworkSimDataHandlerImpl& registry) {
  pedestrians::CreatePedestrianHandlers(registry);
  // The pedestrian evaluations listen to the pedestrians' events.
  evaluation::CreatePedestrianEvaluationHandlers(registry);
}

simdata::CDynamicAssignmentSimDataHandlerImpl* createDynamicAssignmentHandler(CNetworkSimDataHandlerImpl& registry) {
  return registry.CreateHandler<simdata::CDynamicAssignmentSimDataHandlerImpl>();
}

void createMeasurementHandler(CNetworkSimDataHandlerImpl& registry) {
  registry.CreateHandler<simdata::CMeasurementSimDataHandlerImpl>();
}

// The result files open in this order once every handler has its records.
bool openResultFiles(CNetwork& network, uint32_t runNumber) {
  if (!evaluation::OpenPTWaitingTimesFile(network, runNumber)) return false;
  if (!demand::InitVehicleInputProtocolFile(network, runNumber)) return false;
  if (!signalcontrol::OpenSignalChangesProtocol(network, runNumber)) return false;
  if (!signalcontrol::InitLSAProtokollDatei(network, runNumber)) return false;
  if (!evaluation::OpenSSAMTrajectoryFile(network, runNumber)) return false;
  if (!evaluation::InitLaneChangesOutput(network, runNumber)) return false;
  return evaluation::OpenAnimationRecordings(network);
}

void writeMemoryReport(CNetwork& network) { evaluation::SchreibeSpeicherWerte(network); }

void closeResultFiles(CNetwork& network) {
  evaluation::ClosePTWaitingTimesFile(network);
  demand::CloseVehicleInputProtocolFile();
  signalcontrol::CloseSignalControlOutputs(network);
  signalcontrol::CloseSCDetProtocolFiles();
  evaluation::CloseSSAMTrajectoryFile();
  evaluation::ExitLaneChangesOutput();
}

void closeRunOutputs() {
  evaluation::CloseEvaluationDatabase();
  evaluation::CloseAnimationRecordings();
  evaluation::ReleaseResultSetLock();
}

bool acquireResultSet(CNetwork& network) { return evaluation::AcquireResultSetLock(network); }

// The sub-steps of the time step.

void vehicleInputsAndUnparking() {
  demand::calculateTimeGaps<CVehicleInput>();
  demand::FahrzeugeUnparkenAll();
}

void pedestrianSimulation(CNetwork& network) {
  pedestrians::MovePedestrians(network);
  pedestrians::DoErasePedestrians(network);
}

void dynamicAssignment() { assignment::DynAssign_TimeStep(); }

void signalControllers() { signalcontrol::StepSignalControllers(); }

void commitEvaluationRows() { evaluation::CommitEvaluationTableRows(); }

}  // namespace

void RegisterSubsystems() {
  simdata::RunDataSubsystemCalls runData;
  runData.acquireResultSet = acquireResultSet;
  runData.createPedestrianObserver = pedestrians::CreatePedestrianObserver;
  runData.createPedestrianGroundHandlers = pedestrians::CreatePedestrianGroundHandlers;
  runData.createPedestrianHandlers = createPedestrianHandlers;
  runData.createDynamicAssignmentHandler = createDynamicAssignmentHandler;
  runData.createMeasurementHandler = createMeasurementHandler;
  runData.openResultFiles = openResultFiles;
  runData.writeMemoryReport = writeMemoryReport;
  runData.closeResultFiles = closeResultFiles;
  runData.closeRunOutputs = closeRunOutputs;
  runData.endTimeStep = evaluation::FlushLaneChangesRecords;
  runData.createReplayHandlers = pedestrians::CreatePedestrianReplayHandlers;
  simdata::SetRunDataSubsystemCalls(runData);

  kernel::SubStepCalls subSteps;
  subSteps.evaluationIntervals = evaluation::Evaluations_InitCurrentTimeIntervals;
  subSteps.vehicleInputsAndUnparking = vehicleInputsAndUnparking;
  subSteps.pedestrianInputs = pedestrians::HandlePedestrianInputs;
  subSteps.pedestrianSimulation = pedestrianSimulation;
  subSteps.pedestrianModel = pedestrians::AdvancePedestrianModel;
  subSteps.dynamicAssignment = dynamicAssignment;
  subSteps.measurements = evaluation::HandleAllMeasurements;
  subSteps.detectors = signalcontrol::SDMDetektorMessen;
  subSteps.evaluations = evaluation::UpdateEvaluationsPerTimeStep;
  subSteps.signalControllers = signalControllers;
  subSteps.queueCounters = evaluation::UpdateQueueCounters;
  subSteps.commitEvaluationRows = commitEvaluationRows;
  kernel::SetSubStepCalls(subSteps);
}

}  // namespace zolvan::run
