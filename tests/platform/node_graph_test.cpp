/*
 * Checks the graph of edges between nodes and turns inside nodes, first built by hand and then
 * derived from a whole network. The hand-built tests call AddNode, AddEdge and AddTurn in that
 * order, because edges take the first numbers and turns the ones after them. The network tests run
 * InitializeDTANodeEdges on an assignment grid, fetch the result with ForNetwork and compare it
 * with the grid's links and connectors. They also follow the life of a graph: kept while the
 * network is unchanged, stale after a change, empty after clearing or reading, and invalid with
 * problems listed when the network is unsound.
 */
#include "platform/opcore/node_graph.h"

#include "platform/netmodel/node.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/post_assert.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Three edges take the numbers 1 to 3 and three turns 4 to 6, in the order they were added.
// Joining edges and turns must fill the lists on both sides, so each link is checked from its own
// end and from its neighbour's.
TEST(NodeGraphTest, EdgesAndTurnsAreNumberedAndJoined) {
  NodeGraph graph;
  graph.AddNode(7);
  graph.AddNode(8);
  graph.AddNode(9);
  TLink* in = graph.AddEdge(7, 8, {});
  TLink* outA = graph.AddEdge(8, 9, {});
  TLink* outB = graph.AddEdge(8, 7, {});
  ASSERT_TRUE(in && outA && outB);
  EXPECT_EQ(outB->number, 3);
  // The first turn number is one past the last edge: three edges give 4, even before a turn
  // exists.
  EXPECT_EQ(graph.ErsteAbbiegeNr(), 4u);

  TLink* turnA = graph.AddTurn(in, outA, {});
  TLink* turnA2 = graph.AddTurn(in, outA, {});  // a second lane path, same pair
  TLink* turnB = graph.AddTurn(in, outB, {});
  ASSERT_TRUE(turnA && turnA2 && turnB);
  EXPECT_EQ(turnA->number, 4);
  EXPECT_EQ(turnB->number, 6);
  // A turn lies inside a single node, so both of its ends are node 8, where edge 7 to 8 arrives
  // and both outgoing edges start.
  EXPECT_EQ(turnA->fromNode, 8u);
  EXPECT_EQ(turnA->toNode, 8u);
  // Two turns lead from in to outA, yet outA is listed once among the following edges. The turn
  // lists below keep both lane paths.
  EXPECT_EQ(in->followingEdges, (std::vector<TLink*>{outA, outB}));
  EXPECT_EQ(in->outgoingTurns, (std::vector<TLink*>{turnA, turnA2, turnB}));
  EXPECT_EQ(outA->precedingEdges, (std::vector<TLink*>{in}));
  EXPECT_EQ(outA->incomingTurns, (std::vector<TLink*>{turnA, turnA2}));
  EXPECT_EQ(turnB->precedingEdges, (std::vector<TLink*>{in}));
  EXPECT_EQ(turnB->followingEdges, (std::vector<TLink*>{outB}));

  // Every edge in exactly one list of one node.
  const CNodeDynamicData* node8 = graph.FindNode(8);
  ASSERT_NE(node8, nullptr);
  // firstList holds the edges that leave the node and secondList the turns within it. The edge in
  // ends at node 8 but starts at 7, so it does not appear here.
  EXPECT_EQ(node8->firstList, (std::vector<TLink*>{outA, outB}));
  EXPECT_EQ(node8->secondList, (std::vector<TLink*>{turnA, turnA2, turnB}));
  EXPECT_EQ(graph.CountAllEdges(), 6u);
  EXPECT_EQ(graph.LinkNr(5), turnA2);
  EXPECT_EQ(graph.LinkNr(1), in);
  // Numbers start at 1, so 0 is no link, and with six links 7 is one past the end. Both give null
  // instead of reading outside the graph.
  EXPECT_EQ(graph.LinkNr(0), nullptr);
  EXPECT_EQ(graph.LinkNr(7), nullptr);
}

TEST(NodeGraphTest, InconsistentEdgesAreRefused) {
  NodeGraph graph;
  graph.AddNode(1);
  graph.AddNode(2);
  TLink* a = graph.AddEdge(1, 2, {});
  TLink* b = graph.AddEdge(2, 1, {});
  // The count is compared as a difference, so reports made before this point do not matter.
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  EXPECT_EQ(graph.AddEdge(1, 3, {}), nullptr) << "unknown node";
  EXPECT_EQ(graph.AddEdge(1, 1, {}), nullptr) << "an edge between nodes joins two";
  // Edge b runs from 2 to 1. A turn from b onto itself would have to start at node 1, but b starts
  // at node 2.
  EXPECT_EQ(graph.AddTurn(b, b, {}), nullptr) << "b does not start where it ends";
  // AddTurn accepts this pair although it leads back to node 1: a ends at node 2 and b starts
  // there, which is all that differs from the refused call above.
  ASSERT_NE(graph.AddTurn(a, b, {}), nullptr);
  // The same call succeeded above. Now the turn has taken number 3, which a third edge would need,
  // so all edges must be added before the first turn.
  EXPECT_EQ(graph.AddEdge(2, 1, {}), nullptr) << "turn numbers follow the edges";
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 4);
  // Two edges and one turn remain; the refused calls left nothing behind in the graph.
  EXPECT_EQ(graph.CountAllEdges(), 3u);
}

}  // namespace

