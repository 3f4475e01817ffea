// Whole runs on road layouts drawn as a user draws them: a lane drop whose
// ending lane runs to the end of its link, a merge with an acceleration lane
// and a weaving section. Every step is checked for overlapping bodies in the
// world; every vehicle that leaves the network must have reached the end of
// its route, and every other one must have been removed with a warning.

#include "tests/common/road_layouts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using namespace zolvan::kernel::testing;

// 3 → 2 lanes: lane 3 of link 1 (400 m) runs to the end of its link, the
// connector to link 2 leaves from lanes 1 and 2 at the link's end.
std::unique_ptr<CNetwork> laneDrop(double vehPerHour) {
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* up = addLink(*net, 1, 3, 0.0, 400.0, 0.0);
  CLink* down = addLink(*net, 2, 2, 420.0, 820.0, -kLaneWidthM / 2.0);
  addConnector(*net, 100, up, 1, 400.0, down, 1, 0.0, 2);
  addInput(*net, 1, up, vehPerHour);
  addRoute(*net, 1, up, 5.0, down, 395.0, {100});
  return net;
}

// A merge: a two-lane main road gains an acceleration lane (lane 1 of
// link 2, 250 m) fed by a one-lane ramp; the acceleration lane runs to the
// end of its link and the connector to the two-lane road beyond leaves from
// lanes 2 and 3 only.
std::unique_ptr<CNetwork> merge(double mainPerHour, double rampPerHour) {
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* main = addLink(*net, 1, 2, 0.0, 300.0, 0.0);
  CLink* ramp = addLink(*net, 3, 1, 0.0, 290.0, -1.5 * kLaneWidthM);
  CLink* merging = addLink(*net, 2, 3, 320.0, 570.0, -kLaneWidthM / 2.0);
  CLink* down = addLink(*net, 4, 2, 590.0, 990.0, 0.0);
  addConnector(*net, 200, main, 1, 300.0, merging, 2, 0.0, 2);
  addConnector(*net, 300, ramp, 1, 290.0, merging, 1, 0.0, 1);
  addConnector(*net, 400, merging, 2, 250.0, down, 1, 0.0, 2);
  addInput(*net, 1, main, mainPerHour);
  addInput(*net, 2, ramp, rampPerHour);
  addRoute(*net, 1, main, 5.0, down, 395.0, {200, 2, 400});
  addRoute(*net, 2, ramp, 5.0, down, 395.0, {300, 2, 400});
  return net;
}

// 2 -> 1 lanes drawn as the corridor example draws them: lane 2 of link 1
// (400 m) runs to the end of its link, while the connector to the one-lane
// link 2 leaves lane 1 5 m before that end. Vehicles of lane 2 that merge
// near the lane's end come over beside vehicles that are already on the
// connector.
std::unique_ptr<CNetwork> laneDropBeforeTheLinkEnd(double vehPerHour) {
  constexpr double kConnectorStartM = 395.0;
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* up = addLink(*net, 1, 2, 0.0, 400.0, 0.0);
  CLink* down = addLink(*net, 2, 1, 415.0, 815.0, -kLaneWidthM / 2.0);
  addConnector(*net, 100, up, 1, kConnectorStartM, down, 1, 0.0, 1);
  addInput(*net, 1, up, vehPerHour);
  addRoute(*net, 1, up, 5.0, down, 395.0, {100});
  return net;
}

void report(const char* name, uint32_t seed, const LayoutResult& r) {
  std::printf("%s seed %u: entered %d reached %d left-off-route %zu removed-after-waiting %d lost %zu; overlapping "
              "pairs: %d changing into one lane from both sides, %d changing below %.1f m/s, %d other; %s\n",
              name, seed, r.entered, r.reachedEnd, r.leftOffRoute.size(), r.removedAfterWaiting, r.lost.size(),
              r.pairsOppositeChanges, r.pairsSlowChange, kSlowChangeMs, r.pairsOther, firstOf(r.overlaps).c_str());
  std::printf("  bodies at %.0f m/s or slower: largest angle %.1f degrees, %zu vehicles beyond %.0f degrees\n",
              kSlowBodyMs, r.slowBodyAngleMaxDeg, r.slowSteepVehicles.size(), kSteepBodyDeg);
  if (!r.lost.empty()) std::printf("  first lost: %s\n", r.lost.front().c_str());
  std::printf("  longest stand with the road ahead free %.0f s; hardest braking to let a vehicle in %.1f m/s² (%s)\n",
              r.longestStandFreeAheadS, r.hardestCourtesyBrakingMs2, r.hardestCourtesyBraking.c_str());
}

