// The selection of network objects, made by the automation's Select as a
// click on the page makes it: the commands that work on the selection (Remove
// Redundant Connector Points) take only the selected connectors, and the
// pedestrian diagnostics, switched on in the Diagnostics menu, log the route
// events of the selected pedestrians and of no others.
#include "entry/automation.h"

#include "app/gui_view_settings.h"
#include "services/gui_settings.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/text_conversion.h"
#include "tests/app/test_support.h"
#include "tests/common/junction_copy.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using testing::WindowScope;

// A point halfway along two straight connectors, which their course does not need.
std::string withRedundantPoints(std::string text) {
  text = std::regex_replace(text, std::regex("(<point x=\"-10\" y=\"-1.75\" z=\"0\"/>\\s*)(<point x=\"10\" y=\"-1.75\")"),
                            "$1<point x=\"0\" y=\"-1.75\" z=\"0\"/>$2");
  text = std::regex_replace(text, std::regex("(<point x=\"1.75\" y=\"-10\" z=\"0\"/>\\s*)(<point x=\"1.75\" y=\"10\")"),
                            "$1<point x=\"1.75\" y=\"0\" z=\"0\"/>$2");
  return text;
}

TEST(Selection, RemovingRedundantConnectorPointsTakesTheSelectedConnectors) {
  WindowScope scope(false);
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("selection-connectors");
  const fs::path network = folder / "junction.inpx";
  const std::string text = withRedundantPoints(app::testing::ReadFile(network.string()));
  ASSERT_NE(text.find("<point x=\"0\" y=\"-1.75\""), std::string::npos);
  ASSERT_NE(text.find("<point x=\"1.75\" y=\"0\""), std::string::npos);
  std::ofstream(network, std::ios::binary) << text;
  ZMessaging::ScopedRecordingWriter notes;
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "LoadNet \"" + network.string() +
      "\"\n"
      "Select link 10002\n"
      "GetSelection\n"
      "MenuCommand 990920\n"
      "Select\n"
      "GetSelection\n"
      "MenuCommand 990920\n"
      "Select link 99\n"
      "Select 3\n"
      "Select link 1 pedestrian 4 2\n"
      "GetSelection\n"
      "Select\n");
  const std::vector<std::string> expected = {
      "OK", "OK", "OK link 10002", "OK", "OK", "OK", "OK",
      "ERROR The object with the specified identifier number doesn't exist.",
      "ERROR A selection names link, vehicle or pedestrian before the numbers, got \"3\".", "OK",
      "OK link 1 pedestrian 2 pedestrian 4", "OK"};
  EXPECT_EQ(answers, expected);
  // The selected connector first, then, with nothing selected, every one:
  // only the other still has a point to lose.
  EXPECT_EQ(notes->Texts(ZMessaging::MessagePriority::Note),
            (std::vector<std::wstring>{L"Removed 1 redundant points from 1 connectors.",
                                       L"Removed 1 redundant points from 1 connectors."}));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The numbers of the pedestrians a text names ("Pedestrian 12 ...").
std::set<uint32_t> loggedPedestrians(const std::vector<std::wstring>& texts) {
  std::set<uint32_t> numbers;
  const std::wregex pedestrian(L"^Pedestrian ([0-9]+) ");
  for (const std::wstring& text : texts) {
    std::wsmatch match;
    if (std::regex_search(text, match, pedestrian)) numbers.insert(static_cast<uint32_t>(std::stoul(match[1])));
  }
  return numbers;
}

TEST(Selection, ThePedestrianDiagnosticsLogTheSelectedPedestrians) {
  WindowScope scope(false);
  // As the program does with -o: the diagnostics menu, whose detailed route
  // log is switched on below.
  GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(true);
  const testing::TempFolder folder;
  const fs::path network = folder / "pedestrians.inpx";
  fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/pedestrians/pedestrians.inpx", network);
  const std::string load = "LoadNet \"" + network.string() + "\"\nAttValue simulation 0 useMaxSimSpeed true\n";
  const std::vector<std::string> first =
      app::testing::AutomationAnswers(load + "AttValue simulation 0 simBreakAt 20\nRunContinuous\nPedestrianNumbers\n");
  ASSERT_EQ(first.size(), 5u);
  std::vector<uint32_t> numbers;
  std::istringstream words(first[4].substr(3));
  for (uint32_t n; words >> n;) numbers.push_back(n);
  ASSERT_GE(numbers.size(), 2u) << first[4];

  // Half of them selected at the break; the run goes on to 60 s.
  std::string selected = "Select pedestrian";
  std::set<uint32_t> chosen;
  for (std::size_t i = 0; i < numbers.size(); i += 2) {
    selected += " " + std::to_string(numbers[i]);
    chosen.insert(numbers[i]);
  }
  ZMessaging::ScopedRecordingWriter messages;
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      load + "MenuCommand 990006\nAttValue simulation 0 simBreakAt 20\nRunContinuous\n" + selected +
      "\nAttValue simulation 0 simBreakAt 60\nRunContinuous\nStop\n");
  EXPECT_TRUE(GuiSettings::CDiagnostics::LogPedestrianDetailedRoute()) << "the entry switches what the run reads";
  GuiSettings::CDiagnostics::Set(GuiSettings::CDiagnostics::Flag::PedestrianDetailedRouteLog, false);
  GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(false);
  CViewManager::GetViewManager().GetSelectionManager().Clear();
  EXPECT_EQ(answers, std::vector<std::string>(9, "OK"));
  const std::set<uint32_t> logged = loggedPedestrians(messages->Texts(ZMessaging::MessagePriority::System));
  EXPECT_FALSE(logged.empty()) << "the selected pedestrians walked on to other areas and ramps";
  for (const uint32_t number : logged) EXPECT_TRUE(chosen.count(number)) << "pedestrian " << number << " is not selected";
}

}  // namespace
}  // namespace zolvan::gui
