// Signal Control, Optimize All Fixed Time Signal Controllers: a measuring
// run at maximum speed counts the vehicles at the stop lines and the
// junction's program gets Webster's splits in a file of its own, which the
// controller then runs.
#include "entry/automation.h"

#include "gui/command_ids.h"
#include "gui/project.h"
#include "run/run_control.h"
#include "signalcontrol/signal_control_optimization.h"
#include "tests/common/junction_copy.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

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
      "AttValue simulation 0 useMaxSimSpeed true\n"
      "RunContinuous\n"
      "AttValue signalController 1 supplyFile1\n");
  std::error_code ignored;
  const std::string optimized = app::testing::ReadFile((folder / "junction_optimized.sig").string());
  const std::string kept = app::testing::ReadFile((folder / "junction.sig").string());
  std::filesystem::remove_all(folder, ignored);
  ASSERT_EQ(answers.size(), 7u);
  EXPECT_EQ(answers[1], "OK");
  EXPECT_EQ(answers[2], "OK junction_optimized.sig");
  EXPECT_EQ(answers[3], "OK enabled=true visible=true checked=false") << "editing is back after the phase";
  EXPECT_EQ(answers[5], "OK");
  EXPECT_EQ(kept, shipped) << "the shipped program stays";
  // West and east carry 600 veh/h, south and north 400: west and east get
  // more than their 25 s of the 50 s of green, and the 5 s between stay.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(optimized, m, std::regex(R"(group 1 green 0 (\d+) .*\n.*group 2 green (\d+) 55 )")))
      << optimized;
  const int firstEnd = std::stoi(m[1].str());
  EXPECT_GT(firstEnd, 25) << optimized;
  EXPECT_EQ(std::stoi(m[2].str()), firstEnd + 5) << optimized;
  EXPECT_EQ(answers[6], "OK junction_optimized.sig") << "a second optimisation's program stays where it was";
}


// Delays of the junction in a run of 900 s (the shipped seed 7): the
// optimised program against the shipped one. The demand is one the 60 s
// cycle can serve (west and east 360 veh/h, south and north 180, a sum of
// critical flow ratios below 1), where Webster's split is the one that
// lowers the delays; by hand over seeds 1 to 10 the optimised program
// (31 s and 19 s of green) lowered them in every seed.
// At the shipped demand (600 and 400 veh/h) both stages are oversaturated
// at any split of the kept cycle, the total discharge hardly depends on
// the split, and the delays of single runs rise or fall with the seed.
TEST(OptimizeSignalControllers, TheOptimisedJunctionDelaysLessThanItsShippedProgram) {
  if (zolvan::testing::kSanitizedBuild) GTEST_SKIP() << "three runs of 900 s: optimised build only";
  zolvan::testing::ExpectNoBodyOverlaps bodies;
  WindowScope scope(false);
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("optimize-delays");
  const std::string network = (folder / "junction.inpx").string();
  std::string text = app::testing::ReadFile(network);
  text = std::regex_replace(text, std::regex("File=\"libzolvan_"), "File=\"../modules/libzolvan_");
  text = std::regex_replace(text, std::regex("volume=\"600\""), "volume=\"360\"");
  text = std::regex_replace(text, std::regex("volume=\"400\""), "volume=\"180\"");
  std::ofstream(network, std::ios::binary) << text;
  // Five minutes measure the flows; the runs compared take the whole 900 s.
  const std::vector<std::string> optimizing =
      app::testing::AutomationAnswers("LoadNet " + network + "\nAttValue simulation 0 simPeriod 300\nMenuCommand 170001\n");
  ASSERT_EQ(optimizing, (std::vector<std::string>{"OK", "OK", "OK"}));
  // DelayTotal + DelayLatent of the run (s): the vehicles still waiting to
  // enter count too. Each run discards the runs before, so it is run 1.
  const auto delays = [&](const std::string& program) {
    const std::vector<std::string> answers = app::testing::AutomationAnswers(
        "LoadNet " + network + "\nAttValue signalController 1 supplyFile1 " + program +
        "\nAttValue evaluation 0 discardPrevRuns true\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n"
        "AttValue network 1 DelayTotal(1,Sum,All)\nAttValue network 1 DelayLatent(1,Sum,All)\n");
    EXPECT_EQ(answers.size(), 7u);
    if (answers.size() != 7u || answers[5].rfind("OK ", 0) != 0 || answers[6].rfind("OK ", 0) != 0) return -1.0;
    return std::stod(answers[5].substr(3)) + std::stod(answers[6].substr(3));
  };
  const double shipped = delays("junction.sig");
  const double optimized = delays("junction_optimized.sig");
  const std::string program = app::testing::ReadFile((folder / "junction_optimized.sig").string());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(program, m, std::regex(R"(group 1 green 0 (\d+) )"))) << program;
  EXPECT_GT(std::stoi(m[1].str()), 25) << "west and east get more of the green";
  ASSERT_GT(shipped, 0.0);
  ASSERT_GT(optimized, 0.0);
  constexpr double kAtMostOfShipped = 0.9;
  EXPECT_LT(optimized, kAtMostOfShipped * shipped) << "shipped " << shipped << " s, optimised " << optimized << " s";
}

// A queue that backs up to its input keeps vehicles out of the network: they
// count with the head's arrivals, so the flow measured is the demand, not
// what the green let in. West brings 2400 veh/h for 300 s, about 200
// vehicles; its 200 m lane holds a few dozen and its green lets fewer pass.
TEST(OptimizeSignalControllers, AQueueBackingUpToItsInputCountsWithItsDemand) {
  if (zolvan::testing::kSanitizedBuild) GTEST_SKIP() << "a measuring run: optimised build only";
  WindowScope scope(false);
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("optimize-latent");
  const std::string network = (folder / "junction.inpx").string();
  std::string text = app::testing::ReadFile(network);
  text = std::regex_replace(text, std::regex("File=\"libzolvan_"), "File=\"../modules/libzolvan_");
  text = std::regex_replace(text, std::regex("volume=\"600\""), "volume=\"2400\"", std::regex_constants::format_first_only);
  text = std::regex_replace(text, std::regex("simPeriod=\"900\""), "simPeriod=\"300\"");
  text = std::regex_replace(text, std::regex("useMaxSimSpeed=\"false\""), "useMaxSimSpeed=\"true\"");
  std::ofstream(network, std::ios::binary) << text;
  ASSERT_TRUE(load_network_file(L"", testing::W(network)));
  signalcontrol::StopLineFlows flows;
  {
    signalcontrol::StopLineFlowMeter meter(*GetGlobalNetwork());
    run::RunOrStepSimulation(false);
    if (run::IsSimulationRunning()) run::StopSimulation();
    flows = meter.Flows();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  constexpr uint32_t kWestHead = 1;
  EXPECT_GT(flows.passedPerHead[kWestHead], 160);
  EXPECT_LT(flows.passedPerHead[kWestHead], 240);
}

}  // namespace
}  // namespace zolvan::gui
