// The pedestrian OD matrix as the browser page edits it: the window's
// matrix, an edit kept as the automation keeps it, and no edit while a run
// walks the routes the matrix changes.
#include "gui/web/od_matrix_page.h"

#include "app/file_tasks.h"
#include "gui/command_ids.h"
#include "gui/gui.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/file_path.h"
#include "run/run_control.h"
#include "services/version_texts.h"
#include "tests/app/test_support.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace zolvan::gui::web {
namespace {

namespace fs = std::filesystem;

TEST(ODMatrixPage, EditsAreKeptOutsideARunAndRefusedDuringOne) {
  testing::WindowScope scope;
  // Beside the program's modules, where the run finds the pedestrian model.
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("od-matrix-page-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "transit.inpx";
  std::string text = app::testing::ReadFile(
      (fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "transit" / "transit.inpx").string());
  text = std::regex_replace(text, std::regex(" simBreakAt=\"[^\"]*\""), " simBreakAt=\"30\"");
  text = std::regex_replace(text, std::regex(" useMaxSimSpeed=\"[^\"]*\""), " useMaxSimSpeed=\"true\"");
  std::ofstream(file, std::ios::binary) << text;
  ASSERT_TRUE(app::ReadInpxFile(ZUtils::FileNameToWide(file.string()), false));
  // As the program starts on a network file: in its folder, under its name.
  std::filesystem::current_path(folder);
  app::SetInputPrefix("transit.inpx");
  std::string why;
  ASSERT_EQ(ChooseMenuCommand(kCmdSimulationContinuous, &why), MenuCommandOutcome::Done) << why;
  ASSERT_TRUE(run::IsSimulationRunning()) << "paused at its break";
  CNetwork& network = *GetGlobalNetwork();
  uint32_t interval = 1;
  EXPECT_EQ(ODMatrixWindowJson(network, "Pedestrian OD matrix", interval),
            "{\"kind\":\"odmatrix\",\"title\":\"Pedestrian OD matrix\",\"matrix\":"
            "\"interval=1/1 origins=23 destinations=22 23-22=240\"}");
  const PageEdit during = EditODMatrixFromPage(network, {{"command", "setCell 1 23 22 100"}}, interval);
  EXPECT_FALSE(during.kept);
  EXPECT_EQ(during.reason, "The pedestrian OD matrix cannot be edited during a run.");
  EXPECT_TRUE(EditODMatrixFromPage(network, {{"command", "show 1"}}, interval).kept) << "looking is allowed";

  run::StopSimulation();
  ASSERT_FALSE(run::IsSimulationRunning());
  EXPECT_TRUE(EditODMatrixFromPage(network, {{"command", "setCell 1 23 22 100"}}, interval).kept);
  EXPECT_EQ(ODMatrixWindowJson(network, "M", interval),
            "{\"kind\":\"odmatrix\",\"title\":\"M\",\"matrix\":\"interval=1/1 origins=23 destinations=22 23-22=100\"}");
  const PageEdit refused = EditODMatrixFromPage(network, {{"volume", "7"}}, interval);
  EXPECT_FALSE(refused.kept);
  EXPECT_NE(refused.reason.find("\"command\""), std::string::npos) << refused.reason;
  std::filesystem::current_path(ZOLVAN_BINARY_DIR);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zolvan::gui::web