// A lane drop drawn with the ending lane running to the end of its link:
// the vehicles of the ending lane wait at its end for a gap and merge; none
// drives off the lane's end (which would take it out of the network), and
// every vehicle that leaves the network either reached the end of its route
// or was removed with a warning that names it; none vanishes silently.
// Merging from standstill, a body is not turned across the lanes (it was,
// by up to 50°, its rear left in the ending lane). An hour, and none stands
// two minutes with the road ahead free.
TEST(RoadLayouts, VehiclesWaitAtALaneDropAndMerge) {
  constexpr double kPeriodS = 3600.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr double kLongestFreeStandS = 120.0;
  const LayoutResult r =
      runLayout(laneDrop(4300.0), zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS, 42, {2});
  EXPECT_LE(r.longestStandFreeAheadS, kLongestFreeStandS) << r.longestStandFreeAhead;
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_TRUE(r.leftOffRoute.empty()) << r.leftOffRoute.size()
                                      << " drove off the end of the dropped lane, first: " << firstOf(r.leftOffRoute);
  EXPECT_TRUE(r.lost.empty()) << r.lost.size() << " vanished without a warning, first: " << firstOf(r.lost);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
  EXPECT_TRUE(r.slowSteepVehicles.empty()) << r.slowSteepVehicles.size() << " slow bodies turned beyond "
                                           << kSteepBodyDeg << " degrees, up to " << r.slowBodyAngleMaxDeg;
}

// A lane drop whose through lane leaves by a connector 5 m before the link's
// end: a lorry forced in at the end of the ending lane waits with its
// sideways move until the car beside has passed it. That car drove on past
// onto the connector, out of the lane's lists that the lorry looks at, and
// the lorry swept sideways into its body. Four minutes, every step checked
// in the world: no two bodies overlap.
TEST(RoadLayouts, ALorryForcedInWaitsForTheCarPassingOntoTheConnectorBesideIt) {
  constexpr double kPeriodS = 240.0;
  constexpr uint32_t kSeed = 43;
  const LayoutResult r = runLayout(laneDropBeforeTheLinkEnd(2000.0), kPeriodS, kSeed, {2});
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
  EXPECT_TRUE(r.lost.empty()) << firstOf(r.lost);
}

// At a merge vehicles from the acceleration lane and from the outer lane
// both move into the middle lane; decided side by side in one step, each
// took the gap without seeing the other, and their bodies passed through
// each other. An hour at full demand, every step checked in the world:
// no two bodies overlap, and none stands two minutes with the road ahead free. Crawling lane changes in the queues before the
// merge keep the bodies along the lanes: turned across them, a lorry's rear
// stayed in the lane it left or its overhang swung into the next.
TEST(RoadLayouts, VehiclesChangingIntoOneLaneFromBothSidesKeepApart) {
  constexpr double kPeriodS = 3600.0;
  constexpr double kSanitizedPeriodS = 150.0;
  constexpr double kLongestFreeStandS = 120.0;
  const LayoutResult r =
      runLayout(merge(3000.0, 800.0), zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS, 43, {4});
  EXPECT_LE(r.longestStandFreeAheadS, kLongestFreeStandS) << r.longestStandFreeAhead;
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_EQ(r.pairsOppositeChanges, 0) << firstOf(r.overlaps);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
  EXPECT_TRUE(r.slowSteepVehicles.empty()) << r.slowSteepVehicles.size() << " slow bodies turned beyond "
                                           << kSteepBodyDeg << " degrees, up to " << r.slowBodyAngleMaxDeg;
}

