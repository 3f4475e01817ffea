// Decision points in front of lots of real spaces: link 1 (100 m) feeds
// connector 3 (10 m) into link 2 (100 m) at 0 m; link 4 (100 m) feeds
// connector 5 (10 m) into link 2 at 0 m as well. Edges: 1 (node 1 -> 2, on
// link 1), 2 (node 4 -> 2, on link 4), 3 (node 2 -> 3, on link 2); turns
// join edge 1 and edge 2 to edge 3 over their connectors. Edge 2 and its
// turn are closed unless a test opens them.

#include "assignment/parking_space_decisions.h"

#include "simdata/internal_parking_space_decision.h"
#include "tests/assignment/path_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

namespace zolvan::testing {
namespace {

using assignment::ParkingSpaceDecisionContext;
using assignment::tpos;

class ParkingSpaceDecisionsTest : public PathFixture {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    link4 = AddStraightLink(net, 4, 300.0);
    conn3 = connector(3, link1, link2);
    conn5 = connector(5, link4, link2);
    e1 = graph.AddEdge(1, 2, {{link1, 0.0, 100.0}});
    e4 = graph.AddEdge(4, 2, {{link4, 0.0, 100.0}});
    e2 = graph.AddEdge(2, 3, {{link2, 0.0, 100.0}});
    graph.AddTurn(e1, e2, {{conn3, 0.0, 10.0}});
    turn4 = graph.AddTurn(e4, e2, {{conn5, 0.0, 10.0}});
    turn4->closed = e4->closed = 1;  // opened by the tests that want the second branch
    for (CParkingLot* lot : {lot20, lot30}) lot->type = ParkingLotTypeRealParkingSpace;
    for (CParkingLot* lot : {lot20, lot30}) pathSets().FindLot(lot->GetNo())->endEdges = {3u};
    ASSERT_EQ(e2->number, 3);
  }
  CLink* connector(uint32_t number, CLink* from, CLink* to) {
    CLink* c = AddStraightLink(net, number, 500.0 + number, 10.0);
    c->isConn = true;
    c->fromLink.Set(from);
    c->fromLane = 1;
    c->fromPos = 100.0;
    c->toLink.Set(to);
    c->toLane = 1;
    c->toPos = 0.0;
    return c;
  }
  std::list<tpos> points(const std::vector<CParkingLot*>& lots, std::vector<std::string>* warnings = nullptr) {
    std::list<tpos> result;
    const ParkingSpaceDecisionContext context{net, graph, pathSets()};
    auto lines = WarningsOf([&] { assignment::CalculateParkingSpaceDecisionPositions(context, result, lots); });
    if (warnings) *warnings = lines;
    return result;
  }
  std::vector<std::unique_ptr<simdata::CVehicleInternalRoutingDecisionRealParkingSpace>> decisions;
  CLink* link4 = nullptr;
  CLink* conn3 = nullptr;
  CLink* conn5 = nullptr;
  TLink* e1 = nullptr;
  TLink* e4 = nullptr;
  TLink* e2 = nullptr;
  TLink* turn4 = nullptr;
};

TEST_F(ParkingSpaceDecisionsTest, PointsOfOneLotLieTheDecisionDistanceUpstream) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Case {
    const char* name;
    double lotPosition;
    double distance;
    CLink* link;  // null: no point
    double position;
  };
  const Case cases[] = {
      {"distance 0 at the lot", 50.0, 0.0, link2, 50.0},
      {"exactly at the segment's upstream end", 50.0, 50.0, link2, 0.0},
      {"on the connector", 50.0, 55.0, conn3, 5.0},
      {"on the link before", 50.0, 70.0, link1, 90.0},
      // No start on the lot's own edge: the walk goes on from its upstream end.
      {"lot at the segment's start", 0.0, 10.0, conn3, 0.0},
      {"network ends first", 50.0, 200.0, nullptr, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lot20->pos = c.lotPosition;
    lot20->decisionDist = c.distance;
    std::vector<std::string> warnings;
    const std::list<tpos> result = points({lot20}, &warnings);
    if (!c.link) {
      EXPECT_TRUE(result.empty());
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("Parkplatz 20 kann nicht"), std::string::npos);
      continue;
    }
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.front().link, c.link);
    EXPECT_DOUBLE_EQ(result.front().position, c.position);
    EXPECT_EQ(result.front().lots, (std::set<CParkingLot*>{lot20}));
    EXPECT_TRUE(warnings.empty());
  }
}

TEST_F(ParkingSpaceDecisionsTest, TwoBranchesGiveTwoDecisionsWithOneRouteEach) {
  turn4->closed = e4->closed = 0;
  lot20->decisionDist = 70.0;
  const std::list<tpos> result = points({lot20});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result.front().link, link1);
  EXPECT_EQ(result.back().link, link4);
  ASSERT_TRUE(assignment::CreateParkingSpaceDecisionsAndRoutes(net, result, 0, nullptr, decisions));
  ASSERT_EQ(decisions.size(), 2u);
  for (const auto& decision : decisions) {
    ASSERT_EQ(decision->GetRoutes().size(), 1u);
    EXPECT_EQ(decision->GetRoutes()[0]->GetParkingLot(), lot20);
    EXPECT_NE(decision->GetRoutes()[0]->GetLinkSequence(), nullptr);
  }
  EXPECT_EQ(decisions[0]->GetTypeNumber(), 14001);
  EXPECT_EQ(decisions[0]->GetRoutes()[0]->GetTypeNumber(), 14002);
}

