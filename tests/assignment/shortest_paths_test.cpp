/*
 * Checks the search for cheapest paths over the edges of a node graph. KurzwegInit copies costs
 * and closures into a control block, ZieleBelegen marks the targets, KurzWegRechnen fills the
 * distances from a start edge, and GebeKurzweg turns the result into a chain of edges and turns.
 * The calls have to come in this order, and werte_belegen has to refresh the block when costs or
 * closures change. Distances leave out the cost of the start edge. Small graphs are checked
 * against sums worked by hand, a random grid against Boost's Dijkstra.
 */
#include "assignment/shortest_paths.h"

#include "assignment/edge_values.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/post_assert.h"
#include "tests/assignment/path_fixture.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zolvan::assignment {
namespace {

// A small node graph with edge and turn values set per edge.
struct SearchGraph {
  explicit SearchGraph(int nodes) {
    for (int i = 1; i <= nodes; ++i) graph.AddNode(static_cast<uint32_t>(i));
  }
  TLink* edge(uint32_t from, uint32_t to, double cost) {
    TLink* e = graph.AddEdge(from, to, {});
    values[e] = cost;
    return e;
  }
  TLink* turn(TLink* from, TLink* to, double cost, std::vector<TLinkSection> segments = {}) {
    TLink* t = graph.AddTurn(from, to, std::move(segments));
    values[t] = cost;
    return t;
  }
  // Looks values up at the time of the call, and at() throws for a link without an entry. A
  // changed value reaches the block's costs only through init or werte_belegen.
  LinkWertSource source() const {
    return [this](const TLink& link) { return values.at(&link); };
  }
  // A failed ASSERT_TRUE leaves this method only; the calling test still runs on.
  void init() { ASSERT_TRUE(KurzwegInit(block, graph, source())); }
  void search(uint32_t start, std::set<uint32_t> targets) {
    ZieleBelegen(block, targets);
    KurzWegRechnen(block, start);
  }
  std::vector<int32_t> path(uint32_t start, uint32_t target) {
    std::vector<int32_t> numbers;
    for (TLink* l : GebeKurzweg(block, graph, source(), start, target, false, false, 0, 0, 0, 0)) {
      numbers.push_back(l->number);
    }
    return numbers;
  }