// At the merge the ramp's vehicles come onto the acceleration lane from a
// one-lane connector and the main road's from a two-lane one. A vehicle
// that started to change lanes with its rear still on the connector behind
// was lost from sight by the vehicle following it there, which drove into
// its rear; one that changed lanes on the main road's connector could not
// see a vehicle moving into the same lane from the acceleration lane, which
// the connector does not hold. Six minutes of the merge: no bodies overlap.
TEST(RoadLayouts, NoLaneChangeStartsOutOfSightOfTheVehiclesBehindOrBeyond) {
  constexpr double kPeriodS = 360.0;
  constexpr double kSanitizedPeriodS = 120.0;
  const LayoutResult r =
      runLayout(merge(3000.0, 800.0), zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS, 44, {4});
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
}

// The lane changes at the merge, where vehicles from both sides and from
// the lanes beyond are judged against each other, come out the same on 1
// and on 8 threads, step by step.
TEST(RoadLayouts, LaneChangesAtAMergeDoNotDependOnTheThreadCount) {
  constexpr double kPeriodS = 300.0;
  constexpr double kSanitizedPeriodS = 60.0;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  std::vector<zolvan::testing::ScenarioStep> one;
  std::vector<zolvan::testing::ScenarioStep> eight;
  runLayout(merge(3000.0, 800.0), period, 43, {4}, 1, &one);
  runLayout(merge(3000.0, 800.0), period, 43, {4}, 8, &eight);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one, eight), "");
}

// A static routing decision at `pos` on `from` that sends the share
// `firstShare` of the vehicles to `first` over `firstVia`, the rest to
// `second` over `secondVia` (both at 295 m on their links).
void addSplitRoutes(CNetwork& net, uint32_t number, CLink* from, double pos, CLink* first,
                    std::vector<uint32_t> firstVia, CLink* second, std::vector<uint32_t> secondVia,
                    double firstShare) {
  constexpr double kDestinationM = 295.0;
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(number);
  decision->link.Set(from);
  decision->pos = pos;
  CVehicleRoutingDecisionStatic* raw = decision.get();
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  raw->AddRoute(first, kDestinationM, firstShare, std::move(firstVia));
  raw->AddRoute(second, kDestinationM, 1.0 - firstShare, std::move(secondVia));
}

// A weaving section: a two-lane main road and a one-lane on-ramp join in a
// three-lane link of 400 m (link 2; the ramp's vehicles arrive on lane 1),
// whose lanes 2 and 3 go on to the main road (link 4) and whose lane 1 goes
// off to the off-ramp (link 5), both at the link's end. A share of the main
// road's vehicles leaves at the off-ramp: those arriving on lane 3 need two
// lane changes. `offRampChange` is the off-ramp connector's lane-change
// distance, `perLane` whether it applies per lane to cross.
std::unique_ptr<CNetwork> weaving(double mainPerHour, double rampPerHour, double offRampChange, bool perLane) {
  constexpr double kMainToOffShare = 0.25;
  constexpr double kRampToMainShare = 0.5;
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* main = addLink(*net, 1, 2, 0.0, 300.0, 0.0);
  CLink* ramp = addLink(*net, 3, 1, 0.0, 290.0, -1.5 * kLaneWidthM);
  CLink* weave = addLink(*net, 2, 3, 320.0, 720.0, -kLaneWidthM / 2.0);
  CLink* onward = addLink(*net, 4, 2, 740.0, 1140.0, 0.0);
  CLink* off = addLink(*net, 5, 1, 740.0, 1040.0, -2.0 * kLaneWidthM);
  addConnector(*net, 200, main, 1, 300.0, weave, 2, 0.0, 2);
  addConnector(*net, 300, ramp, 1, 290.0, weave, 1, 0.0, 1);
  addConnector(*net, 400, weave, 2, 400.0, onward, 1, 0.0, 2);
  CLink* offConnector = addConnector(*net, 500, weave, 1, 400.0, off, 1, 0.0, 1, offRampChange);
  offConnector->lnChgDistIsPerLn = perLane;
  addInput(*net, 1, main, mainPerHour);
  addInput(*net, 2, ramp, rampPerHour);
  addSplitRoutes(*net, 1, main, 5.0, off, {200, 2, 500}, onward, {200, 2, 400}, kMainToOffShare);
  addSplitRoutes(*net, 2, ramp, 5.0, onward, {300, 2, 400}, off, {300, 2, 500}, kRampToMainShare);
  return net;
}

