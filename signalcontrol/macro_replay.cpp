#include "signalcontrol/macro_replay.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_times_history.h"
#include "signalcontrol/signalcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <tuple>
#include <utility>

namespace zolvan::signalcontrol {
namespace {

constexpr const char* kModule = "testplaz";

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

void writePtLines(const simdata::TSDMDet& state, double t) {
  // Telegram lines carry controller 0 and are replayed without a
  // controller's cycle, so they are written in simulation seconds.
  for (const TOEVTelegramm& telegram : state.telegrams)
    WriteMacroRecordingLine(MakroZeile(0, state.portNo, 0, 0.0, 1, t, &telegram, simdata::kTplAnfPTTelegram));
}

}  // namespace

MakroState& GetMakroState() {
  static MakroState state;
  return state;
}

void WriteMacroRecordingLine(const std::string& line) {
  MakroState& m = GetMakroState();
  if (m.output != nullptr && !line.empty()) std::fputs(line.c_str(), m.output);
}

bool is_test_run_active() {
  const CNetwork* network = GetGlobalNetwork();
  return network != nullptr && network->GetSimulation().IsTestRunActive();
}

bool is_macro_recording() { return GetMakroState().recording; }
void set_macro_recording(bool on) { GetMakroState().recording = on; }
bool is_macro_replay_active() { return GetMakroState().replayActive; }
std::wstring BuildMacroFilename(const CNetwork& network, const std::wstring& extension) {
  const std::string& file = network.GetLastFileName();
  if (file.empty()) return {};
  std::filesystem::path path(file);
  path.replace_extension(ZUtils::WideToFileName(extension));
  return ZUtils::FileNameToWide(path.string());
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
    return !ZUtils::equalsNearOrGreater(e.time, time, kMacroTimeToleranceS);
  });
  auto past = first;
  for (; past != events.end() && ZUtils::equalsNear(past->time, time, kMacroTimeToleranceS); ++past) {
    if (!sameDetector(*past, event)) continue;
    bool keep = false;
    if (!mergeAtOneInstant(*past, event, keep)) {
      LogWarning(kFaultyMacroText);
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
          LogWarning(kFaultyMacroText);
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
    while (e < pending.size() && ZUtils::equalsNear(pending[e].event.time, pending[b].event.time, kMacroTimeToleranceS)) ++e;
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
          LogWarning(kFaultyMacroText);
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
  while (m.cursor < m.events.size() && m.events[m.cursor].time <= now + kMacroTimeToleranceS) {
    const MakroSchaltung& e = m.events[m.cursor];
    const bool telegram = e.kind == simdata::kTplAnfPTTelegram;
    simdata::TSDMDet* state = FindRunDetectorState(e.detector, telegram ? 0u : e.controller);
    if (state == nullptr) {
      LogWarning(kFaultyMacroText);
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
      WriteMacroRecordingLine(MakroZeile(scNo, s.portNo, fromCycle, fromSecond, toCycle, toSecond, nullptr, prev));
    }
    if (cur == simdata::kTplAnfSinglePulse) {
      const auto [cycle, second] = cycleOf(sc, now);
      WriteMacroRecordingLine(MakroZeile(scNo, s.portNo, 0, 0.0, cycle, second, nullptr, cur));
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
      WriteMacroRecordingLine(MakroZeile(s.GetFirstDetector().GetSignalControllerKey(), s.portNo, fromCycle, fromSecond, toCycle,
                           toSecond, nullptr, cur));
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, "DAUER %0.0f\n", now);
  WriteMacroRecordingLine(line);
}

}  // namespace zolvan::signalcontrol
