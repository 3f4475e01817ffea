// The signal windows of the junction's controller, chosen in their
// selection dialog and the signal changes window opened from the menu: the
// page gets them as they show during the run (the chart as drawn, the
// protocol texts), automation reads their lines, and a window closed is
// gone from both.
#include "gui/web/signal_windows_page.h"

#include "entry/automation.h"

#include "app/dynamic_data_bundle.h"
#include "gui/command_ids.h"
#include "gui/gui.h"
#include "gui/signal_window_player.h"
#include "run/run_control.h"
#include "signalcontrol/controller_protocol.h"
#include "signalcontrol/signal_windows.h"
#include "tests/common/junction_copy.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/junction_network.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace zolvan::gui::web {
namespace {

using testing::Junction;
using testing::WindowScope;

constexpr int32_t kSignalChangesCommand = 190103;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The program's display data of the signal windows, and no window left open afterwards.
class SignalWindowsScope {
 public:
  SignalWindowsScope() { app::RegisterDynamicDataListener(); }
  ~SignalWindowsScope() {
    signalcontrol::GetWorkspaceSignalWindows() = signalcontrol::WorkspaceSignalWindows{};
    signalcontrol::GetSignalWindowDisplayOptions() = signalcontrol::SignalWindowDisplayOptions{};
  }
};

TEST(SignalWindowsPage, ShowsTheChosenWindowsAsTheyFollowTheRun) {
  const SignalWindowsScope windows;
  WindowScope scope;
  Junction junction({{"simBreakAt", "40"}, {"useMaxSimSpeed", "true"}});
  const CNetwork& network = *GetGlobalNetwork();
  EXPECT_EQ(SignalWindowsJson(&network), "{\"windows\":[]}");

  // The dialog chosen as a user does: the one controller, groups by name.
  EXPECT_EQ(PlaySignalWindowSelection({false, {}, false, {}}), "");
  EXPECT_EQ(PlaySignalWindowSelection({true, std::vector<uint32_t>{1}, {}, {}}), "");
  EXPECT_EQ(PlaySignalWindowSelection({true, std::vector<uint32_t>{7}, {}, {}}), "The network has no signal controller 7.");
  ASSERT_EQ(ChooseMenuCommand(kSignalChangesCommand), MenuCommandOutcome::Done);
  EXPECT_EQ(OpenSignalWindows(network, kSignalTimesWindow), std::vector<uint32_t>{1});
  EXPECT_EQ(OpenSignalWindows(network, kProtocolWindow), std::vector<uint32_t>{1});

  ASSERT_EQ(ChooseMenuCommand(kCmdSimulationContinuous), MenuCommandOutcome::Done);
  ASSERT_TRUE(run::IsSimulationRunning());
  const std::string json = SignalWindowsJson(&network);
  EXPECT_EQ(count(json, "\"kind\":\"times\",\"controller\":1"), 1u) << json.substr(0, 400);
  EXPECT_EQ(count(json, "\"kind\":\"protocol\",\"controller\":1"), 1u);
  EXPECT_EQ(count(json, "\"kind\":\"changes\",\"controller\":0"), 1u);
  // The chart as drawn: the groups' bars in the colours of their states
  // (green, and amber after it), their legend by name.
  EXPECT_GT(count(json, "[\"r\","), 50u);
  EXPECT_NE(json.find("\"#00ff00\""), std::string::npos);
  EXPECT_NE(json.find("West and east"), std::string::npos);

  // The signal changes: the header, then one line per change of the run.
  std::string error;
  const std::optional<std::vector<std::string>> changes = SignalWindowLines(network, kSignalChangesWindow, 0, error);
  ASSERT_TRUE(changes.has_value()) << error;
  ASSERT_GE(changes->size(), 3u);
  EXPECT_EQ(changes->front(), "SimSek UmlSek   LSA   SG Bild           alt  Krit    wgSG");
  EXPECT_TRUE(std::regex_search((*changes)[1], std::regex("^ +[0-9]+\\.[0-9] +[0-9]+\\.[0-9] +1 +[12] ")))
      << (*changes)[1];
  // The protocol: its header of column titles, then one row per controller step.
  const std::optional<std::vector<std::string>> protocol = SignalWindowLines(network, kProtocolWindow, 1, error);
  ASSERT_TRUE(protocol.has_value()) << error;
  EXPECT_GT(protocol->size(), 20u);
  // The chart's texts, top down: the legend of each row, then the axis.
  const std::optional<std::vector<std::string>> times = SignalWindowLines(network, kSignalTimesWindow, 1, error);
  ASSERT_TRUE(times.has_value()) << error;
  ASSERT_GE(times->size(), 2u);
  EXPECT_NE(times->front().find("West and east"), std::string::npos) << times->front();

  EXPECT_TRUE(CloseSignalWindow(network, kProtocolWindow, 1));
  EXPECT_FALSE(CloseSignalWindow(network, kProtocolWindow, 1));
  EXPECT_FALSE(SignalWindowLines(network, kProtocolWindow, 1, error).has_value());
  EXPECT_EQ(error, "The protocol window of signal controller 1 is not open.");
  EXPECT_EQ(count(SignalWindowsJson(&network), "\"kind\":\"protocol\""), 0u);
  run::StopSimulation();
}

// The automation reads the windows it opens through the same dialog.
TEST(SignalWindowsPage, AutomationChoosesThemAndReadsTheirLines) {
  const SignalWindowsScope windows;
  WindowScope scope(false);
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("signal-windows-automation");
  const std::string network = (folder / "junction.inpx").string();
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "LoadNet \"" + network +
      "\"\n"
      "SignalWindowText changes\n"
      "SignalWindows protocol 1 groups=names\n"
      "SignalWindows times none\n"
      "SignalWindows times 2\n"
      "MenuCommand 190103\n"
      "AttValue simulation 0 simBreakAt 20\n"
      "AttValue simulation 0 useMaxSimSpeed true\n"
      "RunContinuous\n"
      "SignalWindowText changes\n"
      "SignalWindowText protocol 1\n"
      "SignalWindowText times 1\n"
      "SignalWindowText protocol\n"
      "Stop\n");
  ASSERT_EQ(answers.size(), 14u) << answers.back();
  EXPECT_EQ(answers[1], "ERROR The signal changes window is not open.");
  EXPECT_EQ(answers[2], "OK 1");
  EXPECT_EQ(answers[3], "OK");
  EXPECT_EQ(answers[4], "ERROR The network has no signal controller 2.");
  EXPECT_EQ(answers[5], "OK");
  EXPECT_EQ(answers[8], "OK");
  EXPECT_EQ(answers[9].rfind("OK \"SimSek UmlSek   LSA   SG Bild           alt  Krit    wgSG\" \"", 0), 0u) << answers[9];
  EXPECT_EQ(answers[10].rfind("OK \"", 0), 0u) << answers[10];
  EXPECT_EQ(answers[11], "ERROR The times window of signal controller 1 is not open.");
  EXPECT_EQ(answers[12].rfind("ERROR A signal window is named", 0), 0u) << answers[12];
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace zolvan::gui::web