  NodeGraph graph;
  std::map<const TLink*, double> values;
  KurzwegControlBlockT block;
};

// Edges 1: 1->2, 2: 2->3, 3: 2->3 (a second way), 4: 3->4; costs on the
// edges, the turns at node 2 pick between the two middle edges.
struct Diamond : SearchGraph {
  // From edge 1, the way over edge 2 costs 1 + 50 + 2 + 5 = 58 and the way over edge 3 costs 20 +
  // 40 + 2 + 5 = 67. Edge 3 alone is cheaper than edge 2, so a search that ignored turns would
  // choose wrongly.
  Diamond() : SearchGraph(4) {
    e1 = edge(1, 2, 10);
    e2 = edge(2, 3, 50);
    e3 = edge(2, 3, 40);
    e4 = edge(3, 4, 5);
    t12 = turn(e1, e2, 1);
    t13 = turn(e1, e3, 20);
    t24 = turn(e2, e4, 2);
    t34 = turn(e3, e4, 2);
  }
  TLink *e1, *e2, *e3, *e4, *t12, *t13, *t24, *t34;
};

TEST(Kurzweg, FindsTheCheapestPathWithItsTurns) {
  Diamond d;
  d.init();
  d.search(1, {4});
  EXPECT_EQ(d.block.distance[4], 50 + 1 + 5 + 2);  // 40 + 20 is dearer
  EXPECT_EQ(d.path(1, 4), (std::vector<int32_t>{1, d.t12->number, 2, d.t24->number, 4}));
  // The counter holds the targets still to be reached, so 0 means that the search found them all.
  EXPECT_EQ(d.block.targetCounter, 0);

  // A second search on the same block sees no trace of the first.
  d.search(2, {4});
  EXPECT_EQ(d.block.distance[4], 5 + 2);
  // Edge 1 had distance 0 as the start of the first search. Nothing leads back to it from edge 2,
  // so the old value must be gone.
  EXPECT_EQ(d.block.distance[1], kKurzwegUnreachable);
  EXPECT_EQ(d.path(2, 4), (std::vector<int32_t>{2, d.t24->number, 4}));
  EXPECT_TRUE(d.path(2, 1).empty());
}

TEST(Kurzweg, EdgesLeftQueuedByASearchDoNotReappearInTheNext) {
  Diamond d;
  d.init();
  d.search(1, {2});  // ends with edge 3 still queued at 60
  // New values: edge 3 can no longer be reached, edge 4 lies beyond 60.
  d.t13->closedForCurrentSet = 1;
  d.values[d.e4] = 20;
  // Brings the closed turn and the new value into the block. Edge 4 now lies at 51 + 2 + 20 = 73,
  // so an entry for edge 3 left over at 60 would come up before it and wrongly count target 3 as
  // reached.
  werte_belegen(d.block, d.graph, d.source());
  d.search(1, {3, 4});
  EXPECT_EQ(d.block.distance[4], 51 + 20 + 2);
  EXPECT_EQ(d.block.targetFlags[4], 0);
  EXPECT_EQ(d.block.targetFlags[3], 1) << "an unreachable target was taken as reached";
}

TEST(Kurzweg, TwoTurnsBetweenTheSameEdgesGiveOneArcAtTheCheaperCost) {
  Diamond d;
  // A second turn from edge 1 to edge 3, at 3 instead of 20. It makes the way over edge 3 the
  // cheaper one: 3 + 40 + 2 + 5 = 50 against 58.
  TLink* cheaper = d.turn(d.e1, d.e3, 3);
  d.init();
  // The arcs of an edge start at its firstArc entry and end before that of the next edge, so the
  // difference is their number.
  EXPECT_EQ(d.block.firstArc[2] - d.block.firstArc[1], 2);  // arcs of edge 1: to 2 and to 3
  d.search(1, {4});
  EXPECT_EQ(d.block.distance[3], 40 + 3);
  EXPECT_EQ(d.block.distance[4], 43 + 5 + 2);
  // Although the arc stands for two turns, the path has to name the one whose cost was used.
  EXPECT_EQ(d.path(1, 4), (std::vector<int32_t>{1, cheaper->number, 3, d.t34->number, 4}));
}

TEST(Kurzweg, ClosedEdgesAndTurnsAreNeverUsed) {
  Diamond d;
  // Closures are set before init because the block takes them over there, as an unreachable cost.
  d.e2->closedForCurrentSet = 1;
  d.init();
  EXPECT_EQ(d.block.edgeCost[2], kKurzwegUnreachable);
  d.search(1, {4});
  EXPECT_EQ(d.block.distance[2], kKurzwegUnreachable);
  EXPECT_EQ(d.path(1, 4), (std::vector<int32_t>{1, d.t13->number, 3, d.t34->number, 4}));

  Diamond t;
  t.t13->closedForCurrentSet = 1;
  t.t12->closedForCurrentSet = 1;
  t.init();
  t.search(1, {4});
  EXPECT_EQ(t.block.distance[4], kKurzwegUnreachable);
  EXPECT_TRUE(t.path(1, 4).empty());
}

TEST(Kurzweg, TargetsAndTheStart) {
  {
    SCOPED_TRACE("no targets: distances only");
    Diamond d;
    d.init();
    d.search(1, {});
    EXPECT_EQ(d.block.distance[1], 0);
    for (int e = 2; e <= 4; ++e) EXPECT_EQ(d.block.distance[e], kKurzwegUnreachable);
  }
  {
    SCOPED_TRACE("the start as target is unmarked, the search runs to the end");
    Diamond d;
    d.init();
    // The start is not counted as a target, which leaves none. The search then covers the whole
    // graph instead of stopping at once.
    d.search(1, {1});
    EXPECT_EQ(d.block.targetFlags[1], 0);
    EXPECT_EQ(d.block.targetCounter, 0);
    EXPECT_EQ(d.block.distance[4], 58);
  }
  {
    SCOPED_TRACE("the search stops at the last target");
    Diamond d;
    d.init();
    d.search(1, {2});
    EXPECT_EQ(d.block.distance[2], 51);
    EXPECT_EQ(d.block.distance[4], kKurzwegUnreachable);  // never expanded beyond
  }
  {
    SCOPED_TRACE("the list form stops at 0; a number beyond the edges is reported");
    Diamond d;
    d.init();
    const std::uint64_t before = ZUtils::GetAssertReportCount();
    // Edge 2 is marked, 9 is reported because the graph has four edges, and 0 ends the list, so
    // edge 4 after it stays unmarked.
    ZieleBelegen(d.block, std::vector<uint32_t>{2, 9, 0, 4});
    EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 1);
    EXPECT_EQ(d.block.targetFlags[2], 1);
    EXPECT_EQ(d.block.targetFlags[4], 0);
    EXPECT_EQ(d.block.targetCounter, 1);
  }
}

