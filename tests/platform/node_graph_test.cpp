#include "platform/opcore/node_graph.h"

#include "platform/zutils/post_assert.h"

#include <gtest/gtest.h>

namespace {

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
  EXPECT_EQ(graph.ErsteAbbiegeNr(), 4u);

  TLink* turnA = graph.AddTurn(in, outA, {});
  TLink* turnA2 = graph.AddTurn(in, outA, {});  // a second lane path, same pair
  TLink* turnB = graph.AddTurn(in, outB, {});
  ASSERT_TRUE(turnA && turnA2 && turnB);
  EXPECT_EQ(turnA->number, 4);
  EXPECT_EQ(turnB->number, 6);
  EXPECT_EQ(turnA->fromNode, 8u);
  EXPECT_EQ(turnA->toNode, 8u);
  EXPECT_EQ(in->followingEdges, (std::vector<TLink*>{outA, outB}));
  EXPECT_EQ(in->outgoingTurns, (std::vector<TLink*>{turnA, turnA2, turnB}));
  EXPECT_EQ(outA->precedingEdges, (std::vector<TLink*>{in}));
  EXPECT_EQ(outA->incomingTurns, (std::vector<TLink*>{turnA, turnA2}));
  EXPECT_EQ(turnB->precedingEdges, (std::vector<TLink*>{in}));
  EXPECT_EQ(turnB->followingEdges, (std::vector<TLink*>{outB}));

  // Every edge in exactly one list of one node.
  const CNodeDynamicData* node8 = graph.FindNode(8);
  ASSERT_NE(node8, nullptr);
  EXPECT_EQ(node8->firstList, (std::vector<TLink*>{outA, outB}));
  EXPECT_EQ(node8->secondList, (std::vector<TLink*>{turnA, turnA2, turnB}));
  EXPECT_EQ(graph.CountAllEdges(), 6u);
  EXPECT_EQ(graph.LinkNr(5), turnA2);
  EXPECT_EQ(graph.LinkNr(1), in);
  EXPECT_EQ(graph.LinkNr(0), nullptr);
  EXPECT_EQ(graph.LinkNr(7), nullptr);
}

TEST(NodeGraphTest, InconsistentEdgesAreRefused) {
  NodeGraph graph;
  graph.AddNode(1);
  graph.AddNode(2);
  TLink* a = graph.AddEdge(1, 2, {});
  TLink* b = graph.AddEdge(2, 1, {});
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  EXPECT_EQ(graph.AddEdge(1, 3, {}), nullptr) << "unknown node";
  EXPECT_EQ(graph.AddEdge(1, 1, {}), nullptr) << "an edge between nodes joins two";
  EXPECT_EQ(graph.AddTurn(b, b, {}), nullptr) << "b does not start where it ends";
  ASSERT_NE(graph.AddTurn(a, b, {}), nullptr);
  EXPECT_EQ(graph.AddEdge(2, 1, {}), nullptr) << "turn numbers follow the edges";
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 4);
  EXPECT_EQ(graph.CountAllEdges(), 3u);
}

}  // namespace
