/*
 * Checks that the main window's undo and redo texts, enabled states and check marks follow the
 * program state behind them: the network's transactions, the view and recording switches, the
 * layout's status bar and the availability of 3D. Each test opens a WindowScope, changes that
 * state directly or through Hauptmenue, and reads the result back from the scope's command states
 * or the window's texts. Much of the state is global and can change without the menu, so the
 * toolbar engine has to hear of it through events and signals.
 */
#include "gui/toolbar_engine.h"

#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "gui/recording_switches.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/simulation.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

TEST(ToolbarEngine, UndoAndRedoFollowTheTransactionsOfTheNetwork) {
  WindowScope scope;
  CNetwork& network = scope.Network();
  EXPECT_FALSE(scope.State(kCmdUndo).enabled);
  // The last argument names the transaction, and the window shows that name as its undo text. This
  // one change gives Undo a step and leaves Redo without one.
  ASSERT_TRUE(network.SetAttValue(network.GetSimulation(), "simPeriod", CDynAny::Of(int32_t{120}), "Set period."));
  EXPECT_TRUE(scope.State(kCmdUndo).enabled);
  EXPECT_EQ(scope.Window().GetUndoText(), "Set period.");
  EXPECT_FALSE(scope.State(kCmdRedo).enabled);

  // Undo and Redo through the menu: the texts move with the step.
  Hauptmenue(kCmdUndo);
  // Compared with a freshly made CSimulation, so the test holds whatever the default period is.
  EXPECT_EQ(network.GetSimulation().simPeriod, CSimulation().simPeriod);
  EXPECT_FALSE(scope.State(kCmdUndo).enabled);
  EXPECT_TRUE(scope.State(kCmdRedo).enabled);
  EXPECT_EQ(scope.Window().GetRedoText(), "Set period.");
  EXPECT_EQ(scope.Window().GetUndoText(), "");
  Hauptmenue(kCmdRedo);
  EXPECT_EQ(network.GetSimulation().simPeriod, 120);
  EXPECT_EQ(scope.Window().GetUndoText(), "Set period.");

  // With empty stacks both commands do nothing.
  network.GetCommandProcessor().ClearUndoRedo();
  EXPECT_FALSE(scope.State(kCmdUndo).enabled);
  // The command still counts as handled with nothing to undo. Clearing the stacks dropped the
  // steps but not their effect, so the period stays 120.
  EXPECT_TRUE(Hauptmenue(kCmdUndo));
  EXPECT_TRUE(Hauptmenue(kCmdRedo));
  EXPECT_EQ(network.GetSimulation().simPeriod, 120);
}

TEST(ToolbarEngine, ANewGlobalNetworkIsFollowedAndTheOldOneForgotten) {
  WindowScope scope;
  SetGlobalNetwork(std::make_unique<CNetwork>());
  // Fetched only after the replacement: a reference taken before it would mean the old network.
  CNetwork& network = scope.Network();
  network.SetAttValue(network.GetSimulation(), "simPeriod", CDynAny::Of(int32_t{30}), "Set period.");
  EXPECT_EQ(scope.Window().GetUndoText(), "Set period.");
  EXPECT_EQ(GetToolbarEngine()->GetNetwork(), &network);
}

TEST(ToolbarEngine, ClosingTheNetworkSwitchesDisplayAndRecordingsOff) {
  WindowScope scope;
  CViewManager::GetViewManager().EnableQuickMode(true);
  CViewManager::GetViewManager().EnableSimpleNetworkDisplay(true);
  SetANIRecording(true);
  CGLRenderEngine::GetAVIRecorderManager().SetAVIRecording(true);
  set_macro_recording(true);
  Hauptmenue(kCmdMacroRecording);  // off again by the menu ...
  Hauptmenue(kCmdMacroRecording);  // ... and on
  // Quick mode and the animation recording were switched by direct calls, so their check marks
  // show that the window follows the switches and not just its own commands.
  EXPECT_TRUE(scope.State(kCmdQuickMode).checked);
  EXPECT_TRUE(scope.State(kCmdRecordAnimations).checked);
  EXPECT_TRUE(scope.State(kCmdMacroRecording).checked);

  // The destruction of another network is none of the engine's business.
  CNetwork other;
  // The event is handed over by hand while the other network still lives. An engine that reacted
  // to the kind of event without comparing the network would switch everything off here.
  GetToolbarEngine()->HandleEvent(CNetworkEvent{&other, CNetworkEvent::kDestroyed});
  EXPECT_TRUE(CViewManager::GetViewManager().IsQuickModeEnabled());
  EXPECT_TRUE(CANIRecorderManager::GetANIRecording());

  // Replacing the followed network is what closes it; nothing below is switched off explicitly.
  SetGlobalNetwork(std::make_unique<CNetwork>());
  EXPECT_FALSE(CViewManager::GetViewManager().IsQuickModeEnabled());
  EXPECT_FALSE(CViewManager::GetViewManager().IsSimpleNetworkDisplayEnabled());
  EXPECT_FALSE(CANIRecorderManager::GetANIRecording());
  EXPECT_FALSE(CGLRenderEngine::GetAVIRecorderManager().GetAVIRecording());
  EXPECT_FALSE(is_macro_recording());
  for (int32_t id : {kCmdQuickMode, kCmdSimpleNetworkDisplay, kCmdRecordAnimations, kCmdMacroRecording}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(scope.State(id).checked);
  }
}

