/*
 * Keeps a process-wide table of timer slots, turns timer events into expiry flags, and applies the
 * speed keys to the simulation. Starting a slot arms its toolkit timer and clears the flag;
 * HandleTimerEvent later sets the flag and stops the timer, and waiting code reads it through
 * TimerAbgelaufen. Speed changes go through the network's command processor, after which repace
 * adjusts the pacing of an active run. The two halves meet in HandleSpeedKey, which frees the
 * pacing slot before it acts on a key.
 */
#include "gui/main_window_timers.h"

#include "app/status_line.h"
#include "core/change_attr_cmd.h"
#include "core/message.h"
#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/ui/timer_ui.h"
#include "platform/zutils/post_assert.h"
#include "run/execution.h"
#include "run/run_control.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace zolvan::gui {
namespace {

// Module name of the reports, as for the rest of the main window.
constexpr const char* kModule = "netzwin";
constexpr double kMillisecondsPerSecond = 1000.0;

constexpr double kMaxSpeedFactor = kMaxSimulationSpeed;
constexpr double kMinSpeedFactor = kMinSimulationSpeed;
constexpr double kRealTimeSpeedFactor = 1.0;
// Takes the place of the number in the status line while maximum speed is on.
constexpr const wchar_t* kMaxSpeedText = L"****";
constexpr int kSpeedStatusField = 1;

// A slot is free while its timer is null. An expired timer stays in its slot, so pointer and flag
// together tell free, running and expired apart.
struct MainWindowTimerSlot {
  bool expired = false;
  std::unique_ptr<CZTimerUI> timer;
};

std::array<MainWindowTimerSlot, kTimerSlotCount>& slots() {
  // Timers left in slots at exit stay: the table lives as long as the process.
  static auto* table = new std::array<MainWindowTimerSlot, kTimerSlotCount>();
  return *table;
}

// The caller passes its own line and signature, so that the report points at the caller and not at
// this helper.
bool validSlot(int slot, int line, const char* signature) {
  if (slot >= 0 && slot < kTimerSlotCount) return true;
  ZUtils::PostAssertWithMessage("timer slot " + std::to_string(slot) + " does not exist", kModule, line, signature);
  return false;
}

void showSpeed(const std::wstring& text) {
  app::statusln_clear(kSpeedStatusField);
  app::statusln_text(ZMessaging::Message0(false, text), 0, kSpeedStatusField);
}

// One decimal place, so close speeds can look alike: 0.125 and 0.1 both show as 0.1.
std::wstring speedText(double speed) {
  return ZMessaging::Message1<double>(false, L"%.1f", speed).Get();
}

// A simulation that runs takes a new speed at its next step, not at its next
// start. (A replay reads the speed at every step itself.)
void repace(CNetwork& network) {
  if (!network.GetSimulation().IsSimulationActive()) return;
  // Must follow the speed command, because the step length is computed from the network's current
  // settings. Resetting the reference afterwards keeps time spent at the old speed from being
  // measured against the new one.
  run::SetWallSecondsPerTimeStep(run::ComputeWallSecondsPerTimeStep(network));
  run::GlobalSimulationData().ResetPacingReference();
}

}  // namespace

void StarteTimer(int slot, double seconds, bool repeat) {
  if (!validSlot(slot, __LINE__, "void StarteTimer(int, double, bool)")) return;
  // The cast cuts toward zero: 0.0125 s gives 12.5 and becomes 12 ms.
  const long milliseconds = static_cast<long>(seconds * kMillisecondsPerSecond);
  MainWindowTimerSlot& entry = slots()[static_cast<std::size_t>(slot)];
  if (!entry.timer)
    entry.timer = std::make_unique<CZTimerUI>(LEGACYUIBRIDGE::MainWindowObject(), milliseconds, repeat);
  else if (entry.timer->get_Interval() != milliseconds)
    entry.timer->set_Interval(milliseconds);
  entry.timer->Start();
  // Clears the expiry of an earlier use; otherwise TimerAbgelaufen would answer true at once for a
  // timer just started.
  entry.expired = false;
}

void BeseitigeTimer(int slot) {
  if (!validSlot(slot, __LINE__, "void BeseitigeTimer(int)")) return;
  MainWindowTimerSlot& entry = slots()[static_cast<std::size_t>(slot)];
  // A free slot is a normal case here: HandleSpeedKey frees the pacing slot without knowing
  // whether it is in use.
  if (!entry.timer) return;
  entry.timer->Stop();
  entry.timer.reset();
  entry.expired = false;
}

bool TimerAbgelaufen(int slot) {
  if (!validSlot(slot, __LINE__, "bool TimerAbgelaufen(int)")) return false;
  const MainWindowTimerSlot& entry = slots()[static_cast<std::size_t>(slot)];
  // Reported rather than just answered with false, since a loop waiting on a slot without a timer
  // would never see it expire.
  if (!entry.timer) {
    ZUtils::PostAssertWithMessage("timer slot " + std::to_string(slot) + " has no timer", kModule, __LINE__,
                                  "bool TimerAbgelaufen(int)");
    return false;
  }
  return entry.expired;
}

