/*
 * Carries out the commands of the main window, given by their numeric id. Hauptmenue ends any
 * drawing in progress, clears the abort flag and hands the id to dispatch, which tries the lookup
 * tables and id ranges first and a large switch last. Short commands are done in place, longer
 * ones in the helpers above it, which work on the global network, the global layout and the
 * process-wide run state. The boolean result says only that the id is known; a command that could
 * not do its work says so through ReportCommandNotDone or an error message, which the caller
 * collects separately.
 */
#include "gui/menu_commands.h"

#include "app/dynamic_data_bundle.h"
#include "app/file_tasks.h"
#include "app/gui_view_settings.h"
#include "app/program.h"
#include "app/recent_files.h"
#include "services/version_texts.h"
#include "assignment/static_routing.h"
#include "core/message.h"
#include "core/message_log.h"
#include "signalcontrol/signal_control_optimization.h"
#include "signalcontrol/signal_window_selection.h"
#include "gui/about.h"
#include "gui/command_errors.h"
#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "gui/diagnostics_entries.h"
#include "gui/emission_dialog_player.h"
#include "gui/help_file.h"
#include "gui/import_commands.h"
#include "gui/list_windows.h"
#include "gui/main_window.h"
#include "gui/project.h"
#include "gui/recent_files_menu.h"
#include "gui/recording_switches.h"
#include "gui/test_bench_commands.h"
#include "gui/toolbar_engine.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/named_list_layouts.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/read_additionally_para.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/opcore/connector_points.h"
#include "platform/opcore/read_additionally.h"
#include "platform/os/settings_file.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/render_engine.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/execution.h"
#include "run/run_control.h"

#include <exception>
#include <map>
#include <optional>
#include <string>

namespace zolvan::gui {
namespace {

constexpr int kReadAdditionallyDialogFlags = 9;
// Hauptmenue compares each view's kind with this to find the views whose drawing it must end.
constexpr int kNetworkEditorViewKind = 2;
// Both titles are source texts for the translator; each use passes them through
// Translator::GetTranslated first.
constexpr const wchar_t* kOpenTitle = L"Datei öffnen";
constexpr const wchar_t* kSaveTitle = L"Datei speichern unter";
// The machine-wide key of the product's web pages.
constexpr const char* kWebPagesKey = "Software\\NTQ_Orvane\\ZOLVAN";

// The ids that ask for a function still to come back in an update.
constexpr int32_t kServicePackIds[] = {110005, 110006, 110205, 210007, 210101, 210102, 210103, 220001};

// The dialogs that only show (and headless, record) a dialog of the network.
const std::map<int32_t, const wchar_t*>& plainDialogs() {
  // Menu id to the dialog name given to ZUI::ShowDialog. dispatch looks here before anything else,
  // so an id listed here never reaches a case of the switch.
  static const std::map<int32_t, const wchar_t*> dialogs = {
      {120010, L"CRotateNetworkDialog"},          {120011, L"CTranslateNetworkDialog"},
      {120012, L"CPreferencesDialog"},            {150001, L"CNetParaDialog"},
      {160001, L"CPedestrianODMatrixDialog"},     {160101, L"CDynamicAssignmentDialog"},
      {180001, L"CSimulationParametersDialog"},   {190001, L"CEvaluationConfigurationDialog"},
      {190002, L"CEvaluationDatabaseDlg"},
  };
  return dialogs;
}

// Works like plainDialogs, but the names go to ZUI::ShowWindow, and the table is searched second.
const std::map<int32_t, const wchar_t*>& toolWindows() {
  static const std::map<int32_t, const wchar_t*> windows = {
      {130001, L"CNetEditor"},          {130002, L"CNetObjectSidebarWindow"}, {130003, L"CLevelSidebarWindow"},
      {130004, L"CQuickViewSidebarWindow"}, {130005, L"CSmartMapSidebarWindow"}, {130006, L"CBackgroundSidebarWindow"},
      {130009, L"CGlobalTextWindow"},
  };
  return windows;
}

// The filters are held as UTF-8, while the file dialog takes wide text.
std::wstring networkFileFilter() { return ZUtils::Utf8ToWide(app::GetNetworkFileFilter()); }
std::wstring layoutFileFilter() { return ZUtils::Utf8ToWide(app::GetLayoutFileFilter()); }

void logServicePack() {
  // One text serves twice: as the logged note and, translated, as the reason the client gets.
  const wchar_t* text =
      L"This functionality will be available again in one of the upcoming service packs.\nWe apologize for any "
      L"inconvenience.";
  LogWithPriority<ZMessaging::MessagePriority::Note>(text);
  // Told, but nothing was done: the client hears that it failed.
  ReportCommandNotDone(ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(text))));
}