// A weaving section at full demand: the main road's vehicles bound for the
// off-ramp that arrive on lane 3 cross two lanes, those on lane 2 swap lanes
// with the ramp's vehicles bound for the main road. Each finds its gap in
// time: fewer than 1 % are removed after waiting at the end of their lane,
// the queue does not reach back to the inputs (nearly all of the demand
// enters), none drives off a lane end, none vanishes, no bodies overlap, and
// none stands two minutes with the road ahead free, over an hour.
TEST(RoadLayouts, AWeavingSectionServesItsDemand) {
  constexpr double kPeriodS = 3600.0;
  constexpr double kLongestFreeStandS = 120.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr double kMainPerHour = 2800.0;
  constexpr double kRampPerHour = 700.0;
  constexpr double kMostRemovedShare = 0.01;
  constexpr double kLeastEnteredShare = 0.9;
  constexpr double kSecondsPerHour = 3600.0;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  const LayoutResult r = runLayout(weaving(kMainPerHour, kRampPerHour, 200.0, false), period, 42, {4, 5});
  const double demand = (kMainPerHour + kRampPerHour) * period / kSecondsPerHour;
  EXPECT_GT(r.entered, kLeastEnteredShare * demand) << "of about " << demand;
  EXPECT_LT(r.removedAfterWaiting, kMostRemovedShare * r.entered) << r.removedAfterWaiting << " of " << r.entered;
  EXPECT_TRUE(r.leftOffRoute.empty()) << r.leftOffRoute.size() << ", first: " << firstOf(r.leftOffRoute);
  EXPECT_TRUE(r.lost.empty()) << r.lost.size() << " vanished without a warning, first: " << firstOf(r.lost);
  // No pair is known: any pair is a fault this run is here to catch. (The
  // last one was a car moving on from the middle lane into lane 1 behind a
  // car just come over from there, which it took for one it would leave
  // behind at the lane's centre.)
  constexpr int32_t kKnownPairs = 0;
  EXPECT_LE(r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, kKnownPairs) << firstOf(r.overlaps);
  EXPECT_LE(r.longestStandFreeAheadS, kLongestFreeStandS) << r.longestStandFreeAhead;
}

// Where the main road's vehicles bound for the off-ramp move right in the
// weaving section: of those first seen on link 2 on lane `fromLane`, the
// positions on link 2 at which each is first seen on lane `toLane`, added to
// `sum` and counted in `count` (so that several runs pool their vehicles).
void addArrivalsOnLane(const std::vector<zolvan::testing::ScenarioStep>& steps, int32_t fromLane, int32_t toLane,
                       double& sum, int32_t& count) {
  constexpr uint32_t kWeave = 2;
  constexpr uint32_t kOffRamp = 5;
  std::set<int32_t> offRamp;
  std::map<int32_t, int32_t> firstLane;
  std::map<int32_t, double> arrival;
  for (const auto& step : steps)
    for (const auto& s : step) {
      if (s.link == kOffRamp) offRamp.insert(s.number);
      if (s.link != kWeave) continue;
      firstLane.try_emplace(s.number, s.laneNumber);
      if (s.laneNumber == toLane) arrival.try_emplace(s.number, s.position);
    }
  for (const auto& [number, position] : arrival)
    if (offRamp.contains(number) && firstLane[number] == fromLane) {
      sum += position;
      ++count;
    }
}

