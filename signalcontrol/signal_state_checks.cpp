/*
 * Compares the state each signal group shows with the one its controller asked for, warns of short
 * minimum times, short intergreens and unusual changes, and moves the group on to its next state.
 * The checks only write warnings; ApplySignalStateTransitions changes the actual state and the
 * times. In a controller step CheckSignalStates has to come first, because the transitions
 * overwrite the state and the time in state that it reads. Unless the group's state is set
 * externally, a change is displayed and then handed to ProtocolSignalChange.
 */
#include "signalcontrol/signal_state_checks.h"

#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/green_time_distribution.h"
#include "signalcontrol/sc_messages.h"
#include "signalcontrol/signal_changes_protocol.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_states.h"
#include "simdata/signal_group_sim_data.h"

#include <cinttypes>
#include <cstdio>

namespace zolvan::signalcontrol {
namespace {

// Tolerance for times summed up from steps: a minimum of 5 s counts as kept at 4.999995 s.
constexpr double kEpsS = 0.00001;
constexpr double kStayEpsS = 0.001;  // a transition time counts as over this much before its end

double now() { return run::SimulationSecond(); }

uint32_t scNo(const CSignalControllerSimData& record) { return record.GetController().GetNo(); }

void warnAboutGroup(const CSignalControllerSimData& record, const SignalGroupControl& g, const wchar_t* format) {
  if (!record.checksEnabled) return;
  WriteScWarning(FormatSc(format, now(), scNo(record), g.group->GetNo()));
}

// Length of one controller step in s: a frequency of 10 gives 0.1 s. A frequency of 0 counts as 1,
// which avoids a division by zero.
double delta(const CSignalControllerSimData& record) {
  return 1.0 / static_cast<double>(record.switchingFrequency == 0 ? 1 : record.switchingFrequency);
}

// Pairs that are not listed, such as those with off or a flashing state, pass without a warning.
void checkPair(const CSignalControllerSimData& record, const SignalGroupControl& g) {
  const int32_t a = g.actualState;
  const int32_t d = g.desiredState;
  const double redAmber = g.group->redAmber;
  const double amber = g.group->amber;
  if (a == kStateRed && d == kStateRedAmber) {
    CheckMinRed(record, g);
  } else if (a == kStateRed && d == kStateGreen) {
    CheckMinRed(record, g);
    if (!g.transition) {
      if (redAmber > 0) ReportUnusualTransition(record, g);
      CheckIntergreen(record, g);
    } else if (redAmber <= 0) {
      // Green starts in this step only when there is no red-amber to insert. Otherwise the
      // intergreen is checked later, when the red-amber time is over.
      CheckIntergreen(record, g);
    }
  } else if (a == kStateRed && d == kStateAmber) {
    ReportUnusualTransition(record, g);
  } else if (a == kStateRedAmber && (d == kStateRed || d == kStateAmber)) {
    ReportUnusualTransition(record, g);
  } else if (a == kStateRedAmber && d == kStateGreen) {
    // While an inserted red-amber runs, the group keeps asking for green and comes through here at
    // each step; the intergreen counts at the start of green, so the check waits until that time
    // has passed.
    if (!g.transition || redAmber <= g.timeInState) CheckIntergreen(record, g);
  } else if (a == kStateGreen && d == kStateRed) {
    CheckMinGreen(record, g);
    if (!g.transition && amber > 0) ReportUnusualTransition(record, g);
  } else if (a == kStateGreen && d == kStateRedAmber) {
    ReportUnusualTransition(record, g);
  } else if (a == kStateGreen && d == kStateAmber) {
    CheckMinGreen(record, g);
  } else if (a == kStateAmber && (d == kStateRedAmber || d == kStateGreen)) {
    ReportUnusualTransition(record, g);
  }
}

// The state the group shows next; `stay` when a transition time runs on.
int32_t nextState(const CSignalControllerSimData& record, const SignalGroupControl& g, bool& stay) {
  const int32_t a = g.actualState;
  const int32_t d = g.desiredState;
  const bool t = g.transition;
  const double r = g.group->redAmber;
  const double amber = g.group->amber;
  const double flash = g.group->flashGreen;
  const double tau = g.timeInState;
  stay = false;
  // Shared by the ways to green from red, amber and flashing green: each goes through red-amber
  // when the simulation inserts transitions and the group has a red-amber time.
  auto toGreen = [&] { return t && r > 0 ? kStateRedAmber : kStateGreen; };
  if (a == kStateRed && d == kStateGreen) {
    if (!t) CheckIntergreen(record, g);
    return toGreen();
  }
  if (a == kStateRedAmber && d == kStateGreen) {
    // The returned state takes effect only when `stay` is false. With 1 s of red-amber and steps
    // of 0.1 s the group stays at 0.9 s (0.999 > 0.9) and turns green at 1.0 s.
    stay = t && r - kStayEpsS > tau;
    return kStateGreen;
  }
  if (a == kStateGreen && d == kStateRed) {
    if (!t) return kStateRed;
    // A phase with zero time is skipped. The request stays red meanwhile, so later passes lead the
    // group from flashing green over amber to red.
    return flash > 0 ? kStateFlashingGreen : amber > 0 ? kStateAmber : kStateRed;
  }
  if (a == kStateAmber && d == kStateRed) {
    stay = t && amber - kStayEpsS > tau;
    return kStateRed;
  }
  if (a == kStateAmber && d == kStateGreen) return toGreen();
  if (a == kStateFlashingGreen && d == kStateRed) {
    if (!t) return kStateRed;
    stay = flash > tau;
    return amber > 0 ? kStateAmber : kStateRed;
  }
  if (a == kStateFlashingGreen && d == kStateGreen) return toGreen();
  // Every other pair, FlashingGreen to RedAmber included, takes the request over.
  return d;
}

}  // namespace

void CheckMinRed(const CSignalControllerSimData& record, const SignalGroupControl& g) {
  const double minRed = g.group->minRed;
  // Before the clock has reached the minimum time, the time in state cannot yet show a full one,
  // so nothing is reported. With a minimum red of 5 s, a group red for 3 s is warned about at
  // second 20 but not at second 4.
  if (minRed <= now() && minRed - kEpsS > g.timeInState)
    warnAboutGroup(record, g, L"Simulationszeit %.1f: Mindestrotzeitverletzung bei LSA %lu, Signalgruppe %lu.");
}

void CheckMinGreen(const CSignalControllerSimData& record, const SignalGroupControl& g) {
  const double minGreen = g.group->minGreen;
  if (minGreen <= now() && minGreen - kEpsS > g.timeInState)
    warnAboutGroup(record, g, L"Simulationszeit %.1f: Mindestgrünzeitverletzung bei LSA %lu, Signalgruppe %lu.");
}

void ReportUnusualTransition(const CSignalControllerSimData& record, const SignalGroupControl& g) {
  if (!record.checksEnabled) return;
  WriteScWarning(FormatSc(L"Simulationszeit %.1f: Ungewöhnliche Umschaltung bei LSA %lu, Signalgruppe %lu: %s -> %s.",
                          now(), scNo(record), g.group->GetNo(), signalbild_string(g.actualState),
                          signalbild_string(g.desiredState)));
}

void CheckIntergreen(const CSignalControllerSimData& record, const SignalGroupControl& entering) {
  if (!record.checksEnabled) return;
  const CSignalController& controller = record.GetController();
  const int32_t p = GetSignalGroupIndex(controller, entering.group->GetNo());
  // Positions from 100 on have no stored cells, so such groups are not checked.
  if (p <= 0 || p >= kIntergreenUsed) return;
  const double t = now();
  int32_t q = 0;
  for (const SignalGroupControl& clearing : record.groups) {
    // Raised before use, so the first group is row 1, matching the 1-based positions of the
    // matrix.
    ++q;
    if (q >= kIntergreenUsed) break;
    const double i = record.intergreen.At(static_cast<std::size_t>(q), static_cast<std::size_t>(p));
    // No intergreen is defined for this pair, or the run is still shorter than the intergreen.
    if (i == kNoIntergreen || i > t) continue;
    bool violation = false;
    switch (clearing.actualState) {
      // The intergreen runs from the end of green, so the amber before the red is added. With an
      // intergreen of 5 s and 3 s of amber, 2 s of red are enough (3 + 2 = 5), while 1 s is a
      // violation.
      case kStateRed: violation = i - kEpsS > clearing.group->amber + clearing.timeInState; break;
      case kStateRedAmber: violation = true; break;
      case kStateGreen:
        // A group still green is tolerated only with an intergreen of exactly 0 and when it is
        // itself asked to leave green for amber or red.
        violation = i != 0.0 || (clearing.desiredState != kStateAmber && clearing.desiredState != kStateRed);
        break;
      case kStateAmber: violation = i - kEpsS > clearing.timeInState; break;
      default: break;
    }
    if (violation)
      WriteScWarning(FormatSc(
          L"Simulationszeit %.1f: Zwischenzeitverletzung bei LSA %lu, räumende Signalgruppe %lu -> einfahrende "
          L"Signalgruppe %lu.",
          t, controller.GetNo(), clearing.group->GetNo(), entering.group->GetNo()));
  }
}

void CheckSignalStates(const CSignalControllerSimData& record) {
  for (const SignalGroupControl& g : record.groups)
    if (g.actualState != g.desiredState) checkPair(record, g);
}

bool ApplySignalStateTransitions(CSignalControllerSimData& record, double cycleSecond) {
  const double step = delta(record);
  const bool vestra = record.GetController().GetType() == SignalControllerTypeVestra;
  for (SignalGroupControl& g : record.groups) {
    if (g.actualState == g.desiredState) {
      g.timeInState += step;
      continue;
    }
    bool stay = false;
    const int32_t n = nextState(record, g, stay);
    if (stay) {
      g.timeInState += step;
      continue;
    }
    const int32_t old = g.actualState;
    g.actualState = n;
    // For a group set externally, the display and the protocol are skipped, but its actual state
    // and times are still carried on for the next checks.
    if (!simdata::IsSignalGroupStateSetExternally(*g.group)) {
      if (auto* groupRecord = g.group->GetSimDataAs<simdata::CSignalGroupSimData>())
        simdata::SetSignalGroupState(*groupRecord, n);
      // An abort ends the pass midway: the groups after this one keep their states and times.
      if (run::AbortFlag() == run::kAbortRun) return false;
      // Has to come before the times are reset below, since it passes on how long the old state
      // lasted.
      ProtocolSignalChange(record, g, now(), cycleSecond, old, n, g.timeInState);
    }
    // A type-3 controller keeps counting when a group goes from off or
    // flashing red to flashing amber.
    if (vestra && (old == kStateOff || old == kStateFlashingRed) && n == kStateFlashingAmber) {
      g.timeInState += step;
    } else {
      g.previousDuration = g.timeInState;
      // Starts at one step rather than 0, so that a transition lasts its full time and no longer:
      // at 0.1 s per step, 1 s of red-amber ends exactly ten passes after it began.
      g.timeInState = step;
    }
  }
  return true;
}

// `duration` is the time `oldState` lasted, although the switch log and the protocol put it beside
// the name of `newState`. Either of these may be absent; the green time distribution is updated
// regardless.
void ProtocolSignalChange(const CSignalControllerSimData& record, const SignalGroupControl& group, double t,
                          double cycleSecond, int32_t oldState, int32_t newState, double duration) {
  const CSignalController& controller = record.GetController();
  const std::wstring typeText = ControllerTypeText(controller.GetType());
  if (CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData()) {
    constexpr std::size_t kLogStateWidth = 11;
    constexpr std::size_t kLogCauseWidth = 7;
    constexpr std::size_t kLogLineCapacity = 160;
    char line[kLogLineCapacity];
    std::snprintf(line, sizeof line, "%6.1f %6.1f %5" PRIu32 " %4" PRIu32 " %s %6.1f  %s %4" PRIu32, t, cycleSecond,
                  controller.GetNo(), group.group->GetNo(), PaddedUtf8(signalbild_string(newState), kLogStateWidth).c_str(),
                  duration, PaddedUtf8(typeText, kLogCauseWidth).c_str(), uint32_t{0});
    display->GetSwitchLog().Append(ZUtils::Utf8ToWide(line));
  }
  if (SignalChangesProtocolWriter* protocol = GetSignalChangesProtocol())
    protocol->WriteRow(t, cycleSecond, controller.GetNo(), group.group->GetNo(), signalbild_string(newState), duration,
                       typeText, 0);
  AccumulateGreenTimeDistribution(controller, *group.group, oldState, duration);
}

}  // namespace zolvan::signalcontrol
