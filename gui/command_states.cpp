/*
 * Turns the state of the network, the run and the settings into the enabled, visible and checked
 * state of menu and toolbar commands. All routines end in set_tool_enabled_visible or
 * set_menu_check, which fetch the main window anew on each call, so nothing is cached here and a
 * routine has to run again once its inputs have changed. set_network_editing_enabled spreads one
 * flag over the group routines, whereas update_run_commands works out its own flags from the
 * network's simulation and the execution mode. refresh_check_marks reads the settings back into
 * check marks, and update_examples_commands looks at the disk.
 */
#include "gui/command_states.h"

#include "services/gui_settings.h"
#include "app/gui_view_settings.h"
#include "gui/command_ids.h"
#include "gui/diagnostics_entries.h"
#include "gui/main_window.h"
#include "gui/test_bench_commands.h"
#include "gui/toolbar_engine.h"
#include "platform/netmodel/anm_defaults.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/file_path.h"
#include "run/execution.h"


namespace zolvan::gui {
namespace {

// Passes visible as true throughout, so a command that a rule turns off is greyed and keeps its
// place instead of vanishing.
void enableVisible(int32_t id, bool enable) { set_tool_enabled_visible(id, enable, true); }

// One pass over the table that touches just the entries of the given phase. Entries marked Never
// match neither of the two calls in refresh_check_marks, so their mark stays as it was.
void refreshDiagnosticsChecks(DiagnosticsEntry::Refresh when) {
  for (const DiagnosticsEntry& entry : kDiagnosticsEntries)
    if (entry.refresh == when) set_menu_check(entry.id, IsDiagnosticsEntryChecked(entry));
}

}  // namespace

void set_tool_enabled_visible(int32_t id, bool enable, bool visible) {
  CHauptfensterUI* window = CMainWindow::MainWindowUI();
  if (!window) return;
  // Hidden wins over enabled: enable = true with visible = false leaves the tool disabled and
  // hidden, so a hidden command is not left enabled.
  window->SetToolEnabled(id, enable && visible);
  window->SetToolVisible(id, visible);
}

void set_menu_check(int32_t id, bool checked) {
  if (CHauptfensterUI* window = CMainWindow::MainWindowUI()) window->SetItemChecked(id, checked);
}

// Without a global network the answer is false, which greys the adaptive imports.
bool IsAnmImportedNetwork() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetANMDefaults().IsANMImportedNetwork();
}

void update_file_commands(bool editing) {
  enableVisible(kCmdNew, editing);
  enableVisible(kCmdOpen, editing);
  enableVisible(kPopupReadAdditionally, editing);
  enableVisible(kCmdSave, editing);
  enableVisible(kCmdSaveAs, editing);
  // The layout belongs to the views, which a run does not lock.
  enableVisible(kCmdSaveLayoutAs, true);
  enableVisible(kCmdSaveLayoutAsDefault, true);
  // The import and export groups hang on the file group, so set_network_editing_enabled reaches
  // them through here and does not call them itself.
  update_import_commands(editing);
  update_export_commands(editing);
  enableVisible(kRecentFilesAnchor, editing);
}

void update_import_commands(bool editing) {
  // Asked once for both adaptive entries and true only for the network of this moment; after
  // another network is loaded the routine has to run again. With editing on and a network that is
  // not from ANM, the plain imports are enabled and the two adaptive ones greyed.
  const bool anm = IsAnmImportedNetwork();
  enableVisible(kPopupImport, editing);
  enableVisible(kCmdImportAnm, editing);
  enableVisible(kCmdImportAnmAdaptive, editing && anm);
  enableVisible(kCmdImportSynchro, editing);
  enableVisible(kCmdImportSynchroAdaptive, editing && anm);
  enableVisible(kCmdImportCad, editing);
}

void update_export_commands(bool editing) {
  enableVisible(kPopupExport, editing);
  enableVisible(kCmdExportNodesEdges, editing);
  enableVisible(kCmdExport3dsMax, editing);
}

void update_network_geometry_commands(bool editing) {
  enableVisible(kCmdRotateNetwork, editing);
  enableVisible(kCmdTranslateNetwork, editing);
}

void update_traffic_commands(bool editing) {
  enableVisible(kCmdPedestrianODMatrix, editing);
  // The assignment parameters can be read during a run.
  enableVisible(kPopupDynamicAssignment, true);
  enableVisible(kCmdAssignmentParameters, true);
  enableVisible(kCmdMervoAssignment, editing);
  enableVisible(kCmdCreateStaticRouting, editing);
}

void update_signal_control_commands(bool editing) { enableVisible(kCmdOptimizeSignalControllers, editing); }

void update_evaluation_commands(bool editing) {
  enableVisible(kCmdEvaluationDatabase, editing);
  // Ignores the flag, so the configuration stays reachable while the database and emissions
  // commands are locked.
  enableVisible(kCmdEvaluationConfiguration, true);
  // The layers and maps it changes are those the run's vehicles compute with.
  enableVisible(kCmdEmissions, editing);
}

void update_scripts_menu(bool editing) { enableVisible(kMenuScripts, editing); }

// The run commands are left out because the editing flag alone cannot decide them;
// update_run_commands has to be called separately.
void set_network_editing_enabled(bool editing) {
  update_file_commands(editing);
  update_network_geometry_commands(editing);
  update_traffic_commands(editing);
  update_signal_control_commands(editing);
  update_evaluation_commands(editing);
  update_scripts_menu(editing);
}