namespace {

using zolvan::testing::AddAssignmentGrid;
using zolvan::testing::AssignmentGrid;
using zolvan::testing::kGridLinkEntryM;
using zolvan::testing::kGridLinkExitM;

TEST(NodeGraphBuild, GridGivesOneEdgePerLinkAndOneTurnPerConnector) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  CNetwork net;
  const AssignmentGrid grid = AddAssignmentGrid(net);
  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, false));
  EXPECT_TRUE(NodeGraph::GetGraphIsValid(net, EdgeTypeDynamicAssignment));
  const NodeGraph& graph = NodeGraph::ForNetwork(net);
  // The numbers fit a grid of 5 by 5 nodes. It has 40 neighbouring pairs, hence 80 directed edges.
  // Each node has a turn from every neighbour to every other one: 4 corners with 2, 12 border
  // nodes with 6 and 9 inner nodes with 12 make 8 + 72 + 108 = 188.
  ASSERT_EQ(graph.GetNodes().size(), 25u);
  EXPECT_EQ(graph.GetEdgeCount(), 80u);
  EXPECT_EQ(graph.ErsteAbbiegeNr(), 81u);
  EXPECT_EQ(graph.CountAllEdges(), 80u + 188u);

  // Edges are numbered in node order, each node's in the order of its exits.
  const TLink* first = graph.LinkNr(NodeGraph::ErsteKanteNr());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->fromNode, 1u);
  EXPECT_EQ(first->toNode, 2u);
  ASSERT_EQ(first->segments.size(), 1u);
  EXPECT_EQ(first->segments[0].link, grid.Link(1, 2));
  // The edge covers only the stretch of the link between leaving node 1 and entering node 2, so
  // its length is shorter than the link. The rest of the link belongs to the turns.
  EXPECT_NEAR(first->segments[0].fromPos, kGridLinkExitM, 1e-6);
  EXPECT_NEAR(first->segments[0].toPos, kGridLinkEntryM, 1e-6);
  EXPECT_NEAR(first->length, kGridLinkEntryM - kGridLinkExitM, 1e-6);
  ASSERT_NE(first->linkSequence, nullptr);
  EXPECT_EQ(first->linkSequence->link, grid.Link(1, 2));

  // Turns follow from ErsteAbbiegeNr on, node by node.
  uint32_t expected = graph.ErsteAbbiegeNr();
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    for (const TLink* turn : node.secondList) {
      SCOPED_TRACE(turn->number);
      // The counter runs on across nodes, so a gap, a duplicate or a turn listed under the wrong
      // node breaks the sequence from there on.
      EXPECT_EQ(static_cast<uint32_t>(turn->number), expected++);
      EXPECT_EQ(turn->fromNode, node.nodeNumber);
      EXPECT_EQ(turn->toNode, node.nodeNumber);
      ASSERT_EQ(turn->precedingEdges.size(), 1u);
      ASSERT_EQ(turn->followingEdges.size(), 1u);
      EXPECT_NE(turn->precedingEdges[0]->fromNode, turn->followingEdges[0]->toNode) << "no U-turn";
      ASSERT_EQ(turn->segments.size(), 3u) << "arriving link, connector, leaving link";
      EXPECT_TRUE(turn->segments[1].link->IsConnector());
    }
    for (const TLink* edge : node.firstList) EXPECT_EQ(edge->fromNode, node.nodeNumber);
  }

  // The middle node's edge towards the east: reached from its three
  // neighbours but the eastern one, leading on to three.
  const std::vector<TLink*> east = graph.KantenZwischenKnoten(13, 14);
  ASSERT_EQ(east.size(), 1u);
  EXPECT_EQ(east[0]->incomingTurns.size(), 3u);
  EXPECT_EQ(east[0]->precedingEdges.size(), 3u);
  EXPECT_EQ(east[0]->followingEdges.size(), 3u);
  EXPECT_EQ(east[0]->outgoingTurns.size(), 3u);
  // The arguments are the node, the neighbour the turn comes from and the neighbour it leads to.
  const std::vector<TLink*> straight = graph.AbbiegeImKnoten(13, 12, 14);
  ASSERT_EQ(straight.size(), 1u);
  EXPECT_EQ(straight[0]->segments[1].link, grid.Connector(12, 13, 14));
  std::vector<TLink*> candidates;
  // Giving the same node twice asks for a turn, and the neighbours 12 and 14 then tell which one.
  // The link numbers must match as well, so the turn is found again by its own sequence.
  EXPECT_EQ(graph.KantenZwischenKnotenMitSeq(13, 13, 12, 14, EdgeLinkNumbers(*straight[0]), candidates), straight[0]);
  EXPECT_EQ(graph.KantenZwischenKnotenMitSeq(13, 14, 0, 0, {1u}, candidates), nullptr) << "other links";
  EXPECT_TRUE(candidates.empty());
}

