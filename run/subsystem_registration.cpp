/*
 * Connects the run's registry, the kernel's time step and the vehicle code to the evaluation,
 * demand, assignment, pedestrian and signal control modules. RegisterSubsystems fills tables of
 * function pointers and hands them to the lower layers, which later call through them. Where a
 * module's function already has the slot's shape its address goes in directly; otherwise a small
 * wrapper in the unnamed namespace groups calls, adds a condition or fixes an argument. The
 * wrappers for opening and closing result files form pairs that have to be kept in step: what one
 * opens, another closes at the end of the run.
 */
#include "run/subsystem_registration.h"

#include "assignment/assignment.h"
#include "assignment/dynamic_assignment_sim_data_handler.h"
#include "assignment/path_sets.h"
#include "assignment/route_guidance.h"
#include "assignment/routing_decision_dynamic.h"
#include "demand/demand.h"
#include "demand/insertion_protocol.h"
#include "assignment/parking.h"
#include "evaluation/aggregated_results.h"
#include "evaluation/animation_recorder.h"
#include "evaluation/detector_sections.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_database.h"
#include "evaluation/lane_change_protocol.h"
#include "evaluation/managed_lanes_recorder.h"
#include "evaluation/measurement.h"
#include "evaluation/measurement_sim_data_handler.h"
#include "evaluation/memory_report.h"
#include "evaluation/record_files.h"
#include "evaluation/pedestrian/pedestrian_evaluations.h"
#include "evaluation/pt_waiting_times.h"
#include "evaluation/result_set_lock.h"
#include "evaluation/result_set_runs.h"
#include "evaluation/ssam_trajectory.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/sub_steps.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrians.h"
#include "run/run_control.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/link_chain.h"
#include "signalcontrol/signalcontrol.h"
#include "signalcontrol/signalization_sim_data_handler.h"
#include "simdata/detector_sim_data.h"
#include "simdata/managed_lanes_facility_sim_data_handler.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/simulation_clock.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/network.h"

// Declared outside the namespaces on purpose: inside zolvan::run this would introduce a different
// class, and calculateTimeGaps below would be asked for that one.
class CVehicleInput;

