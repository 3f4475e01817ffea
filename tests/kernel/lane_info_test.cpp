#include "kernel/routes/lane_info.h"

#include "simdata/records/report.h"
#include "kernel/routes/route_operations.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zolvan::kernel {
namespace {

// Path links of one element each, without network links: the lane
// information is set by hand as the route's builder would.
class AktSpurInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMaxLaneChangeDistance(500.0); }
  void TearDown() override {
    SetMaxLaneChangeDistance(kDefaultMaxLaneChangeDistance);
    for (TLink& p : pathLinks) FreigebenStreckenfolge(p.linkSequence);
    ListeLinksFree(list);
  }

  // Adds a path link of `length` m whose single element has these lane
  // distances and needs (lane 1 first); `offset` converts the next path
  // link's positions into this one's.
  void addPathLink(double length, std::vector<TSpurInfo> lanes, double offset = 0.0, int32_t laneShift = 0) {
    TStreckenfolge* e = AllocateLinkSequence(nullptr);
    SpurenInfoErzeugen(e, static_cast<int32_t>(lanes.size()));
    for (size_t i = 0; i < lanes.size(); ++i) e->laneInfo[i + 1] = lanes[i];
    e->offset = offset;
    e->laneShift = laneShift;
    pathLinks.push_back(TLink{});
    pathLinks.back().linkSequence = e;
    pathLinks.back().length = length;
  }
  void buildList() {
    TListeLinks** at = &list;
    for (TLink& p : pathLinks) {
      *at = ListeLinksCreate(&p);
      at = &(*at)->next;
    }
  }
  const TStreckenfolge* first() const { return pathLinks.front().linkSequence; }

  std::vector<TLink> pathLinks = std::vector<TLink>();
  TListeLinks* list = nullptr;
};

