/*
 * Exercises the handler that answers queries about paths, edge values and convergence, and that
 * reads path and cost files back into memory. The first fixture places paths directly in the path
 * sets and sets interval records by hand, so expected values can be computed from a few numbers.
 * The second builds a grid with its node graph, writes real files to a temporary folder and lets
 * the handler load them into separate path sets or reset records. A handler works on the network
 * and path sets given to its constructor, so both must outlive it.
 */
#include "assignment/dynamic_data_handler.h"

#include "assignment/assignment.h"
#include "assignment/cost_file.h"
#include "assignment/edge_values.h"
#include "assignment/path_file_writer.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/protocol_writer.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/async_task.h"
#include "simdata/lane_sim_data.h"
#include "tests/assignment/path_fixture.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/global_run.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace zolvan::assignment {
namespace {

// Lot 10 ends at 15 m on link 1, lot 50 lies around 120 m of it; edge 1
// covers link 1 from 0 to 200 m.
class DynamicDataHandlerTest : public zolvan::testing::PathFixture {
 protected:
  // The base fixture has to run first, because link1, the graph and the path sets used here come
  // from it. A period of 1200 s with intervals of 600 s gives two intervals, matching the two
  // records that Add creates.
  void SetUp() override {
    PathFixture::SetUp();
    net.GetSimulation().simPeriod = 1200;
    net.GetDynamicAssignment().evalInt = 600;
    // The lot begins at 115 m and is 10 m long, so its middle is at 120 m, the point the expected
    // path lengths use.
    lot50 = zolvan::testing::AddParkingLot(net, 50, ParkingLotTypeZoneConnector, link1, 115.0, 10.0, 100);
    e1 = graph.AddEdge(1, 2, {{link1, 0.0, 200.0}});
    e1->length = 200.0;
  }
  // A path from lot 10 to lot `lot` over `edges`, with two interval records.
  TWeg* Add(uint32_t lot, const std::vector<TLink*>& edges) {
    // Lot 10 must already have a path set, as the result of FindLot is dereferenced unchecked.
    CPathDynamicData& origin = *pathSets().FindLot(10);
    std::unique_ptr<TWeg> p = path(edges);
    p->intervals.assign(2, TWegIntervall{});
    // Taken before the call, which receives the unique_ptr itself and takes the path over on
    // success. The returned pointer is then valid as long as the path set keeps the path.
    TWeg* raw = p.get();
    EXPECT_GT(CreateNewPath(pathSets(), origin, kPathOriginParkingLot, 10, lot, p, 0), 0);
    return raw;
  }
  TLink* e1 = nullptr;
  CParkingLot* lot50 = nullptr;
};

TEST_F(DynamicDataHandlerTest, PathQueriesAnswerFromTheRecords) {
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, pathSets(), nullptr);
  TWeg* p = Add(50, {e1});
  const PathReference ref{p, nullptr};
  // Queries count intervals from 1, so record 0 answers for interval 1. Record 1 keeps its initial
  // values and therefore has no stored travel time, and interval 3 has no record at all.
  p->intervals[0].volume = 2.9;
  p->intervals[0].storedTravelTime = 12.0f;
  EXPECT_TRUE(handler.HasPaths());
  EXPECT_EQ(handler.GetPathIntervalVolume(ref, 1), 2) << "truncated";
  EXPECT_TRUE(handler.HasPathStoredTravelTime(ref, 1));
  EXPECT_FALSE(handler.HasPathStoredTravelTime(ref, 2)) << "not in the file";
  EXPECT_FALSE(handler.HasPathStoredTravelTime(ref, 3)) << "beyond the records";
  EXPECT_DOUBLE_EQ(handler.GetPathLength(ref), 105.0) << "from the end of lot 10 at 15 m to 120 m";
  EXPECT_EQ(handler.GetPathDestination(ref), lot50);
  EXPECT_EQ(handler.GetPathStartParkingLot(ref), lot10);
  EXPECT_EQ(handler.GetPathStartDecision(ref), nullptr);
  EXPECT_EQ(handler.GetParkingLotPaths(10).size(), 1u);
  EXPECT_TRUE(handler.GetDecisionPaths(7).empty()) << "no path set";

  // A reference without a path gets neutral answers instead of being followed: 0 for volume and
  // length, false for unconverged, and -1 for the travel time, which cannot be mistaken for a real
  // one.
  const PathReference none;
  EXPECT_EQ(handler.GetPathIntervalVolume(none, 1), 0);
  EXPECT_DOUBLE_EQ(handler.GetPathStoredTravelTime(none, 1), -1.0);
  EXPECT_DOUBLE_EQ(handler.GetPathLength(none), 0.0);
  EXPECT_FALSE(handler.IsPathUnconverged(none));
}