void openLayoutFile() {
  const std::optional<std::wstring> file =
      ZUI::ChooseFile(Translator::GetTranslated(kOpenTitle), ZUtils::GetWorkingDirectory(), layoutFileFilter(), 0);
  // A dialog closed without a choice gives no value, and the layout stays as it is.
  if (file) app::ReadLayoutFile(*file, true, false);
}

void saveLayoutFileAs() {
  const std::optional<std::wstring> file =
      ZUI::ChooseFile(Translator::GetTranslated(kSaveTitle), ZUtils::GetWorkingDirectory(), layoutFileFilter(), 0);
  if (file) app::WriteLayoutFile(*file, false, true);
}

void saveLayoutAsDefault() {
  const ZMessaging::Message0 question(true, L"Do you really want to overwrite your default layout?");
  // Asked before the file name is even determined, so a refusal touches nothing.
  if (!ZMessaging::PostAsk2(ZMessaging::Buttons::OkCancel, question)) return;
  // The program's folder holds the shipped default for every user and may
  // not be writable: the user's own copy is written.
  const std::wstring file = app::GetUserDefaultLayoutFileName();
  // An empty name means that there is no settings folder to write to; the reason is reported
  // instead of trying to write.
  if (file.empty()) {
    ReportCommandNotDone("The default layout is kept in the user's settings folder, which cannot be made; nothing was "
                         "written.");
    return;
  }
  app::WriteLayoutFile(file, true, true);
}

// The file dialog shared by the three commands that read additionally. It translates the title
// itself, so callers pass the untranslated text.
std::optional<std::wstring> chooseFileToReadAdditionally(const wchar_t* title, const std::wstring& filter) {
  return ZUI::ChooseFile(Translator::GetTranslated(title), ZUtils::GetWorkingDirectory(), filter,
                         kReadAdditionallyDialogFlags);
}

// The options of reading additionally, which the user confirms or
// changes before the file is read; false abandons the read.
bool ShowReadAdditionallyDialog(CReadAdditionallyPara& para) {
  // The dialog gets the address of the caller's options, so what the user changes there is what
  // the read then uses. ReadAdditionally receives this function as a callback.
  return ZUI::ShowDialog(L"CReadAdditionallyDialog", &para);
}

void readNetworkAdditionally() {
  CNetwork* network = GetGlobalNetwork();
  // The question comes before the file dialog: when frag_den_dau answers false, no file is asked
  // for.
  if (!network || !frag_den_dau(false, false)) return;
  const std::optional<std::wstring> file =
      chooseFileToReadAdditionally(L"Select file to read additionally", networkFileFilter());
  if (!file) return;
  // A refusal is posted as an error with its reason, which the client hears.
  ::ReadAdditionally(*network, *file, GetReadAdditionallyParaNetwork(), ShowReadAdditionallyDialog);
}

// The named list layouts of the chosen layout file join the global layout;
// a name a list already has for other columns refuses the file.
void addNamedListLayouts() {
  const std::optional<std::wstring> file =
      chooseFileToReadAdditionally(L"Select file to add named list layouts", layoutFileFilter());
  if (!file) return;
  const NamedListLayoutsAdded result =
      AddNamedListLayouts(app::GetGlobalLayout(), ZUtils::WideToFileName(*file), GetReadAdditionallyParaLayout());
  // A refused file carries its reason in the result; the count of added layouts is logged only
  // after a successful read, and it may be 0.
  if (!result.read) {
    ReportCommandNotDone(result.reason);
    return;
  }
  LogNote(L"Added " + std::to_wstring(result.added) + L" named list layouts.");
}

