/*
 * Checks shortest paths between positions on links, measured in metres from the start of a link.
 * Both tests use one small network in which two links and two connectors form a loop and a further
 * link has no connection. The expected costs are written as sums of the stretches driven, one term
 * for each link on the path.
 */
#include "platform/opcore/link_graph.h"

#include "common/global_run.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zolvan::testing::AddStraightLink;
using zolvan::testing::AddTwoLinksWithConnector;

// Links 1 and 2 (100 m) with connector 3 (1 at 90 m to 2 at 10 m, 120 m
// long), connector 4 back (2 at 95 m to 1 at 5 m, 200 m long) and link 5
// on its own.
struct LoopNetwork {
  // Members are initialised in the order they are declared, so net must stand before the pointers
  // whose initialisers add links to it.
  CNetwork net;
  zolvan::testing::TwoLinks links = AddTwoLinksWithConnector(net);
  CLink* back = nullptr;
  CLink* alone = AddStraightLink(net, 5, 500.0);
  LoopNetwork() {
    auto connector = net.GetLinkManager().New(4);
    connector->isConn = true;
    // The straight line from y = 200 to y = 0 gives the 200 m counted for this connector in the
    // costs.
    connector->polyline.points = {{95.0, 200.0, 0.0}, {95.0, 0.0, 0.0}};
    connector->AddLane(3.5);
    connector->fromLink.Set(links.link2);
    connector->fromLane = 1;
    connector->fromPos = 95.0;
    connector->toLink.Set(links.link1);
    connector->toLane = 1;
    connector->toPos = 5.0;
    // The pointer is taken before the move below leaves connector empty.
    back = connector.get();
    net.GetLinkManager().Insert(std::move(connector));
  }
};

TEST(GGraph, ShortestPathsBetweenLinkPositions) {
  LoopNetwork n;
  CLink* l1 = n.links.link1;
  CLink* l2 = n.links.link2;
  CLink* c3 = n.links.connector;
  CLink* c4 = n.back;
  struct Row {
    const char* why;
    CLink* from;
    double fromX;
    CLink* to;
    double toX;
    double cost;
    std::vector<CLink*> path;
  };
  // Round the loop from 50 to 20 on link 1: 40 m to the exit at 90, 120 on connector 3, 85 from 10
  // to 95 on link 2, 200 on connector 4 and 15 from 5 to 20, together 460.
  const Row rows[] = {
      {"ahead on the same link", l1, 10.0, l1, 50.0, 40.0, {l1}},
      {"over a connector", l1, 10.0, l2, 50.0, 80.0 + 120.0 + 40.0, {l1, c3, l2}},
      {"behind on the same link: round the loop", l1, 50.0, l1, 20.0, 40.0 + 120.0 + 85.0 + 200.0 + 15.0,
       {l1, c3, l2, c4, l1}},
      {"into a connector", l1, 10.0, c3, 0.1, 80.0 + 0.1, {l1, c3}},
      {"from a connector", c3, 20.0, l2, 50.0, 100.0 + 40.0, {c3, l2}},
      {"from a connector over the next", c3, 20.0, c4, 30.0, 100.0 + 85.0 + 30.0, {c3, l2, c4}},
      {"on one connector", c3, 20.0, c3, 30.0, 10.0, {c3}},
  };
  const GGraph graph(n.net);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<CLink*> path;
    double cost = 0.0;
    ASSERT_TRUE(graph.ComputeShortestPath(r.from, r.fromX, r.to, r.toX, path, cost));
    EXPECT_DOUBLE_EQ(cost, r.cost);
    EXPECT_EQ(path, r.path);
    EXPECT_DOUBLE_EQ(GGraph::Distance(n.net, r.from->GetNo(), r.fromX, r.to->GetNo(), r.toX), r.cost);
  }
}

TEST(GGraph, NoWay) {
  LoopNetwork n;
  // Path starts filled and cost starts at 0, so the checks show that a failed search resets both.
  std::vector<CLink*> path{n.alone};
  double cost = 0.0;
  EXPECT_FALSE(GGraph::ComputeShortestPath(n.net, n.links.link1, 10.0, n.alone, 50.0, path, cost));
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(cost, GGraph::kNoPath);
  EXPECT_EQ(GGraph::Distance(n.net, 5, 60.0, 5, 50.0), GGraph::kNoPath) << "no way back on a link without connectors";
  EXPECT_EQ(GGraph::Distance(n.net, 9, 0.0, 1, 50.0), GGraph::kNoPath) << "unknown link";
}

}  // namespace
