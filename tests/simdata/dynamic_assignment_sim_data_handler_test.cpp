/*
 * Exercises the dynamic-assignment handler and the graph distance handler against small networks
 * built in each test. The tests of a run's end set up path and cost files in a temporary folder,
 * call FinishSimulation, and then read the outcome from the folder, the message bus or the
 * execution mode. Its argument tells a completed run from one cut short, and costs and file copies
 * are written for a completed run. The bus answerer, the execution mode and the automation flag
 * outlive a single test, so the scope object that sets up the files also puts these back. The
 * remaining tests ask the handler directly for records, vehicles, travel times and the convergence
 * result.
 */
#include "assignment/dynamic_assignment_sim_data_handler.h"

#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "common/global_run.h"
#include "demand/matrix.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/link_graph.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_events.h"
#include "platform/zutils/text_conversion.h"
#include "run/execution.h"
#include "simdata/node_sim_data.h"
#include "tests/common/german_texts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::simdata {
namespace {

namespace fs = std::filesystem;

// A handler whose convergence conditions hold or not as the test says.
class ConvergingHandler : public CDynamicAssignmentSimDataHandlerImpl {
 public:
  using CDynamicAssignmentSimDataHandlerImpl::CDynamicAssignmentSimDataHandlerImpl;
  // Read at each call, so a test may set it after constructing the handler, as long as it does so
  // before FinishSimulation.
  bool converged = false;