// The views of the chosen layout file that the global layout has no view
// of that name for are added to it.
void addNamedNetworkEditorLayouts() {
  const std::optional<std::wstring> file =
      chooseFileToReadAdditionally(L"Select file to add named network editor layouts", layoutFileFilter());
  if (!file) return;
  // The file is read into a layout of its own, so a read that throws halfway leaves the global
  // layout untouched.
  CLayout read;
  try {
    ::ReadLayoutFile(ZUtils::WideToFileName(*file), read);
  } catch (const std::exception& error) {
    // The exception ends here as a logged error and does not travel on through the menu dispatch.
    LogError(ZUtils::Utf8ToWide(error.what()));
    return;
  }
  CLayout& layout = app::GetGlobalLayout();
  for (const CViewSettings& view : read.views) {
    bool named = false;
    // Compares with the layout as it grows, so a name repeated in the file is added once. With "B"
    // in the layout and "A", "A", "B" in the file, the first "A" is added, the second finds it,
    // and "B" is passed over.
    for (const CViewSettings& own : layout.views) named = named || own.name == view.name;
    if (!named) layout.views.push_back(view);
  }
}

// The connectors selected in the network editor, or all of them, lose the
// points their course does not need, as one undo step.
void removeRedundantConnectorPoints() {
  CNetwork* network = GetGlobalNetwork();
  // Reported instead of silently ignored, so that the client does not take the command for done.
  if (!network) {
    ReportCommandNotDone("No network is loaded.");
    return;
  }
  // The run's vehicles hold positions along the connectors' courses.
  if (run::IsSimulationRunning()) {
    ReportCommandNotDone("Connector points cannot be removed during a simulation run.");
    return;
  }
  const CSelectionManager::Selection& selection =
      CViewManager::GetViewManager().GetSelectionManager().GetGlobalSelection();
  const ConnectorPointsRemoved removed = Remove540HiddenConnectorPoints(*network, &selection, true, {});
  // Logged even when nothing was redundant, in which case the count of points is 0.
  LogNote(L"Removed " + std::to_wstring(removed.points) + L" redundant points from " +
          std::to_wstring(removed.connectors) + L" connectors.");
}

// A measuring run at the fastest speed counts the vehicles passing each
// signal head; the fixed-time programs then get Webster's splits of those
// flows (signalcontrol/signal_control_optimization.h), one undo step.
void optimizeFixedTimeControllers() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) {
    ReportCommandNotDone("No network is loaded.");
    return;
  }
  // Refused before anything is broadcast, so the measuring run is one this function starts itself
  // and the two phase events below stay paired.
  if (run::IsSimulationRunning()) {
    ReportCommandNotDone("The signal controllers cannot be optimised during a simulation run.");
    return;
  }
  // Declared outside the block because the meter ends with the block, while the flows are needed
  // after it.
  signalcontrol::StopLineFlows flows;
  {
    // The measuring run is a phase at maximum speed: the menu listener
    // switches quick mode and the speed setting on and back.
    CSimulationEvents::Broadcast(CSimulationEvent{network, CSimulationEvent::kMaxSpeedPhaseBegins});
    // Set up before the run starts, so that no vehicle passes a signal head uncounted, and kept
    // until the flows have been read.
    signalcontrol::StopLineFlowMeter meter(*network);
    run::RunOrStepSimulation(false);
    // The call above can return with the run still open, for instance paused. Stopping it here
    // means that the flows are taken from a finished run.
    if (run::IsSimulationRunning()) run::StopSimulation();
    flows = meter.Flows();
    // Counterpart of the begin event. No path between the two returns early, which would leave the
    // maximum-speed phase switched on.
    CSimulationEvents::Broadcast(CSimulationEvent{network, CSimulationEvent::kMaxSpeedPhaseEnds});
  }
  // Flows of an aborted run cover only part of the demand, and without measured time no rate can
  // be formed; in both cases the signal programs stay as they are.
  if (run::GlobalSimulationData().WasRunAborted() || flows.measuredS <= 0.0) {
    LogError(L"The signal controllers were not optimised: the measuring run did not complete.");
    return;
  }
  bool any = false;
  for (const signalcontrol::ControllerOptimization& done :
       signalcontrol::SignalControlOptimizations::DoSignalControlOptimizationForAllControllers(*network, flows)) {
    // One success is enough: with three controllers of which only the second is optimised, any
    // ends up true. Every controller's text is logged either way.
    any = any || done.optimized;
    LogNote(L"Signal controller " + std::to_wstring(done.controller) + L": " + ZUtils::Utf8ToWide(done.text));
  }
  // Also reached when the network has no controllers, since the loop then never runs.
  if (!any) ReportCommandNotDone("No fixed-time signal controller was optimised; the messages say why.");
}

