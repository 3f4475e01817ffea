#include "run/test_run.h"

#include "core/message_log.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/netfoundation/not_undoable_scope.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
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
constexpr double kNearS = 0.01;  // s, the tolerance of every comparison with the clock
constexpr int64_t kPumpIntervalMs = 100;
constexpr auto kIdleWait = std::chrono::microseconds(500);
constexpr int kStatusFieldTest = 3;
constexpr int kStatusFieldSimulation = 2;
constexpr const wchar_t* kFaultyMacro = L"Makro wegen fehlerhafter Makrodatei abgebrochen!";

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
void statusText(int field, const std::wstring& text) {
  if (hooks().statusText) hooks().statusText(field, text);
}

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

void raise(CNetwork* network, SimulationRunEventKind kind) { SimulationRunEvents::Raise(network, kind); }

const CSignalController* controllerOf(const simdata::TSDMDet& state) {
  return state.GetFirstDetector().sc.get();
}

// Cycle number and cycle second of `t` on `controller`'s cycle; without a
// controller or a fixed cycle: cycle 1 and the simulation second itself.
std::pair<uint32_t, double> cycleOf(const CSignalController* controller, double t) {
  if (controller == nullptr || SCHasNoFixedCycle(*controller)) return {1u, t};
  const CNetwork* network = GetGlobalNetwork();
  const double start = network != nullptr ? network->GetSimulation().startTm : 0.0;
  const int32_t cycle = GetSCCycleNumber(*controller, t, start);
  return {static_cast<uint32_t>(cycle < 1 ? 1 : cycle), GetSCCycleSecond(*controller, t, start)};
}

void writeLine(const std::string& line) {
  MakroState& m = GetMakroState();
  if (m.output != nullptr && !line.empty()) std::fputs(line.c_str(), m.output);
}

void writePtLines(const simdata::TSDMDet& state, double t) {
  // Telegram lines carry controller 0 and are replayed without a
  // controller's cycle, so they are written in simulation seconds.
  for (const TOEVTelegramm& telegram : state.telegrams)
    writeLine(MakroZeile(0, state.portNo, 0, 0.0, 1, t, &telegram, simdata::kTplAnfPTTelegram));
}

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

TestBenchHooks SetTestBenchHooks(TestBenchHooks h) { return std::exchange(hooks(), std::move(h)); }

MakroState& GetMakroState() {
  static MakroState state;
  return state;
}

CGlobalTestRunData& GlobalTestRunData() {
  static CGlobalTestRunData controller;
  return controller;
}

bool is_test_run_active() {
  const CNetwork* network = GetGlobalNetwork();
  return network != nullptr && network->GetSimulation().IsTestRunActive();
}

bool is_macro_recording() { return GetMakroState().recording; }
void set_macro_recording(bool on) { GetMakroState().recording = on; }
bool is_macro_replay_active() { return GetMakroState().replayActive; }
void stop_test_run() { GlobalTestRunData().Stop(); }
bool run_macro() { return GlobalTestRunData().RunMacro(false); }

std::wstring BuildMacroFilename(const CNetwork& network, const std::wstring& extension) {
  const std::string& file = network.GetLastFileName();
  if (file.empty()) return {};
  std::filesystem::path path(file);
  path.replace_extension(ZUtils::WideToFileName(extension));
  return ZUtils::FileNameToWide(path.string());
}

CGlobalTestRunData::CGlobalTestRunData() = default;
CGlobalTestRunData::~CGlobalTestRunData() = default;

void CGlobalTestRunData::Stop() {
  if (run::GetExecutionMode() == run::ModeTestRunSingleStep) EndTestRun();
  run::SetExecutionMode(run::ModeIdle);
}

bool CGlobalTestRunData::otherRunActive() const {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr || is_test_run_active() || !network->GetSimulation().IsAnyRunActive()) return false;
  LogError(L"A test run cannot start while a simulation or an animation runs.");
  return true;
}

