// Whole runs on junctions drawn as a user draws them: a single-lane
// roundabout with four arms whose entries yield to the circulating traffic
// at conflict areas, and a T-junction whose minor road yields by priority
// rules or by conflict areas. Every step is checked for overlapping bodies
// in the world; every vehicle that leaves the network must have reached the
// end of its route.

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/world_point.h"
#include "tests/common/lane_overlaps.h"
#include "tests/common/road_layouts.h"
#include "tests/common/roundabout_layouts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using namespace zolvan::kernel::testing;

constexpr double kMainArmM = 200.0;
constexpr double kJunctionHalfM = 12.0;  // the arms end (and begin) this far from the centre
enum class Yielding { PriorityRules, ConflictAreas };

// The west-east main road (links 1 east-bound, 3 west-bound, through the
// junction on connectors 101 and 103) and a minor road from the south
// (link 5) that turns right onto link 2 (105) or left onto link 4 (106),
// crossing the east-bound lane and merging with the west-bound one. The
// minor road yields by priority rules or by conflict areas; `mainPerHour`
// vehicles come along each direction of the main road, `minorPerHour` from
// the south, 40 % turning right and 60 % left.
std::unique_ptr<CNetwork> tJunction(Yielding yielding, double mainPerHour, double minorPerHour) {
  std::unique_ptr<CNetwork> net = emptiedExample(kPriorityExample);
  constexpr double h = kLaneWidthM / 2.0;
  constexpr double e = kJunctionHalfM;
  CLink* westIn = addPath(*net, 1, {{-e - kMainArmM, -h}, {-e, -h}});
  CLink* eastOut = addPath(*net, 2, {{e, -h}, {e + kMainArmM, -h}});
  CLink* eastIn = addPath(*net, 3, {{e + kMainArmM, h}, {e, h}});
  CLink* westOut = addPath(*net, 4, {{-e, h}, {-e - kMainArmM, h}});
  CLink* southIn = addPath(*net, 5, {{h, -e - kMainArmM}, {h, -e}});
  CLink* eastBound = addJoin(*net, 101, westIn, eastOut, {{-e, -h}, {e, -h}});
  CLink* westBound = addJoin(*net, 103, eastIn, westOut, {{e, h}, {-e, h}});
  addJoin(*net, 105, southIn, eastOut, arc({e, -e}, e - h, std::numbers::pi, kQuarterRad));
  CLink* left = addJoin(*net, 106, southIn, westOut, arc({-e, -e}, e + h, 0.0, kQuarterRad));
  if (yielding == Yielding::ConflictAreas) {
    addConflictAreas(*net, {eastBound->GetNo(), westBound->GetNo()});
  } else {
    // Vehicles from the south wait at the stop line while a vehicle on the
    // main road is nearer than the gap time or the headway to the
    // junction, or is inside it before the place where the turns meet it.
    constexpr double kStopLineBackM = 1.0;
    constexpr double kGapTimeS = 4.0;
    constexpr double kHeadwayM = 5.0;
    constexpr double kInsideHeadwayExtraM = 1.5;
    constexpr double kAnySpeedKmh = 180.0;
    auto rule = net->GetManager<CPriorityRule>().New(1);
    rule->link.Set(southIn);
    rule->lane = 1;
    rule->pos = southIn->GetLength() - kStopLineBackM;
    auto watch = [&](CLink* link, double pos, double gapTime, double headway) {
      CConflictMarker& marker = rule->AddConflictMarker(link, 1, pos);
      marker.minGapTime = gapTime;
      marker.minHeadway = headway;
      marker.maxSpeed = kAnySpeedKmh;
    };
    watch(westIn, westIn->GetLength() - kStopLineBackM / 2.0, kGapTimeS, kHeadwayM);
    watch(eastIn, eastIn->GetLength() - kStopLineBackM / 2.0, kGapTimeS, kHeadwayM);
    // The end of the stretch of the east-bound lane that the left turn crosses.
    double crossed = eastBound->GetLength();
    for (const zolvan::testing::LaneOverlap& o : zolvan::testing::FindLaneOverlaps(*net))
      if (o.link1 == eastBound && o.link2 == left) crossed = o.to1;
    watch(eastBound, crossed, 0.0, crossed + kInsideHeadwayExtraM);
    watch(westBound, westBound->GetLength(), 0.0, westBound->GetLength() + kInsideHeadwayExtraM);
    net->GetManager<CPriorityRule>().Insert(std::move(rule));
  }
  addInput(*net, 1, westIn, mainPerHour);
  addInput(*net, 2, eastIn, mainPerHour);
  addInput(*net, 3, southIn, minorPerHour);
  constexpr double kDecisionM = 5.0;
  constexpr double kDestinationM = kMainArmM - 5.0;
  addRoute(*net, 1, westIn, kDecisionM, eastOut, kDestinationM, {101});
  addRoute(*net, 2, eastIn, kDecisionM, westOut, kDestinationM, {103});
  auto decision = net->GetManager<CVehicleRoutingDecisionStatic>().New(3);
  decision->link.Set(southIn);
  decision->pos = kDecisionM;
  decision->AddRoute(eastOut, kDestinationM, 0.4, {105});
  decision->AddRoute(westOut, kDestinationM, 0.6, {106});
  net->GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  return net;
}

const std::set<uint32_t> kTJunctionExits = {2, 4};

