/*
 * Checks which menu commands are enabled, visible or checked after the program's state changes.
 * The tests share one pattern: a WindowScope supplies the window and its network, the test sets a
 * state, calls the update function that carries it to the menus, and reads the result back by
 * command id through State. The run state is split between the simulation object and an execution
 * mode set by a free function, so the run test sets both together. Tests that lock editing or
 * start a run put that state back afterwards.
 */
#include "gui/command_states.h"

#include "gui/command_ids.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/file_path.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

// The map holds only the expectation for the locked state. After unlocking, every listed id must
// be enabled, so an id that is disabled for some other reason in a fresh network does not belong
// here.
TEST(CommandStates, EditingLocksTheNetworkCommandsButLeavesLayoutAndParametersOpen) {
  WindowScope scope;
  // id -> enabled while editing is off; every id stays visible.
  const std::map<int32_t, bool> whileLocked = {
      {110001, false}, {110002, false}, {110100, false}, {110003, false}, {110004, false}, {110012, true},
      {110013, true},  {110200, false}, {110201, false}, {110203, false}, {110206, false}, {110300, false},
      {110301, false}, {110302, false}, {119901, false}, {120010, false}, {120011, false}, {160001, false},
      {160100, true},  {160101, true},  {160106, false}, {160107, false}, {170001, false}, {190001, true},
      {190002, false}, {220000, false},
  };
  set_network_editing_enabled(false);
  for (const auto& [id, enabled] : whileLocked) {
    SCOPED_TRACE(id);
    EXPECT_EQ(scope.State(id).enabled, enabled);
    EXPECT_TRUE(scope.State(id).visible);
  }
  set_network_editing_enabled(true);
  for (const auto& [id, enabled] : whileLocked) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(scope.State(id).enabled);
  }
}

// Both editing states are tried because the plain import follows the flag while the two adaptive
// imports must ignore it: turning editing on is not enough to enable them.
TEST(CommandStates, AdaptiveImportsStayDisabledForANetworkNotFromAnAnmImport) {
  WindowScope scope;
  for (const bool editing : {true, false}) {
    update_import_commands(editing);
    EXPECT_FALSE(scope.State(kCmdImportAnmAdaptive).enabled);
    EXPECT_FALSE(scope.State(kCmdImportSynchroAdaptive).enabled);
    EXPECT_EQ(scope.State(kCmdImportAnm).enabled, editing);
  }
}

// The simulation's run state as run control leaves it.
void setRun(CSimulation& simulation, SimulationState state, bool testRun, int32_t mode) {
  simulation.SetState(state);
  simulation.SetTestRun(testRun);
  run::SetExecutionMode(mode);
}

TEST(CommandStates, RunCommandsFollowTheRunKindAndTheExecutionMode) {
  WindowScope scope;
  CSimulation& simulation = scope.Network().GetSimulation();
  // The position in this array is the key to each row's flags. In the paused test run, for
  // example, only the fourth to sixth flags are true, which means 210001, 210002 and 210003.
  const int32_t ids[] = {180002, 180003, 180004, 210001, 210002, 210003, 210004, 210005,
                         210006, 200007, 200008, 200009, 200010, 200011};
  struct Row {
    const char* why;
    SimulationState state;
    bool testRun;
    int32_t mode;
    // Read by index without a bounds check, so a new id needs a flag at the same position in every
    // row.
    std::vector<bool> enabled;  // in the order of `ids`
  };
  const Row rows[] = {
      {"nothing runs: everything starts, nothing stops or reverses", SimulationState::Stopped, false, run::ModeIdle,
       {true, true, false, true, true, false, true, true, true, true, false, true, false, false}},
      {"a continuous simulation: it steps and stops, nothing else starts", SimulationState::Started, false,
       run::ModeSimulationContinuous,
       {false, true, true, false, false, false, false, false, false, false, false, false, false, false}},
      {"a paused simulation goes on either way", SimulationState::Started, false, run::ModeSimulationSingleStep,
       {true, true, true, false, false, false, false, false, false, false, false, false, false, false}},
      {"a paused test run", SimulationState::Started, true, run::ModeTestRunSingleStep,
       {false, false, false, true, true, true, false, false, false, false, false, false, false, false}},
      {"a replay backwards can turn forwards but not backwards again", SimulationState::AnimationRunning, false,
       run::ModeAnimationContinuousBackward,
       {false, false, false, false, false, false, false, false, false, true, false, true, true, true}},
      {"a paused replay goes either way", SimulationState::AnimationRunning, false,
       run::ModeAnimationSingleStepForward,
       {false, false, false, false, false, false, false, false, false, true, true, true, true, true}},
  };
  // The rows share one window with no reset between them, so each update must also undo the
  // previous row: 180004 is enabled by the paused simulation and must be disabled again by the
  // paused test run.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    setRun(simulation, row.state, row.testRun, row.mode);
    update_run_commands(&scope.Network());
    for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(scope.State(ids[i]).enabled, row.enabled[i]) << ids[i];
  }
  // The menus still show the paused replay here, with 180002 disabled and 200008 enabled. The
  // update without a network must reverse both.
  setRun(simulation, SimulationState::Stopped, false, run::ModeIdle);
  // Without a network no run is going on.
  update_run_commands(nullptr);
  EXPECT_TRUE(scope.State(180002).enabled);
  EXPECT_FALSE(scope.State(180004).enabled);
  EXPECT_FALSE(scope.State(200008).enabled);
}