TEST_F(DynamicDataHandlerTest, PathCostChangeAgainstThePathCriterion) {
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, pathSets(), nullptr);
  // The limit is a percentage of the earlier value: 100 to 104 is a change of 4 % and passes, 100
  // to 106 is 6 % and does not. From 0 no percentage can be formed, so a rise to 1 counts as
  // unconverged, while 0 to 0 counts as converged.
  net.GetDynamicAssignment().convTravTmPathsVal = 5.0;
  TWeg* p = Add(50, {e1});
  const PathReference ref{p, nullptr};
  struct Case {
    const char* name;
    double before;
    double after;
    bool unconverged;
  };
  for (const Case& c : std::vector<Case>{{"4 % is within 5 %", 100.0, 104.0, false},
                                         {"6 % is not", 100.0, 106.0, true},
                                         {"from nothing to something", 0.0, 1.0, true},
                                         {"both nothing", 0.0, 0.0, false}}) {
    SCOPED_TRACE(c.name);
    e1->intervalRecords.assign(2, TEdgeIntervalRecord{c.before, c.before, 0, 0});
    // Interval 1 keeps equal old and new values, so the change in interval 2 alone must make the
    // path unconverged.
    e1->intervalRecords[1].newValue = c.after;
    EXPECT_EQ(handler.IsPathUnconverged(ref), c.unconverged);
    // The edge counts with its full value, although the path covers just 105 m of its 200 m.
    EXPECT_DOUBLE_EQ(handler.GetPathNewEdgeValue(ref, 2), c.after);
  }
}

TEST_F(DynamicDataHandlerTest, ConvergenceComparesStrictly) {
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, pathSets(), nullptr);
  CDynamicAssignment& settings = net.GetDynamicAssignment();
  EXPECT_FALSE(handler.IsConvergenceCheckOn());
  EXPECT_TRUE(handler.IsConverged()) << "no criterion";
  // The handler is given no graph, only the network, so the edge must be added to the graph that
  // belongs to this network. This local name hides the fixture's member.
  NodeGraph& graph = NodeGraph::ForNetwork(net);
  graph.AddNode(1);
  graph.AddNode(2);
  TLink* edge = graph.AddEdge(1, 2, {});
  // The value stays at 10 while the volume goes from 4 to 9, a change of 5. With both criteria
  // switched on, the volume therefore decides alone: a limit of 5.0 is not met, since the change
  // must be below it, and 5.5 is.
  edge->intervalRecords.assign(1, TEdgeIntervalRecord{10.0, 10.0, 4, 9});
  settings.convTravTmPaths = true;
  settings.convVolEdges = true;
  settings.convVolEdgesVal = 5.0;
  EXPECT_FALSE(handler.HasPathValueChange());
  EXPECT_TRUE(handler.HasEdgeVolumeChange());
  EXPECT_FALSE(handler.IsConverged()) << "a change of 5 vehicles is not below 5";
  settings.convVolEdgesVal = 5.5;
  EXPECT_TRUE(handler.IsConverged());
  // Removes the edge from the network's graph again; the edge pointer must not be used after this.
  graph.Clear();
}

// A path made by route guidance starts where its vehicle is now and leads to
// the vehicle's destination lot; no origin's path set lists it.
TEST_F(DynamicDataHandlerTest, RouteGuidancePathAnswersFromItsVehicle) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, pathSets(), nullptr);
  kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
  ASSERT_NE(car, nullptr);
  simdata::CLaneSimData lane(link1->GetLane(1), 1, CNetObjectRef());
  car->lane = &lane;
  car->position = 42.0;
  car->simVehicle->parkingDestination = lot50;
  // The path never enters a path set and stays owned by the test, which is why the list for lot 10
  // is expected to be empty further down.
  std::unique_ptr<TWeg> guided = path({e1}, kPathOriginRouteGuidance);
  // The path knows its vehicle by number, not by pointer. Once the vehicle is released the lookup
  // finds nothing, and the queries can report that instead of following a dangling pointer.
  guided->originNumber = static_cast<uint32_t>(car->number);
  const PathReference ref{guided.get(), nullptr};

  CLink* link = nullptr;
  double position = -1.0;
  handler.GetPathStart(ref, link, position);
  EXPECT_EQ(link, link1);
  EXPECT_DOUBLE_EQ(position, 42.0);
  EXPECT_EQ(handler.GetPathDestination(ref), lot50);
  EXPECT_DOUBLE_EQ(handler.GetPathLength(ref), 78.0) << "from the vehicle at 42 m to lot 50 at 120 m";
  EXPECT_TRUE(handler.GetParkingLotPaths(10).empty());

  // The lane object lives on this test's stack, so the vehicle is detached from it before being
  // released.
  car->lane = nullptr;
  kernel::VehicleLifetimeManager::Freigeben(car, false);
  // Both outputs are set back to marker values, otherwise results left from the first call would
  // look like an answer.
  link = nullptr;
  position = -1.0;
  handler.GetPathStart(ref, link, position);
  EXPECT_EQ(link, nullptr) << "the vehicle has gone: outputs unchanged";
  EXPECT_DOUBLE_EQ(position, -1.0);
  EXPECT_EQ(handler.GetPathDestination(ref), nullptr);
  // The released records wait in the reserves; they go as at a run's end.
  zolvan::testing::ResetKernelRunState();
}

