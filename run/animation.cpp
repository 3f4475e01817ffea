#include "run/animation.h"

#include "core/message_log.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netfoundation/not_undoable_scope.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/simulation_events.h"
#include "run/subsystem_registration.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/sim_data_handler.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <thread>
#include <utility>

namespace zolvan::run {
namespace {

constexpr double kClockTolerance = 0.001;  // s, between a recorded second and the clock
constexpr auto kPacingSleep = std::chrono::milliseconds(1);
// Status-line fields: the run's progress, and the message of its end.
constexpr int kStatusFieldProgress = 2;
constexpr int kStatusFieldMessage = 3;

AnimationHooks& hooks() {
  static AnimationHooks installed;
  return installed;
}

std::string workingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

bool isPausedMode(int32_t mode) {
  return mode == ModeAnimationSingleStepForward || mode == ModeAnimationSingleStepBackward;
}
bool isContinuousMode(int32_t mode) {
  return mode == ModeAnimationContinuousForward || mode == ModeAnimationContinuousBackward;
}

}  // namespace

AnimationHooks SetAnimationHooks(AnimationHooks installed) { return std::exchange(hooks(), std::move(installed)); }

CGlobalAnimationData::CGlobalAnimationData() : animationPath_(workingFolder()) {
  CNetworkEvents::RegisterHandler(this);
}

void CGlobalAnimationData::HandleEvent(const CNetworkEvent& event) {
  if (event.kind == CNetworkEvent::kCreated) animationPath_ = workingFolder();
}

CGlobalAnimationData::~CGlobalAnimationData() {
  // At exit the network may be gone already: only the own data are dropped.
  registry_.reset();
  index_.Release();
}

void CGlobalAnimationData::Stop() {
  if (isPausedMode(GetExecutionMode())) FinishAnimation();
  SetExecutionMode(ModeIdle);
}

bool CGlobalAnimationData::RunOrStep(bool singleStep, bool forward, bool askForFile) {
  // Always the current network: the one of an earlier replay may be gone.
  network_ = GetGlobalNetwork();
  lastError_.clear();
  if (!network_) return false;
  if (!network_->GetSimulation().IsAnimationActive()) {
    // A replay would take over the records of the run that is active.
    if (network_->GetSimulation().IsAnyRunActive()) {
      lastError_ = L"A simulation run is active; stop it before replaying an animation.";
      return false;
    }
    return StartAnimation(singleStep, askForFile);
  }
  if (singleStep) {
    const int32_t mode = GetExecutionMode();
    SetExecutionMode(forward ? ModeAnimationSingleStepForward : ModeAnimationSingleStepBackward);
    // A loop running continuously performs one more step and pauses.
    if (!isPausedMode(mode)) return true;
  } else {
    SetExecutionMode(forward ? ModeAnimationContinuousForward : ModeAnimationContinuousBackward);
    lastStepCount_ = measurementStartCount_;
  }
  SimulationRunEvents::Raise(network_, SimulationRunEventKind::Resumed);
  return RunAnimationLoop();
}

bool CGlobalAnimationData::StartAnimation(bool singleStep, bool askForFile) {
  if (askForFile) {
    const std::optional<std::string> chosen = hooks().chooseFile ? hooks().chooseFile(animationPath_) : std::nullopt;
    if (!chosen) return false;
    animationPath_ = *chosen;
  }
  SetExecutionMode(singleStep ? ModeAnimationSingleStepForward : ModeAnimationContinuousForward);
  initialized_ = false;
  lastReplaySecond_ = 0.0;
  return RunAnimationLoop();
}

bool CGlobalAnimationData::RunAnimationLoop() {
  if (!InitAnimation()) {
    LogError(L"Could not initialize animation. Animation file may be corrupt.");
    ReleaseAnimation();
    return false;
  }
  InitTimeMeasurement();
  paceFromHere_ = true;
  stepFailed_ = false;
  for (;;) {
    const int32_t mode = GetExecutionMode();
    if ((isContinuousMode(mode) && ShouldDoNextTimeStep()) || isPausedMode(mode)) {
      AnimationStep();
      if (IsAnimationAtEnd()) break;
      if (IsBreakTimeReached()) {
        SetExecutionMode(ModeAnimationSingleStepForward);
        if (hooks().statusLineUpdate) hooks().statusLineUpdate();
      }
    } else if (isContinuousMode(mode)) {
      // The next paced step is not due yet.
      std::this_thread::sleep_for(kPacingSleep);
    }
    if (!isPausedMode(GetExecutionMode()) && hooks().processPendingEvents) hooks().processPendingEvents();
    if (isPausedMode(GetExecutionMode())) {
      SimulationRunEvents::Raise(network_, SimulationRunEventKind::Paused);
      return true;
    }
    network_ = GetGlobalNetwork();
    if (IsAnimationAtEnd()) break;
  }
  int64_t now = 0;
  int64_t frequency = 0;
  if (ReadCounter(now) && QueryCounterFrequency(frequency) && frequency > 0)
    LogSystem(L"Animation took %.2f seconds to finish.",
              static_cast<double>(now - runStartCount_) / static_cast<double>(frequency));
  FinishAnimation();
  // A second that could not be applied ended the replay: not a success.
  return !stepFailed_;
}

// A replay step moves to the next recorded second, so the pacing counts
// recorded seconds, not simulation time steps: at speed factor f the replay
// shows f recorded seconds per wall second. The time is measured from one
// reference (the loop's entry or the last change of speed), so that gaps in
// the recording are waited out and a slow step does not delay the rest.
bool CGlobalAnimationData::ShouldDoNextTimeStep() {
  if (!network_) return true;
  const CSimulation& simulation = network_->GetSimulation();
  if (simulation.useMaxSimSpeed || simulation.simSpeed <= 0.0) return true;
  const std::optional<double> next = nextRecordedSecond();
  // The first recorded second shows at once, and so does the end.
  if (!next || index_.atStart) {
    paceFromHere_ = true;
    return true;
  }
  const double speed = simulation.simSpeed;
  int64_t frequency = 0;
  if (!QueryCounterFrequency(frequency) || frequency <= 0) {
    // Without a counter the interval timer paces from one step to the next.
    SetWallSecondsPerTimeStep(std::abs(*next - SimulationSecond()) / speed);
    return IGlobalExecutionData::ShouldDoNextTimeStep();
  }
  int64_t now = 0;
  if (!ReadCounter(now)) {
    Stop();
    return true;
  }
  const double direction = *next >= SimulationSecond() ? 1.0 : -1.0;
  if (paceFromHere_) {
    paceFromHere_ = false;
    paceCount_ = now;
    paceSecond_ = SimulationSecond();
    paceSpeed_ = speed;
  } else if (speed != paceSpeed_) {
    // The replay keeps the way it made at the old speed and goes on at the new.
    paceSecond_ += direction * static_cast<double>(now - paceCount_) / static_cast<double>(frequency) * paceSpeed_;
    paceCount_ = now;
    paceSpeed_ = speed;
  }
  const double wallSeconds = static_cast<double>(now - paceCount_) / static_cast<double>(frequency);
  return wallSeconds * speed + kClockTolerance >= direction * (*next - paceSecond_);
}

std::optional<double> CGlobalAnimationData::nextRecordedSecond() const {
  const CAnimationFileIndex::TimeStepMap& steps = index_.TimeSteps();
  CAnimationFileIndex::TimeStepMap::const_iterator cursor = index_.cursor;
  if (steps.empty() || cursor == steps.end()) return std::nullopt;
  switch (GetExecutionMode()) {
    case ModeAnimationContinuousForward:
      if (index_.atStart && cursor == steps.begin()) return cursor->first;
      if (++cursor == steps.end()) return std::nullopt;
      return cursor->first;
    case ModeAnimationContinuousBackward:
      if (cursor == steps.begin()) return std::nullopt;
      return std::prev(cursor)->first;
    default:
      return std::nullopt;
  }
}

bool CGlobalAnimationData::initTask() {
  if (!readAnimationFileIndex()) {
    LogDebug(L"Failed to read animation file index.");
    return false;
  }
  RegisterSubsystems();
  registry_ = std::make_unique<simdata::CNetworkSimDataHandlerImpl>(*network_);
  network_->SetNetworkSimDataHandler(registry_.get());
  CProgress progress;
  if (!registry_->BuildAnimationSimData(progress, *messageContext_)) {
    LogDebug(L"Failed to initialize animation simulation data handlers.");
    return false;
  }
  return true;
}

bool CGlobalAnimationData::InitAnimation() {
  if (initialized_) return true;
  network_ = GetGlobalNetwork();
  if (!network_) return false;
  lastError_.clear();
  notUndoableScope_ = std::make_unique<CNotUndoableScope>(network_->GetCommandProcessor());
  messageContext_ = std::make_unique<ZMessaging::MessageContext>();
  CSimulation& simulation = network_->GetSimulation();
  {
    CScopedTransaction transaction(network_->GetCommandProcessor(), "Initialize animation");
    simulation.SetState(SimulationState::AnimationInitializing);
    SimulationRunEvents::Raise(network_, SimulationRunEventKind::Initializing);
    kernel::ResetVehicleLifetimeState();
    if (!initTask() || AbortFlag() == kAbortRun) {
      transaction.Rollback();
      if (isPausedMode(GetExecutionMode())) FinishAnimation();
      SetExecutionMode(ModeIdle);
      ReleaseAnimation();
      // The network must not stay in a replay that never started.
      simulation.SetState(SimulationState::Stopped);
      SimulationRunEvents::Raise(network_, SimulationRunEventKind::InitializationCanceled);
      return false;
    }
    lastPumpClockMs_ = ProcessorClockMs();
    initialized_ = true;
    ReadCounter(runStartCount_);
    transaction.Commit();
  }
  SetWallSecondsPerTimeStep(ComputeWallSecondsPerTimeStep(*network_));
  simulation.SetState(SimulationState::AnimationInitialized);
  SimulationRunEvents::Raise(network_, SimulationRunEventKind::Initialized);
  simulation.SetState(SimulationState::AnimationRunning);
  SimulationRunEvents::Raise(network_, SimulationRunEventKind::Started);
  return true;
}

void CGlobalAnimationData::FinishAnimation() {
  if (!network_ || !network_->GetSimulation().IsAnimationActive()) return;
  SimulationRunEvents::Raise(network_, SimulationRunEventKind::Stopping);
  {
    CScopedTransaction transaction(network_->GetCommandProcessor(), "Clean up animation.");
    ReleaseAnimation();
    network_->GetSimulation().SetState(SimulationState::Stopped);
    transaction.Commit();
  }
  SetExecutionMode(ModeIdle);
  SimulationRunEvents::Raise(network_, SimulationRunEventKind::Stopped);
  if (hooks().statusLineClear) hooks().statusLineClear(kStatusFieldProgress);
  if (hooks().statusLineMessage) hooks().statusLineMessage(L"Animation run finished", kStatusFieldMessage);
}

void CGlobalAnimationData::ReleaseAnimation() {
  // How far it got, for the clock's readers after its end.
  if (initialized_) lastReplaySecond_ = SimulationSecond();
  initialized_ = false;
  messageContext_.reset();
  notUndoableScope_.reset();
  index_.Release();
  bound_.clear();
  if (registry_) {
    CNetwork& owner = registry_->GetNetwork();
    // Its destructor releases the replayed vehicles.
    registry_.reset();
    owner.ClearNetworkSimDataHandler();
  }
  SetSimulationSecond(0.0);
}

bool CGlobalAnimationData::IsAnimationAtEnd() const {
  if (!network_ || AbortFlag() == kAbortRun || GetExecutionMode() == ModeIdle) return true;
  const CAnimationFileIndex::TimeStepMap& steps = index_.TimeSteps();
  if (steps.empty() || index_.cursor == steps.end()) return true;
  const double clock = SimulationSecond();
  return steps.begin()->first > clock + kClockTolerance || steps.rbegin()->first < clock - kClockTolerance;
}

CGlobalAnimationData& GlobalAnimationData() {
  static CGlobalAnimationData controller;
  return controller;
}

bool IsAnimationRunning() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetSimulation().IsAnimationActive();
}

}  // namespace zolvan::run