const CZTimerUI* GetSlotTimer(int slot) {
  if (slot < 0 || slot >= kTimerSlotCount) return nullptr;
  return slots()[static_cast<std::size_t>(slot)].timer.get();
}

void HandleTimerEvent(const LEGACYUIBRIDGE::s_event& event) {
  for (int slot = 0; slot < kTimerSlotCount; ++slot) {
    MainWindowTimerSlot& entry = slots()[static_cast<std::size_t>(slot)];
    // Expired slots are passed over, so a late event of a timer already stopped changes nothing.
    if (!entry.timer || entry.timer->GetId() != event.timerId || entry.expired) continue;
    entry.expired = true;
    // Kept in the slot, so that a repeating timer fires no more until started again.
    entry.timer->Stop();
    // Flag and timer are settled before this call, because closing can ask the user and removes
    // the window. An event arriving meanwhile finds the slot expired and does not choose Exit a
    // second time.
    if (slot == kExitTimerSlot) Hauptmenue(kCmdExit);
    return;
  }
}

void SetSimulationSpeed(CNetwork* network, double speed) {
  if (!network) return;
  // Going through the command processor instead of writing simSpeed directly is what makes the
  // change undoable.
  auto* command = new CChangeAttrCmd<CSimulation>(
      *network, network->GetSimulationAttrIF().Bind(kSimulationSimulationSpeedAttr), true, 1, CStringFormat{});
  command->AddObject(&network->GetSimulation(), speed);
  network->GetCommandProcessor().DoCommand(command, Translator::GetTranslated(std::string("Set simulation speed.")));
  repace(*network);
}

// Leaves the stored speed factor alone, which is why '/' can show and use that factor again after
// '*'.
void SetUseMaxSimulationSpeed(CNetwork* network, bool on) {
  if (!network) return;
  auto* command = new CChangeAttrCmd<CSimulation>(
      *network, network->GetSimulationAttrIF().Bind(kSimulationUseMaxSimulationSpeedAttr), true, 1, CStringFormat{});
  command->AddObject(&network->GetSimulation(), on);
  network->GetCommandProcessor().DoCommand(command, Translator::GetTranslated(std::string("Set simulation speed.")));
  repace(*network);
}

bool IsSpeedKey(int32_t character) {
  return character == '+' || character == '-' || character == '*' || character == '/' || character == '1' ||
         character == 'l';
}

void HandleSpeedKey(CNetwork* network, int32_t character) {
  if (!network || !IsSpeedKey(character)) return;
  BeseitigeTimer(kPacingTimerSlot);
  // A reference to the live simulation, so the texts shown below read the values after the
  // commands; maxSpeed is a copy and keeps the state from before the key.
  const CSimulation& simulation = network->GetSimulation();
  const bool maxSpeed = simulation.useMaxSimSpeed;
  switch (character) {
    case '*':
      SetUseMaxSimulationSpeed(network, true);
      showSpeed(kMaxSpeedText);
      return;
    case '+':
      if (maxSpeed) {
        SetSimulationSpeed(network, kMaxSpeedFactor);
      } else if (const double doubled = 2.0 * simulation.simSpeed; doubled > kMaxSpeedFactor) {
        // 600 doubled is 1200 and lands here, with 1000 stored as the factor. 500 doubled is
        // exactly 1000, not past the limit, so it takes the branch below and maximum speed stays
        // off until the next '+'.
        SetUseMaxSimulationSpeed(network, true);
        SetSimulationSpeed(network, kMaxSpeedFactor);
      } else {
        SetSimulationSpeed(network, doubled);
      }
      showSpeed(simulation.useMaxSimSpeed ? std::wstring(kMaxSpeedText) : speedText(simulation.simSpeed));
      return;
    case '-':
      if (maxSpeed) {
        SetUseMaxSimulationSpeed(network, false);
        SetSimulationSpeed(network, kMaxSpeedFactor);
      } else {
        const double halved = simulation.simSpeed * 0.5;
        // 0.4 becomes 0.2, while 0.15 halved is 0.075 and is raised to 0.1.
        SetSimulationSpeed(network, halved > kMinSpeedFactor ? halved : kMinSpeedFactor);
      }
      showSpeed(speedText(simulation.simSpeed));
      return;
    case '/':
      if (!maxSpeed) return;
      SetUseMaxSimulationSpeed(network, false);
      showSpeed(speedText(simulation.simSpeed));
      return;
    case '1':
      SetUseMaxSimulationSpeed(network, false);
      SetSimulationSpeed(network, kRealTimeSpeedFactor);
      showSpeed(speedText(kRealTimeSpeedFactor));
      return;
    case 'l': {
      int64_t frequency = 0;
      // Arms the pacing slot freed above for one time step, but only when the speed is limited and
      // no counter frequency can be had.
      if (!maxSpeed && (!run::QueryCounterFrequency(frequency) || frequency == 0))
        StarteTimer(kPacingTimerSlot, run::WallSecondsPerTimeStep(), false);
      return;
    }
    default:
      return;
  }
}

}  // namespace zolvan::gui
