#include "run/run_control.h"

#include "core/message_log.h"
#include "evaluation/animation_recorder.h"
#include "evaluation/evaluation_database.h"
#include "kernel/drivermodel/driving_simulator.h"
#include "kernel/following/interaction_entry.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/os/crash_report.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/question.h"
#include "platform/netfoundation/not_undoable_scope.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "run/pre_sim_checker.h"
#include "run/run_init.h"
#include "run/simulation_events.h"
#include "run/subsystem_registration.h"
#include "services/interrupt_signals.h"
#include "services/result_file.h"
#include "services/runtime_warnings.h"
#include "signalcontrol/signalcontrol.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/sim_data_handler.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>

namespace zolvan::run {
namespace {

constexpr const char* kModule = "simulati";
constexpr int kLineCounterUnreadableInCatchUp = 953;
constexpr int kLineStepThrew = 1210;
constexpr int64_t kPumpIntervalMs = 100;  // processor-clock ms between user-interface pumps
constexpr double kMillisecondsPerSecond = 1000.0;
// The longest wait for a paced step, s: the user interface is pumped at
// least this often while the loop waits.
constexpr double kLongestPacingWaitS = static_cast<double>(kPumpIntervalMs) / kMillisecondsPerSecond;
constexpr uint16_t kUserInterfaceWriterId = 0x300;
constexpr int kStatusFieldCount = 3;
constexpr double kPercent = 100.0;  // the total-volume scale in % of the whole demand


RunControlHooks& hooks() {
  static RunControlHooks h;
  return h;
}

void statusLineUpdate() {
  if (hooks().statusLineUpdate) hooks().statusLineUpdate();
}
void statusLineClear(int field) {
  if (hooks().statusLineClear) hooks().statusLineClear(field);
}

int32_t simulationPeriod(const CNetwork& network) { return network.GetSimulation().simPeriod; }

void waitWallSeconds(double seconds) {
  if (hooks().waitFor) {
    hooks().waitFor(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A test run or an animation replay holds the network's run-time records (a
// paused one too): a simulation started beside it would tear them down under
// it. True, with the reason posted, when such a run is active.
bool otherRunActive(const CNetwork* network) {
  if (network == nullptr) return false;
  const CSimulation& simulation = network->GetSimulation();
  if (simulation.IsTestRunActive()) {
    LogError(L"A simulation cannot start while a test run is active; stop the test run first.");
    return true;
  }
  if (simulation.IsAnimationActive()) {
    LogError(L"A simulation cannot start while an animation replay is active; stop the replay first.");
    return true;
  }
  return false;
}

// The initialisation of one run as the asynchronous task would do it; the
// headless program runs it directly. Returns 0 for success, 1 for failure.
int runInitSimulationTask(CProgress& progress, ZMessaging::MessageContext& context) {
  if (AbortFlag() == kAbortRun) return 1;
  for (int field = 1; field <= kStatusFieldCount; ++field) statusLineClear(field);
  kernel::resetElementCounters();
  if (!InitializeSimulation(progress, context)) return 1;
  // Once every decision handler and the assignment have placed theirs.
  CNetwork* network = GetGlobalNetwork();
  if (auto* registry = network ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler())
                               : nullptr)
    registry->SortDecisionMarkers();
  return progress.IsCancelled() ? 1 : 0;
}

// Whether the file `name` holds anything.
bool holdsText(const std::wstring& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(ZUtils::WideToFileName(name), error);
  return !error && size > 0;
}

// An interrupt signal (Ctrl-C, SIGTERM, SIGHUP) ends the run between two
// steps as an aborted run, so that its end writes and closes the result
// files and the database as far as the run got; no further run of a
// multi-run starts. True when one is pending.
bool interruptedBetweenSteps() {
  const int signalNumber = PendingInterruptSignal();
  if (signalNumber == 0) return false;
  if (AbortFlag() != kAbortRun) {
    LogCritical(L"The run was interrupted by %s at simulation second %.2f; its results so far are written and it "
                L"is marked as aborted.",
                ZUtils::Utf8ToWide(InterruptSignalName(signalNumber)), SimulationSecond());
    SetAbortFlag(kAbortRun);
  }
  SetExecutionMode(ModeIdle);
  return true;
}

}  // namespace

RunControlHooks SetRunControlHooks(RunControlHooks h) { return std::exchange(hooks(), std::move(h)); }
const RunControlHooks& GetRunControlHooks() { return hooks(); }

CGlobalSimulationData& GlobalSimulationData() {
  static CGlobalSimulationData controller;
  return controller;
}

namespace {
// Run control takes the stop requests of the subsystems (services/run_state.h).
[[maybe_unused]] const bool kStopEntryInstalled = (SetSimulationStopEntry([] {
                                    GlobalSimulationData().Stop();
                                    return true;
                                  }),
                                  true);
}  // namespace

CGlobalSimulationData::CGlobalSimulationData() = default;
CGlobalSimulationData::~CGlobalSimulationData() = default;

void CGlobalSimulationData::Stop() {
  const int32_t mode = GetExecutionMode();
  if (mode == ModeIdle) return;
  SetExecutionMode(ModeIdle);
  if (mode == ModeSimulationSingleStep) {
    EndSimulationRun();
    FinishSimulationRuns();
  }
}

bool CGlobalSimulationData::ShouldDoNextTimeStep() {
  CNetwork* net = network_ ? network_ : GetGlobalNetwork();
  if (net && net->GetSimulation().useMaxSimSpeed) return true;
  int64_t frequency = 0;
  if (!net || !net->GetSimulation().catchUp || !QueryCounterFrequency(frequency) || frequency <= 0)
    return IGlobalExecutionData::ShouldDoNextTimeStep();
  if (!ReadCounter(currentCount_)) {
    ZUtils::PostAssert(kModule, kLineCounterUnreadableInCatchUp, "CGlobalSimulationData::ShouldDoNextTimeStep");
    StopSimulation();
    return true;
  }
  // Keep simulation time in step with wall time since the loop was entered:
  // after a slow step the following steps run without waiting.
  const double wallElapsed = static_cast<double>(currentCount_ - measurementStartCount_) / static_cast<double>(frequency);
  const double simulated = SimulationSecond() - LoopStartSecond();
  return wallElapsed >= WallSecondsPerTimeStep() * static_cast<double>(net->GetSimulation().simRes) * simulated;
}

double CGlobalSimulationData::SecondsUntilNextStep() {
  CNetwork* net = network_ ? network_ : GetGlobalNetwork();
  if (!net || net->GetSimulation().useMaxSimSpeed) return 0.0;
  int64_t frequency = 0;
  if (!QueryCounterFrequency(frequency) || frequency <= 0) return LastFallbackTimerInterval();
  int64_t now = 0;
  if (!ReadCounter(now)) return 0.0;
  const double perSecond = static_cast<double>(frequency);
  double remaining = 0.0;
  if (net->GetSimulation().catchUp) {
    const double simulated = SimulationSecond() - LoopStartSecond();
    const double wallDue = WallSecondsPerTimeStep() * static_cast<double>(net->GetSimulation().simRes) * simulated;
    remaining = wallDue - static_cast<double>(now - measurementStartCount_) / perSecond;
  } else {
    remaining = WallSecondsPerTimeStep() - static_cast<double>(now - lastStepCount_) / perSecond;
  }
  return std::max(remaining, 0.0);
}

void CGlobalSimulationData::waitForNextStep() {
  const double remaining = SecondsUntilNextStep();
  if (remaining > 0.0) waitWallSeconds(std::min(remaining, kLongestPacingWaitS));
}

bool CGlobalSimulationData::RunOrStep(bool singleStep) {
  network_ = GetGlobalNetwork();
  if (network_ && network_->GetSimulation().IsSimulationActive()) {
    if (singleStep && GetExecutionMode() != ModeSimulationSingleStep) {
      // A loop running continuously performs one more step and pauses.
      SetExecutionMode(ModeSimulationSingleStep);
      return true;
    }
    if (!singleStep) {
      SetExecutionMode(ModeSimulationContinuous);
      ResetPacingReference();
    }
    SimulationRunEvents::Raise(network_, SimulationRunEventKind::Resumed);
    return RunSimulationLoop();
  }
  // Refused before anything is touched: the other run keeps its mode.
  if (otherRunActive(network_)) return false;
  if (!PrepareSimulationRuns()) {
    Stop();
    ReleaseRunSet();
    // A refused start must not leave an abort raised by its own checks.
    SetAbortFlag(kAbortNone);
    return false;
  }
  SetExecutionMode(singleStep ? ModeSimulationSingleStep : ModeSimulationContinuous);
  return RunSimulationLoop();
}

bool CGlobalSimulationData::PrepareSimulationRuns() {
  network_ = GetGlobalNetwork();
  runAborted_ = false;
  if (!network_) return false;
  if (hooks().saveNetworkBeforeSimulation) {
    if (!hooks().saveNetworkBeforeSimulation()) return false;
    // The save dialog pumps events: the network may have gone meanwhile.
    network_ = GetGlobalNetwork();
    if (!network_) return false;
  } else if (network_->GetLastFileName().empty()) {
    LogCritical(L"The network must have a valid file name in order to start the simulation.");
    return false;
  }
  messageContext_ = std::make_unique<ZMessaging::MessageContext>();
  ZMessaging::MessageBus& bus = ZMessaging::MessageBus::Instance();
  bus.EnableCaching(true);
  const bool checksPassed = PreSimChecker_CheckNetwork(*network_, *messageContext_);
  bus.EnableCaching(false);
  if (!checksPassed) return false;

  SetRunIndex(0);
  notUndoableScope_ = std::make_unique<CNotUndoableScope>(network_->GetCommandProcessor());
  discardsPreviousRuns_ = network_->GetEvaluation().discardPrevRuns;
  discardedRuns_ = DiscardPreviousSimulationRuns(*network_);
  const CSimulation& sim = network_->GetSimulation();
  if (sim.numRuns > 1) restoreSeed_ = true;
  if (hooks().takeSuppressedFlag) hooks().takeSuppressedFlag();
  baseRandomSeed_ = sim.randSeed;
  runPrepared_ = false;
  return true;
}

bool CGlobalSimulationData::setRandomSeed(int32_t seed) {
  if (!network_) return false;
  return network_->SetAttValue(network_->GetSimulation(), kSimulationRandomSeedAttr, CDynAny::Of(seed),
                               "Set simulation random seed.");
}

void CGlobalSimulationData::raiseTotalVolumeScale() {
  // An iterated assignment loads the network a little more each run until
  // the whole demand is in; the scale is a share, 1 being the whole.
  CDynamicAssignment& assignment = network_->GetDynamicAssignment();
  const double share = assignment.scaleTotVolPerc / kPercent;
  if (!(share < 1.0)) return;
  const double raised = std::min(share + network_->GetSimulation().dynAssignVolIncr, 1.0);
  network_->SetAttValue(assignment, kDynamicAssignmentScaleTotalVolumePercentageAttr, CDynAny::Of(raised * kPercent),
                        "Change total volume scale for dynamic assignment");
}

bool CGlobalSimulationData::PrepareNextRun(int32_t run) {
  if (runPrepared_) return true;
  if (!network_) return false;
  const CSimulation& sim = network_->GetSimulation();
  if (sim.numRuns > 1) {
    setRandomSeed(run * sim.randSeedIncr + baseRandomSeed_);
    if (RunIndex() > 0) raiseTotalVolumeScale();
  }
  statusLineUpdate();
  if (RunIndex() > 0 && messageContext_)
    ZMessaging::MessageBus::Instance().DisableWriter(kUserInterfaceWriterId, *messageContext_);
  ReadCounter(runStartCount_);
  if (!network_->GetSimulation().IsSimulationActive()) {
    // The run's number is asked of the result set, which the registered
    // subsystems know.
    RegisterSubsystems();
    const uint32_t number = simdata::NumberOfNextRun(*network_);
    // The rows of the discarded runs, and any an earlier start left under
    // this run's number, give way to this run's own.
    std::vector<uint32_t> replaced = std::exchange(discardedRuns_, {});
    replaced.push_back(number);
    evaluation::ReplaceRunsInEvaluationDatabase(replaced);
    // The warnings file keeps the warnings of the runs before, unless the
    // start discards them. Lines of a run that shares the file with others
    // (a multi-run, or a file that holds an earlier start's) name the run by
    // the number its result files carry.
    const bool freshFile = run == 0 && discardsPreviousRuns_;
    const bool sharedFile = sim.numRuns > 1 || (!freshFile && holdsText(app::GetRuntimeWarningsFileName()));
    app::BeginRuntimeWarningsRun(sharedFile ? number : 0, freshFile);
    ZMessaging::MessageContext fallback;
    if (!StartSimulationRun(messageContext_ ? *messageContext_ : fallback)) {
      StopSimulation();
      return false;
    }
    ResetPacingReference();
  }
  runPrepared_ = true;
  return true;
}

bool CGlobalSimulationData::performStep() {
  try {
    kernel::SimulationTimeStep();
    if (network_) evaluation::RecordAnimationStep(*network_);
    return true;
  } catch (const std::exception& e) {
    ZMessaging::post_CriticalException(e, kModule, kLineStepThrew);
  } catch (...) {
    ZMessaging::post_CriticalException(L"Unknown exception in the simulation time step.", kModule, kLineStepThrew);
  }
  // The run cannot go on: it is ended and no further run of the multi-run starts.
  SetAbortFlag(kAbortRun);
  SetExecutionMode(ModeIdle);
  return false;
}

bool CGlobalSimulationData::RunSimulationLoop() {
  bool stepThrew = false;
  runAborted_ = false;
  for (;;) {
    if (!PrepareNextRun(RunIndex())) {
      FinishSimulationRuns();
      return false;
    }
    SetLoopStartSecond(SimulationSecond());
    InitTimeMeasurement();
    for (;;) {
      const int32_t mode = GetExecutionMode();
      bool waited = false;
      if ((mode == ModeSimulationContinuous && ShouldDoNextTimeStep()) || mode == ModeSimulationSingleStep) {
        if (!performStep()) stepThrew = true;
        if (interruptedBetweenSteps() || !network_ || IsSimulationTimeReached(simulationPeriod(*network_)) ||
            AbortFlag() == kAbortRun || GetExecutionMode() == ModeIdle)
          break;
        const int32_t breakAt = network_->GetSimulation().simBreakAt;
        if (GetExecutionMode() == ModeSimulationContinuous && breakAt > 0 &&
            IsSimulationTimeEqual(static_cast<double>(breakAt))) {
          SetExecutionMode(ModeSimulationSingleStep);
          statusLineUpdate();
        }
      } else if (mode == ModeSimulationContinuous) {
        waitForNextStep();
        waited = true;
      }
      if (GetExecutionMode() == ModeSimulationSingleStep) {
        SimulationRunEvents::Raise(network_, SimulationRunEventKind::Paused);
        return true;
      }
      // The processor clock stands still while the loop sleeps, so a loop
      // that waited pumps at once: commands still reach a paced run.
      const int64_t now = ProcessorClockMs();
      if (waited || now - lastPumpClockMs_ > kPumpIntervalMs) {
        if (hooks().processPendingEvents) hooks().processPendingEvents();
        lastPumpClockMs_ = ProcessorClockMs();
      }
      network_ = GetGlobalNetwork();
      if (!network_ || interruptedBetweenSteps()) break;
      if (IsSimulationTimeReached(simulationPeriod(*network_)) || AbortFlag() == kAbortRun ||
          GetExecutionMode() == ModeIdle)
        break;
    }
    int64_t nowCount = 0;
    int64_t frequency = 0;
    if (ReadCounter(nowCount) && QueryCounterFrequency(frequency) && frequency > 0)
      LogSystem(L"Simulation took %.2f seconds to finish.",
                static_cast<double>(nowCount - runStartCount_) / static_cast<double>(frequency));
    if (AbortFlag() == kAbortRun) runAborted_ = true;
    EndSimulationRun();
    SetRunIndex(RunIndex() + 1);
    runPrepared_ = false;
    if (GetExecutionMode() == ModeIdle || !network_ ||
        static_cast<uint32_t>(RunIndex()) >= network_->GetSimulation().numRuns)
      break;
  }
  FinishSimulationRuns();
  return !stepThrew;
}

void CGlobalSimulationData::EndSimulationRun() {
  if (!network_ || !network_->GetSimulation().IsSimulationActive()) return;
  SimulationRunEvents::Raise(network_, SimulationRunEventKind::Stopping);
  CleanUpSimulationData();
  if (simulationPeriod(*network_) <= 0) return;
  LogDebug(L"Die Simulation wurde beendet.");
  if (kernel::LiveVehicleCount() != 0) LogSystem(L"Not all vehicles are removed!");
  SetAutomationRunFlag(false);
  lastRunSecond_ = SimulationSecond();
  SetSimulationSecond(0.0);
}

void CGlobalSimulationData::FinishSimulationRuns() {
  if (restoreSeed_ && network_) {
    restoreSeed_ = false;
    setRandomSeed(baseRandomSeed_);
    const bool suppressed = hooks().takeSuppressedFlag && hooks().takeSuppressedFlag();
    const bool mayAsk = hooks().userInteractionAllowed && hooks().userInteractionAllowed();
    if (suppressed && mayAsk) {
      const ZMessaging::Message question(
          true, L"Some warnings were created during the simulation. Do you want to see the warnings now?");
      if (ZMessaging::PostAsk2(ZMessaging::Buttons::YesNo, question) && hooks().showMessages) hooks().showMessages();
    }
  }
  ReleaseRunSet();
  SetExecutionMode(ModeIdle);
}

void CGlobalSimulationData::ReleaseRunSet() {
  discardsPreviousRuns_ = false;
  discardedRuns_.clear();
  messageContext_.reset();
  notUndoableScope_.reset();
  restoreSeed_ = false;
  SetRunIndex(0);
  if (hooks().statusLineReset) hooks().statusLineReset();
  for (int field = 1; field <= kStatusFieldCount; ++field) statusLineClear(field);
}

bool StartSimulationRun(ZMessaging::MessageContext& context) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return false;
  if (otherRunActive(network)) return false;
  if (kernel::LiveVehicleCount() != 0) LogSystem(L"There are already vehicles!");
  if (simulationPeriod(*network) <= 0) return false;

  bool success = false;
  {
    // The initialisation scope: one transaction for everything the
    // initialisation changes, taken back when it fails.
    CScopedTransaction transaction(network->GetCommandProcessor(), "Initialize simulation");
    SetSimulationSecond(0.0);
    network->GetSimulation().SetState(SimulationState::Initializing);
    SimulationRunEvents::Raise(network, SimulationRunEventKind::Initializing);
    kernel::EnsureTaskScheduler();

    CProgress progress;
    if (runInitSimulationTask(progress, context) == 0) {
      // A library that calls exit() during this run ends the program before
      // the run's objects, made by the initialisation, are destroyed under
      // the step that is under way.
      ZOs::GuardAgainstExitFromLibraries();
      // The driver-model libraries start after every vehicle type has its
      // record and entry; a failing library raises the abort flag.
      kernel::InitializeDriverModels();
      // The signal controllers start after every record exists; a failing
      // controller library raises the abort flag.
      if (AbortFlag() != kAbortRun) signalcontrol::StartSignalControllers();
      // The driving simulator couples in once the run's vehicles can be made.
      kernel::DrivingSimulatorInterface& simulator = kernel::DrivingSimulatorInterface::GetInstance();
      // A stop from the simulator comes inside a time step: the run ends
      // after that step, as when the user stops it, not within it.
      if (AbortFlag() != kAbortRun && (!simulator.ReadSettings() ||
                                       !simulator.Initialize(*network, [] { SetExecutionMode(ModeIdle); })))
        SetAbortFlag(kAbortRun);
      if (AbortFlag() != kAbortRun) success = true;
    }

    if (success) {
      transaction.Commit();
      network->GetSimulation().SetState(SimulationState::Initialized);
      SimulationRunEvents::Raise(network, SimulationRunEventKind::Initialized);
    } else {
      transaction.Rollback();
    }
  }
  if (!success) {
    // The refused start puts none of its result files in place: the files
    // of earlier runs under the same names stay whole.
    const evaluation::AbandonedStartScope abandoned;
    evaluation::AbandonAnimationRecordings();
    CleanUpSimulationData();
    const int32_t mode = GetExecutionMode();
    if (mode != ModeIdle) {
      SetExecutionMode(ModeIdle);
      if (mode == ModeSimulationSingleStep) {
        GlobalSimulationData().EndSimulationRun();
        GlobalSimulationData().FinishSimulationRuns();
      }
    }
    SimulationRunEvents::Raise(network, SimulationRunEventKind::InitializationCanceled);
    return false;
  }
  LogDebug(L"Die Simulation wird gestartet.");
  network->GetSimulation().SetState(SimulationState::Started);
  kernel::SetTimingRestart();
  SimulationRunEvents::Raise(network, SimulationRunEventKind::Started);
  return true;
}

bool StartSimulation(bool singleStep) {
  CGlobalSimulationData& controller = GlobalSimulationData();
  // Refused before anything is touched: the other run keeps its mode.
  if (otherRunActive(GetGlobalNetwork())) return false;
  if (!controller.PrepareSimulationRuns()) {
    controller.Stop();
    controller.ReleaseRunSet();
    // A refused start must not leave an abort raised by its own checks.
    SetAbortFlag(kAbortNone);
    return false;
  }
  SetExecutionMode(singleStep ? ModeSimulationSingleStep : ModeSimulationContinuous);
  return controller.RunSimulationLoop();
}

bool RunOrStepSimulation(bool singleStep) {
  const bool result = GlobalSimulationData().RunOrStep(singleStep);
  return result;
}

bool ContinueSimulation() {
  CGlobalSimulationData& controller = GlobalSimulationData();
  controller.SetNetwork(GetGlobalNetwork());
  SimulationRunEvents::Raise(controller.GetNetwork(), SimulationRunEventKind::Resumed);
  return controller.RunSimulationLoop();
}

bool ContinueSimulationSingleStep() { return ContinueSimulation(); }

bool ContinueSimulationContinuous() {
  CGlobalSimulationData& controller = GlobalSimulationData();
  controller.SetNetwork(GetGlobalNetwork());
  SetExecutionMode(ModeSimulationContinuous);
  controller.ResetPacingReference();
  SimulationRunEvents::Raise(controller.GetNetwork(), SimulationRunEventKind::Resumed);
  return controller.RunSimulationLoop();
}

bool GetSimulationRunState() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetSimulation().IsAnyRunActive();
}

}  // namespace zolvan::run