bool CGlobalTestRunData::RunTestRun(bool singleStep) {
  network_ = GetGlobalNetwork();
  startFailed_ = false;
  if (network_ == nullptr || otherRunActive()) {
    startFailed_ = true;
    return true;
  }
  if (is_test_run_active()) {
    if (singleStep) {
      if (run::GetExecutionMode() != run::ModeTestRunSingleStep) {
        // The running loop performs its current step and pauses.
        run::SetExecutionMode(run::ModeTestRunSingleStep);
        return true;
      }
    } else {
      run::SetExecutionMode(run::ModeTestRunContinuous);
      lastStepCount_ = measurementStartCount_;
    }
    raise(network_, SimulationRunEventKind::Resumed);
    RunLoop();
    return true;
  }
  if (singleStep) {
    statusUpdate();
    StartTestRun(true);
    return true;
  }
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
  GetMakroState().replayActive = false;
  GetSchleifenTest().active = false;
  run::SetExecutionMode(singleStep ? run::ModeTestRunSingleStep : run::ModeTestRunContinuous);
  initialised_ = false;
  return RunLoop();
}

bool CGlobalTestRunData::ResumeTestRun(bool keepMode) {
  network_ = GetGlobalNetwork();
  if (!is_test_run_active()) return false;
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
  GetMakroState().fileName.clear();
  if (network_ == nullptr) return false;
  std::wstring file;
  if (!Graveyard::FilenameDlg(kMakroTitle, kMakroFilter, 12, file)) return false;
  GetMakroState().fileName = file;
  const double period = static_cast<double>(network_->GetSimulation().simPeriod);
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
  if (!LiesMakroDatei(fileName, m.macro, *network_)) {
    LogWarning(kFaultyMacro);
    m.macro = Makro{};
    return false;
  }
  m.replayActive = true;
  run::SetExecutionMode(singleStep ? run::ModeTestRunSingleStep : run::ModeTestRunContinuous);
  initialised_ = false;
  return RunLoop();
}

bool CGlobalTestRunData::RunLoop() {
  if (!InitTestRun()) {
    startFailed_ = true;
    FinishTestRunUi();
    return false;
  }
  InitTimeMeasurement();
  for (;;) {
    const int32_t mode = run::GetExecutionMode();
    if ((mode == run::ModeTestRunContinuous && ShouldDoNextTimeStep()) || mode == run::ModeTestRunSingleStep) {
      DoTestRunStep();
      if (ShouldStopTestRun()) break;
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
      lastPumpClockMs_ = run::ProcessorClockMs();
    }
    network_ = GetGlobalNetwork();
    if (ShouldStopTestRun()) break;
  }
  int64_t now = 0;
  int64_t frequency = 0;
  if (run::ReadCounter(now) && run::QueryCounterFrequency(frequency) && frequency > 0)
    LogSystem(L"Test run took %.2f seconds to finish.",
              static_cast<double>(now - runStartCount_) / static_cast<double>(frequency));
  EndTestRun();
  return true;
}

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
  if (initialised_) return true;
  network_ = GetGlobalNetwork();
  if (network_ == nullptr) return false;
  CNetwork& network = *network_;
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
    auto initialise = [&]() {
      if (network.GetSimulation().simPeriod <= 0) {
        LogCritical(L"Simulationsdauer zu klein!");
        return false;
      }
      run::SetSimulationSecond(0.0);
      CProgress progress;
      if (!run::InitializeSimulation(progress, *messageContext_) || aborted()) return false;
      kernel::InitializeDriverModels();
      if (aborted()) return false;
      StartSignalControllers();
      if (aborted()) return false;
      if (m.recording) {
        m.output = m.outputName.empty() ? nullptr : std::fopen(ZUtils::WideToFileName(m.outputName).c_str(), "w");
        if (m.output == nullptr) {
          LogError(L"The macro recording \"%s\" cannot be written.",
                   m.outputName.empty() ? std::wstring(L"(the network has no file name)") : m.outputName);
          return false;
        }
        writeLine(MakroKommentarZeile(m.macro.comment));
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
  if (!gStepGuard) {
    gStepGuard = true;
    run::AdvanceSimulationClock();
    statusUpdate();
    MakroState& m = GetMakroState();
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
      run::SetExecutionMode(run::ModeIdle);
    }
    gStepGuard = false;
  }
}

