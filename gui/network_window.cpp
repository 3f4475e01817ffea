/*
 * Receives the main window's toolkit events and turns them into program actions. Events enter
 * through main_eh, which filters and guards them, and go on to one function per kind; menu choices
 * and run keys end in Hauptmenue. The window is started either with a fresh network and layout or,
 * headless, around a network loaded earlier, and a flag tells the creation step which case it is
 * in. Both starts send the created event first and the late initialisation second, and the destroy
 * events release the network, layout and toolbar again.
 */
#include "gui/network_window.h"

#include "app/file_tasks.h"
#include "app/program.h"
#include "app/recent_files.h"
#include "services/runtime_warnings.h"
#include "app/splash_screen.h"
#include "core/exceptions.h"
#include "core/message.h"
#include "core/message_log.h"
#include "gui/additional_actions.h"
#include "gui/caught_exception.h"
#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "gui/embedded_resource.h"
#include "gui/menu_commands.h"
#include "gui/main_menu.h"
#include "gui/main_window.h"
#include "gui/main_window_timers.h"
#include "gui/project.h"
#include "gui/recent_files_menu.h"
#include "gui/toolbar_engine.h"
#include "gui/window_title.h"
#include "platform/attrbase/conversion_registry.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "run/run_init.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_event;
using LEGACYUIBRIDGE::s_vobj;

constexpr const char* kModule = "netzwin";
constexpr const char* kSignature = "long main_eh(void *, LEGACYUIBRIDGE::s_event *)";
// Start codes from 10 upwards count as failures: 10 writes a runtime warning, 9 passes silently.
constexpr int kComErrorCodes = 10;
constexpr int32_t kHighestEventKind = 28;

// Key codes and characters the handler compares with.
constexpr int32_t kKeyS = 33;            // with control: File, Save
constexpr int32_t kKeyO = 29;            // with control: File, Open
constexpr int32_t kKeyContinuous = 55;   // run continuously
constexpr int32_t kKeySingleStep = 56;   // one step
// An index into event.modifiers, not a bit mask.
constexpr int kControlModifier = 1;      // the second modifier flag
constexpr int32_t kSpace = 32;
constexpr int32_t kEnter = 13;
constexpr int32_t kEscape = 27;

// Held in a function-local static, so the starter exists whenever it is first asked for, whatever
// the order of static initialisation.
ComServerStarter& comServerStarter() {
  static ComServerStarter starter;
  return starter;
}

// Set while a window is made for a network loaded before it (the headless
// program loads its start-up files first): the creation keeps that network
// and its layout instead of starting a new project.
bool& adoptLoadedNetwork() {
  static bool adopt = false;
  return adopt;
}

// Without a starter the result is 0, which lies below kComErrorCodes, so a program that never sets
// one gets no warning.
int InitComServerModule(bool forceRegistration) {
  return comServerStarter() ? comServerStarter()(forceRegistration) : 0;
}

void TermComServerModule() {}

// The order matters: the menu is built before anything updates it or runs a command, a project
// exists before start-up files are read, and the start-up layout follows both the default layout
// and the network file. An exception that leaves this function skips the remaining steps.
void creationSequence(s_vobj* window) {
  LogDebug(L"*** Initialising ZOLVAN ***");
  BuildMainMenu();
  update_recent_files_menu();
  if (adoptLoadedNetwork()) {
    AdoptLoadedNetwork();
  } else {
    // The program starts with a new, empty network.
    Hauptmenue(kCmdNew);
  }
  if (const int code = InitComServerModule(false); code >= kComErrorCodes) {
    const ZMessaging::Message1<int> text(true, L"ZOLVAN COM Server couldn't be initialized (error code: %i).", code);
    app::WriteRuntimeWarning(text.Get());
  }
  // An adopted network keeps the layout it was loaded with, so the defaults are read only over a
  // new project.
  if (!adoptLoadedNetwork()) {
    const std::wstring defaults = app::GetDefaultLayoutFileName();
    if (ZUtils::PathExists(defaults)) {
      // A bad defaults file costs only a log entry; without this catch the exception would end the
      // creation before the start-up files are loaded.
      try {
        ReadLayoutFile(ZUtils::WideToFileName(defaults), app::GetGlobalLayout());
      } catch (const std::exception& error) {
        LogWarning(ZUtils::Utf8ToWide(error.what()));
      }
    }
  }
  if (CGUIToolbarEngine* engine = GetToolbarEngine()) engine->OnUndoRedo();
  // A reference to the program's own path, so the Reset below clears the stored request and the
  // file is not loaded again by another creation.
  ZUtils::FilePath& networkFile = app::GetStartupNetworkFile();
  if (!networkFile.IsEmpty()) {
    // Must come before the load, which gets only the file name and extension and therefore relies
    // on the working directory.
    ZUtils::SetWorkingDirectory(networkFile.GetFullPath(true));
    load_network_file(Translator::GetTranslated(std::wstring(L"Datei öffnen")), networkFile.GetFileNameWithExtension());
    networkFile.Reset();
  }
  ZUtils::FilePath& layoutFile = app::GetStartupLayoutFile();
  if (!layoutFile.IsEmpty()) {
    app::ReadLayoutFile(layoutFile.GetFullFileName(), true, false);
    layoutFile.Reset();
  }
  SplashScreenManager::Instance().HideSplashScreen();
  CLegacyUiBridge::vobj_focus_async(window);
}