// The off-ramp connector's lane-change distance sets where the vehicles
// bound for it move right in the weaving section: a longer distance, or the
// same distance applied per lane to cross, moves their lane changes upstream.
TEST(RoadLayouts, TheLaneChangeDistanceMovesTheLaneChangesToTheOffRamp) {
  // Many vehicles from lane 2 move right freely early on link 2, wherever
  // the distance begins, and one run of five minutes has only 6-30 of them:
  // the mean of one seed moves by -5 to +77 m between the two distances,
  // that of three seeds pooled by 28-55 m (seeds 42-50). Those from lane 3
  // move clearly in every seed. The sanitizers slow each run several times
  // over and only need the code to run: under them each case runs one seed
  // for 200 s, one whose vehicles show the difference plainly in that time
  // (from lane 2, seed 43: about 100 m; from lane 3, seed 42: about 50 m);
  // the pooled seeds run in the build without them.
  constexpr double kPeriodS = zolvan::testing::kSanitizedBuild ? 200.0 : 300.0;
  constexpr double kClearlyUpstreamM = 20.0;
  constexpr double kMainPerHour = 2000.0;
  constexpr double kRampPerHour = 500.0;
  constexpr uint32_t kFirstSeed = 42;
  struct Case {
    double shorter;
    bool shorterPerLane;
    double longer;
    bool longerPerLane;
    int32_t fromLane;  // the vehicles judged entered link 2 on this lane
    int32_t toLane;    // and are judged where they reach this one
    uint32_t seeds;    // runs of each distance whose vehicles are pooled
    uint32_t sanitizedSeed;  // the one seed run under the sanitizers
  };
  for (const Case& c : {Case{100.0, false, 350.0, false, 2, 1, 3, 43}, Case{150.0, false, 150.0, true, 3, 2, 1, 42}}) {
    const uint32_t firstSeed = zolvan::testing::kSanitizedBuild ? c.sanitizedSeed : kFirstSeed;
    const uint32_t seeds = zolvan::testing::kSanitizedBuild ? 1 : c.seeds;
    double nearSum = 0.0;
    double farSum = 0.0;
    int32_t nearCount = 0;
    int32_t farCount = 0;
    for (uint32_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
      std::vector<zolvan::testing::ScenarioStep> near;
      std::vector<zolvan::testing::ScenarioStep> far;
      runLayout(weaving(kMainPerHour, kRampPerHour, c.shorter, c.shorterPerLane), kPeriodS, seed, {4, 5}, 1, &near);
      runLayout(weaving(kMainPerHour, kRampPerHour, c.longer, c.longerPerLane), kPeriodS, seed, {4, 5}, 1, &far);
      addArrivalsOnLane(near, c.fromLane, c.toLane, nearSum, nearCount);
      addArrivalsOnLane(far, c.fromLane, c.toLane, farSum, farCount);
    }
    ASSERT_GT(nearCount, 0) << "no vehicle from lane " << c.fromLane << " reached lane " << c.toLane;
    ASSERT_GT(farCount, 0) << "no vehicle from lane " << c.fromLane << " reached lane " << c.toLane;
    const double nearAt = nearSum / nearCount;
    const double farAt = farSum / farCount;
    EXPECT_LT(farAt + kClearlyUpstreamM, nearAt)
        << "from lane " << c.fromLane << " to " << c.toLane << ", " << c.shorter << " m"
        << (c.shorterPerLane ? " per lane" : "") << ": " << nearAt << " (" << nearCount << " vehicles), " << c.longer
        << " m" << (c.longerPerLane ? " per lane" : "") << ": " << farAt << " (" << farCount << " vehicles)";
  }
}

// The layouts are drawn with the lane width of the builders they call: a
// connector that carries its lanes straight on runs along x, from the centre
// of its lanes on one link to that of its lanes on the next. (Compiled
// beside a test file whose own lane width was 5 m, this file once took that
// one for the links it places, and its runs drove on other roads than those
// drawn, in that build only.)
TEST(RoadLayouts, ConnectorsCarryTheirLanesStraightOn) {
  struct Case {
    const char* layout;
    std::unique_ptr<CNetwork> net;
    std::vector<uint32_t> straight;  // connectors from a lane to the lane it meets
  };
  Case cases[] = {
      {"lane drop", laneDrop(1000.0), {100}},
      {"merge", merge(1000.0, 500.0), {200, 300, 400}},
      {"lane drop before the link end", laneDropBeforeTheLinkEnd(1000.0), {100}},
      {"weaving", weaving(1000.0, 500.0, 200.0, false), {200, 300, 400}},
  };
  constexpr double kToleranceM = 1e-9;
  for (const Case& c : cases) {
    for (const uint32_t number : c.straight) {
      SCOPED_TRACE(std::string(c.layout) + ", connector " + std::to_string(number));
      const CLink* connector = c.net->GetLinkManager().GetNoThrow(number);
      ASSERT_NE(connector, nullptr);
      const auto& points = connector->polyline.points;
      ASSERT_GE(points.size(), 2u);
      EXPECT_NEAR(points.front().y, points.back().y, kToleranceM);
      EXPECT_NEAR(connector->GetLength(), points.back().x - points.front().x, kToleranceM);
    }
  }
}

