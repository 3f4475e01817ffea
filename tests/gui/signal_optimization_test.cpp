// Signal Control, Optimize All Fixed Time Signal Controllers: a measuring
// run at maximum speed counts the vehicles at the stop lines and the
// junction's program gets Webster's splits in a file of its own, which the
// controller then runs.
#include "entry/automation.h"

#include "gui/command_ids.h"
#include "tests/common/junction_copy.h"
#include "tests/common/sanitized_build.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

TEST(OptimizeSignalControllers, TheBusierStageGetsMoreGreenInAProgramOfItsOwn) {
  if (zolvan::testing::kSanitizedBuild) GTEST_SKIP() << "a measuring run: optimised build only";
  WindowScope scope(false);
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("optimize-signals");
  const std::string shipped = app::testing::ReadFile((folder / "junction.sig").string());
  // The copy's controller finds its libraries in the build's modules folder.
  const std::string network = (folder / "junction.inpx").string();
  std::string text = app::testing::ReadFile(network);
  text = std::regex_replace(text, std::regex("File=\"libzolvan_"), "File=\"../modules/libzolvan_");
  // Five minutes measure the flows well enough and keep the test short.
  text = std::regex_replace(text, std::regex("simPeriod=\"900\""), "simPeriod=\"300\"");
  std::ofstream(network, std::ios::binary) << text;
  // Run 1 is the measuring run, run 2 runs the optimised program.
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "LoadNet " + network +
      "\n"
      "MenuCommand 170001\n"
      "AttValue signalController 1 supplyFile1\n"
      "MenuState 170001\n"
      "RunContinuous\n"
      "AttValue signalController 1 supplyFile1\n");
  std::error_code ignored;
  const std::string optimized = app::testing::ReadFile((folder / "junction_optimized.sig").string());
  const std::string kept = app::testing::ReadFile((folder / "junction.sig").string());
  std::filesystem::remove_all(folder, ignored);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[1], "OK");
  EXPECT_EQ(answers[2], "OK junction_optimized.sig");
  EXPECT_EQ(answers[3], "OK enabled=true visible=true checked=false") << "editing is back after the phase";
  EXPECT_EQ(answers[4], "OK");
  EXPECT_EQ(kept, shipped) << "the shipped program stays";
  // West and east carry 600 veh/h, south and north 400: west and east get
  // more than their 25 s of the 50 s of green, and the 5 s between stay.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(optimized, m, std::regex(R"(group 1 green 0 (\d+) .*\n.*group 2 green (\d+) 55 )")))
      << optimized;
  const int firstEnd = std::stoi(m[1].str());
  EXPECT_GT(firstEnd, 25) << optimized;
  EXPECT_EQ(std::stoi(m[2].str()), firstEnd + 5) << optimized;
  EXPECT_EQ(answers[5], "OK junction_optimized.sig") << "a second optimisation's program stays where it was";
}

}  // namespace
}  // namespace zolvan::gui
