/*
 * Runs the signal controllers step by step without traffic, optionally replaying or recording a
 * detector macro. The start and resume commands set the execution mode and enter RunLoop, which
 * initialises once and then steps until the end time, a stop or an abort. In single-step mode
 * RunLoop returns after one step and leaves everything initialised, so the next command re-enters
 * it and carries on. The execution mode and the abort flag are shared with the other run
 * controllers and are how a stop reaches a running loop. EndTestRun finishes a recording and tears
 * the run down. The dialog for a macro's end time follows at the end.
 */
#include "run/test_run.h"

#include "core/message_log.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/netfoundation/not_undoable_scope.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"
#include "kernel/following/interaction_entry.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "run/simulation_events.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/signal_times_history.h"
#include "signalcontrol/loop_test_run.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signalcontrol.h"
#include "services/runtime_warnings.h"
#include "simdata/sim_data_handler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace zolvan::signalcontrol {
namespace {

using run::SimulationRunEventKind;
using run::SimulationRunEvents;

constexpr const char* kModule = "testplaz";
constexpr int64_t kPumpIntervalMs = 100;
// Slept when no step is due, so that waiting for the next one does not keep a processor core busy.
constexpr auto kIdleWait = std::chrono::microseconds(500);
constexpr int kStatusFieldTest = 3;
constexpr int kStatusFieldSimulation = 2;

// True while the body of a step runs. If a hook or listener calls DoTestRunStep again meanwhile,
// the clock and the controllers are left alone instead of advancing twice.
bool gStepGuard = false;

TestBenchHooks& hooks() {
  static TestBenchHooks h;
  return h;
}

void statusUpdate() {
  if (run::GetRunControlHooks().statusLineUpdate) run::GetRunControlHooks().statusLineUpdate();
}
void statusClear(int field) {
  if (run::GetRunControlHooks().statusLineClear) run::GetRunControlHooks().statusLineClear(field);
}
// Calling an empty std::function throws, so the hook is tested first; without a main window the
// text is simply dropped.
void statusText(int field, const std::wstring& text) {
  if (hooks().statusText) hooks().statusText(field, text);
}

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

void raise(CNetwork* network, SimulationRunEventKind kind) { SimulationRunEvents::Raise(network, kind); }

// Does nothing when no file is open, so failure paths can call it at any stage. The file is closed
// before it is removed because Windows normally refuses to delete an open file. A failed removal
// is ignored and the partial file then remains.
void closeRecording(bool keep) {
  MakroState& m = GetMakroState();
  if (m.output == nullptr) return;
  std::fclose(m.output);
  m.output = nullptr;
  if (!keep) {
    std::error_code ignored;
    std::filesystem::remove(ZUtils::WideToFileName(m.outputName), ignored);
  }
}

}  // namespace

// Returns the hooks that were set before, so a caller can put them back afterwards.
TestBenchHooks SetTestBenchHooks(TestBenchHooks h) { return std::exchange(hooks(), std::move(h)); }

CGlobalTestRunData& GlobalTestRunData() {
  static CGlobalTestRunData controller;
  return controller;
}

void stop_test_run() { GlobalTestRunData().Stop(); }
bool run_macro() { return GlobalTestRunData().RunMacro(false); }

// Defaulted here and not in the header, which only forward-declares the types held by the
// unique_ptr members; destroying those needs the complete types.
CGlobalTestRunData::CGlobalTestRunData() = default;
CGlobalTestRunData::~CGlobalTestRunData() = default;

// In single-step mode the run is paused and no loop is waiting to end it, so it is ended here. In
// continuous mode RunLoop is still further up the stack: it sees the idle mode in
// ShouldStopTestRun and calls EndTestRun itself.
void CGlobalTestRunData::Stop() {
  if (run::GetExecutionMode() == run::ModeTestRunSingleStep) EndTestRun();
  run::SetExecutionMode(run::ModeIdle);
}

bool CGlobalTestRunData::otherRunActive() const {
  const CNetwork* network = GetGlobalNetwork();
  // The test run is ruled out before IsAnyRunActive is asked, so a paused test run does not block
  // its own continuation.
  if (network == nullptr || is_test_run_active() || !network->GetSimulation().IsAnyRunActive()) return false;
  LogError(L"A test run cannot start while a simulation or an animation runs.");
  return true;
}

