#include "simdata/network_sim_data_handler.h"

#include "simdata/records/lane_list.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/run_number.h"
#include "simdata/simulation_clock.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "services/result_names.h"
#include "simdata/conflict_area_sim_data_handler.h"
#include "simdata/des_speed_decision_sim_data_handler.h"
#include "simdata/driving_behavior_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/lane_sim_data_handler.h"
#include "simdata/managed_lanes_facility_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/priority_rule_sim_data_handler.h"
#include "simdata/pt_line_sim_data.h"
#include "simdata/pt_stop_sim_data_handler.h"
#include "simdata/reduced_speed_area_sim_data_handler.h"
#include "simdata/routing_decision_sim_data_handler.h"
#include "simdata/signal_group_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "simdata/stop_sign_sim_data_handler.h"
#include "simdata/vehicle_input_sim_data_handler.h"
#include "simdata/vehicle_sim_data_handler.h"
#include "simdata/vehicle_type_sim_data.h"
#include "simdata/zone_sim_data_handler.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <tuple>
#include <memory>
#include <string>

namespace zolvan::simdata {
namespace {

// The run's results are held in the evaluation database.
constexpr int32_t kEvaluationDatabaseStateHeld = 2;
// Result types whose collected data a run records.
constexpr int32_t kResultTypeNetworkPerformance = 10020;
constexpr int32_t kResultTypeVehicleTravelTimes = 10510;
constexpr int32_t kResultTypeDelays = 10520;
constexpr int32_t kResultTypeDataCollections = 10470;
constexpr int32_t kResultTypeQueueCounters = 10450;
constexpr int32_t kResultTypeLinkEvaluationSegments = 10721;
constexpr int32_t kResultTypeMovements = 10641;
constexpr int32_t kResultTypePedestrianTravelTimes = 10590;
constexpr int32_t kResultTypePedestrianAreaMeasurements = 11330;
constexpr int32_t kResultTypePedestrianAreas = 10530;
constexpr int32_t kResultTypePedestrianRamps = 10540;

constexpr int kLineLanesStillActive = 168;
constexpr const char* kSource = "SimulationData\\NetworkSimDataHandler";

SignalHeadsCall gSignalHeadsCall = nullptr;

RunDataSubsystemCalls& subsystemCalls() {
  static RunDataSubsystemCalls calls;
  return calls;
}

// The result files of the subsystems close before the handlers finish (and
// before they are deleted).
void closeResultFiles(CNetwork& network) {
  if (subsystemCalls().closeResultFiles) subsystemCalls().closeResultFiles(network);
}

void closeRunOutputs() {
  if (subsystemCalls().closeRunOutputs) subsystemCalls().closeRunOutputs();
}

}  // namespace

void SetRunDataSubsystemCalls(const RunDataSubsystemCalls& calls) { subsystemCalls() = calls; }

void SetSignalHeadsCall(SignalHeadsCall call) { gSignalHeadsCall = call; }

const RunDataSubsystemCalls& GetRunDataSubsystemCalls() { return subsystemCalls(); }

uint32_t NumberOfNextRun(const CNetwork& network) {
  const uint32_t ownRecords = NextSimulationRunNumber(network);
  const RunDataSubsystemCalls& calls = subsystemCalls();
  return calls.firstFreeRunNumber ? std::max(ownRecords, calls.firstFreeRunNumber(network)) : ownRecords;
}

CNetworkSimDataHandlerImpl::CNetworkSimDataHandlerImpl(CNetwork& network)
    : INetworkSimDataHandler(network),
      pedestrianHandlers_(std::make_unique<pedestrians::PedestrianHandlers>()),
      delayedTransaction_(
          std::make_unique<CDelayedTransaction>(network.GetCommandProcessor(), kSimulationDataTransactionName)) {
  ZMessaging::MessageBus::Instance().DisableWriter(kUserInterfaceWriterId, messageContext_);
}

CNetworkSimDataHandlerImpl::~CNetworkSimDataHandlerImpl() {
  closeResultFiles(GetNetwork());
  closeRunOutputs();
  evaluation::SetRunResultNetworkFileName({});
  runRandom_.reset();
  {
    CDelayedScopedTransaction transaction(*delayedTransaction_);
    while (kernel::TFahrzeug* vehicle = kernel::AnyRegisteredVehicle()) {
      vehicle->Unlink();
      kernel::VehicleLifetimeManager::Freigeben(vehicle, true);
    }
    if (kernel::activeLanesHead())
      ZUtils::PostAssert(kSource, kLineLanesStillActive,
                         "CNetworkSimDataHandlerImpl::~CNetworkSimDataHandlerImpl()");
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) (*it)->ClearSimData();
    handlers_.clear();
    // Deleted in the reverse order of their creation, like the clearing.
    while (!owned_.empty()) owned_.pop_back();
    *pedestrianHandlers_ = pedestrians::PedestrianHandlers();
    transaction.Commit();
  }
}

