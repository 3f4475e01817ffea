// The automation client drives the main window's menus as a user clicks
// them: MenuCommand, MenuState and MenuTree, and the runs and saves they
// make agree with the automation's own commands.
#include "entry/automation.h"

#include "gui/command_ids.h"
#include "run/execution.h"
#include "tests/common/junction_copy.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using testing::WindowScope;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The saved network without the wall-clock stamps of its runs: two runs a
// second apart must still save the same network.
std::string slurpWithoutTimeStamps(const fs::path& path) {
  static const std::regex stamp("timeStamp=\"[^\"]*\"");
  return std::regex_replace(slurp(path), stamp, "timeStamp=\"\"");
}

TEST(AutomationMenus, StateTreeAndCommandsAnswerOneLineEach) {
  WindowScope scope(false);
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "small.inpx");
  const std::vector<std::string> lines = app::testing::AutomationAnswers("LoadNet " + (folder / "small.inpx") +
                                                 "\n"
                                                 "MenuState 110001\n"
                                                 "MenuState 180004\n"
                                                 "MenuState 123\n"
                                                 "MenuTree 110100\n"
                                                 "MenuTree 123\n"
                                                 "MenuCommand 123\n"
                                                 "MenuCommand 180004\n"
                                                 "MenuCommand 180003\n"
                                                 "MenuState 180004\n"
                                                 "MenuState 110001\n"
                                                 "MenuCommand 110001\n"
                                                 "MenuCommand x\n");
  const std::vector<std::string> expected = {
      "OK",
      "OK enabled=true visible=true checked=false",
      "OK enabled=false visible=true checked=false",
      "ERROR No menu entry or toolbar button has the id 123.",
      "OK 110100 \"&Read Additionally\" [- 110101 \"&Network...\"; 110103 \"Named L&ist Layouts...\"; 110104 "
      "\"Named N&etwork Editor Layouts...\"]",
      "ERROR No menu has the id 123.",
      "ERROR Unberücksichtigter Fall im Hauptmenü!",
      "ERROR The menu command 180004 is disabled now.",
      "OK",
      "OK enabled=true visible=true checked=false",
      "OK enabled=false visible=true checked=false",
      "ERROR The menu command 110001 is disabled now.",
      "ERROR The menu command id must be a whole number, got \"x\".",
  };
  EXPECT_EQ(lines, expected);
  // The session's window goes with the session.
  EXPECT_EQ(CMainWindow::MainWindowUI(), nullptr);
}

TEST(AutomationMenus, TheWholeTreeNamesEveryMenuAndToolbar) {
  WindowScope scope(false);
  const std::vector<std::string> lines = app::testing::AutomationAnswers("MenuTree\n");
  ASSERT_EQ(lines.size(), 1u);
  const std::string& tree = lines[0];
  EXPECT_EQ(tree.rfind("OK 110000 \"&File\" [- 110001 \"&New\"; 110002 \"&Open...\";", 0), 0u);
  EXPECT_NE(tree.find("- 119901 \"Recently Used File\"; - 110009 \"E&xit\"]"), std::string::npos);
  EXPECT_NE(tree.find("140908 \"Path&s\" (alias)"), std::string::npos);
  EXPECT_NE(tree.find("130101 \"&Simulation Second\" (checked)"), std::string::npos);
  EXPECT_NE(tree.find("200001 \"Record &AVIs\" (disabled)"), std::string::npos);
  EXPECT_NE(tree.find("; toolbar 1000300 \"Animation\" (not shown) [200010 200008 200007 200009 200011]"),
            std::string::npos);
}

// The corridor copied into `folder`, loaded, made short and fast.
std::string corridorPrelude(const testing::TempFolder& folder) {
  fs::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", folder / "corridor.inpx");
  return "LoadNet " + (folder / "corridor.inpx") +
         "\n"
         "AttValue Simulation 1 useMaxSimSpeed true\n"
         "AttValue Simulation 1 simPeriod 30\n"
         "AttValue Simulation 1 simBreakAt 15\n";
}

TEST(AutomationMenus, RunningSteppingStoppingAndSavingByMenuGiveTheAutomationsResults) {
  testing::TempFolder byCommands;
  testing::TempFolder byMenus;
  std::vector<std::string> direct;
  std::vector<std::string> menus;
  {
    WindowScope scope(false);
    direct = app::testing::AutomationAnswers(corridorPrelude(byCommands) +
                     "RunSingleStep\nRunSingleStep\nRunSingleStep\nSimulationSecond\nRunContinuous\n"
                     "SimulationSecond\nVehicleNumbers\nRunContinuous\nSimulationSecond\nRunSingleStep\nStop\n"
                     "SimulationSecond\nSaveNet\n");
  }
  {
    WindowScope scope(false);
    menus = app::testing::AutomationAnswers(corridorPrelude(byMenus) +
                    "MenuCommand 180003\nMenuCommand 180003\nMenuCommand 180003\nSimulationSecond\n"
                    "MenuCommand 180002\nSimulationSecond\nVehicleNumbers\nMenuCommand 180002\nSimulationSecond\n"
                    "MenuCommand 180003\nMenuCommand 180004\nSimulationSecond\nMenuCommand 110003\n");
  }
  EXPECT_EQ(menus, direct);
  ASSERT_EQ(direct.size(), 17u);
  EXPECT_EQ(direct[7], "OK 0.3");
  EXPECT_EQ(direct[9], "OK 15");
  EXPECT_NE(direct[10], "OK") << "vehicles are in the network at the break";
  EXPECT_EQ(direct[12], "OK 30") << "after the run, how far it got";
  EXPECT_EQ(slurpWithoutTimeStamps(byMenus.Path() / "corridor.inpx"),
            slurpWithoutTimeStamps(byCommands.Path() / "corridor.inpx"));
  EXPECT_NE(slurp(byMenus.Path() / "corridor.inpx").find("simPeriod=\"30\""), std::string::npos);
}

