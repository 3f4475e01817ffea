/*
 * Checks that the menu follows the simulation, first from events broadcast by hand and then from a
 * real run started and stopped through the menu. The events that begin and end a maximum speed
 * phase must switch quick mode and the speed setting and then bring back what was set before. Step
 * events must leave the menu alone, and an active run must lock the commands that would replace or
 * save the network.
 */
#include "gui/menu_event_listener.h"

#include "services/version_texts.h"
#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "gui/project.h"
#include "platform/netmodel/simulation.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

// The checks follow directly after each call, so they rely on the listener having reacted by the
// time Broadcast returns.
void raise(CNetwork& network, int kind) { CSimulationEvents::Broadcast(CSimulationEvent{&network, kind}); }

TEST(MenuEventListener, TheMaximumSpeedPhaseSwitchesQuickModeAndTheSettingOnAndBack) {
  struct Row {
    const char* why;
    bool quickModeBefore;
    bool maxSpeedBefore;
  };
  // The second row shows that the state before the phase is remembered: simply switching both off
  // at the end would satisfy the first row but not this one.
  const Row rows[] = {
      {"both off: on during the phase, off after it", false, false},
      {"both on already: they stay on", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WindowScope scope;
    CNetwork& network = scope.Network();
    CViewManager::GetViewManager().EnableQuickMode(row.quickModeBefore);
    // Written directly to the field and not as a command, so it adds nothing to the undo steps
    // counted at the end.
    network.GetSimulation().useMaxSimSpeed = row.maxSpeedBefore;

    raise(network, CSimulationEvent::kMaxSpeedPhaseBegins);
    EXPECT_TRUE(CViewManager::GetViewManager().IsQuickModeEnabled());
    EXPECT_TRUE(scope.State(kCmdQuickMode).checked);
    EXPECT_TRUE(network.GetSimulation().useMaxSimSpeed);
    EXPECT_EQ(network.GetCommandProcessor().GetNextUndoCmdName(), "Set simulation speed to maximum.");
    EXPECT_EQ(scope.Window().GetUndoText(), "Set simulation speed to maximum.");

    raise(network, CSimulationEvent::kMaxSpeedPhaseEnds);
    EXPECT_EQ(CViewManager::GetViewManager().IsQuickModeEnabled(), row.quickModeBefore);
    EXPECT_EQ(scope.State(kCmdQuickMode).checked, row.quickModeBefore);
    EXPECT_EQ(network.GetSimulation().useMaxSimSpeed, row.maxSpeedBefore);
    EXPECT_EQ(scope.Window().GetUndoText(), "Restore simulation speed.");
    // Both changes are ordinary undo steps.
    EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), 2u);
  }
}

TEST(MenuEventListener, StepEventsChangeNoMenuState) {
  WindowScope scope;
  // An equal revision afterwards shows that no menu item was touched, without checking the items
  // one by one.
  const uint64_t revision = scope.Window().GetRevision();
  for (int kind : {CSimulationEvent::SimulationStepInitialized, CSimulationEvent::SimulationStepCompleted,
                   CSimulationEvent::kSimulationStopping})
    raise(scope.Network(), kind);
  EXPECT_EQ(scope.Window().GetRevision(), revision);
}

TEST(MenuEventListener, ARunLocksTheNetworkCommandsUntilItEnds) {
  WindowScope scope;
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "small.inpx");
  ASSERT_TRUE(load_network_file(L"", testing::W(folder / "small.inpx")));
  // A single step leaves the simulation active when the command returns, so the locked state can
  // be examined in the middle of a run.
  ASSERT_TRUE(Hauptmenue(kCmdSimulationSingleStep));
  ASSERT_TRUE(scope.Network().GetSimulation().IsSimulationActive());
  EXPECT_FALSE(scope.State(kCmdNew).enabled);
  EXPECT_FALSE(scope.State(kCmdSave).enabled);
  EXPECT_TRUE(scope.State(kCmdSaveLayoutAs).enabled);
  EXPECT_TRUE(scope.State(kCmdSimulationContinuous).enabled);
  EXPECT_TRUE(scope.State(kCmdSimulationStop).enabled);
  // Test runs stay locked while a simulation is active, though the simulation itself may go on in
  // continuous mode.
  EXPECT_FALSE(scope.State(kCmdTestContinuous).enabled);

  ASSERT_TRUE(Hauptmenue(kCmdSimulationStop));
  EXPECT_FALSE(scope.Network().GetSimulation().IsSimulationActive());
  EXPECT_TRUE(scope.State(kCmdNew).enabled);
  EXPECT_TRUE(scope.State(kCmdSave).enabled);
  EXPECT_FALSE(scope.State(kCmdSimulationStop).enabled);
  EXPECT_TRUE(scope.State(kCmdTestContinuous).enabled);
}

}  // namespace
}  // namespace zolvan::gui
