#include "gui/main_window.h"

#include "app/file_tasks.h"
#include "app/recent_files.h"
#include "gui/command_states.h"
#include "gui/main_menu.h"
#include "gui/menu_event_listener.h"
#include "gui/project.h"
#include "gui/recent_files_menu.h"
#include "gui/toolbar_engine.h"
#include "gui/window_title.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/render_engine.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_control.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// The main window's kind among the toolkit's windows.
constexpr int32_t kMainWindowType = 1;

std::unique_ptr<CHauptfensterUI>& mainWindow() {
  static std::unique_ptr<CHauptfensterUI> window;
  return window;
}

std::unique_ptr<zolvan::gui::CGUIToolbarEngine>& toolbarEngine() {
  static std::unique_ptr<zolvan::gui::CGUIToolbarEngine> engine;
  return engine;
}

// What run control and the replay had before the window added its own.
struct PreviousHooks {
  std::function<bool()> saveNetworkBeforeSimulation;
  std::function<std::optional<std::string>(const std::string&)> chooseAnimationFile;
};

PreviousHooks& previousHooks() {
  static PreviousHooks hooks;
  return hooks;
}

// The replay asks for its file through the window's file dialog.
std::optional<std::string> chooseAnimationFile(const std::string& initial) {
  const std::optional<std::wstring> file =
      ZUI::ChooseFile(Translator::GetTranslated(L"Datei öffnen"), ZUtils::FileNameToWide(initial),
                      L"Animation (*.ani)|*.ani", 0);
  if (!file) return std::nullopt;
  return ZUtils::WideToFileName(*file);
}

void installHooks() {
  zolvan::run::RunControlHooks run = zolvan::run::GetRunControlHooks();
  previousHooks().saveNetworkBeforeSimulation = run.saveNetworkBeforeSimulation;
  run.saveNetworkBeforeSimulation = [] { return zolvan::gui::save_network_before_simulation(); };
  zolvan::run::SetRunControlHooks(std::move(run));
  zolvan::run::AnimationHooks animation = zolvan::run::SetAnimationHooks({});
  previousHooks().chooseAnimationFile = animation.chooseFile;
  animation.chooseFile = chooseAnimationFile;
  zolvan::run::SetAnimationHooks(std::move(animation));
  zolvan::app::SetNetworkReplacementHook([] { zolvan::gui::reset_for_network_load(); });
}

void removeHooks() {
  zolvan::run::RunControlHooks run = zolvan::run::GetRunControlHooks();
  run.saveNetworkBeforeSimulation = std::move(previousHooks().saveNetworkBeforeSimulation);
  zolvan::run::SetRunControlHooks(std::move(run));
  zolvan::run::AnimationHooks animation = zolvan::run::SetAnimationHooks({});
  animation.chooseFile = std::move(previousHooks().chooseAnimationFile);
  zolvan::run::SetAnimationHooks(std::move(animation));
  zolvan::app::SetNetworkReplacementHook(nullptr);
}

}  // namespace

namespace CMainWindow {
CHauptfensterUI* MainWindowUI() { return mainWindow().get(); }
}  // namespace CMainWindow

namespace zolvan::gui {

CGUIToolbarEngine* GetToolbarEngine() { return toolbarEngine().get(); }

bool MakeMainWindow(LEGACYUIBRIDGE::EventHandler handler) {
  if (mainWindow()) return false;
  mainWindow() = std::make_unique<CHauptfensterUI>();
  LEGACYUIBRIDGE::SetMainWindowObject(
      LEGACYUIBRIDGE::CLegacyUiBridge::win_create(kMainWindowType, handler, mainWindow().get()));
  toolbarEngine() = std::make_unique<CGUIToolbarEngine>(GetGlobalNetwork());
  RegisterMenuEventListener();
  installHooks();
  return true;
}

void AdoptLoadedNetwork() {
  CHauptfensterUI* window = mainWindow().get();
  if (!window) return;
  CNetwork* network = GetGlobalNetwork();
  window->BeginUpdate();
  // The network loaded before the window takes the place of the new network
  // the desktop start-up makes: the engine follows it, and the commands get
  // the states a network reset gives them.
  if (network) toolbarEngine()->HandleEvent(CNetworkEvent{network, CNetworkEvent::kCreated});
  // A window made while a run or a replay of that network is under way (the
  // automation makes it at its first menu command) must not offer the
  // commands that would replace or change the network under the run.
  set_network_editing_enabled(!(network && network->GetSimulation().IsAnyRunActive()));
  refresh_check_marks();
  update_3d_tool_state(CGLRenderEngine::IsOpenGLAvailable());
  update_run_commands(network);
  toolbarEngine()->UpdateAll();
  update_window_title();
  window->EndUpdate();
}

void DeleteToolbarEngine() { toolbarEngine().reset(); }

void ForgetMainWindow() {
  if (!mainWindow()) return;
  removeHooks();
  toolbarEngine().reset();
  LEGACYUIBRIDGE::SetMainWindowObject(nullptr);
  mainWindow().reset();
}

bool CloseMainWindow() {
  if (!mainWindow()) return false;
  // The window's own close handling asks; 1 keeps the window.
  LEGACYUIBRIDGE::s_event close;
  close.type = LEGACYUIBRIDGE::kEventCloseRequested;
  if (LEGACYUIBRIDGE::CLegacyUiBridge::win_dispatch_event(LEGACYUIBRIDGE::MainWindowObject(), &close) != 0)
    return false;
  // A run left paused ends with its data before the window goes.
  if (run::IsSimulationRunning()) run::StopSimulation();
  if (run::IsAnimationRunning()) run::GlobalAnimationData().FinishAnimation();
  app::GetRecentFilesList().Save();
  ReleaseMainWindow();
  return true;
}

void ReleaseMainWindow() { ForgetMainWindow(); }

}  // namespace zolvan::gui
