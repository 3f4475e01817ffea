#include "kernel/step/time_step.h"

#include "core/signal_events.h"
#include "core/static_signal.h"
#include "kernel/drivermodel/driving_simulator.h"
#include "kernel/following/interaction_helpers.h"
#include "simdata/records/emission_calls.h"
#include "kernel/routes/routing_decisions.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/vehicle_movement.h"
#include "simdata/movement_services.h"
#include "kernel/step/parallel.h"
#include "kernel/step/pending_sub_steps.h"
#include "kernel/step/structure_update.h"
#include "kernel/step/sub_steps.h"
#include "kernel/step/lane_transfer.h"
#include "platform/netfoundation/delayed_transaction.h"
#include "platform/netfoundation/disable_caching_scope.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/simulation_run.h"
#include "simdata/managed_lanes_facility_sim_data_handler.h"
#include "simdata/network_sim_data_handler.h"

#include <chrono>
#include <optional>

namespace zolvan::kernel {
namespace {

// Real-time bookkeeping of the step, for the status line.
struct TimingReference {
  uint32_t ticks = 0;    // processor-clock ticks, ms
  double time = 0.0;     // simulation s
  int32_t stepCounter = 0;
};

bool gTimingRestart = false;
double gLastVehicleSeconds = 0.0;
int32_t gVehiclesMoved = 0;
TimingReference gTiming;
TimeStepTraceHook gTrace;
StatusLineRefresh gStatusLineRefresh = nullptr;

uint32_t processorTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void trace(TimeStepSubStep subStep) {
  if (gTrace) gTrace(subStep);
}

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

void realTimeBookkeeping() {
  if (gTimingRestart) {
    gTimingRestart = false;
    setVehicleSeconds(0.0);
    gLastVehicleSeconds = 0.0;
    gTiming = {processorTicks(), run::SimulationSecond(), 0};
  } else if (vehicleSeconds() < gLastVehicleSeconds) {
    // A new run started without a restart.
    if (vehicleSeconds() < 0.0) setVehicleSeconds(0.0);
    gLastVehicleSeconds = 0.0;
    gTiming = {processorTicks(), 0.0, 0};
  }
}

// The registry's managed-lanes handler; null without one.
simdata::CManagedLanesFacilitySimDataHandlerImpl* managedLanesHandlerOf(INetworkSimDataHandler& registry) {
  auto* runRegistry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(&registry);
  return runRegistry ? runRegistry->GetManagedLanesFacilitySimDataHandler() : nullptr;
}

// Ends the step on every way out: normal end, abort exit and exception.
class StepEndGuard {
 public:
  explicit StepEndGuard(INetworkSimDataHandler& registry) : registry_(registry) {}
  ~StepEndGuard() { registry_.EndTimeStep(); }
  StepEndGuard(const StepEndGuard&) = delete;
  StepEndGuard& operator=(const StepEndGuard&) = delete;