// The figures of the layouts over an hour and several seeds, by hand:
// ZOLVAN_MEASURE_LAYOUTS=1 kernel_tests --gtest_filter=RoadLayouts.MeasureByHand
// ZOLVAN_MEASURE_ONLY=<part of a layout's name> picks layouts, ZOLVAN_MEASURE_SEEDS=<n> runs n seeds from 42
// (or from ZOLVAN_MEASURE_FIRST_SEED),
// ZOLVAN_MEASURE_PERIOD=<s> shortens the runs.
TEST(RoadLayouts, MeasureByHand) {
  if (!std::getenv("ZOLVAN_MEASURE_LAYOUTS")) GTEST_SKIP() << "measurements are run by hand";
  const char* firstText = std::getenv("ZOLVAN_MEASURE_FIRST_SEED");
  const uint32_t kFirstSeed = firstText ? static_cast<uint32_t>(std::strtoul(firstText, nullptr, 10)) : 42u;
  constexpr uint32_t kDefaultSeeds = 5;
  constexpr double kHourS = 3600.0;
  const char* only = std::getenv("ZOLVAN_MEASURE_ONLY");
  const char* seedsText = std::getenv("ZOLVAN_MEASURE_SEEDS");
  const char* periodText = std::getenv("ZOLVAN_MEASURE_PERIOD");
  const uint32_t seeds = seedsText ? static_cast<uint32_t>(std::strtoul(seedsText, nullptr, 10)) : kDefaultSeeds;
  const double period = periodText ? std::strtod(periodText, nullptr) : kHourS;
  // ZOLVAN_MEASURE_WEAVING=<main>,<ramp>[,<lane-change distance>] in veh/h and m.
  double weavingMain = 2800.0;
  double weavingRamp = 700.0;
  double weavingChange = 200.0;
  if (const char* text = std::getenv("ZOLVAN_MEASURE_WEAVING"))
    std::sscanf(text, "%lf,%lf,%lf", &weavingMain, &weavingRamp, &weavingChange);
  auto wanted = [&](const std::string& name) { return !only || name.find(only) != std::string::npos; };
  // Every run is held to what the whole-run tests hold a layout to: no
  // overlapping pair, no vehicle lost or off its route, none standing more
  // than two minutes with the road ahead free.
  constexpr double kLongestFreeStandS = 120.0;
  auto measure = [&](const std::string& name, uint32_t seed, const LayoutResult& r) {
    SCOPED_TRACE(name + " seed " + std::to_string(seed));
    report(name.c_str(), seed, r);
    expectCleanRun(r, kLongestFreeStandS);
  };
  for (uint32_t seed = kFirstSeed; seed < kFirstSeed + seeds; ++seed) {
    if (wanted("lane drop 4300")) measure("lane drop 4300", seed, runLayout(laneDrop(4300.0), period, seed, {2}));
    if (wanted("merge 3000+800")) measure("merge 3000+800", seed, runLayout(merge(3000.0, 800.0), period, seed, {4}));
    if (wanted("drop before link end 2000"))
      measure("drop before link end 2000", seed, runLayout(laneDropBeforeTheLinkEnd(2000.0), period, seed, {2}));
    if (wanted("weaving")) {
      const std::string name = "weaving " + std::to_string(static_cast<int>(weavingMain)) + "+" +
                               std::to_string(static_cast<int>(weavingRamp));
      measure(name, seed, runLayout(weaving(weavingMain, weavingRamp, weavingChange, false), period, seed, {4, 5}));
    }
  }
}

}  // namespace
}  // namespace zolvan::kernel