void openFile() {
  // A refusal returns before the startup file is touched, so its name is still proposed the next
  // time.
  if (!frag_den_dau(true, false)) return;
  ZUtils::FilePath& startup = app::GetStartupNetworkFile();
  const std::wstring proposed = startup.IsEmpty() ? std::wstring() : startup.GetFileNameWithExtension();
  load_network_file(Translator::GetTranslated(kOpenTitle), proposed);
  // The startup file is proposed once only. It is reset whether or not a file was loaded, and the
  // next Open proposes no name.
  startup.Reset();
}

void createStaticRouting() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  app::CZolvanDynamicDataHandlerImpl* bundle = app::GetZolvanDynamicDataHandler(network);
  // A missing bundle and a missing handler both end as null here, so the single test below covers
  // the two cases.
  assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths =
      bundle ? bundle->GetDynamicAssignmentDynamicDataHandler() : nullptr;
  if (!paths) return;
  // The callback turns the dialog's yes or no into the 1 or 0 that is expected of it.
  assignment::CreateStaticRoutingDlg(*network, *paths, [](ZUI::CReduceRoutesParameterDlg&) {
    return ZUI::ShowDialog(L"CReduceRoutesParameterDlg") ? 1 : 0;
  });
}

// The signal controllers whose windows are shown: their signal times
// (false) or their controller and detector records (true).
void selectSignalControllerWindows(bool records) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  evaluation::scj_selection_dlg(*network, records);
}

void switchAntiAliasing() {
  if (CGLRenderEngine::IsAntiAliasingAvailable()) {
    GuiSettings::SetAntiAliasingActive(!GuiSettings::IsAntiAliasingActive());
    // The setting is read back after the change, so the check mark shows what is really stored.
    set_menu_check(kCmdAntiAliasing, GuiSettings::IsAntiAliasingActive());
    CViewManager::GetViewManager().RefreshViews();
    return;
  }
  LogWithPriority<ZMessaging::MessagePriority::Warning>(
      L"The OpenGL version does not match the minimum requirements for anti-aliasing support. Updating your graphic "
      L"card driver might solve this problem.");
  // The setting itself is not changed here; only the check mark is taken off, so that the entry
  // does not look switched on.
  set_menu_check(kCmdAntiAliasing, false);
}

// A replay that did not start (no file chosen, a run in the way) did not
// do what was asked.
void runAnimation(bool singleStep, bool forward) {
  run::CGlobalAnimationData& animation = run::GlobalAnimationData();
  if (animation.RunOrStep(singleStep, forward, true)) return;
  // An empty error text is taken to mean that no file was chosen; otherwise the replay's own error
  // becomes the reason.
  const std::wstring& error = animation.LastError();
  ReportCommandNotDone(error.empty() ? std::string("No animation file was chosen; the replay did not start.")
                                     : ZUtils::WideToUtf8(error));
}

void runMacro() {
  if (is_test_run_active()) {
    // While a test run is active, this command only continues one that is in single-step mode. In
    // another mode it does nothing and starts no second run.
    if (run::GetExecutionMode() != run::ModeTestRunSingleStep) return;
    ContinueTestRun(false);
    return;
  }
  if (!frag_den_dau(false, false)) return;
  // The three macro entries stay visible but are disabled before the run starts, so that no macro
  // can be recorded, started or edited in the middle of it. This function does not enable them
  // again.
  set_tool_enabled_visible(kCmdMacroRecording, false, true);
  set_tool_enabled_visible(kCmdRunMacro, false, true);
  set_tool_enabled_visible(kCmdEditMacro, false, true);
  StartMacroTestRun();
}

