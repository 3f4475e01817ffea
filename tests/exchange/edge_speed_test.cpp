/*
 * Checks how an edge of the node graph gets its speed: from the decisions lying on it, from the
 * turns leading into it, or from its predecessors. Lane count, capacity and positions along an
 * edge are covered too. The fixture builds links, constant distributions and decisions in code.
 * Tests of a single edge fill a TLink by hand, while the spreading test needs real nodes, edges
 * and turns in the network's graph.
 */
#include "exchange/edge_speed.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/opcore/node_graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::exchange {
namespace {

// Links, constant desired-speed distributions and decisions built in code,
// and edges of the network's node graph made by hand.
class EdgeSpeedTest : public ::testing::Test {
 protected:
  // The graph is looked up by network and is not a member here, so it is emptied while net_, whose
  // links its edges point to, still exists.
  void TearDown() override { NodeGraph::ForNetwork(net_).Clear(); }

  // A straight link along x at y = number * 10, so its length is exactly lengthM and different
  // numbers never overlap. The reference is taken before the move, because l is empty afterwards.
  CLink& link(uint32_t number, double lengthM, int lanes = 1) {
    auto l = net_.GetLinkManager().New(number);
    l->polyline.points = {CWorldPoint(0, number * 10.0), CWorldPoint(lengthM, number * 10.0)};
    for (int i = 0; i < lanes; ++i) l->AddLane(3.5);
    CLink& raw = *l;
    net_.GetLinkManager().Insert(std::move(l));
    return raw;
  }
  CDesSpeedDistribution& speed(double kmh) {
    auto d = net_.GetDesSpeedDistributionManager().New(++distributions_);
    // The same speed at both ends makes the distribution constant, so its mean is exactly kmh.
    d->SetDataPoints({{kmh, 0.0}, {kmh, 1.0}});
    CDesSpeedDistribution& raw = *d;
    net_.GetDesSpeedDistributionManager().Insert(std::move(d));
    return raw;
  }
  // Each speed becomes one class entry with its own distribution. An empty list leaves the
  // decision without entries, which the 50 km/h row needs.
  void decision(CLink& on, double pos, std::vector<double> kmh) {
    auto d = net_.GetManager<CDesSpeedDecision>().New(++decisions_);
    d->link.Set(&on);
    d->lane = 1;
    d->pos = pos;
    for (const double v : kmh) d->AddVehClassDesSpeed(nullptr, &speed(v));
    net_.GetManager<CDesSpeedDecision>().Insert(std::move(d));
  }
  static TLink edgeOn(CLink& l, double from, double to) {
    TLink edge;
    edge.fromNode = 1;
    edge.toNode = 2;
    edge.segments = {{&l, from, to}};
    edge.length = to - from;
    return edge;
  }

  CNetwork net_;
  // Both counters are raised before use, so numbers start at 1 and stay unique while several table
  // rows share one network.
  uint32_t distributions_ = 0;
  uint32_t decisions_ = 0;
};

TEST_F(EdgeSpeedTest, SpeedFromTheDecisionsOnTheEdge) {
  struct Row {
    const char* why;
    std::vector<std::pair<double, std::vector<double>>> decisions;
    double expected;
  };
  // Harmonic mean: 500 m at 60 and 500 m at 30 give 1000 / (500/60 + 500/30) = 40, where a plain
  // mean would give 45. In the 1.5 m row, counting the first decision for its 1.5 m would give
  // about 30.02, far outside the tolerance.
  const Row rows[] = {
      {"one decision: the mean over its classes", {{300.0, {40.0, 60.0}}}, 50.0},
      {"length-weighted harmonic mean", {{0.0, {60.0}}, {500.0, {30.0}}}, 40.0},
      {"decisions 1.5 m apart count as the later one", {{0.0, {60.0}}, {1.5, {30.0}}}, 30.0},
      {"a decision without classes is 50 km/h", {{10.0, {}}}, 50.0},
  };
  // A new link for each row keeps the decisions of earlier rows, which stay in net_, off the edge
  // under test.
  uint32_t number = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CLink& l = link(number++, 1000.0);
    for (const auto& [pos, kmh] : r.decisions) decision(l, pos, kmh);
    const TLink edge = edgeOn(l, 0.0, 1000.0);
    EdgeSpeeds speeds(net_);
    ASSERT_TRUE(speeds.Edge_CalculateBasePrTV0FromEdgeElements(edge));
    EXPECT_NEAR(speeds.GetPrTV0(edge), r.expected, 1e-9);
  }
}