bool CGlobalTestRunData::RunTestRun(bool singleStep) {
  network_ = GetGlobalNetwork();
  startFailed_ = false;
  if (network_ == nullptr || otherRunActive()) {
    // The return value is true on every path, so a refusal shows only in startFailed_.
    startFailed_ = true;
    return true;
  }
  if (is_test_run_active()) {
    if (singleStep) {
      // Another mode means that RunLoop is already active and this call came from within it.
      // Changing the mode is enough; calling RunLoop here would nest a second loop in the first.
      if (run::GetExecutionMode() != run::ModeTestRunSingleStep) {
        // The running loop performs its current step and pauses.
        run::SetExecutionMode(run::ModeTestRunSingleStep);
        return true;
      }
    } else {
      run::SetExecutionMode(run::ModeTestRunContinuous);
      lastStepCount_ = measurementStartCount_;
    }
    // Raised for a single step too: one such command gives Resumed, one step, then Paused from
    // RunLoop unless the run ends in that step.
    raise(network_, SimulationRunEventKind::Resumed);
    RunLoop();
    return true;
  }
  if (singleStep) {
    statusUpdate();
    StartTestRun(true);
    return true;
  }
  // A cancelled question ends the command without counting as a failed start: startFailed_ stays
  // false.
  if (hooks().askSaveChanges && !hooks().askSaveChanges()) return true;
  if (hooks().setToolEnabledVisible) hooks().setToolEnabledVisible(kCmdMacroRecording, false, true);
  StartTestRun(false);
  return true;
}

bool CGlobalTestRunData::StartTestRun(bool singleStep) {
  network_ = GetGlobalNetwork();
  startFailed_ = false;
  if (network_ == nullptr || otherRunActive()) {
    startFailed_ = true;
    return false;
  }
  // Clears what an earlier macro replay or loop test may have left active; both flags change what
  // a step does and when the run ends.
  GetMakroState().replayActive = false;
  GetSchleifenTest().active = false;
  run::SetExecutionMode(singleStep ? run::ModeTestRunSingleStep : run::ModeTestRunContinuous);
  // Makes InitTestRun do its full work again; with true it would return at once and the loop would
  // go on with the old run.
  initialised_ = false;
  return RunLoop();
}

bool CGlobalTestRunData::ResumeTestRun(bool keepMode) {
  network_ = GetGlobalNetwork();
  if (!is_test_run_active()) return false;
  // With keepMode true a run paused in single-step mode performs one more step and pauses again.
  if (!keepMode) {
    run::SetExecutionMode(run::ModeTestRunContinuous);
    lastStepCount_ = measurementStartCount_;
  }
  raise(network_, SimulationRunEventKind::Resumed);
  return RunLoop();
}

bool CGlobalTestRunData::RunMacro(bool singleStep) {
  network_ = GetGlobalNetwork();
  GetSchleifenTest().active = false;
  // Cleared before the dialogs, so after a cancel no file name of an earlier macro remains.
  GetMakroState().fileName.clear();
  if (network_ == nullptr) return false;
  std::wstring file;
  if (!Graveyard::FilenameDlg(kMakroTitle, kMakroFilter, 12, file)) return false;
  GetMakroState().fileName = file;
  const double period = static_cast<double>(network_->GetSimulation().simPeriod);
  // The simulation period is both the proposal and the upper limit: with a period of 600 the box
  // opens with 600 and accepts 1 to 600.
  double endTime = period;
  if (!MakroAusfuehrenDialog(endTime, period)) return false;
  return RunMacroFile(file, endTime, singleStep);
}

bool CGlobalTestRunData::RunMacroFile(const std::wstring& fileName, double endTime, bool singleStep) {
  network_ = GetGlobalNetwork();
  startFailed_ = false;
  if (network_ == nullptr || is_test_run_active() || otherRunActive()) {
    startFailed_ = true;
    return false;
  }
  GetSchleifenTest().active = false;
  MakroState& m = GetMakroState();
  m.fileName = fileName;
  m.endTime = endTime;
  m.macro = Makro{};
  // A faulty file leaves an empty macro, not a half-read one, and the replay is not switched on.
  // The result is false, yet startFailed_ stays false because no start was attempted.
  if (!LiesMakroDatei(fileName, m.macro, *network_)) {
    LogWarning(kFaultyMacroText);
    m.macro = Makro{};
    return false;
  }
  m.replayActive = true;
  run::SetExecutionMode(singleStep ? run::ModeTestRunSingleStep : run::ModeTestRunContinuous);
  initialised_ = false;
  return RunLoop();
}