TEST(Kurzweg, ANoThroughEdgeIsReachedButNotLeft) {
  Diamond d;
  // Init has to come before the flags, since they are part of the block it sets up.
  d.init();
  // Both middle edges hold a parking lot.
  d.block.noThroughFlags[2] = 1;
  d.block.noThroughFlags[3] = 1;
  // Edge 2 gets its distance of 51, but no arc leaving it is followed. With both middle edges
  // flagged, edge 4 is cut off.
  d.search(1, {2, 4});
  EXPECT_EQ(d.block.distance[2], 51);
  EXPECT_EQ(d.block.distance[4], kKurzwegUnreachable);
}

// Lot 20 (zone 2) ends its paths on edge 2 of the chain 1 -> 2 -> 3; lot
// 40 has no zone.
class KurzwegParkingLots : public zolvan::testing::PathFixture {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    e1 = edge(1, 2, 10.0, 5.0);
    e2 = edge(2, 3, 10.0, 5.0);
    e3 = edge(3, 4, 10.0, 5.0);
    graph.AddTurn(e1, e2, {})->currentValue = 1.0;
    graph.AddTurn(e2, e3, {})->currentValue = 1.0;
  }
  // Builds a new block on each call, because KurzwegInit reads the lots' end edges. Edge 2 is
  // always a target too: it must be reached at 1 + 5 = 6 whether or not the way through is open,
  // and edge 3 then lies at 12.
  int32_t distanceTo(uint32_t target) {
    KurzwegControlBlockT block;
    EXPECT_TRUE(KurzwegInit(block, graph, LinkWertOfValueMode, &pathSets()));
    ZieleBelegen(block, std::set<uint32_t>{2, target});
    KurzWegRechnen(block, 1);
    EXPECT_EQ(block.distance[2], 6);
    return block.distance[target];
  }
  TLink *e1, *e2, *e3;
};