// Runs for both the destroy and the destroyed kind. Simulation data is cleaned up before the
// network data is freed, and the layout goes after the network.
void destructionSequence() {
  DeleteToolbarEngine();
  TermComServerModule();
  run::CleanUpSimulationData();
  app::GetRecentFilesList().Save();
  run::FreeNetworkData();
  app::SetGlobalLayout(nullptr);
  // Pending: unregistering the list windows' command listeners (list windows)
  CConversionRegistry::UnregisterAll();
  ForgetMainWindow();
}

// 0 closes the window, 1 keeps it.
long closeSequence() {
  if (!confirm_exit()) return 1;
  // A headless window registered no drop target, so none is revoked.
  return 0;
}

// The title is set here, after the created event, so that it can reflect the project started or
// loaded there.
void lateInitialisation(s_vobj* window) {
  InstallEmbeddedResource();
  // The headless toolkit has no 3D view to initialise: the 3D commands stay
  // disabled (update_3d_tool_state).
  update_window_title();
  GetWindowObjectHandle(window);
}

// Returns 1 for a key that was used and 0 otherwise. The fixed keys are tested first, so a global
// shortcut on one of them is not reached.
long keyDown(s_vobj* window, const s_event& event) {
  const bool control = event.modifiers[kControlModifier] != 0;
  if (event.keyCode == kKeyS && control) {
    Hauptmenue(kCmdSave);
    return 1;
  }
  if (event.keyCode == kKeyO && control) {
    Hauptmenue(kCmdOpen);
    return 1;
  }
  // These two keys count as used even when there is no network or no command fits.
  if (event.keyCode == kKeyContinuous || event.keyCode == kKeySingleStep) {
    const bool continuous = event.keyCode == kKeyContinuous;
    if (CNetwork* network = GetGlobalNetwork()) {
      const CSimulation& simulation = network->GetSimulation();
      // With no run active the key goes to the simulation commands, as it does while a simulation
      // runs. Otherwise the started kind of run decides: the single-step key during a test run
      // gives kCmdTestSingleStep.
      if (simulation.IsSimulationStarted() || !simulation.IsAnyRunActive())
        Hauptmenue(continuous ? kCmdSimulationContinuous : kCmdSimulationSingleStep);
      else if (simulation.IsTestRunStarted())
        Hauptmenue(continuous ? kCmdTestContinuous : kCmdTestSingleStep);
      else if (simulation.IsAnimationStarted())
        Hauptmenue(continuous ? kCmdAnimationContinuous : kCmdAnimationSingleStep);
    }
    return 1;
  }
  (void)window;
  return EvaluateGlobalShortcut(GetGlobalNetwork(), app::GetGlobalLayoutPtr(), event.keyCode, event.modifiers[0] != 0,
                                event.modifiers[1] != 0, event.modifiers[2] != 0)
             ? 1
             : 0;
}

long character(s_vobj* window, const s_event& event) {
  CNetwork* network = GetGlobalNetwork();
  const int32_t c = event.characterCode;
  // Speed keys come before the run keys, but only while some run is active; at other times the
  // same characters fall through.
  if (network && network->GetSimulation().IsAnyRunActive() && IsSpeedKey(c)) {
    HandleSpeedKey(network, c);
    // The letter l changes the speed and is still passed on. The run keys below do not include it,
    // so the result is 0 and the character counts as unused.
    if (c != 'l') return 1;
  }
  // At most one of the three acts, since the chain stops at the first that returns true; each
  // refuses unless its own kind of run has started.
  if (DispatchRunKey(network, window, event, kCmdSimulationSingleStep, kCmdSimulationContinuous, kCmdSimulationStop,
                     [](const CSimulation& s) { return s.IsSimulationStarted(); }) ||
      DispatchRunKey(network, window, event, kCmdTestSingleStep, kCmdTestContinuous, kCmdTestStop,
                     [](const CSimulation& s) { return s.IsTestRunStarted(); }) ||
      DispatchRunKey(network, window, event, kCmdAnimationSingleStep, kCmdAnimationContinuous, kCmdAnimationStop,
                     [](const CSimulation& s) { return s.IsAnimationStarted(); }))
    return 1;
  return 0;
}