namespace zolvan::run {
namespace {

using simdata::CNetworkSimDataHandlerImpl;

void createSignalizationHandler(CNetworkSimDataHandlerImpl& registry) {
  registry.CreateHandler<simdata::CSignalizationSimDataHandlerImpl>();
}

void createPedestrianHandlers(CNetworkSimDataHandlerImpl& registry) {
  pedestrians::CreatePedestrianHandlers(registry);
  // The pedestrian evaluations listen to the pedestrians' events.
  evaluation::CreatePedestrianEvaluationHandlers(registry);
}

// The one handler wrapper here that passes the new handler back to its caller; the others drop the
// pointer.
simdata::CDynamicAssignmentSimDataHandlerImpl* createDynamicAssignmentHandler(CNetworkSimDataHandlerImpl& registry) {
  return registry.CreateHandler<simdata::CDynamicAssignmentSimDataHandlerImpl>();
}

void createMeasurementHandler(CNetworkSimDataHandlerImpl& registry) {
  registry.CreateHandler<simdata::CMeasurementSimDataHandlerImpl>();
}

// The result files open in this order once every handler has its records.
bool openResultFiles(CNetwork& network, uint32_t runNumber) {
  // The first failure ends the sequence. Later files are not tried and those already open stay
  // open, so a false result still has to be followed by the closing calls.
  if (!evaluation::OpenPTWaitingTimesFile(network, runNumber)) return false;
  if (!demand::InitVehicleInputProtocolFile(network, runNumber)) return false;
  if (!signalcontrol::OpenSignalChangesProtocol(network, runNumber)) return false;
  if (!signalcontrol::InitLSAProtokollDatei(network, runNumber)) return false;
  if (!evaluation::OpenSSAMTrajectoryFile(network, runNumber)) return false;
  if (!evaluation::InitLaneChangesOutput(network, runNumber)) return false;
  if (!evaluation::OpenRecordWriters(network, runNumber)) return false;
  // Takes no run number, and its closing counterpart is in closeRunOutputs, not in
  // closeResultFiles.
  return evaluation::OpenAnimationRecordings(network);
}

void writeMemoryReport(CNetwork& network) {
  // A start that never ran has no memory to report.
  if (!evaluation::IsStartAbandoned()) evaluation::SchreibeSpeicherWerte(network);
}

// A file added to openResultFiles needs its closing call here or in closeRunOutputs.
void closeResultFiles(CNetwork& network) {
  evaluation::ClosePTWaitingTimesFile(network);
  demand::CloseVehicleInputProtocolFile();
  signalcontrol::CloseSignalControlOutputs(network);
  signalcontrol::CloseSCDetProtocolFiles();
  evaluation::CloseSSAMTrajectoryFile();
  evaluation::ExitLaneChangesOutput();
  evaluation::CloseRecordWriters();
}

// The order matters: the result rows are written while the database is still open, then the
// database and the recordings are closed. The lock on the result set goes last, because released
// earlier it would no longer cover those writes. Without a network nothing is written, but the
// closing still happens.
void closeRunOutputs() {
  // The run's row says how it ended: an aborted run's rows are not a whole run's.
  if (const CNetwork* network = GetGlobalNetwork()) {
    // What AttValue reads of the run's results outlives the session.
    evaluation::WriteAggregatedResults(*network);
    // Reads the abort flag, so it has to run before the clean-up resets it; afterwards an aborted
    // run would be recorded as a whole one.
    evaluation::WriteSimulationRunRow(*network, AbortFlag() == kAbortRun);
  }
  evaluation::CloseEvaluationDatabase();
  evaluation::CloseAnimationRecordings();
  evaluation::ReleaseResultSetLock();
}

bool acquireResultSet(CNetwork& network) { return evaluation::AcquireResultSetLock(network); }

// A start that discards the earlier runs numbers its runs as the network's
// records alone say and replaces what earlier runs left under those numbers;
// any other takes a number under which nothing of an earlier run lies.
uint32_t firstFreeRunNumber(const CNetwork& network) {
  // When earlier runs are discarded the answer is 1 at once, and the evaluation side is not asked
  // what lies under that number.
  return GlobalSimulationData().DiscardsPreviousRuns() ? 1 : evaluation::FirstFreeRunNumber(network);
}

// The sub-steps of the time step.

void vehicleInputsAndUnparking() {
  demand::calculateTimeGaps<CVehicleInput>();
  demand::FahrzeugeUnparkenAll();
}

// Erasing follows the movement, so it works on the state that this step's movement left.
void pedestrianSimulation(CNetwork& network) {
  pedestrians::MovePedestrians(network);
  pedestrians::DoErasePedestrians(network);
}

void dynamicAssignment() { assignment::DynAssign_TimeStep(); }

// Picks the call without arguments for the kernel's slot; the test run calls the same name with a
// network.
void signalControllers() { signalcontrol::StepSignalControllers(); }

// The rows of one simulation second go into the file together: a commit
// writes a few pages whatever it holds, and once per step it cost as much
// as the rest of the step's closing. The database commits what is left at
// the run's end.
void commitEvaluationRows() {
  // At ten steps per simulated second, for example, one step in ten commits and the other nine
  // leave their rows waiting.
  if (IsWholeSecond()) evaluation::CommitEvaluationTableRows();
}

// In number order, so every thread count sees the same list.
void collectMeasurements(std::vector<evaluation::TMessung*>& list) {
  // Appends to the list without clearing it. The pointers are borrowed: the registry stays the
  // owner, so an entry must not be used once its measurement is deleted.
  for (auto& [number, measurement] : evaluation::GetMeasurementRegistry()) list.push_back(measurement.get());
}

// A vehicle's own calls.

void releaseGuidancePath(kernel::TSimFahrzeug& vehicle) {
  // Goes by the equipment of the vehicle type: either of the two route guidance kinds is enough.
  // What path the vehicle holds at the moment is not looked at.
  if (vehicle.vehicleType->EquipmentIsSet(assignment::VehicleTypeEquipmentRouteGuidance1) ||
      vehicle.vehicleType->EquipmentIsSet(assignment::VehicleTypeEquipmentRouteGuidance2))
    assignment::DeleteVehicleSpecificPath(vehicle);
}

// Unlike releaseGuidancePath, this goes by the origin of the path itself, so a parking path from
// another source is left alone. The vehicle must have a parkingPath, since its origin is read
// directly.
void releaseGuidancePathAtExit(kernel::TSimFahrzeug& vehicle) {
  if (vehicle.routeChoice.view().parkingPath->originType == assignment::kPathOriginRouteGuidance)
    assignment::DeleteVehicleSpecificPath(vehicle);
}

// The filter is asked only while the output is active.
bool laneChangeWritten(const kernel::TFahrzeug& vehicle) {
  return evaluation::LaneChangesOutputActive() && evaluation::VehicleInLaneChangesFilter(vehicle);
}

}  // namespace

// Each table is filled in a local variable and handed over in one call, so the lower layers are
// never given a half-filled one. Nothing but function addresses and a lambda without captures goes
// in, which is why a repeated call installs the same values.
void RegisterSubsystems() {
  simdata::RunDataSubsystemCalls runData;
  runData.firstFreeRunNumber = firstFreeRunNumber;
  runData.acquireResultSet = acquireResultSet;
  runData.createPedestrianObserver = pedestrians::CreatePedestrianObserver;
  runData.createPedestrianGroundHandlers = pedestrians::CreatePedestrianGroundHandlers;
  runData.createSignalizationHandler = createSignalizationHandler;
  runData.createPedestrianHandlers = createPedestrianHandlers;
  runData.createDynamicAssignmentHandler = createDynamicAssignmentHandler;
  runData.createMeasurementHandler = createMeasurementHandler;
  runData.openResultFiles = openResultFiles;
  runData.writeMemoryReport = writeMemoryReport;
  runData.closeResultFiles = closeResultFiles;
  runData.closeRunOutputs = closeRunOutputs;
  // Lane change records are flushed at the end of the time step through this slot, while their
  // file is closed in closeResultFiles.
  runData.endTimeStep = evaluation::FlushLaneChangesRecords;
  runData.createReplayHandlers = pedestrians::CreatePedestrianReplayHandlers;
  simdata::SetRunDataSubsystemCalls(runData);
  simdata::SetManagedLanesRecorderFactory(evaluation::CreateManagedLanesRecorder);
  simdata::DetectorSectionCalls sections;
  sections.create = evaluation::CreateDetectorSection;
  // Detector sections have no removal of their own; they go through the deletion used for
  // measurements.
  sections.remove = evaluation::DeleteMeasurement;
  sections.takeCrossings = evaluation::TakeDetectorCrossings;
  sections.firstEnteredVehicleNumber = evaluation::FirstEnteredVehicleNumber;
  simdata::SetDetectorSectionCalls(sections);

  // The order of these assignments is not the order of execution. They only fill slots; when each
  // one is called is up to the kernel.
  kernel::SubStepCalls subSteps;
  subSteps.evaluationIntervals = evaluation::Evaluations_InitCurrentTimeIntervals;
  subSteps.vehicleInputsAndUnparking = vehicleInputsAndUnparking;
  subSteps.pedestrianInputs = pedestrians::HandlePedestrianInputs;
  subSteps.pedestrianSimulation = pedestrianSimulation;
  subSteps.pedestrianModel = pedestrians::AdvancePedestrianModel;
  subSteps.pedestrianModelStates = pedestrians::UpdatePedestrianModelStates;
  subSteps.dynamicAssignment = dynamicAssignment;
  subSteps.measurements = evaluation::HandleAllMeasurements;
  subSteps.detectors = signalcontrol::SDMDetektorMessen;
  subSteps.evaluations = evaluation::UpdateEvaluationsPerTimeStep;
  subSteps.signalControllers = signalControllers;
  subSteps.queueCounters = evaluation::UpdateQueueCounters;
  subSteps.commitEvaluationRows = commitEvaluationRows;
  subSteps.pedestrianStepSums = evaluation::SumPedestrianStep;
  subSteps.collectMeasurements = collectMeasurements;
  subSteps.measure = evaluation::MeasurementInSimulation;
  kernel::SetSubStepCalls(subSteps);

  kernel::VehicleCalls vehicles;
  vehicles.releaseTripRecord = demand::releaseTripRecord;
  vehicles.tripContinuesAfterParking = demand::tripContinuesAfterParking;
  vehicles.unparkVehicle = demand::FahrzeugUnparken;
  // The slot passes only a lot and a vehicle, so the lambda fixes the third argument of
  // FahrzeugParken at false for arriving vehicles.
  vehicles.parkArrivingVehicle = [](CParkingLot& lot, kernel::TFahrzeug& vehicle) {
    return demand::FahrzeugParken(lot, vehicle, false);
  };
  vehicles.parkAtZoneConnectorLots = demand::ParkAtZoneConnectorLots;
  vehicles.drawLateralShare = demand::BestimmeInitialenYAnteilFuerFahrzeug;
  vehicles.applyLateralShareToLaneWidth = demand::ApplyLateralShareToLaneWidth;
  vehicles.positionModelSegments = demand::PositionModelSegments;
  vehicles.nextLineStopOnRoute = demand::NextPTLineStopOnRoute;
  vehicles.boardAndAlight = demand::EinUndAussteigen;
  vehicles.ptWaitingTimesFile = evaluation::GetPTWaitingTimesFile;
  vehicles.releaseGuidancePath = releaseGuidancePath;
  vehicles.releaseGuidancePathAtExit = releaseGuidancePathAtExit;
  vehicles.dynamicRoutingDecision = kernel::HandleRoutingDecisionDynamic;
  // Belongs with the next slot: this one answers whether a lane change is to be recorded, the next
  // one writes the record.
  vehicles.laneChangeWritten = laneChangeWritten;
  vehicles.writeLaneChange = evaluation::WriteLaneChangesRecord;
  kernel::SetVehicleCalls(vehicles);
}

}  // namespace zolvan::run