TEST_F(ParkingSpaceDecisionsTest, ClosedEdgesAreNotWalked) {
  e2->closed = 1;
  lot20->decisionDist = 10.0;
  EXPECT_TRUE(points({lot20}).empty());
}

TEST_F(ParkingSpaceDecisionsTest, GroupPointsCloserThanTheMergeDistanceMerge) {
  // Lot 20 (50 m on link 2) puts its point at 90 m on link 1; lot 30 (80 m)
  // puts its point `gap` m further upstream on link 1.
  struct Case {
    const char* name;
    double gap;
    std::size_t decisionCount;
  };
  const Case cases[] = {{"10 m apart merge", 10.0, 1}, {"49.9 m apart merge", 49.9, 1}, {"50 m apart stay", 50.0, 2}};
  lot20->group = lot30->group = 7;
  lot20->decisionDist = 70.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lot30->decisionDist = 100.0 + c.gap;
    const std::list<tpos> result = points({lot20, lot30});
    ASSERT_EQ(result.size(), c.decisionCount);
    EXPECT_NEAR(result.front().position, 90.0 - c.gap, 1e-9) << "sorted by position";
    if (c.decisionCount == 1) {
      EXPECT_EQ(result.front().lots, (std::set<CParkingLot*>{lot20, lot30}));
    }
  }
}

TEST_F(ParkingSpaceDecisionsTest, GroupRoutesReachOtherLotsOnlyWithinTheirDistance) {
  // The point of lot 20 at 90 m on link 1 lies 100 m before lot 30.
  struct Case {
    const char* name;
    double lot30Distance;
    std::size_t routes;
  };
  const Case cases[] = {{"exactly distance + 50 m", 50.0, 2}, {"beyond", 49.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decisions.clear();
    lot30->decisionDist = c.lot30Distance;
    tpos point;
    point.link = link1;
    point.position = 90.0;
    point.lots = {lot20};
    const std::vector<CParkingLot*> group{lot20, lot30};
    ASSERT_TRUE(assignment::CreateParkingSpaceDecisionsAndRoutes(net, {point}, 7, &group, decisions));
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0]->GetRoutes().size(), c.routes);
  }
}

TEST_F(ParkingSpaceDecisionsTest, NoWayToAnOwnLotFailsTheDecisionAndNamesTheLot) {
  tpos point;
  point.link = link2;
  point.position = 90.0;  // downstream of lot 20: no way back
  point.lots = {lot20};
  lot20->name = "Depot";
  bool made = true;
  const std::vector<std::string> warnings = WarningsOf(
      [&] { made = assignment::CreateParkingSpaceDecisionsAndRoutes(net, {point}, 0, nullptr, decisions); });
  EXPECT_FALSE(made);
  EXPECT_TRUE(decisions.empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Parking lot 20 \"Depot\" cannot be reached from its parking space decision on link 2 at 90.00 m. The "
            "decision gets no route to it.");
}

TEST_F(ParkingSpaceDecisionsTest, ALotWithoutRouteIsReportedAndLaterLotsStillGetDecisions) {
  // Lot 10 (10 m on link 1) lies on edge 1, which here begins on link 4, so
  // its point falls on link 4, from where no connector leads to link 1.
  // Lot 20 comes later and is reachable from its point on link 1.
  e1->segments.insert(e1->segments.begin(), {link4, 0.0, 100.0});
  lot10->type = ParkingLotTypeRealParkingSpace;
  lot10->name = "Market";
  lot10->decisionDist = 50.0;
  lot30->type = ParkingLotTypeZoneConnector;
  pathSets().FindLot(10)->endEdges = {static_cast<uint32_t>(e1->number)};
  lot20->decisionDist = 70.0;
  bool made = true;
  const std::vector<std::string> warnings = WarningsOf(
      [&] { made = assignment::CreateAllParkingSpaceDecisions(net, graph, pathSets(), {}, decisions); });
  EXPECT_FALSE(made) << "a route was missing";
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Parking lot 10 \"Market\" cannot be reached"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("on link 4 at 60.00 m"), std::string::npos) << warnings[0];
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(&decisions[0]->GetLink(), link1);
  ASSERT_EQ(decisions[0]->GetRoutes().size(), 1u);
  EXPECT_EQ(decisions[0]->GetRoutes()[0]->GetParkingLot(), lot20);
}

TEST_F(ParkingSpaceDecisionsTest, AnEmptyLotListIsAnInternalError) {
  EXPECT_TRUE(points({}).empty());
  ASSERT_EQ(reports_.size(), 1u);
}

}  // namespace
}  // namespace zolvan::testing
