/*
 * Turns run and display events into menu state. Run control's events are first mapped to
 * simulation event kinds and then take the same path as the simulation's own, so one switch
 * decides what a set-up, a state change or an end does to the menu. The two saved settings are
 * written when a maximum-speed phase begins and read when it ends, so a begin has to come before
 * its end.
 */
#include "gui/menu_event_listener.h"

#include "app/status_line.h"
#include "core/change_attr_cmd.h"
#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

namespace zolvan::gui {
namespace {

// The maximum-speed setting of the simulation as one undoable change.
void setUseMaxSimulationSpeed(CNetworkBase& network, bool on, const char* description) {
  auto* command = new CChangeAttrCmd<CSimulation>(
      network, network.GetSimulationAttrIF().Bind(kSimulationUseMaxSimulationSpeedAttr), true, 1, CStringFormat{});
  command->AddObject(&network.GetSimulation(), on);
  network.GetCommandProcessor().DoCommand(command, Translator::GetTranslated(std::string(description)));
}

// An abandoned set-up maps to an ending kind, because Initializing has already locked editing and
// only the ending kinds unlock it. Pausing and resuming share one kind, since both only recompute
// the run commands. The fallback 0 matches no case in the handler and so changes nothing.
int simulationEventKind(run::SimulationRunEventKind kind) {
  switch (kind) {
    case run::SimulationRunEventKind::Initializing: return CSimulationEvent::kSimulationSettingUp;
    case run::SimulationRunEventKind::Initialized: return CSimulationEvent::kStateChanged3;
    case run::SimulationRunEventKind::Started: return CSimulationEvent::kStateChanged4;
    case run::SimulationRunEventKind::Paused:
    case run::SimulationRunEventKind::Resumed: return CSimulationEvent::kStateChanged5;
    case run::SimulationRunEventKind::InitializationCanceled: return CSimulationEvent::kSimulationEnded;
    case run::SimulationRunEventKind::Stopping: return CSimulationEvent::kSimulationStopping;
    case run::SimulationRunEventKind::Stopped: return CSimulationEvent::kSimulationEndedFinally;
  }
  return 0;
}

}  // namespace

CMenuEventListener::CMenuEventListener() {
  CSimulationEvents::RegisterHandler(this);
  CGUIEvents::RegisterHandler(this);
  run::SimulationRunEvents::Source().RegisterHandler(this);
}

CMenuEventListener::~CMenuEventListener() = default;

void CMenuEventListener::HandleEvent(const CSimulationEvent& event) {
  const CNetworkBase* network = event.network;
  switch (event.kind) {
    case CSimulationEvent::kSimulationEnded:
    case CSimulationEvent::kSimulationEndedFinally:
      set_network_editing_enabled(true);
      update_run_commands(network);
      app::statusln_update();
      break;
    case CSimulationEvent::kSimulationSettingUp:
      set_network_editing_enabled(false);
      update_run_commands(network);
      break;
    case CSimulationEvent::kStateChanged3:
    case CSimulationEvent::kStateChanged4:
    case CSimulationEvent::kStateChanged5:
      update_run_commands(network);
      break;
    case CSimulationEvent::kMaxSpeedPhaseBegins: {
      CViewManager& views = CViewManager::GetViewManager();
      // Read before quick mode is switched on; read afterwards it would be true each time and the
      // end of the phase would leave quick mode on.
      quickModeWasOn_ = views.IsQuickModeEnabled();
      if (!quickModeWasOn_) views.EnableQuickMode(true);
      if (!event.network) break;
      savedMaxSpeedSetting_ = event.network->GetSimulation().useMaxSimSpeed;
      setUseMaxSimulationSpeed(*event.network, true, "Set simulation speed to maximum.");
      break;
    }
    case CSimulationEvent::kMaxSpeedPhaseEnds:
      // Quick mode is switched off only if the phase switched it on: a user who already had it on
      // keeps it.
      if (!quickModeWasOn_) CViewManager::GetViewManager().EnableQuickMode(false);
      if (event.network) setUseMaxSimulationSpeed(*event.network, savedMaxSpeedSetting_, "Restore simulation speed.");
      break;
    default:
      break;
  }
}

void CMenuEventListener::HandleEvent(const CGUIEvent& event) {
  if (event.kind != CGUIEvent::kDisplaySettingsChanged) return;
  // The check marks come from the view manager's current state, since only the kind of the event
  // is looked at.
  const CViewManager& views = CViewManager::GetViewManager();
  set_menu_check(kCmdQuickMode, views.IsQuickModeEnabled());
  set_menu_check(kCmdSimpleNetworkDisplay, views.IsSimpleNetworkDisplayEnabled());
}

void CMenuEventListener::HandleEvent(const run::SimulationRunEvent& event) {
  HandleEvent(CSimulationEvent{event.network, simulationEventKind(event.kind)});
}

CMenuEventListener& RegisterMenuEventListener() {
  // Constructed on the first call, and the constructor does the registering, so further calls
  // return the same object without registering it again.
  static CMenuEventListener listener;
  return listener;
}

}  // namespace zolvan::gui
