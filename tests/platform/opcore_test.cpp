#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Link A (2 lanes, 100 m), connector C (1 lane, 15 m) from lane 2 of A at 80 m
// to lane 1 of B at 10 m, link B (2 lanes, 100 m).
struct ChainNetwork {
  ChainNetwork() {
    a = add(1, 100.0, 2);
    b = add(2, 100.0, 2);
    c = add(3, 15.0, 1);
    c->isConn = true;
    c->fromLink.Set(a);
    c->fromLane = 2;
    c->fromPos = 80.0;
    c->toLink.Set(b);
    c->toLane = 1;
    c->toPos = 10.0;
    c->lnChgDist = 200.0;
  }
  CLink* add(uint32_t number, double length, int lanes) {
    auto link = network.GetLinkManager().New(number);
    link->polyline.points = {CWorldPoint(0.0, number * 10.0), CWorldPoint(length, number * 10.0)};
    for (int i = 0; i < lanes; ++i) link->AddLane(3.5);
    CLink* raw = link.get();
    network.GetLinkManager().Insert(std::move(link));
    return raw;
  }
  CNetwork network;
  CLink *a, *b, *c;
};

TEST(OpCoreTest, LaneInformationTellsHowFarEachLaneServesTheRoute) {
  ChainNetwork net;
  TStreckenfolge* route = CreateLinkSequence({net.a, net.c, net.b});
  ASSERT_NE(route, nullptr);
  BerechneStreckenfolge(route, true);
  const TStreckenfolge* onB = route->next->next;
  EXPECT_EQ(onB->laneInfo[1].distance, kLaneKeptToRouteEnd);
  // Connector lane 1 leads to B lane 1, kept to the route's end.
  EXPECT_EQ(route->next->laneInfo[1].distance, kLaneKeptToRouteEnd);
  // On A lane 2 feeds the connector; lane 1 must be left before 80 m, needing
  // one lane change of 200 m.
  EXPECT_EQ(route->laneInfo[2].distance, kLaneKeptToRouteEnd);
  EXPECT_EQ(route->laneInfo[1].distance, 80);
  EXPECT_EQ(route->laneInfo[1].need, 200);
  FreigebenStreckenfolge(route);
}

// A connector that leaves lane 1 of a four-lane link: a vehicle on lane 4
// must cross three lanes. Each lane further out serves the route up to where
// the vehicle must be on the lane beside it, so the lane beside is always the
// better one; the whole lane-change distance is shared out among the
// changes, or given to each change when it applies per lane.
TEST(OpCoreTest, EachLaneToCrossGetsItsOwnStretchOfTheLaneChangeDistance) {
  struct Case {
    bool perLane;
    TSpurInfo lane2, lane3, lane4;
  };
  for (const Case& c : {Case{false, {80, 300}, {-70, 150}, {-120, 100}},
                        Case{true, {80, 300}, {-220, 300}, {-520, 300}}}) {
    ChainNetwork net;
    net.a->AddLane(3.5);
    net.a->AddLane(3.5);
    net.c->fromLane = 1;
    net.c->lnChgDist = 300.0;
    net.c->lnChgDistIsPerLn = c.perLane;
    TStreckenfolge* route = CreateLinkSequence({net.a, net.c, net.b});
    ASSERT_NE(route, nullptr);
    BerechneStreckenfolge(route, true);
    SCOPED_TRACE(c.perLane ? "per lane" : "as a whole");
    EXPECT_EQ(route->laneInfo[1].distance, kLaneKeptToRouteEnd);
    for (const auto& [lane, expected] : {std::pair{2, c.lane2}, std::pair{3, c.lane3}, std::pair{4, c.lane4}}) {
      EXPECT_EQ(route->laneInfo[lane].distance, expected.distance) << "lane " << lane;
      EXPECT_EQ(route->laneInfo[lane].need, expected.need) << "lane " << lane;
    }
    FreigebenStreckenfolge(route);
  }
}

TEST(OpCoreTest, FreeingStopsAtTheGivenElement) {
  ChainNetwork net;
  TStreckenfolge* route = CreateLinkSequence({net.a, net.c, net.b});
  TStreckenfolge* keep = route->next->next;
  FreigebenStreckenfolge(route, keep);
  EXPECT_EQ(keep->link, net.b);
  FreigebenStreckenfolge(keep);
}

TEST(OpCoreTest, LaneInformationIsReplacedAndReleased) {
  TStreckenfolge* e = AllocateLinkSequence(nullptr);
  ASSERT_TRUE(SpurenInfoErzeugen(e, 3));
  EXPECT_EQ(e->laneCount, 3);
  e->laneInfo[3].distance = 7;
  ASSERT_TRUE(SpurenInfoErzeugen(e, 1));
  EXPECT_EQ(e->laneCount, 1);
  EXPECT_EQ(e->laneInfo[1].distance, 0);
  EXPECT_FALSE(SpurenInfoErzeugen(e, -1));
  EXPECT_EQ(e->laneInfo, nullptr);
  FreigebenStreckenfolge(e);
}

TEST(OpCoreTest, LinkListsAreCreatedAndFreed) {
  TListeLinks* list = ListeLinksCreate(5);
  list->next = ListeLinksCreate(static_cast<TLink*>(nullptr));
  EXPECT_EQ(list->number, 5);
  ListeLinksFree(list);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