// The program cannot register itself as a server of the desktop's object
// model: the registration fails as it does where it is refused.
void registerComServer() {
  const wchar_t* text = L"Zolvan could not be registered as COM server.";
  LogWithPriority<ZMessaging::MessagePriority::Note>(text);
  ReportCommandNotDone(ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(text))));
}

// A web page named by a value of the product's machine-wide settings key;
// nothing when the key or the value is missing.
void openWebPage(const char* valueName) {
  // Loaded anew at each call, so an edited settings file counts without a restart.
  ZOs::SettingsFile settings;
  std::optional<std::string> page;
  // A file that does not load, a missing key and a missing value all leave the page unset, and one
  // message below covers them together with an empty value.
  if (settings.Load() && settings.HasKey(kWebPagesKey)) page = settings.Get(kWebPagesKey, valueName);
  if (!page || page->empty()) {
    ReportCommandNotDone(std::string("No address is set for this entry: ") + valueName + " under [" + kWebPagesKey +
                         "] in the settings file.");
    return;
  }
  ZUI::ShellExecute(L"open", ZUtils::Utf8ToWide(*page));
}

// The support link: a mail naming the program and its version.
void openSupportLink() {
  ZUI::ShellExecute(L"open", L"mailto:?subject=" + ZUtils::Utf8ToWide(app::GetProgramName() + " " +
                                                                       app::FormatVersionText()));
}