void CNetworkSimDataHandlerImpl::SortDecisionMarkers() {
  const auto order = [](const kernel::TFahrzeug* marker) {
    const CLane* lane = marker && marker->lane ? marker->lane->GetLane() : nullptr;
    const CLink* link = lane ? lane->GetLink() : nullptr;
    constexpr double kLast = std::numeric_limits<double>::infinity();
    return std::make_tuple(lane ? marker->position : kLast, link ? link->GetNo() : 0U, lane ? lane->GetNumber() : 0U);
  };
  std::sort(decisionMarkers_.begin(), decisionMarkers_.end(),
            [&order](const kernel::TFahrzeug* a, const kernel::TFahrzeug* b) { return order(a) < order(b); });
}

bool CNetworkSimDataHandlerImpl::BuildSimData(CProgress& progress, ZMessaging::MessageContext& context) {
  const CSimulation& simulation = GetNetwork().GetSimulation();
  UpdateTimeStepLength(simulation.simRes);
  runRandom_ = std::make_unique<ZUtils::CSimpleRandomNumberGenerator>(static_cast<uint32_t>(simulation.randSeed));
  // Every result of the run is named after the file it started with.
  evaluation::SetRunResultNetworkFileName(GetNetwork().GetLastFileName());
  // A missing output folder is reported and the run goes on.
  evaluation::CreateEvaluationOutputFolder();
  const RunDataSubsystemCalls& calls = subsystemCalls();
  // Another program writing this network's results into the same folder
  // would number its runs as this one does: refused before anything is
  // written.
  // A test run writes its protocols into the same result set.
  if (calls.acquireResultSet && !calls.acquireResultSet(GetNetwork())) return false;
  // Numbered once no other program can write into the result set.
  runNumber_ = NumberOfNextRun(GetNetwork());
  // A test run makes no run record; its number is kept so the next run does
  // not take it again.
  if (simulation.IsTestRun()) NoteTestRunNumber(GetNetwork(), runNumber_);
  // Creation order: a handler may use the records of every handler made
  // before it. The pedestrian event hub comes first (every pedestrian
  // listener registers with it), then vehicles and lanes.
  if (calls.createPedestrianObserver) calls.createPedestrianObserver(*this);
  vehicleHandler_ = CreateHandler<CVehicleSimDataHandlerImpl>();
  laneHandler_ = CreateHandler<CLaneSimDataHandlerImpl>();
  // The walkable ground and its partitions, which the crossings of conflict
  // areas, priority rules, signal heads and detectors are placed on.
  if (calls.createPedestrianGroundHandlers) calls.createPedestrianGroundHandlers(*this);
  CreateHandler<CConflictAreaSimDataHandlerImpl>();
  CreateHandler<CDesSpeedDecisionSimDataHandlerImpl>();
  drivingBehaviorHandler_ = CreateHandler<CDrivingBehaviorSimDataHandlerImpl>();
  CreateHandler<CPriorityRuleSimDataHandlerImpl>();
  CreateHandler<CReducedSpeedAreaSimDataHandlerImpl>();
  signalGroupHandler_ = CreateHandler<CSignalGroupSimDataHandlerImpl>();
  signalHeadHandler_ = CreateHandler<CSignalHeadSimDataHandlerImpl>();
  if (calls.createSignalizationHandler) calls.createSignalizationHandler(*this);
  CreateHandler<CStopSignSimDataHandlerImpl>();
  CreateHandler<CVehicleInputSimDataHandlerImpl>();
  CreateHandler<CVehicleRouteSimDataHandlerImpl>();
  // Stops (their elements and boarding volumes), then the lines whose routes hold them.
  ptStopHandler_ = CreateHandler<CPTStopSimDataHandlerImpl>();
  CreateHandler<CPTLineSimDataHandlerImpl>();
  // Pedestrian inputs, routes, the model instances and the pedestrians,
  // after the stops; then the pedestrian evaluations, which listen to the
  // pedestrians' events.
  if (calls.createPedestrianHandlers) calls.createPedestrianHandlers(*this);
  if (!GetNetwork().GetManager<CManagedLanesFacility>().IsEmpty())
    managedLanesHandler_ = CreateHandler<CManagedLanesFacilitySimDataHandlerImpl>();
  // The vehicle types' records create the driver-model entries that the run
  // start loads once every handler is initialised.
  CreateHandler<CVehicleTypeSimDataHandlerImpl>();
  CreateHandler<CZoneSimDataHandlerImpl>();
  parkingLotHandler_ = CreateHandler<CParkingLotSimDataHandlerImpl>();
  if (calls.createDynamicAssignmentHandler) dynamicAssignmentHandler_ = calls.createDynamicAssignmentHandler(*this);
  // Cross-sections of the measurements, after the lanes' lists exist.
  if (calls.createMeasurementHandler) calls.createMeasurementHandler(*this);
  if (!InitAllSimData(progress, context, runNumber_)) return false;
  if (gSignalHeadsCall) {
    kernel::TaskSpecificData task;
    gSignalHeadsCall(task);
  }
  // The result files open once every handler has its records.
  if (calls.openResultFiles && !calls.openResultFiles(GetNetwork(), runNumber_)) return false;
  if (managedLanesHandler_ && !managedLanesHandler_->OpenManagedLanesEvaluation(runNumber_)) return false;
  return CreateSimulationRun();
}