TEST_F(KurzwegParkingLots, PathsEndAtALotButDoNotPassIt) {
  struct Case {
    const char* name;
    uint32_t lot;
    bool insideNode;
    bool passable;
  };
  const Case cases[] = {
      {"a lot with a zone blocks the way through", 20, false, false},
      {"a lot inside a node does not", 20, true, true},
      {"a lot without a zone does not", 40, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lots are shared by the cases, so old end edges have to go, or a lot from an earlier case
    // would still block edge 2.
    for (const auto& lot : pathSets().lots) lot->endEdges.clear();
    assignment::CParkingLotPathDynamicData* data = pathSets().FindLot(c.lot);
    ASSERT_NE(data, nullptr);
    data->endEdges = {2};
    data->onTurnEdge = c.insideNode;
    EXPECT_EQ(distanceTo(3), c.passable ? 12 : kKurzwegUnreachable);
  }
}

TEST(Kurzweg, CostsAboveTheExactBucketsAreOrderedExactly) {
  // Both middle edges fall into the same width-100 bucket; the cheaper one
  // must be expanded first although it was queued first (head is the other).
  SearchGraph g(4);
  TLink* s = g.edge(1, 2, 0);
  TLink* b = g.edge(2, 3, 150010);
  TLink* a = g.edge(2, 3, 150050);
  TLink* t = g.edge(3, 4, 0);
  g.turn(s, b, 0);
  g.turn(s, a, 0);
  g.turn(b, t, 30);
  g.turn(a, t, 0);
  g.init();
  g.search(1, {4});
  // The way over edge 2 costs 150010 + 30 = 150040, less than the 150050 at which edge 3 is
  // queued. Expanding edge 3 first would give edge 4 the dearer 150050.
  EXPECT_EQ(g.block.distance[4], 150040);
  EXPECT_EQ(g.block.predecessor[4], 2);
  EXPECT_EQ(g.block.highestDistance, 150050);
}

TEST(Kurzweg, NegativeAndHugeCostsAreClampedBeforeTheyIndexABucket) {
  struct Case {
    const char* name;
    double value;
    int32_t expectedCost;
  };
  // Costs are cut to whole numbers before they are added: 7.9 for the turn and 7.9 for the edge
  // give 7 + 7 = 14, not 15.
  const Case cases[] = {
      {"negative", -50, 0},
      {"fraction", 7.9, 7},
      {"beyond an int", 1e12, kKurzwegUnreachable},
      {"not a number", std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diamond d;
    d.values[d.e2] = c.value;
    d.values[d.t12] = c.value;
    d.init();
    EXPECT_EQ(d.block.edgeCost[2], c.expectedCost);
    // The first arc of edge 1 is the turn to edge 2, which has the same raw value as the edge.
    EXPECT_EQ(d.block.arcCost[d.block.firstArc[1]], c.expectedCost);
    d.search(1, {2});
    EXPECT_EQ(d.block.distance[2], std::min(2 * c.expectedCost, kKurzwegUnreachable));
  }
  // Sums of large costs stay unreachable instead of leaving the buckets.
  SearchGraph chain(4);
  TLink* e1 = chain.edge(1, 2, 0);
  TLink* e2 = chain.edge(2, 3, 6e6);
  TLink* e3 = chain.edge(3, 4, 6e6);
  chain.turn(e1, e2, 0);
  chain.turn(e2, e3, 0);
  chain.init();
  // Edge 2 at 6,000,000 is still a valid distance. The next step would make 12,000,000 and has to
  // end as unreachable.
  chain.search(1, {3});
  EXPECT_EQ(chain.block.distance[2], 6000000);
  EXPECT_EQ(chain.block.distance[3], kKurzwegUnreachable);
}

TEST(Kurzweg, PathsBeginAndEndInsideNodesAtTheGivenPositions) {
  CNetwork network;
  auto addLink = [&](uint32_t number) {
    auto link = network.GetLinkManager().New(number);
    CLink* raw = link.get();
    network.GetLinkManager().Insert(std::move(link));
    return raw;
  };
  CLink* in = addLink(10);
  CLink* out = addLink(20);
  SearchGraph g(3);
  TLink* before = g.edge(1, 2, 0);
  TLink* e = g.edge(2, 3, 4);
  TLink* after = g.edge(3, 1, 0);
  // The turn into edge 2 covers link 10 from 0 m to 30 m, and the turn out of it covers link 20
  // from 10 m to 25 m. A position inside such a section selects the turn that the path begins or
  // ends with.
  TLink* enter = g.turn(before, e, 0, {{in, 0.0, 30.0}});
  TLink* leave = g.turn(e, after, 0, {{out, 10.0, 25.0}});
  g.init();
  g.search(2, {2});
  auto numbers = [](const std::vector<TLink*>& path) {
    std::vector<int32_t> result;
    for (TLink* l : path) result.push_back(l->number);
    return result;
  };
  // The start at 12 m lies inside the section on link 10. The end at 25 m is exactly the end of
  // the section on link 20 and still belongs to it.
  EXPECT_EQ(numbers(GebeKurzweg(g.block, g.graph, g.source(), 2, 2, true, true, 10, 20, 12.0, 25.0)),
            (std::vector<int32_t>{enter->number, 2, leave->number}));
  const std::uint64_t before2 = ZUtils::GetAssertReportCount();
  // At 30 m no turn out of edge 2 covers the position. This call and the next, with target 0, each
  // return an empty path and add one report.
  EXPECT_TRUE(GebeKurzweg(g.block, g.graph, g.source(), 2, 2, false, true, 0, 20, 0, 30.0).empty());
  EXPECT_TRUE(GebeKurzweg(g.block, g.graph, g.source(), 2, 0, false, false, 0, 0, 0, 0).empty());
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before2 + 2);
}

// A 5 x 5 grid of nodes, an edge each way between neighbours, every turn at
// every node (a second, dearer or cheaper turn for some pairs), some edges
// and turns closed. Random integer costs from a fixed seed.
struct Grid : SearchGraph {
  static constexpr uint32_t kSide = 5;
  // The number and order of the draws determine the grid, so an added or moved draw changes every
  // later cost and closure for the same seed.
  Grid(uint32_t seed, int32_t maxEdgeCost) : SearchGraph(kSide * kSide) {
    std::mt19937 random(seed);
    auto draw = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    // Numbers the nodes row by row from 1: x = 2, y = 1 gives 1 * 5 + 2 + 1 = 8.
    auto node = [](uint32_t x, uint32_t y) { return y * kSide + x + 1; };
    std::vector<TLink*> edges;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        if (x + 1 < kSide) {
          edges.push_back(edge(node(x, y), node(x + 1, y), draw(1, maxEdgeCost)));
          edges.push_back(edge(node(x + 1, y), node(x, y), draw(1, maxEdgeCost)));
        }
        if (y + 1 < kSide) {
          edges.push_back(edge(node(x, y), node(x, y + 1), draw(1, maxEdgeCost)));
          edges.push_back(edge(node(x, y + 1), node(x, y), draw(1, maxEdgeCost)));
        }
      }
    }
    for (TLink* from : edges) {
      for (TLink* to : edges) {
        if (to->fromNode != from->toNode) continue;
        turn(from, to, draw(0, maxEdgeCost / 5));
        // About one pair in four gets a second turn, so the merging of parallel turns is tested as
        // well.
        if (draw(0, 3) == 0) turn(from, to, draw(0, maxEdgeCost / 5));
      }
    }
    for (TLink* e : edges) {
      // On average one edge in 15 and one turn in 10 is closed, which leaves some pairs without a
      // path.
      if (draw(0, 14) == 0) e->closedForCurrentSet = 1;
      for (TLink* t : e->outgoingTurns) {
        if (draw(0, 9) == 0) t->closedForCurrentSet = 1;
      }
    }
  }
};