void update_run_commands(const CNetworkBase* network) {
  // A null network makes all four activity flags false, so the start commands are enabled and the
  // stop commands greyed.
  const CSimulation* simulation = network ? &network->GetSimulation() : nullptr;
  const bool running = simulation && simulation->IsAnyRunActive();
  const bool simulationActive = simulation && simulation->IsSimulationActive();
  const bool testRunActive = simulation && simulation->IsTestRunActive();
  const bool animationActive = simulation && simulation->IsAnimationActive();
  // The mode is kept apart from the network and is tested only together with the activity flag of
  // its own kind, so a mode left over from an earlier run has no effect.
  const int32_t mode = run::GetExecutionMode();
  const bool animationSingleStep = run::IsAnimationSingleStepMode();

  // Simulation, test run and animation share one pattern: any start is offered while nothing runs,
  // and during a run only the active kind keeps commands. A simulation in single-step mode can go
  // on continuously, step again or stop; once it is continuous this command is greyed, as it would
  // change nothing.
  enableVisible(kCmdSimulationContinuous,
                (simulationActive && mode == run::ModeSimulationSingleStep) || !running);
  enableVisible(kCmdSimulationSingleStep, simulationActive || !running);
  enableVisible(kCmdSimulationStop, simulationActive);
  enableVisible(kMenuTest, true);
  enableVisible(kCmdTestContinuous, (testRunActive && mode == run::ModeTestRunSingleStep) || !running);
  enableVisible(kCmdTestSingleStep, testRunActive || !running);
  enableVisible(kCmdTestStop, testRunActive);
  enableVisible(kCmdRunMacro, !running);
  enableVisible(kCmdEditMacro, !running);
  enableVisible(kCmdMacroRecording, !running);
  set_menu_check(kCmdMacroRecording, is_macro_recording());
  // A continuous replay can change its direction; a reverse replay never
  // starts one.
  enableVisible(kCmdAnimationContinuous,
                (animationActive && (animationSingleStep || mode == run::ModeAnimationContinuousBackward)) || !running);
  // Has no "|| !running" part, unlike the forward command. In a continuous forward replay this
  // command is enabled and the forward one greyed; in a continuous backward replay it is the other
  // way round; in single-step mode both are enabled.
  enableVisible(kCmdAnimationContinuousReverse,
                animationActive && (animationSingleStep || mode == run::ModeAnimationContinuousForward));
  enableVisible(kCmdAnimationSingleStep, animationActive || !running);
  enableVisible(kCmdAnimationSingleStepReverse, animationActive);
  enableVisible(kCmdAnimationStop, animationActive);
}

void refresh_check_marks() {
  // One value drives both status bar entries, so exactly one of the pair is checked.
  const bool simulationSecond = CGUIToolbarEngine::IsStatusBarSimulationSecond();
  set_menu_check(kCmdStatusBarSimulationSecond, simulationSecond);
  set_menu_check(kCmdStatusBarTime, !simulationSecond);
  const CViewManager& views = CViewManager::GetViewManager();
  set_menu_check(kCmdQuickMode, views.IsQuickModeEnabled());
  set_menu_check(kCmdSimpleNetworkDisplay, views.IsSimpleNetworkDisplayEnabled());
  // Everything below belongs to the diagnostics menu; without it the routine ends after the four
  // marks above.
  if (!GuiSettings::CDiagnostics::IsDiagnosticsMenuActive()) return;
  refreshDiagnosticsChecks(DiagnosticsEntry::Refresh::BeforeRadioGroups);
  // The setting is an offset from the first id of the group: with 2, the entry two ids after the
  // first is checked and its neighbours are cleared. A value outside the group leaves no entry
  // checked.
  const int32_t grid = GuiSettings::CDiagnostics::ShowPedestrianModelGridType();
  for (int32_t id = kCmdFirstPedestrianModelGrid; id <= kCmdLastPedestrianModelGrid; ++id)
    set_menu_check(id, id - kCmdFirstPedestrianModelGrid == grid);
  const int32_t style = GuiSettings::CDiagnostics::ShowPedestrianDebugStyle();
  for (int32_t id = kCmdFirstPedestrianStyle; id <= kCmdLastPedestrianStyle; ++id)
    set_menu_check(id, id - kCmdFirstPedestrianStyle == style);
  refreshDiagnosticsChecks(DiagnosticsEntry::Refresh::AfterRadioGroups);
}

// Based on the program's directory and not on the working directory, which LoadNetworkFile changes
// to the folder of the opened network.
std::wstring GetExamplesDemoDirectory() { return ZUtils::GetExecutableDirectory() + L"/examples"; }
std::wstring GetExamplesTrainingDirectory() { return ZUtils::GetExecutableDirectory() + L"/training"; }

void update_examples_commands(int32_t menuId) {
  // Leaves before the disk is touched, so opening other menus costs no folder checks.
  if (menuId != kMenuHelp) return;
  const bool demo = ZUtils::PathExists(GetExamplesDemoDirectory());
  const bool training = ZUtils::PathExists(GetExamplesTrainingDirectory());
  // One existing folder is enough for the popup: with only the demo folder present, the popup and
  // the demo entry are enabled and the training entry is greyed.
  enableVisible(kPopupExamples, demo || training);
  enableVisible(kCmdOpenDemoDirectory, demo);
  enableVisible(kCmdOpenTrainingDirectory, training);
}

}  // namespace zolvan::gui