// True means either finished or paused after a step; false means that the initialisation failed.
bool CGlobalTestRunData::RunLoop() {
  if (!InitTestRun()) {
    startFailed_ = true;
    // Releases the message context and the undo guard that InitTestRun creates before it can fail.
    FinishTestRunUi();
    return false;
  }
  InitTimeMeasurement();
  for (;;) {
    const int32_t mode = run::GetExecutionMode();
    if ((mode == run::ModeTestRunContinuous && ShouldDoNextTimeStep()) || mode == run::ModeTestRunSingleStep) {
      DoTestRunStep();
      // Asked before the pause below, so a single step that reaches the end time finishes the run
      // instead of pausing in it.
      if (ShouldStopTestRun()) break;
      // Reaching the break time only switches the mode; the next test reads the mode afresh and
      // does the pausing.
      if (IsBreakTimeReached()) {
        run::SetExecutionMode(run::ModeTestRunSingleStep);
        statusUpdate();
      }
      if (run::GetExecutionMode() == run::ModeTestRunSingleStep) {
        raise(network_, SimulationRunEventKind::Paused);
        return true;
      }
    } else {
      std::this_thread::sleep_for(kIdleWait);
    }
    const int64_t now = run::ProcessorClockMs();
    if (now - lastPumpClockMs_ > kPumpIntervalMs) {
      if (run::GetRunControlHooks().processPendingEvents) run::GetRunControlHooks().processPendingEvents();
      // The clock is read again instead of reusing now. If handling the events took 250 ms, the
      // old value would already be more than 100 ms back and the next pass would handle events
      // again at once.
      lastPumpClockMs_ = run::ProcessorClockMs();
    }
    // The events just handled may have replaced or closed the network or stopped the run, so the
    // pointer is fetched anew and the stop test repeated before the next step.
    network_ = GetGlobalNetwork();
    if (ShouldStopTestRun()) break;
  }
  int64_t now = 0;
  int64_t frequency = 0;
  // The start count is taken once at initialisation, so pauses are included. With a frequency of
  // 10,000,000, a difference of 25,000,000 gives 2.50 seconds.
  if (run::ReadCounter(now) && run::QueryCounterFrequency(frequency) && frequency > 0)
    LogSystem(L"Test run took %.2f seconds to finish.",
              static_cast<double>(now - runStartCount_) / static_cast<double>(frequency));
  EndTestRun();
  return true;
}

// Undoes whatever InitTestRun got done, at whichever stage it gave up, and returns false so that
// the caller can pass the result straight on. A partial recording is deleted.
bool CGlobalTestRunData::failInit() {
  closeRecording(false);
  MakroState& m = GetMakroState();
  m.macro.requests.clear();
  loesche_makro_schaltungen(m.events);
  m.replayActive = false;
  run::CleanUpSimulationData();
  if (network_ != nullptr) network_->GetSimulation().SetTestRun(false);
  if (run::GetExecutionMode() == run::ModeTestRunSingleStep) EndTestRun();
  run::SetExecutionMode(run::ModeIdle);
  raise(network_, SimulationRunEventKind::InitializationCanceled);
  return false;
}

