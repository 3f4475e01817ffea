// The Test menu and the signal windows' commands on the shipped junction:
// a test run started, stepped and stopped from the menu, the switch-log
// window and the choice of the signal-times windows.

#include "gui/menu_commands.h"

#include "app/dynamic_data_bundle.h"
#include "signalcontrol/signal_window_selection.h"
#include "gui/command_ids.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/signal_windows.h"
#include "run/test_run.h"
#include "tests/common/junction_copy.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using testing::WindowScope;

// Fixture whose tests each work on a copy of the junction in a folder named after the test, so the
// files one test writes, such as the macro file, do not meet those of another.
class TestBenchMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterDynamicDataListener();
    folder_ = zolvan::testing::CopyJunctionBesideModules(
        "test-bench-menu-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    scope_ = std::make_unique<WindowScope>();
    auto net = std::make_unique<CNetwork>();
    net->Read((folder_ / "junction.inpx").string());
    // Changed in memory only; the file keeps its own values. The short period matters because the
    // continuous test run below goes to its end within the menu call.
    net->GetSimulation().simPeriod = 30;
    net->GetSimulation().useMaxSimSpeed = true;
    SetGlobalNetwork(std::move(net));
    // The workspace's signal windows are global and outlive a test, so they are reset here and
    // again in TearDown.
    signalcontrol::GetWorkspaceSignalWindows() = signalcontrol::WorkspaceSignalWindows{};
  }
  void TearDown() override {
    // Ends a run that a test left active while the window, the network and the folder are still
    // there.
    signalcontrol::stop_test_run();
    // An empty driver replaces the one a test installed, which would otherwise answer the dialogs
    // of later tests.
    LEGACYUIBRIDGE::SetModalDialogDriver({});
    signalcontrol::GetWorkspaceSignalWindows() = signalcontrol::WorkspaceSignalWindows{};
    scope_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  std::unique_ptr<WindowScope> scope_;
};

TEST_F(TestBenchMenu, StepsAndStopsATestRun) {
  EXPECT_TRUE(Hauptmenue(kCmdTestSingleStep));
  EXPECT_TRUE(is_test_run_active());
  EXPECT_TRUE(GetGlobalNetwork()->GetSimulation().IsTestRunActive());
  // A step is 0.1 s: the first command starts the run and makes one step, the second finds it
  // active and only steps on, to 0.2 s.
  EXPECT_NEAR(run::SimulationSecond(), 0.1, 1e-9) << "one step, then paused";
  Hauptmenue(kCmdTestSingleStep);
  EXPECT_NEAR(run::SimulationSecond(), 0.2, 1e-9);
  Hauptmenue(kCmdTestStop);
  EXPECT_FALSE(is_test_run_active());

  Hauptmenue(kCmdMacroRecording);
  EXPECT_TRUE(signalcontrol::is_macro_recording()) << "the menu's switch is the test bench's";
  EXPECT_TRUE(scope_->State(kCmdMacroRecording).checked);
  Hauptmenue(kCmdTestContinuous);
  EXPECT_FALSE(is_test_run_active()) << "ran to the end of its period";
  EXPECT_TRUE(fs::exists(folder_ / "junction.m_i")) << "the recording became the macro file";
}

TEST_F(TestBenchMenu, OpensTheSwitchLogAndTheChosenSignalTimesWindows) {
  Hauptmenue(190103);
  EXPECT_NE(signalcontrol::GetSignalizationDisplayData()->GetSwitchLog().text.window, nullptr);

  // Has to be installed before the command, since it stands in for the user at the modal dialog.
  // It presses OK without choosing anything, so the test relies on the controller being selected
  // when the dialog opens.
  LEGACYUIBRIDGE::SetModalDialogDriver([](LEGACYUIBRIDGE::s_vobj* dialog, int32_t) {
    LEGACYUIBRIDGE::CLegacyUiBridge::PressControl(dialog, evaluation::kScjOk);
  });
  Hauptmenue(190101);
  const CSignalController& sc = *GetGlobalNetwork()->GetManager<CSignalController>().GetNoThrow(1);
  EXPECT_NE(signalcontrol::GetSignalizationDisplayData()->GetControllerData(sc)->signalTimes.window, nullptr)
      << "confirmed with the controller selected: its window opens";
}

}  // namespace
}  // namespace zolvan::gui