TEST(NodeGraphBuild, KeepsItsEdgesUntilTheNetworkChanges) {
  CNetwork net;
  const AssignmentGrid grid = AddAssignmentGrid(net);
  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, false));
  NodeGraph& graph = NodeGraph::ForNetwork(net);
  // The value serves as a marker: it survives only if the next call keeps the existing edges,
  // since newly built ones would not carry 42.
  graph.LinkNr(1)->currentValue = 42.0;
  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, false));
  EXPECT_EQ(graph.LinkNr(1)->currentValue, 42.0) << "a second call in one run start keeps the values";

  // Even a change of name, which moves nothing, makes the graph stale. Validity follows changes to
  // the network's objects, not only to their geometry.
  net.SetAttValue(*grid.Link(1, 2), "name", std::string_view("moved"));
  EXPECT_FALSE(NodeGraph::GetGraphIsValid(net, EdgeTypeDynamicAssignment)) << "stale after a link changed";
  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, false));
  EXPECT_TRUE(NodeGraph::GetGraphIsValid(net, EdgeTypeDynamicAssignment));
  EXPECT_NE(NodeGraph::ForNetwork(net).LinkNr(1)->currentValue, 42.0);

  // After clearing, ForNetwork still answers, but with a graph that has no links and does not
  // count as valid.
  NodeGraph::ClearNodeEdges(net, EdgeTypeDynamicAssignment);
  EXPECT_EQ(NodeGraph::ForNetwork(net).CountAllEdges(), 0u);
  EXPECT_FALSE(NodeGraph::GetGraphIsValid(net, EdgeTypeDynamicAssignment));

  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, false));
  const std::string path = ::testing::TempDir() + "node_graph_read.inpx";
  net.Write(path);
  net.Read(path);
  // The file is removed before the checks, so a failing assertion below does not leave it behind.
  std::remove(path.c_str());
  EXPECT_EQ(NodeGraph::ForNetwork(net).CountAllEdges(), 0u) << "reading replaced the links the edges ran over";
  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, false));
  EXPECT_EQ(NodeGraph::ForNetwork(net).CountAllEdges(), 268u);
}

TEST(NodeGraphBuild, UnsoundNetworksGiveAnInvalidGraph) {
  struct Row {
    const char* why;
    void (*spoil)(CNetwork&, const AssignmentGrid&);
  };
  const Row rows[] = {
      {"an assignment node without a polygon",
       [](CNetwork&, const AssignmentGrid& g) { g.nodes[0]->polygon.resize(2); }},
      {"two nodes over one stretch of a link",
       [](CNetwork& net, const AssignmentGrid& g) {
         // Node 99 takes over the polygon of the first node, so both claim the same stretches of
         // the same links.
         auto node = net.GetManager<CNode>().New(99);
         node->polygon = g.nodes[0]->polygon;
         node->useForDynAssign = true;
         net.GetManager<CNode>().Insert(std::move(node));
       }},
      {"a way that returns to the node it left",
       [](CNetwork& net, const AssignmentGrid& g) {
         // Node 2 is no longer part of the graph, and a U-turn there leads
         // from link 1 -> 2 straight back to node 1.
         g.nodes[1]->useForDynAssign = false;
         auto uTurn = net.GetLinkManager().New(999);
         uTurn->isConn = true;
         uTurn->polyline.points = {{185.0, -2.0, 0.0}, {185.0, 2.0, 0.0}};
         uTurn->AddLane(3.5);
         uTurn->fromLink.Set(g.Link(1, 2));
         uTurn->fromLane = 1;
         uTurn->fromPos = 175.0;
         uTurn->toLink.Set(g.Link(2, 1));
         uTurn->toLane = 1;
         uTurn->toPos = 5.0;
         net.GetLinkManager().Insert(std::move(uTurn));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CNetwork net;
    const AssignmentGrid grid = AddAssignmentGrid(net);
    row.spoil(net, grid);
    // The call returns true even for these networks, so its result does not tell whether the graph
    // can be used. That has to be read from GetGraphIsValid, and the reasons from GetProblems.
    ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
    EXPECT_FALSE(NodeGraph::GetGraphIsValid(net, EdgeTypeDynamicAssignment));
    EXPECT_FALSE(NodeGraph::ForNetwork(net).GetProblems().empty());
  }
}

}  // namespace