TEST_F(AktSpurInfoTest, CombinesTheLanesOfThePathLinksAhead) {
  pathLinks.reserve(30);
  addPathLink(100.0, {{kLaneKeptToRouteEnd, 0}, {kLaneKeptToRouteEnd, 0}}, -100.0);
  addPathLink(100.0, {{50, 20}, {kLaneKeptToRouteEnd, 0}}, -100.0);
  addPathLink(100.0, {{kLaneKeptToRouteEnd, 0}, {30, 10}});
  buildList();

  struct Row {
    const char* why;
    int32_t lane;
    double maxLaneChangeDistance;
    int32_t distance;
    int16_t need;
  };
  const Row rows[] = {
      {"lane 1 ends 50 m into the second path link: 150 m here", 1, 500.0, 150, 20},
      {"lane 2 ends 30 m into the third: 230 m here", 2, 500.0, 230, 10},
      {"a lane above the lane count gives zero", 3, 500.0, 0, 0},
      {"with no lane-change distance nothing ahead is examined", 1, 0.0, kLaneKeptToRouteEnd, 0},
      {"only path links within the lane-change distance count", 2, 100.0, kLaneKeptToRouteEnd, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SetMaxLaneChangeDistance(r.maxLaneChangeDistance);
    const TSpurInfo info = AktSpurInfo(first(), r.lane, list, false);
    EXPECT_EQ(info.distance, r.distance);
    EXPECT_EQ(info.need, r.need);
  }
}

TEST_F(AktSpurInfoTest, WithoutFurtherPathLinksTheElementsOwnEntryHolds) {
  addPathLink(100.0, {{70, 5}});
  buildList();
  EXPECT_EQ(AktSpurInfo(first(), 1, nullptr, false).distance, 70);
  EXPECT_EQ(AktSpurInfo(first(), 1, list, false).distance, 70);
}

TEST_F(AktSpurInfoTest, CombinesAtMostTwentyPathLinks) {
  pathLinks.reserve(30);
  addPathLink(1.0, {{kLaneKeptToRouteEnd, 0}});
  for (int i = 1; i < 21; ++i) addPathLink(1.0, {{kLaneKeptToRouteEnd, 0}});
  addPathLink(1.0, {{5, 0}});  // the 21st path link ahead
  buildList();
  EXPECT_EQ(AktSpurInfo(first(), 1, list, false).distance, kLaneKeptToRouteEnd);
}

TEST_F(AktSpurInfoTest, LaneShiftFollowsTheLaneIntoTheNextPathLink) {
  pathLinks.reserve(4);
  addPathLink(100.0, {{kLaneKeptToRouteEnd, 0}}, -100.0, 1);
  addPathLink(100.0, {{kLaneKeptToRouteEnd, 0}, {40, 15}});
  buildList();
  const TSpurInfo info = AktSpurInfo(first(), 1, list, false);
  EXPECT_EQ(info.distance, 140);
  EXPECT_EQ(info.need, 15);
}

TEST_F(AktSpurInfoTest, ConnectorFlagCountsALaneEndBehindAsOneMetreAhead) {
  // Without connectors on the chain the margins keep their start of 0.1 m,
  // so with the flag a lane that ends at or behind the start of the
  // combination is reported a metre ahead, as the callers see it.
  pathLinks.reserve(4);
  addPathLink(100.0, {{kLaneKeptToRouteEnd, 0}, {kLaneKeptToRouteEnd, 0}}, 30.0);
  addPathLink(100.0, {{0, 0}, {60, 0}});
  buildList();
  struct Row {
    const char* why;
    int32_t lane;
    bool connectorMargins;
    int32_t distance;
  };
  const Row rows[] = {
      {"lane 1 ends 30 m behind: reported as it is without the flag", 1, false, -30},
      {"the same lane with the flag: one metre ahead", 1, true, 1},
      {"a lane end ahead is not touched by the flag", 2, true, 30},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(AktSpurInfo(first(), r.lane, list, r.connectorMargins).distance, r.distance);
  }
}

// Link A (2 lanes), connector C (15 m, one lane) leaving A at 80 m and
// arriving on link B (2 lanes): the chain of the first path link runs
// A, C, B. The next path link (offset 0: its positions are A's) has lanes
// ending at 60 m. The connector lets a vehicle on the lane that feeds it stay
// on to the connector's end (80 + 15 m, plus 0.1 m, rounded up) when it
// arrives beside a lane that serves the route at least as well.
class AktSpurInfoConnectorTest : public ::testing::Test {
 protected:
  static constexpr double kLeaveAtM = 80.0;
  static constexpr double kConnectorLengthM = 15.0;

  struct Chain {
    uint32_t fromLane;
    uint32_t toLane;
    int32_t bLane1;   // lane information of B's element
    int32_t bLane2;
    int32_t aLane1;   // of A's element
  };

  void TearDown() override {
    release();
    SetMaxLaneChangeDistance(kDefaultMaxLaneChangeDistance);
  }

  void release() {
    FreigebenStreckenfolge(chain_);
    FreigebenStreckenfolge(ahead_.linkSequence);
    ListeLinksFree(list_);
    chain_ = nullptr;
    ahead_.linkSequence = nullptr;
    network_.GetLinkManager().Clear();
  }

  CLink* addLink(uint32_t number, double length, int lanes) {
    auto link = network_.GetLinkManager().New(number);
    link->polyline.points = {CWorldPoint(0.0, number * 10.0), CWorldPoint(length, number * 10.0)};
    for (int i = 0; i < lanes; ++i) link->AddLane(3.5);
    CLink* raw = link.get();
    network_.GetLinkManager().Insert(std::move(link));
    return raw;
  }

  static TStreckenfolge* element(CLink* link, std::vector<TSpurInfo> lanes) {
    TStreckenfolge* e = AllocateLinkSequence(link);
    SpurenInfoErzeugen(e, static_cast<int32_t>(lanes.size()));
    for (size_t i = 0; i < lanes.size(); ++i) e->laneInfo[i + 1] = lanes[i];
    return e;
  }

  void build(const Chain& c) {
    SetMaxLaneChangeDistance(500.0);
    CLink* a = addLink(1, 100.0, 2);
    CLink* b = addLink(2, 100.0, 2);
    CLink* connector = addLink(3, kConnectorLengthM, 1);
    connector->isConn = true;
    connector->fromLink.Set(a);
    connector->fromLane = c.fromLane;
    connector->fromPos = kLeaveAtM;
    connector->toLink.Set(b);
    connector->toLane = c.toLane;
    connector->toPos = 10.0;
    chain_ = element(a, {{c.aLane1, 0}, {kLaneKeptToRouteEnd, 0}});
    chain_->next = element(connector, {{kLaneKeptToRouteEnd, 0}});
    chain_->next->next = element(b, {{c.bLane1, 0}, {c.bLane2, 0}});
    own_.linkSequence = chain_;
    own_.length = 100.0;
    ahead_.linkSequence = element(nullptr, {{60, 20}, {60, 20}});
    ahead_.length = 100.0;
    list_ = ListeLinksCreate(&own_);
    list_->next = ListeLinksCreate(&ahead_);
  }

  CNetwork network_;
  TStreckenfolge* chain_ = nullptr;
  TLink own_{};
  TLink ahead_{};
  TListeLinks* list_ = nullptr;
};

TEST_F(AktSpurInfoConnectorTest, KeepsTheLaneUpToAnEdgeConnectorsEnd) {
  constexpr int32_t K = kLaneKeptToRouteEnd;
  struct Row {
    const char* why;
    Chain chain;
    int32_t lane;
    bool connectorMargins;
    int32_t distance;
    int16_t need;
  };
  const Row rows[] = {
      {"without the flag the lane ends where the next path link says", {1, 2, K, K, K}, 1, false, 60, 20},
      {"right edge: lane 1 feeds the connector onto B's lane 2, whose lane 1 is as good", {1, 2, K, K, K}, 1, true,
       96, 20},
      {"right edge, but B's lane 1 serves the route less than its lane 2", {1, 2, 50, K, K}, 1, true, 60, 20},
      {"right edge, B's lane 1 better than its lane 2", {1, 2, K, 50, K}, 1, true, 96, 20},
      {"lane 2 does not feed a connector from lane 1", {1, 2, K, K, K}, 2, true, 60, 20},
      {"left edge: lane 2 feeds the connector onto B's lane 1, whose lane 2 is as good", {2, 1, K, K, K}, 2, true,
       96, 20},
      {"left edge without the flag", {2, 1, K, K, K}, 2, false, 60, 20},
      {"left edge, but B's lane 2 serves the route less", {2, 1, K, 50, K}, 2, true, 60, 20},
      {"the own lane ends before the connector's end: no margin", {1, 2, K, K, 90}, 1, true, 60, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    build(r.chain);
    const TSpurInfo info = AktSpurInfo(chain_, r.lane, list_, r.connectorMargins);
    EXPECT_EQ(info.distance, r.distance);
    EXPECT_EQ(info.need, r.need);
    release();
  }
}

TEST(SpurenInfoKopierenTest, CopiesEveryEntryAndReportsNullArguments) {
  TStreckenfolge* source = AllocateLinkSequence(nullptr);
  TStreckenfolge* target = AllocateLinkSequence(nullptr);
  SpurenInfoErzeugen(source, 2);
  source->laneInfo[0] = {1, 1};
  source->laneInfo[2] = {80, 40};
  SpurenInfoErzeugen(target, 5);
  ASSERT_TRUE(SpurenInfoKopieren(source, target));
  EXPECT_EQ(target->laneCount, 2);
  EXPECT_EQ(target->laneInfo[0].distance, 1);
  EXPECT_EQ(target->laneInfo[2].need, 40);
  EXPECT_NE(target->laneInfo, source->laneInfo);

  // Reset here: the counter outlives the test when tests are repeated.
  static int reports;
  reports = 0;
  KernelReportHandler handler;
  handler.assertion = [](const char*, int, const char*, const char*) { ++reports; };
  const KernelReportHandler old = setKernelReportHandler(handler);
  EXPECT_FALSE(SpurenInfoKopieren(nullptr, target));
  EXPECT_FALSE(SpurenInfoKopieren(source, nullptr));
  setKernelReportHandler(old);
  EXPECT_EQ(reports, 2);
  FreigebenStreckenfolge(source);
  FreigebenStreckenfolge(target);
}

}  // namespace
}  // namespace zolvan::kernel