// Nodes 1 and 3 lead into node 2, from where edge E leaves for node 4.
// Turns inside node 2 carry decisions of 30 and 50 km/h: E gets their mean;
// the edges into node 2 have no speed object and no predecessor: 50 km/h;
// the edge after E takes E's speed as the highest of its predecessors.
TEST_F(EdgeSpeedTest, SpeedsSpreadFromTurnsAndPredecessors) {
  NodeGraph& graph = NodeGraph::ForNetwork(net_);
  for (const uint32_t n : {1u, 2u, 3u, 4u, 5u}) graph.AddNode(n);
  CLink& a = link(1, 100.0);
  CLink& b = link(2, 100.0);
  CLink& e = link(3, 100.0);
  CLink& after = link(4, 100.0);
  CLink& turnA = link(11, 10.0);
  CLink& turnB = link(12, 10.0);
  CLink& turnE = link(13, 10.0);
  decision(turnA, 5.0, {30.0});
  decision(turnB, 5.0, {50.0});
  TLink* fromA = graph.AddEdge(1, 2, {{&a, 0, 100}});
  TLink* fromB = graph.AddEdge(3, 2, {{&b, 0, 100}});
  TLink* edgeE = graph.AddEdge(2, 4, {{&e, 0, 100}});
  TLink* next = graph.AddEdge(4, 5, {{&after, 0, 100}});
  ASSERT_TRUE(graph.AddTurn(fromA, edgeE, {{&turnA, 0, 10}}));
  ASSERT_TRUE(graph.AddTurn(fromB, edgeE, {{&turnB, 0, 10}}));
  ASSERT_TRUE(graph.AddTurn(edgeE, next, {{&turnE, 0, 10}}));
  EdgeSpeeds speeds(net_);
  speeds.CalculateEdgePrTV0s();
  // The plain mean of 30 and 50; a harmonic mean would be 37.5.
  EXPECT_NEAR(speeds.GetPrTV0(*edgeE), 40.0, 1e-9);
  EXPECT_NEAR(speeds.GetPrTV0(*fromA), 50.0, 1e-9);
  EXPECT_NEAR(speeds.GetPrTV0(*next), 40.0, 1e-9) << "the highest speed of the edges before it";
  // Only next is recalculated: it reads the stored speed of edgeE, its single predecessor, so its
  // 40 becomes 70.
  speeds.SetPrTV0(*edgeE, 70.0);
  EXPECT_TRUE(speeds.Edge_CalculateMaxPredecessorPrTV0(*next));
  EXPECT_NEAR(speeds.GetPrTV0(*next), 70.0, 1e-9);
}

// The narrowest segment decides: 2 and 3 lanes give 2, and an edge without segments still counts
// as 1 lane. The capacities match a quarter of lanes times the second argument: 2 * 5400 / 4 =
// 2700 and 1 * 100 / 4 = 25.
TEST_F(EdgeSpeedTest, LanesAndCapacity) {
  CLink& two = link(1, 100.0, 2);
  CLink& three = link(2, 100.0, 3);
  TLink edge = edgeOn(two, 0, 100);
  edge.segments.push_back({&three, 0, 100});
  EXPECT_EQ(EdgeMinLaneCount(edge), 2u);
  EXPECT_EQ(EdgeCapacity(EdgeMinLaneCount(edge), 5400.0), 2700u);
  EXPECT_EQ(EdgeCapacity(1, 100.0), 25u) << "rounded up";
  EXPECT_EQ(EdgeMinLaneCount(TLink{}), 1u);
  EXPECT_EQ(EdgeSpeeds(net_).GetEdgePrTV0(edge), 50.0) << "an edge without speed is written with 50 km/h";
}

// The edge covers 20 to 100 on the first link and 0 to 50 on the second. Position 30 gives 30 - 20
// = 10, and 50 on the second link gives 80 + 50 = 130. Position 60 lies past the end of its
// segment and 10 before the start, so both give -1.
TEST_F(EdgeSpeedTest, PositionAlongTheEdge) {
  CLink& a = link(1, 100.0);
  CLink& b = link(2, 100.0);
  TLink edge = edgeOn(a, 20, 100);
  edge.segments.push_back({&b, 0, 50});
  EXPECT_DOUBLE_EQ(EdgePositionOf(edge, 1, 30.0), 10.0);
  EXPECT_DOUBLE_EQ(EdgePositionOf(edge, 2, 50.0), 130.0);
  EXPECT_DOUBLE_EQ(EdgePositionOf(edge, 2, 60.0), -1.0);
  EXPECT_DOUBLE_EQ(EdgePositionOf(edge, 1, 10.0), -1.0);
}

}  // namespace
}  // namespace zolvan::exchange