// The grid with its node graph, evaluation intervals of 600 s over 1200 s
// and its files in a folder of the test's own.
class DynamicDataHandlerGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid = zolvan::testing::AddAssignmentGrid(net);
    net.GetSimulation().simPeriod = 1200;
    net.GetDynamicAssignment().evalInt = 600;
    // The grid must be complete before this call, because the nodes and edges are derived from the
    // network.
    ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
    // Process id and test name keep test programs running side by side out of each other's files.
    folder = std::filesystem::temp_directory_path() /
             ("zolvan_dyn_data_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    net.GetDynamicAssignment().costFile = (folder / "net.bew").string();
    net.GetDynamicAssignment().pathFile = (folder / "net.weg").string();
  }
  // Runs after a failed test as well, so the folder does not stay behind.
  void TearDown() override {
    FahrzeugtypmengenFreigeben();
    std::filesystem::remove_all(folder);
  }

  // The path sets of every lot with one path from lot 1 to lot 2 (over
  // edge 1 -> 2, the turn in node 2 and edge 2 -> 3), written to the path file.
  void WritePathFile() {
    CProgress progress;
    ZMessaging::MessageContext context;
    // Creates the path sets of the lots; FindLot(1) below is dereferenced and depends on it.
    ASSERT_TRUE(DynAssign_InitParkingLots(net, written, progress, context));
    // Two intervals, from 1200 s divided by 600 s.
    written.settings.intervalCount = 2;
    const NodeGraph& graph = NodeGraph::ForNetwork(net);
    // A path lists its edges in driving order, with the turn inside node 2 between the two road
    // edges. If the graph lacks one of them, at(0) throws instead of reading past the end.
    const std::vector<uint32_t> edges = {static_cast<uint32_t>(graph.KantenZwischenKnoten(1, 2).at(0)->number),
                                         static_cast<uint32_t>(graph.AbbiegeImKnoten(2, 1, 3).at(0)->number),
                                         static_cast<uint32_t>(graph.KantenZwischenKnoten(2, 3).at(0)->number)};
    std::unique_ptr<TWeg> p =
        BaueWeg(graph, written.settings, edges, grid.lots[0]->GetLink()->GetNo(), grid.lots[1]->GetLink()->GetNo(),
                ParkingLotPathPosition(*grid.lots[0]), ParkingLotPathPosition(*grid.lots[1]));
    ASSERT_NE(p, nullptr);
    ASSERT_GT(CreateNewPath(written, *written.FindLot(1), kPathOriginParkingLot, 1, 2, p, 0), 0);
    // The name equals the pathFile setting from SetUp, so the handler later finds this file
    // through the network.
    ASSERT_TRUE(WegeDateiSchreiben(net, written, nullptr, (folder / "net.weg").wstring(), 0.5));
  }
  static std::size_t LotPathCount(const PathSets& sets) {
    std::size_t count = 0;
    for (const auto& lot : sets.lots)
      for (const TParkpZiel& destination : lot->destinations) count += destination.paths.size();
    return count;
  }

  CNetwork net;
  zolvan::testing::AssignmentGrid grid;
  std::filesystem::path folder;
  PathSets written;
};

