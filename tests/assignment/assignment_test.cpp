// The run start and the per-step driver of the dynamic assignment on the
// 5 x 5 test grid, in a folder of their own for the path and cost files.

#include "assignment/assignment.h"

#include "services/version_texts.h"
#include "assignment/path_file_writer.h"
#include "assignment/path_sets.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "simdata/sim_data_handler.h"
#include "tests/common/assignment_grid.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace zolvan::assignment {
namespace {

namespace fs = std::filesystem;

// Gives a test a temporary working folder, the grid network and settings for two evaluation
// intervals: 1200 s of simulation at 600 s each. Working folder, input prefix, abort flag and
// simulation second belong to the process and not to the network, so they have to be put back in
// TearDown.
class RunStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zolvan_runstart_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same number would bring old path and cost files
    // into the run.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    previousFolder_ = fs::current_path();
    fs::current_path(folder_);
    previousPrefix_ = app::GetInputPrefix();
    // An empty path file name is later filled from this prefix: town.inpx becomes town.weg.
    app::SetInputPrefix("town.inpx");
    zolvan::testing::AddAssignmentGrid(net);
    net.GetVehicleTypeManager().Insert(net.GetVehicleTypeManager().New(100));
    net.GetSimulation().simPeriod = 1200;
    settings().useDynAssign = true;
    settings().evalInt = 600;
    settings().routeGuid1Int = 300;
    settings().routeGuid2Int = 300;
    run::SetSimulationSecond(0.0);
  }
  void TearDown() override {
    // DeleteAllPathData needs net, which lives until the fixture is destroyed after TearDown. The
    // two calls below it release tables that are reached without a network and would otherwise
    // carry over into the next test.
    DeleteAllPathData(net);
    FreeVehicleTypeIndexTable();
    FahrzeugtypmengenFreigeben();
    run::SetAbortFlag(run::kAbortNone);
    run::SetSimulationSecond(0.0);
    app::SetInputPrefix(previousPrefix_);
    // The folder is left before it is deleted, since some platforms refuse to remove the current
    // one.
    fs::current_path(previousFolder_);
    fs::remove_all(folder_);
  }

  CDynamicAssignment& settings() { return net.GetDynamicAssignment(); }
  bool initialize() {
    CProgress progress;
    ZMessaging::MessageContext context;
    return DynAssign_Initialize(net, progress, context);
  }
  NodeGraph& graph() { return NodeGraph::ForNetwork(net); }
  TLink* firstEdge() { return graph().LinkNr(NodeGraph::ErsteKanteNr()); }

  CNetwork net;

 private:
  fs::path folder_;
  fs::path previousFolder_;
  std::string previousPrefix_;
};