TEST(ToolbarEngine, StatusBarChecksFollowTheLayoutAndItsEnd) {
  WindowScope scope;
  app::SetGlobalLayout(std::make_unique<CLayout>());
  Hauptmenue(kCmdStatusBarTime);
  EXPECT_EQ(app::GetGlobalLayoutPtr()->statusBar, StatusBarTimeOfDay);
  EXPECT_FALSE(scope.State(kCmdStatusBarSimulationSecond).checked);
  EXPECT_TRUE(scope.State(kCmdStatusBarTime).checked);

  // A layout read with the time of day shows it at once.
  auto read = std::make_unique<CLayout>();
  read->statusBar = StatusBarTimeOfDay;
  // Puts the current layout back to the simulation second first, so the time of day checked
  // afterwards can only come from the layout read.
  Hauptmenue(kCmdStatusBarSimulationSecond);
  app::SetGlobalLayout(std::move(read));
  EXPECT_TRUE(scope.State(kCmdStatusBarTime).checked);

  // A layout that goes leaves the simulation second checked, whatever it showed.
  CLayout* layout = app::GetGlobalLayoutPtr();
  // The call hands back the layout it replaces together with its ownership, so the old pointer can
  // still be compared and its own setting, the time of day, is seen to be unchanged.
  std::unique_ptr<CLayout> gone = app::SetGlobalLayout(nullptr);
  EXPECT_EQ(gone.get(), layout);
  EXPECT_EQ(gone->statusBar, StatusBarTimeOfDay);
  EXPECT_TRUE(scope.State(kCmdStatusBarSimulationSecond).checked);
  EXPECT_FALSE(scope.State(kCmdStatusBarTime).checked);
  // Without a layout the status bar counts as showing the simulation second.
  EXPECT_TRUE(CGUIToolbarEngine::IsStatusBarSimulationSecond());
  // With no layout to hold the choice, the command leaves the check marks as they are.
  Hauptmenue(kCmdStatusBarTime);
  EXPECT_TRUE(scope.State(kCmdStatusBarSimulationSecond).checked);

  // Root-class events of other kinds leave the checks alone.
  app::SetGlobalLayout(std::make_unique<CLayout>());
  // Written straight into the field, so layout and check marks now disagree. If the event below
  // refreshed the marks, the simulation second would lose its check.
  app::GetGlobalLayoutPtr()->statusBar = StatusBarTimeOfDay;
  CRootClassEvents::Raise(app::GetGlobalLayoutPtr(), 4);
  EXPECT_TRUE(scope.State(kCmdStatusBarSimulationSecond).checked);
}

TEST(ToolbarEngine, WithoutOpenGLTheThreeDCommandsAreDisabledAndHiddenWhenThreeDIsOff) {
  WindowScope scope;
  ASSERT_FALSE(CGLRenderEngine::IsOpenGLAvailable());
  // Set by hand although nothing is being recorded, so that the mark shows whether an update
  // touches it: it survives the call with false and is gone after the call with true.
  scope.Window().SetItemChecked(kCmdRecordAvis, true);
  update_3d_tool_state(false);
  EXPECT_FALSE(scope.State(kCmdRecordAvis).enabled);
  EXPECT_TRUE(scope.State(kCmdRecordAvis).visible);
  EXPECT_FALSE(scope.State(kCmdAntiAliasing).enabled);
  // The check marks are left as they were.
  EXPECT_TRUE(scope.State(kCmdRecordAvis).checked);
  GuiSettings::Set3DCurrentlyDisabled(true);
  update_3d_tool_state(true);
  EXPECT_FALSE(scope.State(kCmdRecordAvis).visible);
  EXPECT_FALSE(scope.State(kCmdRecordAvis).enabled);
  // With OpenGL, the checks follow the recorder and the setting.
  EXPECT_FALSE(scope.State(kCmdRecordAvis).checked);
}

TEST(ToolbarEngine, SignalsOfUndoRedoAndEditorModeRefreshTheTexts) {
  WindowScope scope;
  CNetwork& network = scope.Network();
  network.SetAttValue(network.GetSimulation(), "simPeriod", CDynAny::Of(int32_t{60}), "Set period.");
  // A planted text that only a refresh can replace, which shows that each of the two signals
  // causes one by itself.
  scope.Window().SetUndoText("stale");
  ZUtils::StaticSignal<ApplicationUndoEvent>::notify();
  EXPECT_EQ(scope.Window().GetUndoText(), "Set period.");
  scope.Window().SetUndoText("stale");
  ZUtils::StaticSignal<ApplicationEditorModeChangedEvent>::notify();
  EXPECT_EQ(scope.Window().GetUndoText(), "Set period.");
  // Gone with the window, the engine hears no more signals.
  ReleaseMainWindow();
  // A slot still registered here would be called by the next notify after its engine is gone.
  EXPECT_EQ(ZUtils::StaticSignal<ApplicationUndoEvent>::slotCount(), 0u);
}

}  // namespace
}  // namespace zolvan::gui