bool CGlobalTestRunData::InitTestRun() {
  // Lets RunLoop serve for starting and for resuming: a paused run passes through without being
  // built again.
  if (initialised_) return true;
  network_ = GetGlobalNetwork();
  if (network_ == nullptr) return false;
  CNetwork& network = *network_;
  // Created before the transaction and kept in a member, so it covers the whole run until
  // FinishTestRunUi releases it.
  undoGuard_ = std::make_unique<CNotUndoableScope>(network.GetCommandProcessor());
  messageContext_ = std::make_unique<ZMessaging::MessageContext>(true);
  MakroState& m = GetMakroState();
  bool success = false;
  {
    CScopedTransaction transaction(network.GetCommandProcessor(), "Initialize test run");
    network.GetSimulation().SetTestRun(true);
    network.GetSimulation().SetState(SimulationState::Initializing);
    raise(network_, SimulationRunEventKind::Initializing);
    m.outputName = BuildMacroFilename(network, L".m_o");
    // A lambda, so that each stage can give up with a plain return and all failures still meet at
    // the one Rollback below.
    auto initialise = [&]() {
      if (network.GetSimulation().simPeriod <= 0) {
        LogCritical(L"Simulationsdauer zu klein!");
        return false;
      }
      run::SetSimulationSecond(0.0);
      // Added to the warnings of the runs before, which stay.
      app::BeginRuntimeWarningsRun(0, false);
      CProgress progress;
      if (!run::InitializeSimulation(progress, *messageContext_) || aborted()) return false;
      kernel::InitializeDriverModels();
      // The call before returns no result that is looked at; a failure in it shows only through
      // the abort flag. The same holds for StartSignalControllers.
      if (aborted()) return false;
      StartSignalControllers();
      if (aborted()) return false;
      if (m.recording) {
        // A network without a file name gives an empty output name, which is treated like a file
        // that could not be opened.
        m.output = m.outputName.empty() ? nullptr : std::fopen(ZUtils::WideToFileName(m.outputName).c_str(), "w");
        if (m.output == nullptr) {
          LogError(L"The macro recording \"%s\" cannot be written.",
                   m.outputName.empty() ? std::wstring(L"(the network has no file name)") : m.outputName);
          return false;
        }
        WriteMacroRecordingLine(MakroKommentarZeile(m.macro.comment));
      }
      statusText(kStatusFieldTest, L"Testfunktionen aktiv");
      if (m.replayActive && !berechne_makro_schaltungen()) return false;
      return true;
    };
    success = initialise();
    if (success) {
      transaction.Commit();
      network.GetSimulation().SetState(SimulationState::Initialized);
      raise(network_, SimulationRunEventKind::Initialized);
    } else {
      // The transaction is rolled back and its scope left before failInit starts to clean up.
      transaction.Rollback();
    }
  }
  if (!success) return failInit();
  initialised_ = true;
  run::ReadCounter(runStartCount_);
  network.GetSimulation().SetState(SimulationState::Started);
  raise(network_, SimulationRunEventKind::Started);
  return true;
}

void CGlobalTestRunData::DoTestRunStep() {
  if (network_ == nullptr) return;
  CNetwork& network = *network_;
  // The registry hears of the step as of a simulation's, so that what runs
  // only within a step (and its end) does so in a test run too.
  if (INetworkSimDataHandler* registry = network.GetNetworkSimDataHandler()) registry->BeginTimeStep();
  if (!gStepGuard) {
    gStepGuard = true;
    // The clock moves first, so macro, detectors and controllers all work with the time of the new
    // step.
    run::AdvanceSimulationClock();
    statusUpdate();
    MakroState& m = GetMakroState();
    // Requests are set first, by the macro or the loop test, then recorded, then turned into
    // detector states, and only then do the controllers step. A request set after that point would
    // reach them one step late.
    if (m.replayActive) makro_schaltungen_ausfuehren(network);
    if (is_loop_test_active()) {
      schleife_dauerdetektoren_setzen(network);
      schleife_oev_fahrzeuge(network);
    }
    if (m.recording) makro_schreiben(network);
    set_detector_states_for_test_run();
    StepSignalControllers(network);
    if (is_loop_test_active() && !aborted()) schleife_signalwechsel_schreiben(network);
    if (aborted()) {
      if (run::GetExecutionMode() == run::ModeTestRunSingleStep) EndTestRun();
      // EndTestRun resets the abort flag through the clean-up, so the idle mode is what still
      // tells RunLoop to leave.
      run::SetExecutionMode(run::ModeIdle);
    } else {
      // What follows each step (the switch log's window refreshes on it).
      CSimulationEvents::Broadcast({&network, CSimulationEvent::SimulationStepCompleted});
    }
    gStepGuard = false;
  }
  // Asked again: ending a paused test run above cleared the run's registry.
  if (INetworkSimDataHandler* registry = network.GetNetworkSimDataHandler()) registry->EndTimeStep();
}

bool CGlobalTestRunData::ShouldStopTestRun() {
  if (network_ == nullptr) return true;
  MakroState& m = GetMakroState();
  // The end of the macro does not end the run: only the replay stops, and clearing the flag keeps
  // the note from being logged again. The tolerance accepts a clock that, summed up in fractions
  // of a second, lands slightly below the duration.
  if (m.replayActive && ZUtils::equalsNearOrGreater(run::SimulationSecond(), m.macro.duration, kMacroTimeToleranceS)) {
    LogNote(L"Ende der Makrodatei erreicht!");
    m.replayActive = false;
  }
  // A loop test ends only by a stop or an abort.
  if (!is_loop_test_active() && run::IsSimulationTimeReached(static_cast<double>(network_->GetSimulation().simPeriod)))
    return true;
  return aborted() || run::GetExecutionMode() == run::ModeIdle;
}