// True means that the id was recognised, even if the command was refused or had nothing to do;
// only the default case answers false. The order matters: an id found in a table or range returns
// there, and a case for it further down would never run.
bool dispatch(int32_t id) {
  // May be null. The branches that use it test it, and helpers which need a network fetch it
  // themselves.
  CNetwork* network = GetGlobalNetwork();
  if (const auto dialog = plainDialogs().find(id); dialog != plainDialogs().end()) {
    ZUI::ShowDialog(dialog->second);
    return true;
  }
  if (const auto window = toolWindows().find(id); window != toolWindows().end()) {
    ZUI::ShowWindow(window->second);
    return true;
  }
  if (FindListWindow(id)) {
    // Without a network the window is not opened, but the id still counts as known.
    if (network) OpenListWindow(*network, id);
    return true;
  }
  for (const DiagnosticsEntry& entry : kDiagnosticsEntries) {
    if (entry.id != id) continue;
    // The check marks follow the settings at the next network reset.
    GuiSettings::CDiagnostics::Set(entry.flag, !GuiSettings::CDiagnostics::Get(entry.flag));
    return true;
  }
  if (id >= kCmdFirstPedestrianModelGrid && id <= kCmdLastPedestrianModelGrid) {
    // The distance from the first id is the type: the first entry gives 0, the third gives 2.
    GuiSettings::CDiagnostics::SetShowPedestrianModelGridType(id - kCmdFirstPedestrianModelGrid);
    return true;
  }
  if (id >= kCmdFirstPedestrianStyle && id <= kCmdLastPedestrianStyle) {
    // Same reckoning as for the grid types, with the style as the distance from the first id.
    GuiSettings::CDiagnostics::SetShowPedestrianDebugStyle(id - kCmdFirstPedestrianStyle);
    return true;
  }
  // The range includes the anchor itself; open_recent_file gets the raw id and finds the file from
  // it.
  if (id >= kRecentFilesAnchor && id <= kLastRecentFileId) {
    open_recent_file(id);
    return true;
  }
  // Comes before the switch, so giving one of these ids a function takes both a case below and its
  // removal from kServicePackIds.
  for (int32_t servicePack : kServicePackIds) {
    if (id != servicePack) continue;
    logServicePack();
    return true;
  }
  switch (id) {
    case kMenuFile:
      // Another instance may have changed the list.
      app::GetRecentFilesList().Load();
      // After the reload, so the menu is filled from the fresh list and not from the one read
      // earlier.
      update_recent_files_menu();
      return true;
    case kCmdNew:
      LogDebug(L"Start MM_FILE_NEW");
      // Both log lines around this are written even when the question is answered with no.
      if (frag_den_dau(true, false)) new_project();
      LogDebug(L"End MM_FILE_NEW");
      return true;
    case kCmdOpen: openFile(); return true;
    case kCmdSave: save_network(ZUtils::FileNameToWide(app::GetInputPrefix())); return true;
    case kCmdSaveAs: save_network(L""); return true;
    case kCmdOpenWorkingDirectory: ZUI::ShellExecute(L"explore", ZUtils::GetWorkingDirectory()); return true;
    // The result is dropped on purpose of the return rule: if the user keeps the window, Exit was
    // still a known command.
    case kCmdExit: CloseMainWindow(); return true;
    case kCmdOpenLayout: openLayoutFile(); return true;
    case kCmdOpenDefaultLayout: app::ReadLayoutFile(app::GetDefaultLayoutFileName(), true, true); return true;
    case kCmdSaveLayoutAs: saveLayoutFileAs(); return true;
    case kCmdSaveLayoutAsDefault: saveLayoutAsDefault(); return true;
    case kCmdReadAdditionallyNetwork: readNetworkAdditionally(); return true;
    case kCmdReadAdditionallyListLayouts: addNamedListLayouts(); return true;
    case kCmdReadAdditionallyEditorLayouts: addNamedNetworkEditorLayouts(); return true;
    case kCmdImportAnm:
    case kCmdImportAnmAdaptive:
      // Two entries share this code, and the id alone decides between the plain and the adaptive
      // import.
      StartAnmImport(id == kCmdImportAnmAdaptive);
      update_import_commands(true);
      return true;
    case kCmdImportSynchro:
    case kCmdImportSynchroAdaptive:
      StartSynchroImport(id == kCmdImportSynchroAdaptive);
      update_import_commands(true);
      return true;
    case kCmdImportCad: StartCadImport(); return true;
    case kCmdExportNodesEdges: ExportNodesEdgesToMervo(); return true;
    case kCmdExport3dsMax: Export3dsMax(); return true;
    case kCmdUndo:
      // With no network or nothing to undo the command does nothing and is not reported; Redo
      // behaves the same way.
      if (network && network->GetCommandProcessor().CanUndo()) network->GetCommandProcessor().Undo(1, false);
      return true;
    case kCmdRedo:
      if (network && network->GetCommandProcessor().CanRedo()) network->GetCommandProcessor().Redo(1);
      return true;
    case kCmdQuickMode: {
      CViewManager& views = CViewManager::GetViewManager();
      // Only the view manager is switched here; the check mark is not set in this place, unlike
      // for the recording commands below.
      views.EnableQuickMode(!views.IsQuickModeEnabled());
      return true;
    }
    case kCmdSimpleNetworkDisplay: {
      CViewManager& views = CViewManager::GetViewManager();
      views.EnableSimpleNetworkDisplay(!views.IsSimpleNetworkDisplayEnabled());
      return true;
    }
    case kCmdStatusBarSimulationSecond:
    case kCmdStatusBarTime:
      // The two entries act as a radio pair on one setting. Choosing the time stores false, which
      // clears the check of the simulation second and sets that of the time. Choosing the entry
      // already checked changes nothing.
      CGUIToolbarEngine::SetStatusBarSimulationSecond(id == kCmdStatusBarSimulationSecond);
      set_menu_check(kCmdStatusBarSimulationSecond, CGUIToolbarEngine::IsStatusBarSimulationSecond());
      set_menu_check(kCmdStatusBarTime, !CGUIToolbarEngine::IsStatusBarSimulationSecond());
      return true;
    case kCmdCreateStaticRouting: createStaticRouting(); return true;
    case kCmdMervoAssignment: RunMervoAssignment(); return true;
    case kCmdOptimizeSignalControllers: optimizeFixedTimeControllers(); return true;
    // Continuous and single step differ only in the argument, which is true for a single step.
    case kCmdSimulationContinuous: run::RunOrStepSimulation(false); return true;
    case kCmdSimulationSingleStep: run::RunOrStepSimulation(true); return true;
    case kCmdSimulationStop: run::StopSimulation(); return true;
    case 190101: selectSignalControllerWindows(false); return true;
    case 190102: selectSignalControllerWindows(true); return true;
    case 190103: OpenSCSwitchLogWindow(); return true;
    case kCmdEmissions: OpenEmissionDialog(); return true;
    case kCmdRecordAvis:
      // Switch first, then read back, so that the check mark follows the actual state even if the
      // switch did not take.
      SetAVIRecording(!IsAVIRecording());
      set_menu_check(kCmdRecordAvis, IsAVIRecording());
      return true;
    case kCmdAntiAliasing: switchAntiAliasing(); return true;
    case kCmdStereoRecording:
      // Without OpenGL neither the setting nor the check mark is touched.
      if (CGLRenderEngine::IsOpenGLAvailable()) {
        CGLRenderEngine::SetStereoRecording(!CGLRenderEngine::IsStereoRecording());
        set_menu_check(kCmdStereoRecording, CGLRenderEngine::IsStereoRecording());
      }
      return true;
    case kCmdRecordAnimations:
      SetANIRecording(!IsANIRecording());
      set_menu_check(kCmdRecordAnimations, IsANIRecording());
      return true;
    // The first argument chooses single step, the second the forward direction; the four entries
    // are the four combinations.
    case kCmdAnimationContinuous: runAnimation(false, true); return true;
    case kCmdAnimationContinuousReverse: runAnimation(false, false); return true;
    case kCmdAnimationSingleStep: runAnimation(true, true); return true;
    case kCmdAnimationSingleStepReverse: runAnimation(true, false); return true;
    case kCmdAnimationStop: run::GlobalAnimationData().Stop(); return true;
    case kCmdTestContinuous: RunTestRun(false); return true;
    case kCmdTestSingleStep: RunTestRun(true); return true;
    case kCmdTestStop: stop_test_run(); return true;
    case kCmdMacroRecording:
      // Toggles the state and then marks the entry from what is_macro_recording reports.
      set_macro_recording(!is_macro_recording());
      set_menu_check(kCmdMacroRecording, is_macro_recording());
      return true;
    case kCmdRunMacro: runMacro(); return true;
    case kCmdEditMacro:
      // The editor takes the network by reference, so there must be one before it opens.
      if (network) MakroEditorDialog(*network);
      return true;
    case kCmdOnlineHelp: show_help(); return true;
    case kCmdAbout: about_ini(); return true;
    case kCmdRegisterComServer: registerComServer(); return true;
    case kCmdFaqOnline: openWebPage("FAQ"); return true;
    case kCmdServicePackDownload: openWebPage("HttpServer"); return true;
    case kCmdTechnicalSupport: openSupportLink(); return true;
    case kCmdOpenDemoDirectory: ZUI::ShellExecute(L"explore", GetExamplesDemoDirectory()); return true;
    case kCmdOpenTrainingDirectory: ZUI::ShellExecute(L"explore", GetExamplesTrainingDirectory()); return true;
    case kCmdRemoveRedundantConnectorPoints: removeRedundantConnectorPoints(); return true;
    // Known but without effect. The case keeps the id from falling into the default, which would
    // log an error.
    case kCmdIgnored:
      return true;
    default:
      LogWithPriority<ZMessaging::MessagePriority::Error>(L"Unberücksichtigter Fall im Hauptmenü!");
      // Passed on by Hauptmenue, where ChooseMenuCommand turns it into the outcome Unknown.
      return false;
  }
}

}  // namespace

// The common way in for commands, used by the menu client and by the exit timer alike. It does not
// test whether an entry is enabled or visible; ChooseMenuCommand does that before calling.
bool Hauptmenue(int32_t id) {
  // A network editor in the middle of drawing ends that first.
  for (CNetworkView* view : CViewManager::GetViewManager().GetViews())
    if (view->GetViewKind() == kNetworkEditorViewKind) view->EndInteraction();
  // Cleared before each command, so that an abort found afterwards belongs to this command and not
  // to an earlier one.
  run::SetAbortFlag(run::kAbortNone);
  return dispatch(id);
}

}  // namespace zolvan::gui