// The window made only at the first menu command, while a run pauses at
// its break: File, New and the other editing commands stay disabled until
// the run ends, and the paused run goes on to its end.
TEST(AutomationMenus, AWindowMadeDuringARunKeepsTheEditingCommandsDisabled) {
  testing::TempFolder folder;
  WindowScope scope(false);
  const std::vector<std::string> lines = app::testing::AutomationAnswers(
      corridorPrelude(folder) +
      "RunContinuous\n"
      "MenuState 110001\n"
      "MenuCommand 110001\n"
      "MenuState 110100\n"
      "MenuCommand 110101\n"
      "SimulationSecond\n"
      "RunContinuous\n"
      "SimulationSecond\n"
      "MenuState 110001\n");
  const std::vector<std::string> expected = {
      "OK", "OK", "OK", "OK", "OK",
      "OK enabled=false visible=true checked=false",
      "ERROR The menu command 110001 is disabled now.",
      "OK enabled=false visible=true checked=false",
      "ERROR The menu command 110101 is disabled now.",
      "OK 15",
      "OK",
      "OK 30",
      "OK enabled=true visible=true checked=false",
  };
  EXPECT_EQ(lines, expected);
}

TEST(AutomationMenus, ACommandThatPostsAnErrorAnswersItsReason) {
  // The junction without its signal program: the run cannot start.
  const fs::path junction = zolvan::testing::CopyJunctionBesideModules("menu-failure");
  fs::remove(junction / "junction.sig");
  struct Row {
    const char* command;
    const char* reasonPart;
  };
  const Row rows[] = {
      {"MenuCommand 170001", "junction.sig"},                   // the optimisation's run cannot read the program
      {"MenuCommand 230001", "CHM"},                            // no help file beside the program
      {"MenuCommand 180002", "junction.sig"},                   // the controller cannot read its program
      {"MenuCommand 180003", "junction.sig"},
      // Commands that post no error but do nothing here say so.
      {"MenuCommand 200007", "No animation file was chosen"},  // the file dialog answers nothing
      {"MenuCommand 200009", "No animation file was chosen"},
      {"MenuCommand 220001", "upcoming service packs"},         // scripts are not part of this program
      {"MenuCommand 230004", "COM server"},
      {"MenuCommand 230006", "HttpServer"},                     // no address in the settings file
  };
  std::string script = "LoadNet " + (junction / "junction.inpx").string() + "\n";
  for (const Row& row : rows) script += std::string(row.command) + "\n";
  std::vector<std::string> lines;
  {
    WindowScope scope(false);
    lines = app::testing::AutomationAnswers(script + "MenuCommand 110001\n");
  }
  fs::remove_all(junction);
  ASSERT_EQ(lines.size(), std::size(rows) + 2);
  EXPECT_EQ(lines.front(), "OK");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].command);
    EXPECT_EQ(lines[i + 1].rfind("ERROR ", 0), 0u) << lines[i + 1];
    EXPECT_NE(lines[i + 1].find(rows[i].reasonPart), std::string::npos) << lines[i + 1];
  }
  EXPECT_EQ(lines.back(), "OK") << "a command that posts no error stays OK";
}

TEST(AutomationMenus, KeysGoToTheMainWindowsEventHandler) {
  testing::TempFolder folder;
  WindowScope scope(false);
  const std::vector<std::string> lines = app::testing::AutomationAnswers(
      corridorPrelude(folder) +
      "Key +\n"          // nothing runs: no speed key, no run key
      "RunContinuous\n"  // pauses at the break, 15 s
      "Key /\n"          // maximum speed off
      "AttValue Simulation 1 useMaxSimSpeed\n"
      "Key +\n"  // 10 doubled, doubled, halved
      "Key +\n"
      "Key -\n"
      "AttValue Simulation 1 simSpeed\n"
      "Key Space\n"  // one step
      "SimulationSecond\n"
      "Key Escape\n"  // stops the run
      "Key Escape\n"  // nothing left to stop
      "Key ab\n");
  const std::vector<std::string> expected = {
      "OK",       "OK",      "OK",      "OK",      "OK false", "OK",      "OK true",
      "OK false", "OK true", "OK true", "OK true", "OK 20",    "OK true", "OK 15.1",
      "OK true",  "OK false",
      "ERROR A key is one character, Space, Enter, Escape, Ctrl+S or Ctrl+O, got \"ab\".",
  };
  EXPECT_EQ(lines, expected);
  // The run took the last speed at once, not at its next start: 20 times
  // real time at 10 steps a second.
  EXPECT_DOUBLE_EQ(run::WallSecondsPerTimeStep(), 1.0 / (20.0 * 10.0));
}

TEST(AutomationMenus, ExitThroughTheMenuEndsTheSession) {
  WindowScope scope(false);
  int exitCode = -1;
  const std::vector<std::string> lines = app::testing::AutomationAnswers("MenuCommand 110009\nSimulationSecond\n", &exitCode);
  EXPECT_EQ(lines, std::vector<std::string>{"OK"});
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace zolvan::gui