bool CGlobalTestRunData::ShouldStopTestRun() {
  if (network_ == nullptr) return true;
  MakroState& m = GetMakroState();
  if (m.replayActive && ZUtils::equalsNearOrGreater(run::SimulationSecond(), m.macro.duration, kNearS)) {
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
  if (network == nullptr || !network->GetSimulation().IsTestRunActive()) return;
  raise(network, SimulationRunEventKind::Stopping);
  MakroState& m = GetMakroState();
  if (m.recording && m.output != nullptr) {
    komplettiere_makrodatei(*network);
    const bool written = std::ferror(m.output) == 0;
    closeRecording(true);
    const std::wstring target = BuildMacroFilename(*network, L".m_i");
    std::error_code ec;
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
  run::CleanUpSimulationData();
  network->GetSimulation().SetTestRun(false);
  run::SetExecutionMode(run::ModeIdle);
  FinishTestRunUi();
}

void CGlobalTestRunData::FinishTestRunUi() {
  statusClear(kStatusFieldSimulation);
  statusText(kStatusFieldTest, L"Testfunktionen beendet");
  messageContext_.reset();
  undoGuard_.reset();
  run::SetSimulationSecond(0.0);
}

// ---- the run-macro dialog

namespace {

constexpr int32_t kMacroDialogResource = 2100051;
constexpr int32_t kEndTimeBox = 4;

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
  gMacroDialog = MacroDialogState{endTime, maximum, false};
  CLegacyUiBridge dialog(&MakroAusfuehrenDialogEventHandler);
  dialog.dlg_create_res(kWindowTypeDialog, kMacroDialogResource, nullptr, nullptr);
  if (gMacroDialog.confirmed) endTime = gMacroDialog.endTime;
  return gMacroDialog.confirmed;
}

// ---- replay

namespace {

bool sameDetector(const MakroSchaltung& a, const MakroSchaltung& b) {
  return a.controller == b.controller && a.detector == b.detector;
}

// Two events of one detector at one instant: a clearing event gives way to
// the event already there, a request takes the place of a clearing event,
// telegrams add up (the later before the earlier), and two requests
// contradict each other: false. `same` is the detector's first event of the
// instant; `keep` tells that `event` stays too, in front of it.
bool mergeAtOneInstant(MakroSchaltung& same, const MakroSchaltung& event, bool& keep) {
  keep = false;
  if (event.kind == simdata::kTplAnfNone) return true;
  if (same.kind == simdata::kTplAnfNone) {
    same.kind = event.kind;
    same.telegram = event.telegram;
    return true;
  }
  if (event.kind == simdata::kTplAnfPTTelegram || same.kind == simdata::kTplAnfPTTelegram) {
    keep = true;
    return true;
  }
  return false;
}

// A macro request's cycle number and cycle second in simulation seconds, on
// its controller's cycle.
struct MacroClock {
  double cycle = 0.0;  // s; 0 without a fixed cycle: the cycle number is not counted
  double c0 = 0.0;     // s, the cycle second at the simulation's start
  // Seconds from the start of the cycle the run starts in.
  double raw(uint32_t cycleNo, double second) const {
    return cycle > 0.0 ? second + cycle * (static_cast<double>(cycleNo) - 1.0) : second;
  }
  // The simulation second; a time not beyond the start moves to second 1.
  double toRun(double rawSeconds) const { return rawSeconds > c0 ? rawSeconds - c0 : 1.0; }
};

MacroClock macroClockOf(const CNetwork* network, uint32_t controller) {
  MacroClock clock;
  const CSignalController* sc =
      controller != 0 && network != nullptr ? network->GetManager<CSignalController>().GetNoThrow(controller) : nullptr;
  if (sc != nullptr && !SCHasNoFixedCycle(*sc)) {
    clock.cycle = SimDataOf(*sc)->GetCycleTime();
    const double start = network->GetSimulation().startTm;
    clock.c0 = std::fmod(start - sc->offset, clock.cycle);
    if (clock.c0 < 0.0) clock.c0 += clock.cycle;  // an offset beyond the start time still gives a position in the cycle
  }
  return clock;
}

}  // namespace

bool makro_schaltung_einfuegen(uint32_t controller, uint32_t detector, TplAnfTyp kind,
                               const TOEVTelegramm* telegram, double time) {
  const MakroSchaltung event{controller, detector, time, kind, telegram != nullptr ? *telegram : TOEVTelegramm{}};
  std::vector<MakroSchaltung>& events = GetMakroState().events;
  // The events are in time order: the instant's first event by halving.
  const auto first = std::partition_point(events.begin(), events.end(), [&](const MakroSchaltung& e) {
    return !ZUtils::equalsNearOrGreater(e.time, time, kNearS);
  });
  auto past = first;
  for (; past != events.end() && ZUtils::equalsNear(past->time, time, kNearS); ++past) {
    if (!sameDetector(*past, event)) continue;
    bool keep = false;
    if (!mergeAtOneInstant(*past, event, keep)) {
      LogWarning(kFaultyMacro);
      return false;
    }
    if (keep) events.insert(past, event);
    return true;
  }
  events.insert(past, event);
  return true;
}

bool berechne_makro_schaltungen() {
  MakroState& m = GetMakroState();
  loesche_makro_schaltungen(m.events);
  const CNetwork* network = GetGlobalNetwork();
  const double step = run::TimeStepLength();
  // Every event first, then one sort: a macro of a few hundred thousand
  // lines is laid out in n log n, whatever the order of its lines.
  struct Pending {
    MakroSchaltung event;
    std::size_t order = 0;  // the file's order
  };
  std::vector<Pending> pending;
  pending.reserve(2 * m.macro.requests.size());
  auto add = [&](uint32_t controller, uint32_t detector, TplAnfTyp kind, const TOEVTelegramm* telegram, double t) {
    pending.push_back({{controller, detector, t, kind, telegram != nullptr ? *telegram : TOEVTelegramm{}},
                       pending.size()});
  };
  for (const MakroAnf& p : m.macro.requests) {
    const MacroClock clock = macroClockOf(network, p.controller);
    const double rawFrom = clock.raw(p.fromCycle, p.fromSecond);
    const double rawTo = clock.raw(p.toCycle, p.toSecond);
    const double to = clock.toRun(rawTo);
    switch (p.kind) {
      case simdata::kTplAnfSinglePulse:
        add(p.controller, p.detector, p.kind, nullptr, to);
        break;
      case simdata::kTplAnfPTTelegram:
        add(0, p.detector, p.kind, &p.telegram, to);
        break;
      case simdata::kTplAnfStanding:
      case simdata::kTplAnfRunning: {
        // A request that ended before it started would hold its detector
        // to the end of the run.
        if (rawTo < rawFrom) {
          LogError(L"The request of detector %lu of signal controller %lu ends at second %.2f, before it starts at "
                   L"second %.2f.",
                   static_cast<unsigned long>(p.detector), static_cast<unsigned long>(p.controller), rawTo, rawFrom);
          LogWarning(kFaultyMacro);
          return false;
        }
        const double from = clock.toRun(rawFrom);
        add(p.controller, p.detector, p.kind, nullptr, from);
        // A request that starts before the run does is cleared after its
        // end, or after second 1 when that is before.
        add(p.controller, p.detector, simdata::kTplAnfNone, nullptr, std::max(to, from) + step);
        break;
      }
      default:
        ZUtils::PostAssert(kModule, __LINE__, "berechne_makro_schaltungen()");
        return false;
    }
  }
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return a.event.time < b.event.time; });
  m.events.reserve(pending.size());
  std::deque<MakroSchaltung> ofOneDetector;
  for (std::size_t b = 0; b < pending.size();) {
    // One instant: the events within the tolerance of its first.
    std::size_t e = b + 1;
    while (e < pending.size() && ZUtils::equalsNear(pending[e].event.time, pending[b].event.time, kNearS)) ++e;
    // Detector by detector in the file's order; events of different
    // detectors do not touch each other.
    std::sort(pending.begin() + static_cast<std::ptrdiff_t>(b), pending.begin() + static_cast<std::ptrdiff_t>(e),
              [](const Pending& x, const Pending& y) {
                return std::tie(x.event.controller, x.event.detector, x.order) <
                       std::tie(y.event.controller, y.event.detector, y.order);
              });
    for (std::size_t k = b; k < e;) {
      ofOneDetector.assign(1, pending[k].event);
      std::size_t next = k + 1;
      for (; next < e && sameDetector(pending[next].event, pending[k].event); ++next) {
        bool keep = false;
        if (!mergeAtOneInstant(ofOneDetector.front(), pending[next].event, keep)) {
          LogWarning(kFaultyMacro);
          return false;
        }
        if (keep) ofOneDetector.push_front(pending[next].event);
      }
      m.events.insert(m.events.end(), ofOneDetector.begin(), ofOneDetector.end());
      k = next;
    }
    b = e;
  }
  m.cursor = 0;
  return true;
}