TEST_F(RunStartTest, SettingsAtTheStartFollowThePathFile) {
  struct Case {
    const char* name;
    bool useDynAssign;
    std::string pathFile;
    bool fileExists;
    bool searchAfter;
    bool storeAfter;
    std::string pathFileAfter;
  };
  const Case cases[] = {
      {"assignment off changes nothing", false, "", false, false, false, ""},
      {"a missing path file switches both on", true, "old.weg", false, true, true, "old.weg"},
      {"an existing path file switches neither on", true, "old.weg", true, false, false, "old.weg"},
      {"an empty name switches neither on and is named after the network", true, "", false, false, false,
       "town.weg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().useDynAssign = c.useDynAssign;
    // Both switches begin as false, so a true afterwards can come from the start alone.
    settings().searchNewPaths = false;
    settings().storePathsAndVols = false;
    settings().pathFile = c.pathFile;
    fs::remove("old.weg");
    // The earlier cases built the edge graph the file's edge block describes.
    if (c.fileExists) {
      ASSERT_TRUE(WegeDateiSchreiben(net, RunPathSets(), nullptr, L"old.weg", 1.0));
    }
    // Earlier cases leave their commands on the undo stack, hence the difference and not the plain
    // count.
    const std::size_t commandsBefore = net.GetCommandProcessor().GetUndoCount();
    EXPECT_TRUE(initialize());
    EXPECT_EQ(settings().searchNewPaths, c.searchAfter);
    EXPECT_EQ(settings().storePathsAndVols, c.storeAfter);
    EXPECT_EQ(settings().pathFile, c.pathFileAfter);
    // Each change is a command the user can undo.
    const std::size_t changes =
        (c.searchAfter ? 1 : 0) + (c.storeAfter ? 1 : 0) + (c.pathFile.empty() && c.useDynAssign ? 1 : 0);
    // With a missing old.weg both switches change, giving 2 commands; with an empty name the new
    // file name alone gives 1; the other two cases give 0.
    EXPECT_EQ(net.GetCommandProcessor().GetUndoCount() - commandsBefore, changes);
  }
}

TEST_F(RunStartTest, ADamagedPathFileStopsTheStart) {
  settings().pathFile = "old.weg";
  std::ofstream("old.weg") << "no edge block\n";
  EXPECT_FALSE(initialize());
  // The file was found, though it could not be read: the two results are separate.
  EXPECT_TRUE(PathFileFound());
}

TEST_F(RunStartTest, WithoutCostFileEdgesStartWithTheirLengths) {
  // The new folder holds no town.bew, so the start goes on without it and takes the edge lengths
  // as first values.
  settings().costFile = "town.bew";
  ASSERT_TRUE(initialize());
  EXPECT_FALSE(CostFileRead());
  TLink* edge = firstEdge();
  ASSERT_NE(edge, nullptr);
  EXPECT_DOUBLE_EQ(edge->currentValue, edge->length);
  EXPECT_EQ(RunPathSets().lots.size(), net.GetManager<CParkingLot>().Size());
}

TEST_F(RunStartTest, PathsCountTheirVehiclesForPathResultsOrTheConvergenceFile) {
  struct Case {
    const char* name;
    bool pathResults;
    bool convergenceFile;
    bool counts;
  };
  const Case cases[] = {
      {"neither wanted", false, false, false},
      {"path results collected", true, false, true},
      {"convergence file written", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net.GetEvaluation().pathResActive = c.pathResults;
    net.GetEvaluation().convergenceWriteFile = c.convergenceFile;
    ASSERT_TRUE(initialize());
    EXPECT_EQ(RunPathSets().settings.countVehicleTypes, c.counts);
  }
}

TEST_F(RunStartTest, PathDataGoesWithARemovedParkingLot) {
  ASSERT_TRUE(initialize());
  ASSERT_FALSE(RunPathSets().lots.empty());
  ASSERT_TRUE(net.RemoveObject(*net.GetManager<CParkingLot>().GetNoThrow(1), "Delete parking lot"));
  // Path data refers to lots, so deleting lot 1 through the network must leave no entry behind.
  EXPECT_TRUE(RunPathSets().lots.empty());
}

TEST_F(RunStartTest, TheCostFileWrittenAtTheEndIsReadByTheNextStart) {
  settings().costFile = "town.bew";
  ASSERT_TRUE(initialize());
  // Record 1 is the second interval, 600 to 1200 s. The file has to carry its value through the
  // next start, which sets up the records again.
  firstEdge()->intervalRecords[1].newValue = 42.0;
  ASSERT_TRUE(DynAssign_WriteCostFile(net));
  ASSERT_TRUE(fs::exists("town.bew"));

  ASSERT_TRUE(initialize());
  EXPECT_TRUE(CostFileRead());
  // What the last run measured is the previous iteration's value now.
  EXPECT_DOUBLE_EQ(firstEdge()->intervalRecords[1].oldValue, 42.0);
}

TEST_F(RunStartTest, IntervalsOfZeroOrLessAreRefused) {
  struct Case {
    const char* name;
    int32_t evalInt;
    int32_t guidanceInterval;
    bool starts;
  };
  // routeGuid1Int keeps its 300 from SetUp, so evalInt and routeGuid2Int decide the outcome.
  const Case cases[] = {
      {"evaluation interval 0", 0, 0, false},
      {"negative evaluation interval", -600, 0, false},
      {"negative guidance interval", 600, -60, false},
      {"guidance interval 0", 600, 0, false},
      {"all positive", 600, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().evalInt = c.evalInt;
    settings().routeGuid2Int = c.guidanceInterval;
    EXPECT_EQ(initialize(), c.starts);
    // The time step does not divide by them either.
    settings().useMatrices = true;
    // useMatrices is on for this call because the time step does nothing without matrices or trip
    // chains, and the intervals would not be put to the test.
    DynAssign_TimeStep(net);
    settings().useMatrices = false;
    // A flag raised in this case would otherwise reach the next one.
    run::SetAbortFlag(run::kAbortNone);
  }
}

TEST_F(RunStartTest, TheTimeStepMeasuresOnWholeSecondsAtIntervalBoundaries) {
  ASSERT_TRUE(initialize());
  struct Case {
    const char* name;
    bool matrices;
    bool tripChains;
    double second;
    bool measured;
  };
  // 600.4 cut to whole seconds would be 600 and look like a boundary; 300 is whole but lies half
  // an interval in.
  const Case cases[] = {
      {"t = 0 is a boundary", true, false, 0.0, true},
      {"trip chains alone drive it", false, true, 600.0, true},
      {"a whole second within an interval", true, false, 300.0, false},
      {"not a whole second, even at a boundary", true, false, 600.4, false},
      {"without matrices and trip chains nothing", false, false, 600.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().useMatrices = c.matrices;
    settings().useTripChains = c.tripChains;
    TLink* edge = firstEdge();
    // 7.0 is a value no measurement gives here, so 0.01 afterwards shows that one took place.
    for (TEdgeIntervalRecord& record : edge->intervalRecords) record.newValue = 7.0;
    run::SetSimulationSecond(c.second);
    DynAssign_TimeStep(net);
    // Nobody drove: a measurement gives the edge 0.01.
    EXPECT_EQ(edge->intervalRecords[0].newValue == 0.01, c.measured);
  }
}

TEST_F(RunStartTest, AnAbortRaisedWhileTheDemandIsInsertedStopsTheRun) {
  settings().useMatrices = true;
  run::SetAbortFlag(run::kAbortRun);
  EXPECT_FALSE(DynAssign_InsertDemand(net));
  // The flag stays raised, so callers further up can still see the abort.
  EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
}

}  // namespace
}  // namespace zolvan::assignment