 protected:
  // Replaces the judgement on measured values, so the message and the question can be tested
  // without a graph or any traffic.
  bool AllConvergenceConditionsMet() const override { return converged; }
};

// Path and cost files of an assignment in a folder of their own; questions
// answered with `answer` and counted.
class FinishScope {
 public:
  // The process id keeps test programs running side by side out of each other's folder. Two scopes
  // alive at once in one process would share it, so a test holds one at a time.
  FinishScope() : folder_(fs::temp_directory_path() / ("zolvan_dynassign_" + std::to_string(getpid()))) {
    // A folder left by an earlier process with the same id would otherwise add stray copies and
    // shift the next copy number.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    CDynamicAssignment& assignment = network.GetDynamicAssignment();
    assignment.useDynAssign = true;
    assignment.useMatrices = true;
    assignment.pathFile = (folder_ / "net.weg").string();
    assignment.costFile = (folder_ / "net.bew").string();
    // With ten runs planned, further runs remain after the first, which the question about
    // cancelling them depends on.
    network.GetSimulation().numRuns = 10;
    // The answerer keeps a pointer to this scope, so the scope has to stay at its address and take
    // the answerer back before it dies.
    ZMessaging::MessageBus::Instance().SetAnswerer([this](const ZMessaging::Question& question) {
      asked.push_back(question.message->Get());
      // Looked up when the question comes, so a test can still change the answer after the scope
      // is built.
      return answer;
    });
  }
  ~FinishScope() {
    // Taken back first, since a question asked after this object is gone would write into a dead
    // list.
    ZMessaging::MessageBus::Instance().SetAnswerer({});
    // Both settings are global to the process; left as they are, they would carry over into the
    // next test or table row.
    run::SetExecutionMode(run::ModeIdle);
    run::SetAutomationRunFlag(false);
    fs::remove_all(folder_);
  }
  // A copy would leave the answerer pointing at the original, and both destructors would delete
  // the same folder.
  FinishScope(const FinishScope&) = delete;
  FinishScope& operator=(const FinishScope&) = delete;

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // handler looks at the file. An existing file is overwritten.
  void write(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets the tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A missing file reads as an empty string, just like an empty one, so its existence has to be
  // checked through files().
  std::string read(const std::string& name) const {
    std::ifstream in(folder_ / name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  CNetwork network;
  int answer = ZMessaging::kDefaultAnswer;
  std::vector<std::wstring> asked;

 private:
  fs::path folder_;
};

// Compares whole message texts; a message that merely contains the text does not count.
bool logged(const ZMessaging::RecordingWriter& writer, const std::wstring& text) {
  for (const auto& m : writer.Messages())
    if (m.text == text) return true;
  return false;
}

TEST(DynamicAssignmentSimDataHandler, ConvergenceIsReportedAndMayEndTheMultiRun) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  constexpr int kYes = 0;
  constexpr int kNo = 1;
  struct Row {
    const char* why;
    bool demand, storeCosts, converged, automatedSingleRun;
    uint32_t runs;
    int answer;
    bool message, question, stopped;
  };
  // The first row meets each condition, and the later ones take one away. The client's row differs
  // from the row of the last run only in the automation flag, which alone silences the message.
  const Row rows[] = {
      {"converged before the last run, yes: the runs end", true, true, true, false, 10, kYes, true, true, true},
      {"converged before the last run, no: the runs go on", true, true, true, false, 10, kNo, true, true, false},
      {"converged in the last run: no question", true, true, true, false, 1, kYes, true, false, false},
      {"not converged", true, true, false, false, 10, kYes, false, false, false},
      {"costs not stored", true, false, true, false, 10, kYes, false, false, false},
      {"a client's single run", true, true, true, true, 1, kYes, false, false, false},
      {"no matrix or trip-chain demand", false, true, true, false, 10, kYes, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A new scope for each row starts with an empty list of questions and resets the run state of
    // the row before.
    FinishScope scope;
    ZMessaging::ScopedRecordingWriter recorder;
    scope.network.GetDynamicAssignment().useMatrices = r.demand;
    scope.network.GetDynamicAssignment().storeCosts = r.storeCosts;
    scope.network.GetSimulation().numRuns = r.runs;
    scope.answer = r.answer;
    run::SetAutomationRunFlag(r.automatedSingleRun);
    // The run has to be active beforehand; starting from idle, the check for a stopped run would
    // hold whatever the handler did.
    run::SetExecutionMode(run::ModeSimulationContinuous);
    ConvergingHandler handler(scope.network);
    handler.converged = r.converged;
    handler.FinishSimulation(false);
    EXPECT_EQ(logged(*recorder, kConvergenceReachedText), r.message);
    // Has to abort on a mismatch, because the text check below reads the first question.
    ASSERT_EQ(scope.asked.size(), r.question ? 1u : 0u);
    if (r.question) {
      EXPECT_EQ(scope.asked[0], std::wstring(kConvergenceReachedText) + L"\n" + kCancelFurtherRunsText);
    }
    // Compares both ways, so a row that should go on also fails if the mode drops to idle.
    EXPECT_EQ(run::GetExecutionMode() == run::ModeIdle, r.stopped);
  }
}

TEST(DynamicAssignmentSimDataHandler, CopiesKeepTheInitialFilesAndNumberEachRun) {
  FinishScope scope;
  scope.network.GetDynamicAssignment().createFileCopies = true;
  scope.network.GetDynamicAssignment().storeCosts = false;  // the copies alone
  scope.write("net.weg", "initial paths");
  scope.write("net.bew", "initial costs");
  CDynamicAssignmentSimDataHandlerImpl handler(scope.network);

  handler.FinishSimulation(false);
  EXPECT_EQ(scope.files(), (std::vector<std::string>{"net.bew", "net.weg"})) << "a run cut short copies nothing";

  // The first completed run finds no copies and makes two pairs: number 0 keeps the initial files,
  // number 1 belongs to the run.
  handler.FinishSimulation(true);
  EXPECT_EQ(scope.files(), (std::vector<std::string>{"net.bew", "net.weg", "net_000.bew", "net_000.weg", "net_001.bew",
                                                     "net_001.weg"}));
  EXPECT_EQ(scope.read("net_000.weg"), "initial paths");
  // Copies exist by now, so one more pair is added: 6 files become 8, the new ones numbered 2.
  handler.FinishSimulation(true);
  EXPECT_EQ(scope.files().size(), 8u);
  EXPECT_EQ(scope.read("net_002.bew"), "initial costs");

  // Changed on the network the handler already refers to; the setting counts at the end of a run,
  // not at construction.
  scope.network.GetDynamicAssignment().createFileCopies = false;
  handler.FinishSimulation(true);
  EXPECT_EQ(scope.files().size(), 8u) << "without the flag no copies";
}

TEST(DynamicAssignmentSimDataHandler, ARunWithoutTheAssignmentLeavesItsFilesAlone) {
  FinishScope scope;
  scope.network.GetDynamicAssignment().useDynAssign = false;  // matrices still named
  scope.network.GetDynamicAssignment().createFileCopies = true;
  scope.write("net.weg", "paths of the last assignment");
  scope.write("net.bew", "costs of the last assignment");
  CDynamicAssignmentSimDataHandlerImpl handler(scope.network);
  // Passes a completed run on purpose, as one cut short would leave the files alone in any case.
  handler.FinishSimulation(true);
  EXPECT_EQ(scope.files(), (std::vector<std::string>{"net.bew", "net.weg"}));
  EXPECT_EQ(scope.read("net.weg"), "paths of the last assignment");
  EXPECT_EQ(scope.read("net.bew"), "costs of the last assignment");
}

TEST(DynamicAssignmentSimDataHandler, NextCopyNumberFollowsTheHigherOfBothFiles) {
  FinishScope scope;
  scope.network.GetDynamicAssignment().createFileCopies = true;
  scope.network.GetDynamicAssignment().storeCosts = false;  // the copies alone
  scope.write("net.weg", "paths");
  // The single copy present has number 4, so the run gets 5, although numbers 0 to 3 are free.
  scope.write("net_004.weg", "old copy");
  CDynamicAssignmentSimDataHandlerImpl handler(scope.network);
  handler.FinishSimulation(true);
  EXPECT_EQ(scope.files(), (std::vector<std::string>{"net.weg", "net_004.weg", "net_005.weg"}))
      << "no copy 0 once copies exist; a missing cost file is not copied";
}

TEST(DynamicAssignmentSimDataHandler, ACompletedRunStoresItsCostsBetweenTheCopies) {
  FinishScope scope;
  scope.network.GetDynamicAssignment().createFileCopies = true;
  // Costs are measured on the assignment's graph; without it the last file stays.
  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(scope.network, nullptr, true));
  scope.write("net.bew", "initial costs");
  CDynamicAssignmentSimDataHandlerImpl handler(scope.network);
  handler.FinishSimulation(false);
  EXPECT_EQ(scope.read("net.bew"), "initial costs") << "a run cut short stores nothing";

  handler.FinishSimulation(true);
  // Shows the order of steps: copy 0 is taken before the new costs overwrite the file, and copy 1
  // after it.
  EXPECT_EQ(scope.read("net_000.bew"), "initial costs");
  const std::string written = scope.read("net.bew");
  // A result of 0 from rfind with start position 0 means that the text begins with this word.
  EXPECT_EQ(written.rfind("Linksanzahl", 0), 0u) << written;
  EXPECT_NE(written.find("\nZeitintervall        600\n"), std::string::npos) << written;
  EXPECT_EQ(scope.read("net_001.bew"), written) << "the copy of the run holds what it stored";
}

TEST(DynamicAssignmentSimDataHandler, NodeRecordsAndTheirQueueCounters) {
  CNetwork network;
  CDynamicAssignmentSimDataHandlerImpl handler(network);
  CNode node;
  EXPECT_EQ(handler.GetNodeSimData(node), nullptr);
  EXPECT_EQ(handler.GetNodeQueueCounters(node), nullptr);
  CNodeSimData record;
  // The node is given the address of a local record, which is destroyed before the node; hence the
  // pointer is cleared at the end.
  node.SetSimData(&record);
  EXPECT_EQ(handler.GetNodeSimData(node), &record);
  EXPECT_EQ(handler.GetNodeQueueCounters(node), &record.GetQueueCounters());
  node.SetSimData(nullptr);
}

TEST(DynamicAssignmentSimDataHandler, EveryDemandHasItsRecordForTheRun) {
  CNetwork network;
  for (uint32_t number : {1u, 2u}) network.GetManager<CDynAssignDemand>().Insert(network.GetManager<CDynAssignDemand>().New(number));
  CDynamicAssignmentSimDataHandlerImpl handler(network);
  CProgress progress;
  ZMessaging::MessageContext context;
  // The records looked up below exist only after this call succeeds, and ClearSimData detaches
  // them again.
  ASSERT_TRUE(handler.InitSimData(0, progress, context));
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>()) {
    const demand::CDynAssignDemandSimData* record = demand::GetDynAssignDemandSimData(demand);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vehicleCount, 0u);
    EXPECT_TRUE(record->zones.empty());
  }
  handler.ClearSimData();
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>())
    EXPECT_EQ(demand::GetDynAssignDemandSimData(demand), nullptr);
}