void makro_schaltungen_ausfuehren(CNetwork& network) {
  MakroState& m = GetMakroState();
  const double now = run::SimulationSecond();
  // Every event due by this step: one between two steps comes in the step
  // after it rather than never, and does not hold back the ones behind it.
  while (m.cursor < m.events.size() && m.events[m.cursor].time <= now + kNearS) {
    const MakroSchaltung& e = m.events[m.cursor];
    const bool telegram = e.kind == simdata::kTplAnfPTTelegram;
    simdata::TSDMDet* state = FindRunDetectorState(e.detector, telegram ? 0u : e.controller);
    if (state == nullptr) {
      LogWarning(kFaultyMacro);
      m.replayActive = false;
      return;
    }
    state->SetTplAnfForDetectors(e.kind);
    if (telegram) {
      TOEVTelegramm t = e.telegram;
      t.time = now;
      state->AddPTTelegram(t);
    }
    ++m.cursor;
  }
  if (!(m.endTime > now)) m.replayActive = false;
}

void loesche_makro_schaltungen(std::vector<MakroSchaltung>& events) {
  events.clear();
  GetMakroState().cursor = 0;
}

// ---- recording

void makro_schreiben(CNetwork& network) {
  simdata::DetectorStateMap* states = DetectorStatesOf(network);
  if (states == nullptr) return;
  const double now = run::SimulationSecond();
  const double previous = now - run::TimeStepLength();
  for (auto& [key, statePtr] : *states) {
    simdata::TSDMDet& s = *statePtr;
    const TplAnfTyp cur = s.GetTplAnf();
    const TplAnfTyp prev = s.recordedRequest;
    if (cur == prev && cur != simdata::kTplAnfSinglePulse && cur != simdata::kTplAnfPTTelegram) continue;
    if (prev > simdata::kTplAnfPTTelegram) {
      ZUtils::PostAssert(kModule, __LINE__, "makro_schreiben(CNetwork&)");
      return;
    }
    const CSignalController* sc = controllerOf(s);
    const uint32_t scNo = s.GetFirstDetector().GetSignalControllerKey();
    if (prev == simdata::kTplAnfStanding || prev == simdata::kTplAnfRunning) {
      const auto [fromCycle, fromSecond] = cycleOf(sc, s.recordedSince);
      const auto [toCycle, toSecond] = cycleOf(sc, previous);
      writeLine(MakroZeile(scNo, s.portNo, fromCycle, fromSecond, toCycle, toSecond, nullptr, prev));
    }
    if (cur == simdata::kTplAnfSinglePulse) {
      const auto [cycle, second] = cycleOf(sc, now);
      writeLine(MakroZeile(scNo, s.portNo, 0, 0.0, cycle, second, nullptr, cur));
    } else if (cur == simdata::kTplAnfPTTelegram) {
      writePtLines(s, now);
    }
    s.recordedRequest = cur;
    s.recordedSince = now;
  }
}