TEST(CommandStates, MacroRecordingCheckFollowsTheTestBenchWithTheRunCommands) {
  WindowScope scope;
  set_macro_recording(true);
  update_run_commands(&scope.Network());
  EXPECT_TRUE(scope.State(kCmdMacroRecording).checked);
}

TEST(CommandStates, ExamplesEntriesFollowTheirFoldersWhenTheHelpMenuOpens) {
  WindowScope scope;
  const std::filesystem::path demo = ZUtils::WideToFileName(GetExamplesDemoDirectory());
  // The test needs both folders absent at the start and later creates and removes the demo folder
  // itself, so it skips before touching the disk.
  if (std::filesystem::exists(demo) || std::filesystem::exists(ZUtils::WideToFileName(GetExamplesTrainingDirectory())))
    GTEST_SKIP() << "the program's folder has example folders of its own";
  update_examples_commands(kMenuHelp);
  EXPECT_FALSE(scope.State(kPopupExamples).enabled);
  EXPECT_FALSE(scope.State(kCmdOpenDemoDirectory).enabled);
  EXPECT_FALSE(scope.State(kCmdOpenTrainingDirectory).enabled);

  std::filesystem::create_directory(demo);
  update_examples_commands(kMenuFile);  // another menu changes nothing
  EXPECT_FALSE(scope.State(kPopupExamples).enabled);
  update_examples_commands(kMenuHelp);
  // Removed before the checks, which read the states left by the last update. One existing folder
  // is enough to enable the popup, while the training entry stays disabled.
  std::filesystem::remove(demo);
  EXPECT_TRUE(scope.State(kPopupExamples).enabled);
  EXPECT_TRUE(scope.State(kCmdOpenDemoDirectory).enabled);
  EXPECT_FALSE(scope.State(kCmdOpenTrainingDirectory).enabled);
}

TEST(CommandStates, CheckMarksAreRefreshedFromTheirSettings) {
  WindowScope scope(false);
  // Set before the window is created, hence the scope without a window. The settings below change
  // afterwards, so their marks depend on refresh_check_marks.
  GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(true);
  CreateHeadlessMainWindow();
  CViewManager::GetViewManager().EnableSimpleNetworkDisplay(true);
  GuiSettings::CDiagnostics::Set(GuiSettings::CDiagnostics::Flag::CheckStencilBuffer, true);
  GuiSettings::CDiagnostics::SetShowPedestrianModelGridType(9);
  app::GetGlobalLayout().statusBar = StatusBarTimeOfDay;
  refresh_check_marks();
  EXPECT_FALSE(scope.State(130101).checked);
  EXPECT_TRUE(scope.State(130102).checked);
  EXPECT_TRUE(scope.State(130011).checked);
  EXPECT_TRUE(scope.State(990905).checked);
  EXPECT_TRUE(scope.State(990210).checked);
  EXPECT_FALSE(scope.State(990201).checked);
}

}  // namespace
}  // namespace zolvan::gui