// The read prepares the lots' path sets itself, so it fills empty ones; as a
// task it gives the same result.
TEST_F(DynamicDataHandlerGridTest, ThePathFileIsReadIntoEmptyPathSets) {
  WritePathFile();
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "as a task" : "in the caller");
    // Separate from written, so a path found here can only have come from the file. It is declared
    // before the handler, which fills it by reference and must be destroyed first.
    PathSets into;
    CDynamicAssignmentDynamicDataHandlerImpl handler(net, into, nullptr);
    CProgress progress;
    EXPECT_TRUE(async ? handler.ReadPathFileAsync(true) : handler.ReadPathFile(progress, true));
    // Lots without a path get a path set too, hence the comparison with all lots of the grid.
    EXPECT_EQ(into.lots.size(), grid.lots.size());
    EXPECT_EQ(LotPathCount(into), 1u);
    EXPECT_EQ(handler.GetParkingLotPaths(1).size(), 1u);
  }
  std::filesystem::remove(folder / "net.weg");
  PathSets into;
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, into, nullptr);
  EXPECT_FALSE(handler.ReadPathFileAsync(true)) << "without a file the task fails";
}

// Cancels the running task when the path file's read begins, as a user
// would while its progress shows; the read then stops at its next test.
class CancelWhenTheReadBegins : public ZMessaging::ProtocolWriter {
 public:
  CancelWhenTheReadBegins()
      : ProtocolWriter(0x7a31, ZMessaging::MessagePriority::Exception, ZMessaging::MessagePriority::Debug, false) {}
  void WriteMessage(const ZMessaging::MessageContext*, ZMessaging::MessagePriority, ZMessaging::MessageTime,
                    const ZMessaging::Message& message) override {
    // The cancel call stands first so that it is made for each matching message, and a success
    // once noted is not overwritten by a later false. The search is for German text, so the test
    // using this writer has to switch to those texts.
    if (message.Get().find(L"wird gelesen") != std::wstring::npos) cancelled = CancelRunningAsyncTask() || cancelled;
  }
  bool cancelled = false;
};

TEST_F(DynamicDataHandlerGridTest, OnlyTheReadAsATaskCanBeCancelled) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  WritePathFile();
  auto owned = std::make_unique<CancelWhenTheReadBegins>();
  // The bus becomes the owner in the next step, so this pointer is kept for reading the flag and
  // for removing the writer.
  CancelWhenTheReadBegins* user = owned.get();
  ZMessaging::MessageBus::Instance().AddWriter(std::move(owned));
  PathSets into;
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, into, nullptr);
  CProgress progress;
  EXPECT_TRUE(handler.ReadPathFile(progress, true)) << "no task runs: nothing to cancel";
  EXPECT_FALSE(user->cancelled);
  EXPECT_FALSE(handler.ReadPathFileAsync(true));
  EXPECT_TRUE(user->cancelled);
  // The read in the caller had succeeded on these same path sets, yet after the cancelled one no
  // lot path is left.
  EXPECT_EQ(LotPathCount(into), 0u);
  // Must come last, since user belongs to the bus and is not to be used once removed. The checks
  // above are non-fatal, so this line is reached even when one of them fails.
  ZMessaging::MessageBus::Instance().RemoveWriter(user);
}

// Kind 0 of this network's node graph reads the cost file's values again;
// other kinds and other networks leave them.
TEST_F(DynamicDataHandlerGridTest, TheNodeGraphAsksToReadTheEdgeEvaluationsAgain) {
  NodeGraph& graph = NodeGraph::ForNetwork(net);
  ResetEdgeIntervalRecords(graph, 2);
  TLink* first = graph.LinkNr(1);
  // The second field is the new value, so 41.5 is what a successful reload must bring back for
  // interval 2. It is written to the cost file before the loop wipes the records.
  first->intervalRecords[1] = {3.0, 41.5, 2, 6};
  ASSERT_TRUE(BewertungsDateiSchreibeBewertungen(net));
  CNetwork other;
  // Not called directly below: its existence is what makes the broadcast lead to a reload.
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, written, nullptr);
  struct Case {
    const char* name;
    const CNetworkBase* network;
    int32_t kind;
    double value;
  };
  const Case cases[] = {{"another kind", &net, 1, 0.01},
                        {"another network", &other, CNodeGraphEvent::kEdgeEvaluationsChanged, 0.01},
                        {"this network", &net, CNodeGraphEvent::kEdgeEvaluationsChanged, 41.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the value back to 0.01 before each broadcast, so 41.5 can only appear if this very
    // event caused the file to be read.
    ResetEdgeIntervalRecords(graph, 2);
    CNodeGraphEvents::Broadcast(CNodeGraphEvent{c.network, c.kind});
    EXPECT_DOUBLE_EQ(first->intervalRecords[1].newValue, c.value);
  }
}

}  // namespace
}  // namespace zolvan::assignment