// Plain Dijkstra over the same edges: one vertex per edge between nodes, an
// arc per pair joined by an open turn, weighted by the cheapest such turn
// plus the cost of entering the open edge.
std::vector<int32_t> referenceDistances(const Grid& g, uint32_t start) {
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                      boost::property<boost::edge_weight_t, int32_t>>;
  const uint32_t n = g.graph.GetEdgeCount();
  // One more vertex than edges, so that edge numbers, which start at 1, can serve as vertex
  // numbers; vertex 0 stays unconnected.
  Graph reference(n + 1);
  for (uint32_t e = 1; e <= n; ++e) {
    const TLink* from = g.graph.LinkNr(e);
    std::map<const TLink*, int32_t> cheapest;
    for (const TLink* t : from->outgoingTurns) {
      const TLink* to = t->followingEdges.front();
      if (t->closedForCurrentSet != 0 || to->closedForCurrentSet != 0) continue;
      const auto cost = static_cast<int32_t>(g.values.at(t));
      // emplace keeps an existing entry and returns it, so a further turn to the same edge can
      // only lower the cost.
      auto [it, fresh] = cheapest.emplace(to, cost);
      if (!fresh) it->second = std::min(it->second, cost);
    }
    for (const auto& [to, turnCost] : cheapest) {
      boost::add_edge(e, static_cast<uint32_t>(to->number), static_cast<int32_t>(g.values.at(to)) + turnCost,
                      reference);
    }
  }
  std::vector<int32_t> distance(n + 1);
  // Unreached vertices get the search's own value for unreachable, so both results can be compared
  // without conversion.
  boost::dijkstra_shortest_paths(reference, start,
                                 boost::distance_map(distance.data()).distance_inf(kKurzwegUnreachable));
  return distance;
}

