/*
 * Checks which edges belong to a position on a link, as the origin or destination of a trip, and
 * which nodes are neighbours over open edges. The fixture tests run on the grid's own edges and
 * look their numbers up by node pair. The test of similar edges builds its own graph over the
 * grid's links, since it needs two edges that share a stretch. Sets passed for the result are
 * reused or filled beforehand, which shows that the calls replace their content.
 */
#include "assignment/edges_at_position.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"
#include "tests/common/assignment_grid.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zolvan::assignment {
namespace {

using testing::AssignmentGrid;
using Numbers = std::set<uint32_t>;

class EdgesAtPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid = testing::AddAssignmentGrid(net);
    ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
  }
  const NodeGraph& graph() const { return NodeGraph::ForNetwork(net); }
  // Takes the first edge between the two nodes; at(0) throws if there is none, so a wrong pair
  // cannot pass unnoticed.
  uint32_t edge(uint32_t from, uint32_t to) const {
    return static_cast<uint32_t>(graph().KantenZwischenKnoten(from, to).at(0)->number);
  }

  CNetwork net;
  AssignmentGrid grid;
};

TEST_F(EdgesAtPositionTest, EdgesBetweenNodesFirstThenThoseAroundATurn) {
  struct Row {
    const char* why;
    uint32_t from, to;  // the link between these nodes
    double position;
    bool destinationSide;
    Numbers expected;
    bool insideNode;
  };
  // The edge covers the link from 10 m to 170 m with both ends included. At 175 m the position is
  // inside node 2, where turns lie: an origin gets the edges after them, 2 to 3 and 2 to 7, and a
  // destination gets the edge before them. At 2 m there is neither an edge nor a turn, so the set
  // is empty and the position does not count as inside.
  const Row rows[] = {
      {"on the edge over the link", 1, 2, 90.0, false, {edge(1, 2)}, false},
      {"at the edge's end, where node 2 begins", 1, 2, 170.0, false, {edge(1, 2)}, false},
      {"at the edge's start, where node 1 ends", 1, 2, 10.0, true, {edge(1, 2)}, false},
      {"inside node 2, as origin: the edges the turns lead to", 1, 2, 175.0, false, {edge(2, 3), edge(2, 7)}, true},
      {"inside node 2, as destination: the edge before", 1, 2, 175.0, true, {edge(1, 2)}, true},
      {"inside node 1, where the link starts, on no turn", 1, 2, 2.0, false, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Both results start out wrong on purpose, with a foreign number and the opposite flag, so a
    // call that left them alone would fail.
    Numbers edges{999};
    bool insideNode = !row.insideNode;
    std::vector<uint32_t> turns;
    FindEdgesAtLinkPosition(graph(), *grid.Link(row.from, row.to), row.position, row.destinationSide, false, true,
                            edges, insideNode, &turns);
    EXPECT_EQ(edges, row.expected);
    EXPECT_EQ(insideNode, row.insideNode);
    EXPECT_EQ(turns.size(), row.insideNode ? 2u : 0u);
  }
}

TEST_F(EdgesAtPositionTest, ClosedEdgesFilterAndParkingLots) {
  const CLink& link = *grid.Link(1, 2);  // lot 1 lies on it from 80 m to 100 m
  TLink* first = graph().LinkNr(edge(1, 2));
  const auto find = [&](double position, bool includeClosed, const EdgePathFilter* filter, bool lotTest) {
    Numbers edges;
    bool insideNode = false;
    FindEdgesAtLinkPosition(graph(), link, position, false, includeClosed, true, edges, insideNode, nullptr, filter,
                            lotTest);
    return edges;
  };
  const Numbers one{edge(1, 2)};
  // The lot test drops an edge when a parking lot lies ahead on it. From 50 m the lot's point at
  // 90 m is ahead, from 95 m it is behind, and without the test it has no effect.
  EXPECT_EQ(find(50.0, false, nullptr, true), Numbers{}) << "lot 1 lies downstream";
  EXPECT_EQ(find(95.0, false, nullptr, true), one) << "lot 1's point (90 m) lies upstream";
  EXPECT_EQ(find(50.0, false, nullptr, false), one);

  // A filter lets an edge through if both its node and its segments agree. The two variants change
  // one part each, and either change is enough to lose the edge.
  const EdgePathFilter same{1, first->segments};
  EdgePathFilter otherNode = same;
  otherNode.node = 2;
  EdgePathFilter otherStart = same;
  otherStart.segments[0].fromPos = 0.0;
  EXPECT_EQ(find(50.0, false, &same, false), one);
  EXPECT_EQ(find(50.0, false, &otherNode, false), Numbers{});
  EXPECT_EQ(find(50.0, false, &otherStart, false), Numbers{});

  first->closed = 1;
  EXPECT_EQ(find(50.0, false, nullptr, false), Numbers{});
  EXPECT_EQ(find(50.0, true, nullptr, false), one);
}

// Edges built by hand over the grid's links, to have two that give the same
// paths.
TEST(CleanSimilarLinks, KeepsTheSmallestOfEdgesWithTheSameLinksBeyondThePosition) {
  CNetwork net;
  const AssignmentGrid grid = testing::AddAssignmentGrid(net);
  const CLink* a = grid.Link(1, 2);
  const CLink* b = grid.Link(2, 3);
  const CLink* c = grid.Link(6, 7);
  NodeGraph graph;
  for (uint32_t n : {1u, 2u, 3u}) graph.AddNode(n);
  // Edges 1 and 2 share the links from a on; edge 3 takes another way.
  const TLink* e1 = graph.AddEdge(1, 2, {{a, 0.0, 100.0}, {b, 0.0, 50.0}});
  const TLink* e2 = graph.AddEdge(1, 2, {{c, 0.0, 20.0}, {a, 40.0, 100.0}, {b, 0.0, 50.0}});
  const TLink* e3 = graph.AddEdge(1, 3, {{a, 0.0, 100.0}, {c, 0.0, 50.0}});
  ASSERT_TRUE(e1 && e2 && e3);

  // Going on from 60 m on `a`, edges 1 and 2 both continue over `b`, so the smaller number stays,
  // while edge 3 continues over `c`. Looking back, edges 1 and 3 both begin on `a`, and edge 2
  // comes over `c` first, so there edge 3 is the one removed.
  Numbers edges{1, 2, 3};
  clean_similar_links(graph, a->GetNo(), 60.0, false, edges);
  EXPECT_EQ(edges, (Numbers{1, 3})) << "origin side: 2 runs over b after a like 1";

  // The call removes numbers from the set in place, so it is filled again.
  edges = {1, 2, 3};
  clean_similar_links(graph, a->GetNo(), 60.0, true, edges);
  EXPECT_EQ(edges, (Numbers{1, 2})) << "destination side: 3 reaches the position over a like 1";
}

TEST_F(EdgesAtPositionTest, NeighbourNodesOverOpenEdges) {
  Numbers nodes;
  EXPECT_TRUE(Link_GetNeighborToNodes(graph(), 13, nodes));
  EXPECT_EQ(nodes, (Numbers{8, 12, 14, 18}));
  EXPECT_TRUE(Link_GetNeighborFromNodes(graph(), 13, nodes));
  EXPECT_EQ(nodes, (Numbers{8, 12, 14, 18}));
  // The closure affects one direction: 14 disappears from the nodes reached from 13, and 13 from
  // the nodes that lead to 14.
  graph().LinkNr(edge(13, 14))->closed = 1;
  EXPECT_TRUE(Link_GetNeighborToNodes(graph(), 13, nodes));
  EXPECT_EQ(nodes, (Numbers{8, 12, 18}));
  EXPECT_TRUE(Link_GetNeighborFromNodes(graph(), 14, nodes));
  EXPECT_EQ(nodes, (Numbers{9, 15, 19}));

  const std::uint64_t before = ZUtils::GetAssertReportCount();
  // The set still holds 9, 15 and 19 from the call before; an unknown node has to empty it as well
  // as return false.
  EXPECT_FALSE(Link_GetNeighborToNodes(graph(), 77, nodes));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 1);
}

}  // namespace
}  // namespace zolvan::assignment
