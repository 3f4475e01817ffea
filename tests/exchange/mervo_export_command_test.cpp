// The automation's export to the planning product as a client drives it:
// routes asked for where the assignment has none to give are refused with
// the reason and leave no file; after an assignment run the same command
// writes the net file and one route file per evaluation interval.

#include "app/dynamic_data_bundle.h"
#include "assignment/dynamic_data_handler.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"
#include "platform/msgbus/translator.h"
#include "run/run_init.h"
#include "tests/app/test_support.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/common/sanitized_build.h"
#include "tests/exchange/scripted_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zolvan::exchange {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> filesIn(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  return names;
}

// The answer to a refused export: the reason in the language of the tests.
std::string refused(const char* reason) { return "ERROR " + Translator::GetTranslated(std::string(reason)); }

// The assignment run the routes come from. Under the sanitizers it lasts
// the first of the example's three evaluation intervals, each of which
// gives a route file: the export takes the same steps for one as for
// three. The build without them runs the quarter hour.
constexpr int32_t kEvaluationIntervalS = 300;
constexpr std::size_t kIntervals = zolvan::testing::kSanitizedBuild ? 1 : 3;
std::string assignmentRun() {
  const std::string period =
      zolvan::testing::kSanitizedBuild
          ? "AttValue simulation 0 simPeriod " + std::to_string(kEvaluationIntervalS * kIntervals) + "\n"
          : "";
  return "AttValue simulation 0 numRuns 1\nAttValue simulation 0 useMaxSimSpeed true\n" + period + "RunContinuous\n";
}
// The session's answers to the lines of assignmentRun().
constexpr std::size_t kAssignmentRunAnswers = zolvan::testing::kSanitizedBuild ? 4 : 3;

TEST(MervoExportCommand, RoutesWithoutAPathFileAreRefusedWithTheReason) {
  // The program's start registers the run data the export reads the paths from.
  app::RegisterDynamicDataListener();
  testing::TempFolder folder;
  const fs::path example = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "assignment";
  for (const char* name : {"assignment.inpx", "assignment.fma"}) fs::copy_file(example / name, folder.Path() / name);
  const std::string load = "LoadNet " + (folder.Path() / "assignment.inpx").string() + "\n";
  const std::string routes = "ExportMervo " + (folder.Path() / "routes.ver").string() + " routes\n";

  const std::vector<std::string> before = app::testing::AutomationAnswers(load + routes);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[1], refused("Routen werden nicht exportiert: keine Wegedatei angegeben!"));
  EXPECT_TRUE(filesIn(folder.Path(), ".net").empty()) << "nothing written";

  zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Note);
  zolvan::testing::ConverterScript script;
  const zolvan::testing::InstalledConverter converter(script);
  // One assignment run leaves the path and cost files the routes come from.
  const std::vector<std::string> after = app::testing::AutomationAnswers(load + assignmentRun() + routes);
  ASSERT_EQ(after.size(), kAssignmentRunAnswers + 2);
  EXPECT_EQ(after.back(), "OK") << messages.All();
  EXPECT_EQ(filesIn(folder.Path(), ".net"), std::vector<std::string>{"routes.net"});
  EXPECT_EQ(filesIn(folder.Path(), ".rim").size(), kIntervals) << "one route file per 300 s interval of the run";

  // A path file named that is not there: the cause is named.
  fs::remove(folder.Path() / "assignment.weg");
  const std::vector<std::string> gone =
      app::testing::AutomationAnswers(load + "AttValue dynamicAssignment 0 pathFile assignment.weg\n" + routes);
  ASSERT_EQ(gone.size(), 3u);
  EXPECT_EQ(gone[1], "OK");
  EXPECT_EQ(gone[2], refused("Routen werden nicht exportiert: Wegedatei existiert nicht!"));
  // What the program does once the session ends: the reserves, which hold
  // every record the run released, go with the network data.
  zolvan::run::FreeNetworkData();
}