TEST(DynamicAssignmentSimDataHandler, AGuidancePathStartsAtItsVehicle) {
  CNetwork network;
  CDynamicAssignmentSimDataHandlerImpl handler(network);
  kernel::TFahrzeug* car = kernel::CreateLaneElement(CNetObjectRef(), kernel::kKindCar, 77);
  // The path carries just the number 77, not a pointer, so the vehicle has to be registered under
  // its number to be found.
  kernel::EnterInNumberMap(*car);
  TWeg path;
  path.originType = assignment::kPathOriginRouteGuidance;
  path.originNumber = 77;
  EXPECT_EQ(handler.GetPathVehicle(path), car);
  path.originType = assignment::kPathOriginParkingLot;
  EXPECT_EQ(handler.GetPathVehicle(path), nullptr) << "a lot's path with the same number";
  kernel::VehicleLifetimeManager::Freigeben(car, false);
  // The release pools the element; outside a run nothing else empties the pools.
  testing::ResetKernelRunState();
}

TEST(DynamicAssignmentSimDataHandler, APathTellsTheTravelTimeMeasuredPerInterval) {
  CNetwork network;
  const CDynamicAssignmentSimDataHandlerImpl handler(network);
  TWeg path;
  path.originType = assignment::kPathOriginParkingLot;
  // Intervals are asked for from 1 but stored from 0: interval 1 reads the entry with 610,
  // interval 2 the one without a count, and interval 3 lies past the end.
  path.intervals.resize(2);
  path.intervals[0].travelTime = 610.0f;
  path.intervals[0].travelTimeCount = 1;
  path.intervals[1].storedTravelTime = 120.0f;
  struct Row {
    const char* why;
    int32_t originType;
    uint32_t interval;
    double travelTime;
  };
  const Row rows[] = {
      {"a vehicle that started in interval 1 was measured", assignment::kPathOriginParkingLot, 1, 610.0},
      {"nobody of interval 2 arrived; the stored time is not a measurement", assignment::kPathOriginParkingLot, 2,
       -1.0},
      {"beyond the path's records", assignment::kPathOriginParkingLot, 3, -1.0},
      {"intervals count from 1", assignment::kPathOriginParkingLot, 0, -1.0},
      {"a path without origin", 0, 1, -1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    path.originType = r.originType;
    EXPECT_DOUBLE_EQ(handler.GetPathTravelTime(path, r.interval), r.travelTime);
  }
}

// The convergence test at the end of a run works on the run's path sets and
// leaves nothing behind: no handler of the assignment stays listening.
TEST(DynamicAssignmentSimDataHandler, ConvergenceIsJudgedOnTheRunsMeasures) {
  // The using-declaration makes the protected judgement public, so the real one runs here instead
  // of a preset result.
  class Exposed : public CDynamicAssignmentSimDataHandlerImpl {
   public:
    using CDynamicAssignmentSimDataHandlerImpl::AllConvergenceConditionsMet;
    using CDynamicAssignmentSimDataHandlerImpl::CDynamicAssignmentSimDataHandlerImpl;
  };
  CNetwork network;
  CDynamicAssignment& settings = network.GetDynamicAssignment();
  NodeGraph& graph = NodeGraph::ForNetwork(network);
  graph.AddNode(1);
  graph.AddNode(2);
  // The last two values, 4 and 9, give the change of 5 vehicles that the rows set against their
  // threshold.
  graph.AddEdge(1, 2, {})->intervalRecords.assign(1, TEdgeIntervalRecord{10.0, 10.0, 4, 9});
  const Exposed handler(network);
  struct Row {
    const char* why;
    bool volumeCriterion;
    double threshold;
    bool met;
  };
  // With no criterion switched on the result is false, not true for want of a failing one. The
  // comparison is strict: 5 is not below 5.0, but it is below 5.5.
  const Row rows[] = {{"no condition configured", false, 0.0, false},
                      {"a change of 5 vehicles is not below 5", true, 5.0, false},
                      {"below 5.5", true, 5.5, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    settings.convVolEdges = r.volumeCriterion;
    settings.convVolEdgesVal = r.threshold;
    EXPECT_EQ(handler.AllConvergenceConditionsMet(), r.met);
    EXPECT_EQ(CNodeGraphEvents::Source().GetListenerCount(), 0u) << "a listener left behind";
  }
  graph.Clear();
}

TEST(GGraphDynamicDataHandler, DistancesFollowTheNetwork) {
  CNetwork network;
  testing::AddTwoLinksWithConnector(network);
  const CGGraphDynamicDataHandlerImpl handler(network);
  const double across = handler.Distance(1, 10.0, 2, 50.0);
  EXPECT_GT(across, 80.0) << "from link 1 over the connector onto link 2";
  // On one link the distance is the difference of the positions, 60 - 10 = 50.
  EXPECT_DOUBLE_EQ(handler.Distance(1, 10.0, 1, 60.0), 50.0);
  EXPECT_EQ(handler.Distance(9, 0.0, 1, 50.0), GGraph::kNoPath) << "unknown link";
}

TEST(DynamicAssignmentSimDataHandler, FileCopyNamesCarryAThreeDigitNumber) {
  EXPECT_EQ(FileCopyName(L"/data/town.weg", 7), L"/data/town_007.weg");
  EXPECT_EQ(FileCopyName(L"/data/town.bew", 0), L"/data/town_000.bew");
}

}  // namespace
}  // namespace zolvan::simdata
