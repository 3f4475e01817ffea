#include "assignment/dynamic_data_handler.h"

#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/simulation.h"
#include "tests/assignment/path_fixture.h"

#include <gtest/gtest.h>

namespace zolvan::assignment {
namespace {

// Lot 10 ends at 15 m on link 1, lot 50 lies around 120 m of it; edge 1
// covers link 1 from 0 to 200 m.
class DynamicDataHandlerTest : public zolvan::testing::PathFixture {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    net.GetSimulation().simPeriod = 1200;
    net.GetDynamicAssignment().evalInt = 600;
    lot50 = zolvan::testing::AddParkingLot(net, 50, ParkingLotTypeZoneConnector, link1, 115.0, 10.0, 100);
    e1 = graph.AddEdge(1, 2, {{link1, 0.0, 200.0}});
    e1->length = 200.0;
  }
  // A path from lot 10 to lot `lot` over `edges`, with two interval records.
  TWeg* Add(uint32_t lot, const std::vector<TLink*>& edges) {
    CPathDynamicData& origin = *pathSets().FindLot(10);
    std::unique_ptr<TWeg> p = path(edges);
    p->intervals.assign(2, TWegIntervall{});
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

  const PathReference none;
  EXPECT_EQ(handler.GetPathIntervalVolume(none, 1), 0);
  EXPECT_DOUBLE_EQ(handler.GetPathStoredTravelTime(none, 1), -1.0);
  EXPECT_DOUBLE_EQ(handler.GetPathLength(none), 0.0);
  EXPECT_FALSE(handler.IsPathUnconverged(none));
}

TEST_F(DynamicDataHandlerTest, PathCostChangeAgainstThePathCriterion) {
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, pathSets(), nullptr);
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
    e1->intervalRecords[1].newValue = c.after;
    EXPECT_EQ(handler.IsPathUnconverged(ref), c.unconverged);
    EXPECT_DOUBLE_EQ(handler.GetPathNewEdgeValue(ref, 2), c.after);
  }
}

TEST_F(DynamicDataHandlerTest, ConvergenceComparesStrictly) {
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, pathSets(), nullptr);
  CDynamicAssignment& settings = net.GetDynamicAssignment();
  EXPECT_FALSE(handler.IsConvergenceCheckOn());
  EXPECT_TRUE(handler.IsConverged()) << "no criterion";
  NodeGraph& graph = NodeGraph::ForNetwork(net);
  graph.AddNode(1);
  graph.AddNode(2);
  TLink* edge = graph.AddEdge(1, 2, {});
  edge->intervalRecords.assign(1, TEdgeIntervalRecord{10.0, 10.0, 4, 9});
  settings.convTravTmPaths = true;
  settings.convVolEdges = true;
  settings.convVolEdgesVal = 5.0;
  EXPECT_FALSE(handler.HasPathValueChange());
  EXPECT_TRUE(handler.HasEdgeVolumeChange());
  EXPECT_FALSE(handler.IsConverged()) << "a change of 5 vehicles is not below 5";
  settings.convVolEdgesVal = 5.5;
  EXPECT_TRUE(handler.IsConverged());
  graph.Clear();
}

}  // namespace
}  // namespace zolvan::assignment