// Only close requests, keys and characters give a result that depends on what was done; the other
// kinds answer 0.
long handle(s_vobj* window, s_event& event) {
  switch (event.type) {
    case LEGACYUIBRIDGE::kEventCreated: creationSequence(window); return 0;
    case LEGACYUIBRIDGE::kEventDestroy:
    case LEGACYUIBRIDGE::kEventDestroyed: destructionSequence(); return 0;
    case LEGACYUIBRIDGE::kEventCloseRequested: return closeSequence();
    case LEGACYUIBRIDGE::kEventKeyPressed: return keyDown(window, event);
    case LEGACYUIBRIDGE::kEventCharacter: return character(window, event);
    case LEGACYUIBRIDGE::kEventMenuCommand: Hauptmenue(event.commandId); return 0;
    case LEGACYUIBRIDGE::kEventMenuOpens: update_examples_commands(event.commandId); return 0;
    case LEGACYUIBRIDGE::kEventTimer: HandleTimerEvent(event); return 0;
    case LEGACYUIBRIDGE::kEventLateInit: lateInitialisation(window); return 0;
    default: return 0;
  }
}

}  // namespace

void CreateNetworkAndLayout() {
  // The network has to be set before the reset label actions are registered, because that call
  // dereferences the global network.
  SetGlobalNetwork(std::make_unique<CNetwork>());
  // Pending: the list windows' network, state, command and blocker listeners (list windows)
  app::SetGlobalLayout(std::make_unique<CLayout>());
  CAdditionalActionInitializer().RegisterResetLabelActions(*GetGlobalNetwork());
}

void CreateMainWindow() {
  // If no window could be made, the network editor is not shown either; callers are not told.
  if (!MakeMainWindow(&main_eh)) return;
  CNetwork* network = GetGlobalNetwork();
  if (network) ZUI::ShowWindow(L"CNetEditor");
}

// Returns false and changes nothing if a main window already exists, so the current network and
// layout are not replaced.
bool StartMainWindow() {
  if (CMainWindow::MainWindowUI()) return false;
  CreateNetworkAndLayout();
  CreateMainWindow();
  s_vobj* window = LEGACYUIBRIDGE::MainWindowObject();
  s_event created;
  created.type = LEGACYUIBRIDGE::kEventCreated;
  CLegacyUiBridge::win_dispatch_event(window, &created);
  s_event late;
  late.type = LEGACYUIBRIDGE::kEventLateInit;
  CLegacyUiBridge::win_dispatch_event(window, &late);
  return true;
}

// Unlike StartMainWindow it creates no network or layout: whatever was loaded before the call is
// used.
bool CreateHeadlessMainWindow() {
  if (CMainWindow::MainWindowUI()) return false;
  CreateMainWindow();
  s_vobj* window = LEGACYUIBRIDGE::MainWindowObject();
  // Set only around the created event, which is where creationSequence reads it. Left set, it
  // would make a later creation skip the new project and the default layout.
  adoptLoadedNetwork() = true;
  s_event created;
  created.type = LEGACYUIBRIDGE::kEventCreated;
  CLegacyUiBridge::win_dispatch_event(window, &created);
  adoptLoadedNetwork() = false;
  s_event late;
  late.type = LEGACYUIBRIDGE::kEventLateInit;
  CLegacyUiBridge::win_dispatch_event(window, &late);
  return true;
}

long main_eh(s_vobj* window, s_event* event) {
  // Kinds outside 0 to 28 are dropped before the switch: 28 is still handled, 29 and -1 return 0.
  if (!event || event->type < 0 || event->type > kHighestEventKind) return 0;
  try {
    return handle(window, *event);
  } catch (...) {
    // The splash screen is normally hidden near the end of the creation, so an exception before
    // that point would leave it standing.
    SplashScreenManager::Instance().HideSplashScreen();
    ReportCaughtException(kModule, __LINE__, kSignature);
  }
  return 0;
}

// Returns true only if the run tested by `started` is under way and the character is space, enter
// or escape; false lets the caller try the next kind of run. Example: escape (27) during a replay
// runs kCmdAnimationStop. The result of the command itself is not looked at.
bool DispatchRunKey(CNetwork* network, s_vobj*, const s_event& event, int32_t singleStepId, int32_t continuousId,
                    int32_t stopId, const std::function<bool(const CSimulation&)>& started) {
  if (!network || !started(network->GetSimulation())) return false;
  switch (event.characterCode) {
    case kSpace: Hauptmenue(singleStepId); return true;
    case kEnter: Hauptmenue(continuousId); return true;
    case kEscape: Hauptmenue(stopId); return true;
    default: return false;
  }
}

void* GetWindowObjectHandle(s_vobj* window) { return CLegacyUiBridge::vobj_get_windowhandle(window); }

void DestroyWindowObject(s_vobj* window) {
  if (window) CLegacyUiBridge::vobj_destroy(window);
}

// Hands back the previous starter, so a caller can put it in again later. It takes effect at the
// next creation of the window.
ComServerStarter SetComServerStarter(ComServerStarter starter) {
  return std::exchange(comServerStarter(), std::move(starter));
}

}  // namespace zolvan::gui