void CGlobalTestRunData::EndTestRun() {
  CNetwork* network = network_ != nullptr ? network_ : GetGlobalNetwork();
  // Makes a second call harmless, which is needed because a step or Stop may have ended the run
  // before RunLoop gets here.
  if (network == nullptr || !network->GetSimulation().IsTestRunActive()) return;
  raise(network, SimulationRunEventKind::Stopping);
  MakroState& m = GetMakroState();
  if (m.recording && m.output != nullptr) {
    komplettiere_makrodatei(*network);
    // The error state has to be read before the file is closed; afterwards the stream no longer
    // exists.
    const bool written = std::ferror(m.output) == 0;
    closeRecording(true);
    const std::wstring target = BuildMacroFilename(*network, L".m_i");
    std::error_code ec;
    // The recording is written under the ending .m_o and gets .m_i only when it is complete. The
    // rename comes after the closing and replaces an earlier file of that name.
    if (written && !target.empty())
      std::filesystem::rename(ZUtils::WideToFileName(m.outputName), ZUtils::WideToFileName(target), ec);
    if (!written || target.empty() || ec)
      LogError(L"The macro recording stays in \"%s\": it could not be renamed.", m.outputName);
    else
      m.fileName = target;
  }
  m.macro.requests.clear();
  loesche_makro_schaltungen(m.events);
  m.replayActive = false;
  // The stopped event is raised in here, while the simulation is still marked as a test run.
  run::CleanUpSimulationData();
  network->GetSimulation().SetTestRun(false);
  run::SetExecutionMode(run::ModeIdle);
  FinishTestRunUi();
}

void CGlobalTestRunData::FinishTestRunUi() {
  statusClear(kStatusFieldSimulation);
  statusText(kStatusFieldTest, L"Testfunktionen beendet");
  // Released in the reverse order of their creation in InitTestRun.
  messageContext_.reset();
  undoGuard_.reset();
  run::SetSimulationSecond(0.0);
}

// ---- the run-macro dialog

namespace {

constexpr int32_t kMacroDialogResource = kMakroAusfuehrenResource;
constexpr int32_t kEndTimeBox = kMakroAusfuehrenEndTime;

// Carries the values between MakroAusfuehrenDialog and its event handler, which is a plain
// function and gets nothing but the window and the event.
struct MacroDialogState {
  double endTime = 0.0;
  double maximum = 0.0;
  bool confirmed = false;
};
MacroDialogState gMacroDialog;

}  // namespace

long MakroAusfuehrenDialogEventHandler(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event) {
  using LEGACYUIBRIDGE::CLegacyUiBridge;
  if (event == nullptr) return 0;
  if (event->type == LEGACYUIBRIDGE::kEventCreated) {
    CLegacyUiBridge::vobj_set_title(CLegacyUiBridge::win_get_ctl(window, kEndTimeBox),
                                    Graveyard::dtoa(gMacroDialog.endTime, 0).c_str());
  } else if (event->type == LEGACYUIBRIDGE::kEventControl) {
    if (event->control.id == 1) {
      double value = gMacroDialog.endTime;
      // Input outside 1 to the maximum leaves the window open and the stored end time unchanged,
      // because the number is read into a local first.
      if (Graveyard::REAL_okay(CLegacyUiBridge::win_get_ctl(window, kEndTimeBox), 1.0, gMacroDialog.maximum,
                               value)) {
        gMacroDialog.endTime = value;
        gMacroDialog.confirmed = true;
        CLegacyUiBridge::vobj_destroy(window);
      }
    } else if (event->control.id == 2) {
      CLegacyUiBridge::vobj_destroy(window);
    } else {
      ZUtils::PostAssert(kModule, __LINE__, "MakroAusfuehrenDialogEventHandler");
    }
  }
  return 0;
}

bool MakroAusfuehrenDialog(double& endTime, const double maximum) {
  using namespace LEGACYUIBRIDGE;
  RegisterDialogResource(kMacroDialogResource, {{1, ControlKind::Button},
                                                {2, ControlKind::Button},
                                                {kEndTimeBox, ControlKind::Text}});
  // Set anew for each dialog, so that an earlier confirmation does not count for this one.
  gMacroDialog = MacroDialogState{endTime, maximum, false};
  CLegacyUiBridge dialog(&MakroAusfuehrenDialogEventHandler);
  dialog.dlg_create_res(kWindowTypeDialog, kMacroDialogResource, nullptr, nullptr);
  // After a cancel the caller's end time stays as it was.
  if (gMacroDialog.confirmed) endTime = gMacroDialog.endTime;
  return gMacroDialog.confirmed;
}

}  // namespace zolvan::signalcontrol