bool CNetworkSimDataHandlerImpl::CreateSimulationRun() {
  CNetwork& network = GetNetwork();
  const CSimulation& simulation = network.GetSimulation();
  if (simulation.IsTestRun()) return true;
  auto run = network.GetManager<CSimulationRun>().New(runNumber_);
  run->startDate = simulation.startDate;
  run->startTm = simulation.startTm;
  run->simPeriod = simulation.simPeriod;
  run->randSeed = simulation.randSeed;
  run->comment = simulation.comment;
  run->netFile = std::filesystem::path(network.GetLastFileName()).filename().string();
  run->SetZolvanVersion(ZUtils::WideToUtf8(evaluation::GetProgramVersionText()));
  run->timeStamp = ZUtils::WideToUtf8(evaluation::GetDateTimeText());
  run->evalDbState = kEvaluationDatabaseStateHeld;
  // Which result types the run's evaluation collects data of.
  const CEvaluation& evaluation = network.GetEvaluation();
  const std::pair<int32_t, bool> collected[] = {
      {kResultTypeNetworkPerformance, evaluation.netPerfActive},
      {kResultTypeVehicleTravelTimes, evaluation.vehTravTmActive},
      {kResultTypeDelays, evaluation.delayActive},
      {kResultTypeDataCollections, evaluation.dataCollActive},
      {kResultTypeQueueCounters, evaluation.queueActive},
      {kResultTypeLinkEvaluationSegments, evaluation.linkResActive},
      {kResultTypeMovements, evaluation.nodeResActive},
      {kResultTypePedestrianTravelTimes, evaluation.pedTravelTimeActive},
      {kResultTypePedestrianAreaMeasurements, evaluation.sectionActive && evaluation.areaMeasResActive},
      {kResultTypePedestrianAreas, evaluation.pedAreaResActive},
      {kResultTypePedestrianRamps, evaluation.pedAreaResActive},
  };
  for (const auto& [type, active] : collected) run->SetEvaluationDataAvailable(type, active);
  CSimulationRun* raw = run.get();
  if (!network.InsertObject(std::move(run), "Create new simulation run")) return false;
  simulationRun_ = raw;
  return true;
}

bool CNetworkSimDataHandlerImpl::BuildAnimationSimData(CProgress& progress, ZMessaging::MessageContext& context) {
  if (subsystemCalls().createReplayHandlers) subsystemCalls().createReplayHandlers(*this);
  vehicleHandler_ = CreateHandler<CVehicleSimDataHandlerImpl>();
  laneHandler_ = CreateHandler<CLaneSimDataHandlerImpl>();
  signalHeadHandler_ = CreateHandler<CSignalHeadSimDataHandlerImpl>();
  InitAllSimData(progress, context, 0);
  return true;
}

bool CNetworkSimDataHandlerImpl::InitAllSimData(CProgress& progress, ZMessaging::MessageContext& context,
                                                unsigned run) {
  progress.SetText(L"Initializing simulation data...");
  const auto total = static_cast<uint32_t>(handlers_.size() + 1);
  progress.SetProgress(0, total);
  uint32_t index = 0;
  for (ISimDataHandler* handler : handlers_) {
    if (progress.IsCancelled()) return false;
    if (!handler->InitSimData(run, progress, context)) return false;
    progress.SetProgress(index++, total);
  }
  return true;
}

void CNetworkSimDataHandlerImpl::FinishAll(bool periodCompleted) {
  // While the vehicles are still on their lanes.
  if (GetNetwork().GetEvaluation().memUsageReport && subsystemCalls().writeMemoryReport)
    subsystemCalls().writeMemoryReport(GetNetwork());
  closeResultFiles(GetNetwork());
  for (ISimDataHandler* handler : handlers_) handler->FinishSimulation(periodCompleted);
  // After every evaluation has written its last rows.
  closeRunOutputs();
  EndOfRun();
}

void CNetworkSimDataHandlerImpl::AddSimDataHandler(ISimDataHandler* handler) {
  if (handler) handlers_.push_back(handler);
}

void CNetworkSimDataHandlerImpl::EndTimeStep() {
  inTimeStep_ = false;
  // The lines the step collected (lane changes), in the same order whatever
  // the thread count.
  if (subsystemCalls().endTimeStep) subsystemCalls().endTimeStep();
}

double CNetworkSimDataHandlerImpl::GetSimulationSecond() const { return run::SimulationSecond(); }

uint32_t CNetworkSimDataHandlerImpl::UpdateTimeStepLength(uint32_t resolution) {
  return run::UpdateTimeStepLength(resolution);
}

bool CNetworkSimDataHandlerImpl::IsWholeSecond() const { return run::IsWholeSecond(); }

}  // namespace zolvan::simdata