 private:
  INetworkSimDataHandler& registry_;
};

}  // namespace

void SetTimingRestart() { gTimingRestart = true; }

void SetStatusLineRefresh(StatusLineRefresh refresh) { gStatusLineRefresh = refresh; }
int32_t VehiclesMovedLastStep() { return gVehiclesMoved; }

TimeStepTraceHook SetTimeStepTraceHook(TimeStepTraceHook hook) {
  TimeStepTraceHook previous = std::move(gTrace);
  gTrace = std::move(hook);
  return previous;
}

void SimulationTimeStep() {
  CNetwork* network = GetGlobalNetwork();
  INetworkSimDataHandler* registry = network ? network->GetNetworkSimDataHandler() : nullptr;
  if (!registry) return;
  // Destroyed in reverse order on any way out: the transaction ends without
  // commit, then the caching scope, then the registry hears the step ended.
  std::optional<StepEndGuard> stepEnd;
  std::optional<CDisableCachingScope> caching;
  std::optional<CDelayedScopedTransaction> transaction;

  const SubStepCalls& subSteps = GetSubStepCalls();
  trace(TimeStepSubStep::StepBegins);
  registry->BeginTimeStep();
  stepEnd.emplace(*registry);

  // Profiler frames are marked only with an instrumentation collector, which
  // this build does not attach.
  trace(TimeStepSubStep::ProfilerFrameBegins);

  trace(TimeStepSubStep::RealTimeBookkeeping);
  realTimeBookkeeping();

  trace(TimeStepSubStep::AdvanceClock);
  run::AdvanceSimulationClock();

  trace(TimeStepSubStep::SetRunEnd);
  if (CSimulationRun* simulationRun = registry->GetSimulationRun())
    simulationRun->SetSimulationEnd(run::SimulationSecond());

  trace(TimeStepSubStep::EvaluationIntervals);
  if (subSteps.evaluationIntervals) subSteps.evaluationIntervals();

  trace(TimeStepSubStep::ManagedLanesPricing);
  simdata::CManagedLanesFacilitySimDataHandlerImpl* managedLanes = managedLanesHandlerOf(*registry);
  if (managedLanes) managedLanes->UpdateManagedLanesPrices(run::SimulationSecond());
  // Looked up once here instead of for every vehicle's route checks.
  const ManagedLanesHandlerOfStep managedLanesOfStep(*network, managedLanes);

  trace(TimeStepSubStep::StepInitializedBroadcast);
  CSimulationEvents::Broadcast({network, CSimulationEvent::SimulationStepInitialized});

  trace(TimeStepSubStep::OpenScopes);
  caching.emplace();
  transaction.emplace(registry->GetDelayedTransaction());

  trace(TimeStepSubStep::VehicleInputsAndUnparking);
  if (subSteps.vehicleInputsAndUnparking) subSteps.vehicleInputsAndUnparking();

  trace(TimeStepSubStep::PedestrianInputs);
  if (subSteps.pedestrianInputs) subSteps.pedestrianInputs(*network);
  if (aborted()) return;

  trace(TimeStepSubStep::InteractionPass);
  ZUtils::StaticSignal<BeforeCalculateAllLinks>::notify();
  CalculateAllLinks(*network);
  ZUtils::StaticSignal<AfterCalculateAllLinks>::notify();
  if (aborted()) return;

  trace(TimeStepSubStep::PedestrianSimulation);
  if (subSteps.pedestrianSimulation) subSteps.pedestrianSimulation(*network);
  if (aborted()) return;

  trace(TimeStepSubStep::Movement);
  Fahren();

  // The movement took the transfer's look at the lanes (more than one
  // thread): the pedestrian model must not move a vehicle before the transfer.
  trace(TimeStepSubStep::PedestrianModel);
  if (subSteps.pedestrianModel) subSteps.pedestrianModel(*network);
  if (aborted()) return;

  trace(TimeStepSubStep::Transfer);
  // The transfer also lays out the rear ends and remembers the stop states:
  // nothing after it in this step reads the previous stop state or writes
  // the stop state.
  Umsetzen(network);
  if (aborted()) return;

  trace(TimeStepSubStep::RearEndCoordinates);

  trace(TimeStepSubStep::DrivingSimulator);
  if (DrivingSimulatorInterface::GetInstance().IsActive()) DrivingSimulatorInterface::GetInstance().ExchangeTimeStep();

  trace(TimeStepSubStep::DynamicAssignment);
  if (subSteps.dynamicAssignment) subSteps.dynamicAssignment();
  if (aborted()) return;

  trace(TimeStepSubStep::Emissions);
  if (IsEmissionCalculationActive()) {
    GetEmissionCalls().computeStep();
    if (aborted()) return;
  }

  trace(TimeStepSubStep::MeasurementsAndDetectors);
  if (subSteps.measurements) subSteps.measurements();
  if (subSteps.detectors) subSteps.detectors();
  if (aborted()) return;

  trace(TimeStepSubStep::ExitRegistration);
  // The routing decisions' look is taken in the exit registration's region.
  RoutingDecisionLook routingLook(*network);
  RegisterExitingVehicles(&routingLook);
  if (aborted()) return;

  trace(TimeStepSubStep::Evaluations);
  if (subSteps.evaluations) subSteps.evaluations();
  if (aborted()) return;

  trace(TimeStepSubStep::RoutingDecisions);
  HandleRoutingDecisions(*network, &routingLook);
  if (aborted()) return;

  trace(TimeStepSubStep::SignalControllers);
  if (subSteps.signalControllers) subSteps.signalControllers();
  if (aborted()) return;

  trace(TimeStepSubStep::StatusLine);
  {
    constexpr double kRoundHalfUp = 0.5;
    const double resolution = network->GetSimulation().simRes;
    gVehiclesMoved =
        static_cast<int32_t>(resolution * (vehicleSeconds() - gLastVehicleSeconds) + kRoundHalfUp);
    gLastVehicleSeconds = vehicleSeconds();
    if (gStatusLineRefresh)
      gStatusLineRefresh(gVehiclesMoved, gTiming.stepCounter, registry->IsWholeSecond(), gTiming.ticks, gTiming.time);
  }

  trace(TimeStepSubStep::BeforeStructureUpdate);
  ZUtils::StaticSignal<BeforeAktualisiereStruktur>::notify();

  trace(TimeStepSubStep::StructureUpdate);
  // With more than one thread the 3D states go in the region of the
  // structure update's gap lists, saving a parallel region: the releases
  // are done by then, and nothing after them in the step changes a speed, a
  // distance since standstill or which vehicles the lanes hold.
  const bool statesAlongside = ParallelDispatchActive();
  AktualisiereStruktur(*network, [network] { Handle3DModelStatesParallel(*network); });
  if (aborted()) return;

  trace(TimeStepSubStep::QueueCounters);
  bool closed = false;
  auto close = [&] {
    if (subSteps.queueCounters) subSteps.queueCounters();
    if (aborted()) return;
    // The database rows the evaluations and the signal control wrote go
    // into the file together, once per simulation second.
    if (subSteps.commitEvaluationRows) subSteps.commitEvaluationRows();

    trace(TimeStepSubStep::ModelStates3D);
    if (!statesAlongside) Handle3DModelStatesParallel(*network);
    closed = true;
  };
  // The pedestrians' sums stay on this thread, which their records are
  // fresh on (on another thread they took twice as long); the closing,
  // mostly the database's writing, goes to another.
  if (subSteps.pedestrianStepSums)
    RunBeside("StepClosing", close, [&] { subSteps.pedestrianStepSums(*network); });
  else
    close();
  if (!closed) return;

  trace(TimeStepSubStep::Commit);
  transaction->Commit();
  transaction.reset();
  CSimulationEvents::Broadcast({network, CSimulationEvent::SimulationStepCompleted});

  trace(TimeStepSubStep::StepEnds);
  caching.reset();
  stepEnd.reset();
}

}  // namespace zolvan::kernel