void report(const char* name, uint32_t seed, const LayoutResult& r) {
  std::printf("%s seed %u: entered %d reached %d left-off-route %zu removed-after-waiting %d lost %zu; overlapping "
              "pairs %d; %s\n",
              name, seed, r.entered, r.reachedEnd, r.leftOffRoute.size(), r.removedAfterWaiting, r.lost.size(),
              r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, firstOf(r.overlaps).c_str());
  std::fflush(stdout);
}

// Runs of the CI tests: long enough for some hundred vehicles to meet at
// the junction; shorter under the sanitizers.
constexpr double kShortRunS = 600.0;
constexpr double kSanitizedRunS = 120.0;
double shortRun() { return zolvan::testing::kSanitizedBuild ? kSanitizedRunS : kShortRunS; }

// Entering vehicles merge only with the gaps they need. The nearest vehicle
// in the gap list, one slowing down to give way at the entry before, once
// let a vehicle go without a look at a circulating one behind it, which then
// ran into it (these seeds did within ten minutes).
TEST(JunctionLayouts, RoundaboutEntriesYieldToTheCirculatingTraffic) {
  constexpr uint32_t kSeed = 46;
  for (const double perArm : {400.0, 450.0}) {
    const LayoutResult r = runLayout(singleLaneRoundabout(perArm), shortRun(), kSeed, kRoundaboutExits);
    EXPECT_GT(r.reachedEnd, 0) << perArm;
    EXPECT_TRUE(r.lost.empty()) << perArm << ": " << firstOf(r.lost);
    EXPECT_TRUE(r.leftOffRoute.empty()) << perArm << ": " << firstOf(r.leftOffRoute);
    EXPECT_TRUE(r.overlaps.empty()) << perArm << ": " << firstOf(r.overlaps);
  }
}

// A lorry from the minor road, 12 m long and slow to accelerate, turns left
// across the east-bound lane into the west-bound one. By priority rules it
// took the gap its marker asks of a car and was still across the lane when
// the car it had let come arrived (this seed: at 80 s); by conflict areas it
// waits for the gap it needs to clear. Ten minutes each.
TEST(JunctionLayouts, AtATJunctionLorriesTurnOnlyIntoGapsTheyClear) {
  constexpr uint32_t kSeed = 43;
  for (const Yielding yielding : {Yielding::PriorityRules, Yielding::ConflictAreas}) {
    const char* name = yielding == Yielding::PriorityRules ? "priority rules" : "conflict areas";
    const LayoutResult r = runLayout(tJunction(yielding, 400.0, 300.0), shortRun(), kSeed, kTJunctionExits);
    EXPECT_GT(r.reachedEnd, 0) << name;
    EXPECT_TRUE(r.lost.empty()) << name << ": " << firstOf(r.lost);
    EXPECT_TRUE(r.leftOffRoute.empty()) << name << ": " << firstOf(r.leftOffRoute);
    EXPECT_TRUE(r.overlaps.empty()) << name << ": " << firstOf(r.overlaps);
  }
}

// The gap checks at the roundabout, which read gap lists rebuilt in
// parallel, come out the same on 1 and on 8 threads, step by step.
TEST(JunctionLayouts, RoundaboutRunsDoNotDependOnTheThreadCount) {
  constexpr double kPeriodS = 180.0;
  constexpr double kSanitizedPeriodS = 60.0;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  std::vector<zolvan::testing::ScenarioStep> one;
  std::vector<zolvan::testing::ScenarioStep> eight;
  runLayout(singleLaneRoundabout(450.0), period, 46, kRoundaboutExits, 1, &one);
  runLayout(singleLaneRoundabout(450.0), period, 46, kRoundaboutExits, 8, &eight);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one, eight), "");
}

// The figures over an hour and many seeds, by hand:
// ZOLVAN_MEASURE_JUNCTIONS=<seeds> kernel_tests --gtest_filter=JunctionLayouts.MeasureByHand
// (optionally ZOLVAN_MEASURE_ONLY=roundabout|rules|areas, ZOLVAN_MEASURE_SECONDS=<run length>,
// ZOLVAN_MEASURE_FIRST_SEED=<seed>).
TEST(JunctionLayouts, MeasureByHand) {
  const std::optional<zolvan::kernel::testing::ByHandRuns> runs = zolvan::kernel::testing::byHandRuns("ZOLVAN_MEASURE_JUNCTIONS");
  if (!runs) GTEST_SKIP() << "measurements are run by hand";
  const char* onlyText = std::getenv("ZOLVAN_MEASURE_ONLY");
  const std::string only = onlyText ? onlyText : "";
  const double period = runs->periodS;
  for (uint32_t seed = runs->firstSeed; seed < runs->endSeed(); ++seed) {
    if (only.empty() || only == "roundabout") {
      report("roundabout 4x400", seed, runLayout(singleLaneRoundabout(400.0), period, seed, kRoundaboutExits));
      report("roundabout 4x450", seed, runLayout(singleLaneRoundabout(450.0), period, seed, kRoundaboutExits));
    }
    if (only.empty() || only == "rules")
      report("T-junction rules", seed,
             runLayout(tJunction(Yielding::PriorityRules, 400.0, 300.0), period, seed, kTJunctionExits));
    if (only.empty() || only == "areas")
      report("T-junction areas", seed,
             runLayout(tJunction(Yielding::ConflictAreas, 400.0, 300.0), period, seed, kTJunctionExits));
  }
}

}  // namespace
}  // namespace zolvan::kernel