void komplettiere_makrodatei(CNetwork& network) {
  makro_schreiben(network);
  const double now = run::SimulationSecond();
  if (simdata::DetectorStateMap* states = DetectorStatesOf(network)) {
    for (auto& [key, statePtr] : *states) {
      const simdata::TSDMDet& s = *statePtr;
      const TplAnfTyp cur = s.GetTplAnf();
      if (cur > simdata::kTplAnfPTTelegram) {
        ZUtils::PostAssert(kModule, __LINE__, "komplettiere_makrodatei(CNetwork&)");
        return;
      }
      // Telegrams still standing were written by the pass above, in this
      // same instant; writing them again would replay them twice.
      if (cur != simdata::kTplAnfStanding && cur != simdata::kTplAnfRunning) continue;
      const CSignalController* sc = controllerOf(s);
      const auto [fromCycle, fromSecond] = cycleOf(sc, s.recordedSince);
      const auto [toCycle, toSecond] = cycleOf(sc, now);
      writeLine(MakroZeile(s.GetFirstDetector().GetSignalControllerKey(), s.portNo, fromCycle, fromSecond, toCycle,
                           toSecond, nullptr, cur));
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, "DAUER %0.0f\n", now);
  writeLine(line);
}

}  // namespace zolvan::signalcontrol
