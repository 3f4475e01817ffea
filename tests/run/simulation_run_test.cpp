/*
 * Checks what starting a run leaves behind in the network and on disk: the run records, the
 * numbered result files and the messages when a start is refused or a folder cannot be made. The
 * tests set the evaluation options on the fixture's network, start it and then read the records
 * from the network and the files from the fixture's temporary folder. Records stay in the network
 * from one start to the next, so starts within one fixture build on each other, while a new
 * fixture begins without them. Files have to be looked at while the fixture lives, as its folder
 * is deleted with it.
 */
#include "platform/netmodel/simulation_run.h"

#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/node.h"
#include "run/run_control.h"
#include "services/result_file.h"
#include "tests/run/run_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace zolvan::run {
namespace {

using testing::RunFixture;

// The numbers come in the order in which the manager walks its runs, so comparing with a list
// checks the order as well.
std::vector<uint32_t> runNumbers(const CNetwork& network) {
  std::vector<uint32_t> numbers;
  for (const CSimulationRun& run : network.GetManager<CSimulationRun>()) numbers.push_back(run.GetNo());
  return numbers;
}

TEST(SimulationRuns, EachRunOfAMultiRunHasItsRecordAndItsNumberedResultFiles) {
  RunFixture fixture;
  fixture.Simulation().numRuns = 2;
  fixture.network->GetEvaluation().vehInputProtocol = true;
  fixture.network->GetEvaluation().dataCollActive = true;
  evaluation::SetProgramVersionTexts({L"ZOLVAN", L"6.00", L"13", L"46181"});
  // The version texts and the date source are set outside the network and would reach other tests,
  // so both are put back after the start. With the date fixed, the time stamp can be compared as a
  // whole.
  const auto previousDateTime = evaluation::SetDateTimeTextSource([] { return L"2026-01-02 03:04:05"; });
  ASSERT_TRUE(StartSimulation(false));
  evaluation::SetDateTimeTextSource(previousDateTime);
  evaluation::SetProgramVersionTexts({});

  EXPECT_EQ(runNumbers(*fixture.network), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(std::filesystem::exists(fixture.folder.Path() / "tiny_001.fhz"));
  EXPECT_TRUE(std::filesystem::exists(fixture.folder.Path() / "tiny_002.fhz"));
  const CSimulationRun& second = fixture.network->GetManager<CSimulationRun>().Get(2);
  // The second run's record keeps the seed it ran with, 42 + 7 = 49, although the network has its
  // base seed back by now.
  EXPECT_EQ(second.randSeed, testing::kRunSeed + testing::kRunSeedIncrement);
  // The network was written under its full path; the record holds the file name alone.
  EXPECT_EQ(second.netFile, "tiny.inpx");
  EXPECT_EQ(second.timeStamp, "2026-01-02 03:04:05");
  // Made of the second to fourth text set above; the program name is not part of it.
  EXPECT_EQ(second.zolvanVersion, "6.00-13 [46181]");
  EXPECT_EQ(second.evalDbState, 2) << "its results are in the evaluation database";
  EXPECT_TRUE(second.IsEvaluationDataAvailable(10470)) << "data collection collects";
  EXPECT_FALSE(second.IsEvaluationDataAvailable(10510)) << "travel times do not";
  // Every step moved the run's end on with the clock, up to the period.
  EXPECT_DOUBLE_EQ(second.GetSimulationEnd(), testing::kRunPeriodS);
}

TEST(SimulationRuns, TheRunsEndFollowsTheClockStepByStep) {
  RunFixture fixture;
  ASSERT_TRUE(StartSimulation(true));
  ASSERT_TRUE(ContinueSimulationSingleStep());
  const CSimulationRun& run = fixture.network->GetManager<CSimulationRun>().Get(1);
  // Two steps of 0.1 s put the end at 0.2 s while the run is paused, and not at the period of 2 s.
  EXPECT_DOUBLE_EQ(run.GetSimulationEnd(), 2.0 / testing::kRunResolution);
  StopSimulation();
}

// A run does not start on evaluation nodes whose structure is unsound: a
// node without a polygon, or two nodes that one link runs through at once.
TEST(SimulationRuns, UnsoundEvaluationNodesRefuseTheStartWithTheReason) {
  const std::wstring refusal = L"Node / edge structure for evaluation nodes is invalid in this network.";
  struct Row {
    const char* why;
    std::vector<std::vector<CWorldPoint>> polygons;  // one evaluation node each
    bool starts;
  };
  // In the third row the polygons reach from x = 30 to 60 and from 50 to 80, so they share the
  // stretch from 50 to 60; in the second row 30 and 50 leave a gap. The {{}} of the last row is
  // one node with an empty polygon, not a network without nodes.
  const Row rows[] = {
      {"one node on link 1", {{{30, -10}, {60, -10}, {60, 10}, {30, 10}}}, true},
      {"two nodes apart", {{{10, -10}, {30, -10}, {30, 10}, {10, 10}}, {{50, -10}, {70, -10}, {70, 10}, {50, 10}}},
       true},
      {"two nodes overlapping on link 1",
       {{{30, -10}, {60, -10}, {60, 10}, {30, 10}}, {{50, -10}, {80, -10}, {80, 10}, {50, 10}}},
       false},
      {"a node without polygon", {{}}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RunFixture fixture;
    uint32_t number = 1;
    for (const std::vector<CWorldPoint>& polygon : r.polygons) {
      auto node = fixture.network->GetManager<CNode>().New(number++);
      node->useForEval = true;
      node->polygon = polygon;
      fixture.network->GetManager<CNode>().Insert(std::move(node));
    }
    ZMessaging::ScopedRecordingWriter log;
    EXPECT_EQ(StartSimulation(false), r.starts);
    bool refused = false;
    for (const auto& message : log->Messages()) refused = refused || message.text == refusal;
    // The message must appear exactly when the start is refused. A start refused for some other
    // reason would fail here even though the answer false was expected.
    EXPECT_EQ(refused, !r.starts);
  }
}

TEST(SimulationRuns, ANewRunIsNumberedAboveTheHighestUnlessPreviousRunsAreDiscarded) {
  struct Row {
    const char* why;
    bool discardPrevRuns;
    std::vector<uint32_t> runsAfterThirdStart;
  };
  const Row rows[] = {
      {"kept runs: the next number is one above the highest", false, {1, 2, 3}},
      {"discarded runs: numbering starts at 1 again", true, {1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RunFixture fixture;
    ASSERT_TRUE(StartSimulation(false));
    ASSERT_TRUE(StartSimulation(false));
    EXPECT_EQ(runNumbers(*fixture.network), (std::vector<uint32_t>{1, 2}));
    fixture.network->GetEvaluation().discardPrevRuns = r.discardPrevRuns;
    // Switched on for the third start, whose file is looked for below under the number its run was
    // given: 3 after two kept runs, 1 after discarded ones.
    fixture.network->GetEvaluation().vehInputProtocol = true;
    ASSERT_TRUE(StartSimulation(false));
    EXPECT_EQ(runNumbers(*fixture.network), r.runsAfterThirdStart);
    const char* file = r.discardPrevRuns ? "tiny_001.fhz" : "tiny_003.fhz";
    EXPECT_TRUE(std::filesystem::exists(fixture.folder.Path() / file)) << file;
  }
}

TEST(SimulationRuns, AMissingOutputFolderIsCreatedOrReportedAndTheRunGoesOn) {
  struct Row {
    const char* why;
    const char* outputFolder;  // below the fixture's folder
    bool created;
  };
  const Row rows[] = {
      {"a missing folder is created", "results", true},
      {"a folder below a file cannot be created", "tiny.inpx/results", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RunFixture fixture;
    // tiny.inpx is the regular file the fixture wrote, so in the second row no folder can be made
    // below it.
    const std::filesystem::path output = fixture.folder.Path() / r.outputFolder;
    fixture.network->GetEvaluation().outputDir = output.string();
    // Vehicle input output is left off when the folder cannot be created, since its result file
    // would have no folder to go to.
    fixture.network->GetEvaluation().vehInputProtocol = r.created;
    ZMessaging::ScopedRecordingWriter recorder;
    ASSERT_TRUE(StartSimulation(false));
    EXPECT_EQ(runNumbers(*fixture.network), std::vector<uint32_t>{1}) << "the run went on";
    const std::vector<std::wstring> expected =
        r.created ? std::vector<std::wstring>{}
                  : std::vector<std::wstring>{L"Unable to create evaluation output directory " + output.wstring() + L"."};
    auto system = recorder->Texts(ZMessaging::MessagePriority::System);
    // Other system messages of the run are dropped. What remains must match the expected list
    // exactly: nothing for the created folder, one message for the impossible one.
    std::erase_if(system, [](const std::wstring& t) { return t.find(L"output directory") == std::wstring::npos; });
    EXPECT_EQ(system, expected);
    if (r.created) {
      EXPECT_TRUE(std::filesystem::exists(output / "tiny_001.fhz"));
    }
  }
}

}  // namespace
}  // namespace zolvan::run