// Every failure of the export answers ERROR with the reason: a target that
// is a folder (which gave files named "..net" or "sub.net" beside it) and a
// missing folder are refused before anything is written; a version file the
// converter could not make is an error too, though the net and matrix files
// it would have been made from are there.
TEST(MervoExportCommand, FailuresAnswerErrorWithTheReason) {
  testing::TempFolder folder;
  const fs::path example = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "assignment";
  for (const char* name : {"assignment.inpx", "assignment.fma"}) fs::copy_file(example / name, folder.Path() / name);
  fs::create_directory(folder.Path() / "sub");
  const std::string load = "LoadNet " + (folder.Path() / "assignment.inpx").string() + "\n";
  struct Row {
    const char* why;
    std::string target;
    const char* answerStart;
  };
  const Row rows[] = {
      {"a folder", (folder.Path() / "sub").string(), "ERROR The export target \""},
      {"the working folder", ".", "ERROR The export target \".\" is a folder."},
      {"a folder, with a slash", (folder.Path() / "sub").string() + "/", "ERROR The export target \""},
      {"a file in a missing folder", (folder.Path() / "missing" / "x.ver").string(), "ERROR The folder \""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::vector<std::string> answers = app::testing::AutomationAnswers(load + "ExportMervo " + r.target + "\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rfind(r.answerStart, 0), 0u) << answers[1];
  }
  EXPECT_TRUE(filesIn(folder.Path(), ".net").empty()) << "nothing written";
  EXPECT_TRUE(filesIn(folder.Path() / "sub", ".net").empty()) << "nothing written";

  // No converter: the net file and the matrix are written, the version file
  // is not, and the answer says why.
  zolvan::testing::ConverterScript broken;
  broken.createFailures = 1000;
  {
    const zolvan::testing::InstalledConverter converter(broken);
    const std::vector<std::string> answers =
        app::testing::AutomationAnswers(load + "ExportMervo " + (folder.Path() / "demand.ver").string() + "\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rfind("ERROR Failed to create MERVO version file (", 0), 0u) << answers[1];
    EXPECT_EQ(answers[1].find("window"), std::string::npos) << answers[1];
    EXPECT_EQ(filesIn(folder.Path(), ".net"), std::vector<std::string>{"demand.net"});
  }
  zolvan::testing::ConverterScript working;
  const zolvan::testing::InstalledConverter converter(working);
  const std::vector<std::string> answers =
      app::testing::AutomationAnswers(load + "ExportMervo " + (folder.Path() / "demand.ver").string() + "\n");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], "OK") << "with a converter the version file is made";
  EXPECT_FALSE(working.calls.empty());
  zolvan::run::FreeNetworkData();
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The export builds the assignment's node graph, reads the path file into
// it and the costs onto its edges; all of that is its own and goes when it
// ends, without counting as a change of the network. The paths point at the
// graph's edges: had they stayed while the graph is built anew after a
// change of a link, a second export would write routes over freed edges.
TEST(MervoExportCommand, TheExportLeavesNeitherItsGraphNorItsPaths) {
  app::RegisterDynamicDataListener();
  zolvan::testing::ConverterScript working;
  const zolvan::testing::InstalledConverter converter(working);
  testing::TempFolder folder;
  const fs::path example = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "assignment";
  for (const char* name : {"assignment.inpx", "assignment.fma"}) fs::copy_file(example / name, folder.Path() / name);
  const std::string load = "LoadNet " + (folder.Path() / "assignment.inpx").string() + "\n";
  const auto exportTo = [&](const char* name) {
    return "ExportMervo " + (folder.Path() / name).string() + " routes\n";
  };
  zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Note);
  const std::vector<std::string> first =
      app::testing::AutomationAnswers(load + assignmentRun() + exportTo("first.ver"));
  ASSERT_EQ(first, std::vector<std::string>(kAssignmentRunAnswers + 2, "OK")) << messages.All();

  CNetwork* network = GetGlobalNetwork();
  ASSERT_NE(network, nullptr);
  app::CZolvanDynamicDataHandlerImpl* bundle = app::GetZolvanDynamicDataHandler(network);
  ASSERT_NE(bundle, nullptr);
  EXPECT_FALSE(NodeGraph::ForNetwork(*network).IsBuilt()) << "the export's graph stayed";
  EXPECT_FALSE(bundle->GetDynamicAssignmentDynamicDataHandler()->HasPaths()) << "the paths read for it stayed";

  // A changed link makes the next export build its graph anew.
  const uint64_t state = network->GetCommandProcessor().GetState();
  const std::size_t undoSteps = network->GetCommandProcessor().GetUndoCount();
  const std::uint64_t asserts = ZUtils::GetAssertReportCount();
  ASSERT_EQ(app::testing::AutomationAnswers(exportTo("again.ver")), std::vector<std::string>{"OK"});
  EXPECT_EQ(ZUtils::GetAssertReportCount(), asserts) << "the costs fit the edges of a graph built anew";
  EXPECT_EQ(network->GetCommandProcessor().GetState(), state) << "the reset counts as a change of the network";
  EXPECT_EQ(network->GetCommandProcessor().GetUndoCount(), undoSteps);
  ASSERT_EQ(app::testing::AutomationAnswers("AttValue link 1 name renamed\n" + exportTo("second.ver")),
            std::vector<std::string>(2, "OK"));
  const std::vector<std::string> routeFiles = filesIn(folder.Path(), ".rim");
  ASSERT_EQ(routeFiles.size(), 3 * kIntervals) << "each of the three exports, one file per interval";
  for (const std::string& name : routeFiles) {
    if (name.rfind("first", 0) != 0) continue;
    SCOPED_TRACE(name);
    const std::string firstRoutes = readAll(folder.Path() / name);
    EXPECT_FALSE(firstRoutes.empty());
    EXPECT_EQ(readAll(folder.Path() / ("second" + name.substr(5))), firstRoutes);
  }
  zolvan::run::FreeNetworkData();
}

}  // namespace
}  // namespace zolvan::exchange
