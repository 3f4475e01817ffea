/*
 * Tests how AktSpurInfo() finds the distance to the end of a lane and the lane changes needed,
 * looking from one route element across the path links ahead, and how SpurenInfoKopieren() copies
 * lane entries. The route tests add path links, chain them with buildList() and then query from
 * the first element. The lane-change distance is a global setting, so the fixture sets it before
 * each test and puts the default back afterwards.
 */
#include "kernel/routes/spurinfo.h"

#include "kernel/records/report.h"
#include "kernel/routes/streckenfolge.h"

#include <gtest/gtest.h>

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
    // Lane numbers start at 1, so the first entry given goes to index 1 and index 0 is left alone.
    for (size_t i = 0; i < lanes.size(); ++i) e->laneInfo[i + 1] = lanes[i];
    e->offset = offset;
    e->laneShift = laneShift;
    pathLinks.push_back(TLink{});
    pathLinks.back().linkSequence = e;
    pathLinks.back().length = length;
  }
  // Call this after the last addPathLink(): the list keeps the addresses of the vector's elements,
  // and a growing vector would move them. `at` points to the link to be filled next, so the first
  // node needs no special case.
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
  // Subtracting an offset of -100 m adds 100 m for each path link crossed: 50 + 100 = 150 for lane
  // 1, and 30 + 100 + 100 = 230 for lane 2. The need is taken over unchanged. In the last row the
  // third path link starts 200 m ahead, beyond the 100 m allowed, so its lane end is not seen.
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
  // A null list and a list that holds just the element's own path link must give the same answer.
  EXPECT_EQ(AktSpurInfo(first(), 1, nullptr, false).distance, 70);
  EXPECT_EQ(AktSpurInfo(first(), 1, list, false).distance, 70);
}

TEST_F(AktSpurInfoTest, CombinesAtMostTwentyPathLinks) {
  pathLinks.reserve(30);
  addPathLink(1.0, {{kLaneKeptToRouteEnd, 0}});
  for (int i = 1; i < 21; ++i) addPathLink(1.0, {{kLaneKeptToRouteEnd, 0}});
  // The path links before this one add up to 21 m, far below the 500 m set in SetUp(), so it is
  // the count that excludes it and not the distance. If it were read, its lane end would replace
  // the expected value.
  addPathLink(1.0, {{5, 0}});  // the 21st path link ahead
  buildList();
  EXPECT_EQ(AktSpurInfo(first(), 1, list, false).distance, kLaneKeptToRouteEnd);
}

TEST_F(AktSpurInfoTest, LaneShiftFollowsTheLaneIntoTheNextPathLink) {
  pathLinks.reserve(4);
  // The shift of 1 turns lane 1 into lane 2 of the next path link, which ends at 40 m, so 40 + 100
  // = 140. Without the shift, lane 1 there would be read, which is kept to the route's end.
  addPathLink(100.0, {{kLaneKeptToRouteEnd, 0}}, -100.0, 1);
  addPathLink(100.0, {{kLaneKeptToRouteEnd, 0}, {40, 15}});
  buildList();
  const TSpurInfo info = AktSpurInfo(first(), 1, list, false);
  EXPECT_EQ(info.distance, 140);
  EXPECT_EQ(info.need, 15);
}

TEST(SpurenInfoKopierenTest, CopiesEveryEntryAndReportsNullArguments) {
  TStreckenfolge* source = AllocateLinkSequence(nullptr);
  TStreckenfolge* target = AllocateLinkSequence(nullptr);
  SpurenInfoErzeugen(source, 2);
  source->laneInfo[0] = {1, 1};
  source->laneInfo[2] = {80, 40};
  // The target starts with more lanes than the source, so the copy has to replace the old count as
  // well as the entries.
  SpurenInfoErzeugen(target, 5);
  ASSERT_TRUE(SpurenInfoKopieren(source, target));
  EXPECT_EQ(target->laneCount, 2);
  EXPECT_EQ(target->laneInfo[0].distance, 1);
  EXPECT_EQ(target->laneInfo[2].need, 40);
  // Separate arrays are required because both elements are freed at the end.
  EXPECT_NE(target->laneInfo, source->laneInfo);

  // Reset here: the counter outlives the test when tests are repeated.
  static int reports;
  reports = 0;
  KernelReportHandler handler;
  // The lambda captures nothing, so it can reach the counter only because that is static.
  handler.assertion = [](const char*, int, const char*, const char*) { ++reports; };
  const KernelReportHandler old = setKernelReportHandler(handler);
  // EXPECT rather than ASSERT lets the test run on after a failure, so the previous handler is put
  // back in any case.
  EXPECT_FALSE(SpurenInfoKopieren(nullptr, target));
  EXPECT_FALSE(SpurenInfoKopieren(source, nullptr));
  setKernelReportHandler(old);
  EXPECT_EQ(reports, 2);
  FreigebenStreckenfolge(source);
  FreigebenStreckenfolge(target);
}

}  // namespace
}  // namespace zolvan::kernel