TEST(Kurzweg, AgreesWithAPlainDijkstraOnAGrid) {
  struct Case {
    const char* name;
    uint32_t seed;
    int32_t maxEdgeCost;
  };
  const Case cases[] = {
      {"costs in the exact buckets", 11, 300},
      {"costs beyond the exact buckets", 12, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g(c.seed, c.maxEdgeCost);
    // The block is set up once and then serves 100 searches, so leftovers from one search would
    // show up in a later one.
    g.init();
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<uint32_t> anyEdge(1, g.graph.GetEdgeCount());
    int reached = 0;
    for (int pair = 0; pair < 100; ++pair) {
      const uint32_t start = anyEdge(random);
      const uint32_t target = anyEdge(random);
      SCOPED_TRACE(::testing::Message() << "from edge " << start << " to edge " << target);
      g.search(start, {target});
      const std::vector<int32_t> expected = referenceDistances(g, start);
      EXPECT_EQ(g.block.distance[target], expected[target]);
      // These pairs have no path to add up: either start and target are the same edge, or the
      // target cannot be reached and the path must be empty.
      if (start == target || expected[target] >= kKurzwegUnreachable) {
        if (start != target) {
          EXPECT_TRUE(g.path(start, target).empty());
        }
        continue;
      }
      ++reached;
      // The path runs edge, turn, edge ... and costs what the search says.
      int32_t cost = 0;
      std::vector<int32_t> path = g.path(start, target);
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.front(), static_cast<int32_t>(start));
      EXPECT_EQ(path.back(), static_cast<int32_t>(target));
      // Begins after the first element, because the cost of the start edge is not part of the
      // distance.
      for (size_t i = 1; i < path.size(); ++i) {
        const TLink* link = g.graph.LinkNr(static_cast<uint32_t>(path[i]));
        EXPECT_EQ(link->closedForCurrentSet, 0);
        cost += static_cast<int32_t>(g.values.at(link));
      }
      EXPECT_EQ(cost, expected[target]);
    }
    // Guards the test itself: with too many closed edges nearly every pair would be unreachable
    // and the path checks would not run.
    EXPECT_GT(reached, 50);
  }
}

TEST(Kurzweg, WithoutASourceTheValueModeGivesTheCosts) {
  Diamond d;
  for (auto& [link, value] : d.values) {
    TLink* l = const_cast<TLink*>(link);
    l->currentValue = value;
    l->routeGuidanceValue[1] = 1.0;
  }
  d.e2->routeGuidanceValue[1] = 500.0;  // route guidance knows a queue there
  ASSERT_TRUE(KurzwegInit(d.block, d.graph));
  d.search(1, {4});
  EXPECT_EQ(d.block.distance[4], 58);
  SetLinkValueMode(1, 1);
  // Switching the mode does not touch costs already in the block; they change with this call.
  // Every value is then 1 except 500 on edge 2, so the way over edge 3 costs 1 + 1 + 1 + 1 = 4.
  werte_belegen(d.block, d.graph);
  d.search(1, {4});
  // The mode is shared with the other tests, so it is put back before the expectations that
  // follow.
  SetLinkValueMode(0, 0);
  EXPECT_EQ(d.block.distance[4], 4);
  // Element 2 is the second edge of the path, after the start edge and a turn.
  EXPECT_EQ(GebeKurzweg(d.block, d.graph, 1, 4, false, false, 0, 0, 0, 0).at(2)->number, 3);
}

TEST(Kurzweg, InitNeedsEdgesAndFreeResets) {
  SearchGraph empty(2);
  // Nodes alone are not enough: without an edge init returns false.
  EXPECT_FALSE(KurzwegInit(empty.block, empty.graph, empty.source()));
  Diamond d;
  d.init();
  // n counts the edges and m the arcs; each of the four turns joins a different pair of edges and
  // gives one arc.
  EXPECT_EQ(d.block.n, 4);
  EXPECT_EQ(d.block.m, 4);
  KurzwegFree(d.block);
  EXPECT_EQ(d.block.n, 0);
  EXPECT_TRUE(d.block.distance.empty());
  EXPECT_EQ(d.block.highestDistance, kKurzwegUnreachable);
}

}  // namespace
}  // namespace zolvan::assignment
