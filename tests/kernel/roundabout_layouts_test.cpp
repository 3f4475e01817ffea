// Whole runs on a two-lane roundabout and on a closed ring, drawn as users
// draw them. The roundabout's entries and exits are two-lane connectors that
// join and leave the circulating links part-way along them, with conflict
// areas wherever lanes share road space; the ring is four long arcs joined
// by connectors, driven by vehicles without routes. Every step is checked
// for overlapping bodies in the world, for vehicles that leave the network
// other than at the end of their route, and for vehicles that stand still
// for minutes with nothing in front of them.

#include "platform/netmodel/time_interval.h"
#include "run/run_control.h"
#include "tests/common/road_layouts.h"
#include "tests/common/roundabout_layouts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr double kDegree = std::numbers::pi / 180.0;

double polylineLength(const std::vector<Point>& points) {
  double length = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  return length;
}

// The two-lane roundabout: R = 25 m to the outer edge of the circulating
// carriageway, two lanes round it, four arms (east, north, west, south)
// driven anticlockwise. Each arm's two-lane entry joins the circulating link
// 35° past the arm, its exit leaves the link before it 35° ahead of the arm;
// the circulating links are joined by short connectors at the arms.
constexpr double kOuterRadiusM = 25.0;
constexpr int kRingLanes = 2;
constexpr double kRingMiddleM = kOuterRadiusM - kRingLanes * kLaneWidthM / 2.0;
constexpr double kJoinRad = 35.0 * kDegree;        // entries join, exits leave this far from the arm
constexpr double kRingJoinHalfRad = 10.0 * kDegree;  // the connectors between circulating links
constexpr int kPointsPerDegree = 1;
constexpr double kTwoLaneArmEndM = 45.0;  // the arms end (and begin) this far from the centre
constexpr double kTwoLaneArmHalfSplitM = 5.0;  // an arm's link middles lie this far either side of its axis

// The points of the circulating arc from `fromRad` to `toRad`, one per degree.
std::vector<Point> ringArc(double fromRad, double toRad) {
  const int points = std::max(1, static_cast<int>(std::lround((toRad - fromRad) / kDegree * kPointsPerDegree)));
  return arc({}, kRingMiddleM, fromRad, toRad, points);
}

// From each arm `perArmPerHour` vehicles turn right, go straight on or turn
// left in equal shares.
std::unique_ptr<CNetwork> twoLaneRoundabout(double perArmPerHour) {
  std::unique_ptr<CNetwork> net = emptiedExample(kPriorityExample);
  std::vector<CLink*> in(kArms), out(kArms), ring(kArms);
  // Drawn for the arm along the x axis: the entry leaves its link towards
  // where the circle's tangent at the join meets it and comes along that
  // tangent onto the circulating link; the exit is its mirror image.
  const Point join = along(kJoinRad, kRingMiddleM);
  const Point bendAt = {join.x + (join.y - kTwoLaneArmHalfSplitM) * std::tan(kJoinRad), kTwoLaneArmHalfSplitM};
  const Point armEnd = {kTwoLaneArmEndM, kTwoLaneArmHalfSplitM};
  const Point armStart = {kTwoLaneArmEndM + kArmLengthM, kTwoLaneArmHalfSplitM};
  auto mirrored = [](Point p) { return Point{p.x, -p.y}; };
  // Circulating link k runs from arm k to arm k + 1, with points where the
  // entry of arm k joins and the exit to arm k + 1 leaves.
  const std::vector<Point> toEntry = ringArc(kRingJoinHalfRad, kJoinRad);
  const std::vector<Point> toExit = ringArc(kJoinRad, kQuarterRad - kJoinRad);
  const double entryPos = polylineLength(toEntry);
  const double exitPos = entryPos + polylineLength(toExit);
  for (int k = 0; k < kArms; ++k) {
    const double arm = k * kQuarterRad;
    in[k] = addPath(*net, inbound(k), {turned(armStart, arm), turned(armEnd, arm)}, 2);
    out[k] = addPath(*net, outbound(k), {turned(mirrored(armEnd), arm), turned(mirrored(armStart), arm)}, 2);
    std::vector<Point> points = ringArc(arm + kRingJoinHalfRad, arm + kJoinRad);
    for (const std::vector<Point>& piece :
         {ringArc(arm + kJoinRad, arm + kQuarterRad - kJoinRad),
          ringArc(arm + kQuarterRad - kJoinRad, arm + kQuarterRad - kRingJoinHalfRad)})
      points.insert(points.end(), piece.begin() + 1, piece.end());
    ring[k] = addPath(*net, ringLink(k), points, 2);
  }
  for (int k = 0; k < kArms; ++k) {
    const double arm = k * kQuarterRad;
    CLink* before = ring[(k + kArms - 1) % kArms];
    addJoin(*net, ringJoin(k), before, ring[k], ringArc(arm - kRingJoinHalfRad, arm + kRingJoinHalfRad), 2);
    addJoinAt(*net, entryJoin(k), in[k], in[k]->GetLength(), ring[k], entryPos,
              bend(turned(armEnd, arm), turned(bendAt, arm), turned(join, arm)), 2);
    addJoinAt(*net, exitJoin(k), before, exitPos, out[k], 0.0,
              bend(turned(mirrored(join), arm), turned(mirrored(bendAt), arm), turned(mirrored(armEnd), arm)), 2);
  }
  addRoundaboutTraffic(*net, perArmPerHour, kArmLengthM - 5.0, true);
  return net;
}

const std::set<uint32_t> kTwoLaneExits = {outbound(0), outbound(1), outbound(2), outbound(3)};

// The closed ring: four arcs, each kRingArcM long as a user types it (to the
// centimetre; the drawn arc is a fraction of a millimetre shorter), joined
// by short connectors that leave each arc at that length. Vehicles without
// routes come in on the first arc until the ring holds about 50 per km,
// then go round for the rest of the run.
constexpr double kRingArcM = 494.44;
constexpr double kRingArcDrawnM = kRingArcM - 0.0005;
constexpr double kRingConnectorHalfRad = 1.0 * kDegree;
constexpr int kRingArcPoints = 48;
constexpr double kRingFillS = 300.0;
constexpr double kRingFillPerHour = 1200.0;  // 100 vehicles in kRingFillS: about 50 per km

std::unique_ptr<CNetwork> closedRing() {
  std::unique_ptr<CNetwork> net = emptiedExample(kPriorityExample);
  const double sweep = kQuarterRad - 2.0 * kRingConnectorHalfRad;
  // A chord of an arc of radius r over the angle s / n is 2 r sin(s / 2n) long.
  const double radius = kRingArcDrawnM / (2.0 * kRingArcPoints * std::sin(sweep / (2.0 * kRingArcPoints)));
  std::vector<CLink*> arcs(kArms);
  for (int k = 0; k < kArms; ++k) {
    const double from = k * kQuarterRad + kRingConnectorHalfRad;
    arcs[k] = addPath(*net, static_cast<uint32_t>(k + 1), arc({}, radius, from, from + sweep, kRingArcPoints));
  }
  for (int k = 0; k < kArms; ++k) {
    const double at = (k + 1) * kQuarterRad;
    addJoinAt(*net, static_cast<uint32_t>(101 + k), arcs[k], kRingArcM, arcs[(k + 1) % kArms], 0.0,
              arc({}, radius, at - kRingConnectorHalfRad, at + kRingConnectorHalfRad, 2));
  }
  CTimeIntervalSet* inputs = net->GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoVehicleInput);
  inputs->AddInterval(kRingFillS);
  auto input = net->GetManager<CVehicleInput>().New(1);
  input->link.Set(arcs[0]);
  CVehicleComposition* composition = net->GetManager<CVehicleComposition>().GetNoThrow(kComposition);
  input->AddVolume(1, kRingFillPerHour, InputVolumeTypeExact, composition);
  input->AddVolume(2, 0.0, InputVolumeTypeExact, composition);
  net->GetManager<CVehicleInput>().Insert(std::move(input));
  return net;
}

// The single-lane roundabout at 4 x 400 veh/h with one lorry in ten.
constexpr double kLorriesPerArm = 400.0;
constexpr double kLorryShare = 0.1;

void report(const char* name, uint32_t seed, const LayoutResult& r, const StandingWatch& standing) {
  double longest = 0.0;
  for (const auto& [number, seconds] : standing.longest) longest = std::max(longest, seconds);
  std::printf("%s seed %u: entered %d reached %d left-off-route %zu removed-after-waiting %d lost %zu; overlapping "
              "pairs %d; standing over %.0f s with a free road: %zu (longest %.0f s) %s; %s\n",
              name, seed, r.entered, r.reachedEnd, r.leftOffRoute.size(), r.removedAfterWaiting, r.lost.size(),
              r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, standing.limitS, standing.longest.size(),
              longest, standing.first.c_str(), firstOf(r.overlaps).c_str());
  std::fflush(stdout);
}

// A run with the standing watch.
LayoutResult runWatched(std::unique_ptr<CNetwork> net, double periodS, uint32_t seed, const std::set<uint32_t>& exits,
                        StandingWatch& standing, uint32_t cores = 1) {
  return runLayout(std::move(net), periodS, seed, exits, cores, nullptr,
                   [&](const CNetwork& n) { standing.Look(n, run::SimulationSecond()); });
}

// Vehicles that reach the end of an arc go on over the connector there,
// also where the connector leaves a fraction of a millimetre beyond the
// drawn arc's end and a creeping vehicle's front stops between the two; no
// vehicle leaves the ring. (In this seed two vehicles left at an arc's end
// within ten minutes, without a word.)
// The sanitizers slow a run several times over: under them the ring runs for
// its first 70 s (some 30 entries), with the least count of entries scaled
// to it; the whole ten minutes run in the build without them.
TEST(RoundaboutLayouts, VehiclesStayOnAClosedRing) {
  constexpr uint32_t kSeed = 46;
  constexpr double kWholePeriodS = 600.0;
  constexpr double kPeriodS = zolvan::testing::kSanitizedBuild ? 70.0 : kWholePeriodS;
  StandingWatch standing;
  const LayoutResult r = runWatched(closedRing(), kPeriodS, kSeed, {}, standing);
  EXPECT_GT(r.entered, static_cast<int32_t>(90 * kPeriodS / kWholePeriodS));
  EXPECT_TRUE(r.lost.empty()) << firstOf(r.lost);
  EXPECT_TRUE(r.leftOffRoute.empty()) << firstOf(r.leftOffRoute);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
  EXPECT_TRUE(standing.longest.empty()) << standing.first;
}

// At most this many pairs overlap in an hour of the two-lane roundabout
// (3 and 0 in the seeds below, at most 3 in any of seeds 42 to 51, 12 in
// all ten; 13 before vehicles kept behind lorries moving beside them
// through tight bends, which changed the figures little here; 95 and
// 92 while leavers crossed unchecked, 5 and 7 while merges overlooked
// vehicles changing into the lane they join, with up to 15 in those seeds;
// 7 and 4, up to 8, while cars moved over into a yielding zone without
// giving way, only the nearest follower on the target lane was judged, and
// leavers drove into outer-lane cars ahead of them in the zone).
constexpr int32_t kOverlappingPairsAtMost = 3;

// The two-lane roundabout at 4 x 700 veh/h keeps flowing for an hour: no
// vehicle stands for minutes with a free road ahead of it, and it serves
// nearly all of its demand. (In the first seed the circle once locked for good
// from minute 33, the outer lane standing all the way round, each vehicle
// keeping clear a zone for a car that drove beside the zone; later cars
// leaving the inner lane and cars on the outer lane waited for each other.)
// A car leaving the inner lane across the outer one gives way there to
// whoever is in the zone or could no longer stop, and goes ahead of those
// who still can, which stop for it. (Crossing unchecked, 95 pairs of a
// leaver and an outer-lane car overlapped in the first seed's hour.) A few pairs
// still overlap: lorries waiting or creeping at an entry's line whose bodies,
// laid along its bend, reach into the circle's outer lane before their zone
// begins; lorries side by side on the circle at a crawl; cars moving over on
// the circle; and cars at the end of an entry beside circulating ones.
TEST(RoundaboutLayouts, TheTwoLaneRoundaboutKeepsFlowingForAnHour) {
  if (zolvan::testing::kSanitizedBuild) GTEST_SKIP() << "an hour of simulated time runs in the build without sanitizers";
  constexpr double kPeriodS = 3600.0;
  constexpr double kPerArm = 700.0;
  // Of 2,800 an hour about 2,500 pass; over eighty seeds the fewest served
  // in an hour were 2,389. A circle that locks serves under 2,000.
  constexpr int32_t kServedAtLeast = 2380;
  // In seed 47 the circle locked from minute 30 when outer-lane cars stood
  // queued in the zones of leavers who waited for the zones to clear.
  for (const uint32_t seed : {42u, 47u}) {
    SCOPED_TRACE(seed);
    StandingWatch standing;
    const LayoutResult r = runWatched(twoLaneRoundabout(kPerArm), kPeriodS, seed, kTwoLaneExits, standing);
    EXPECT_TRUE(standing.longest.empty()) << standing.longest.size() << " stood, first: " << standing.first;
    EXPECT_GE(r.reachedEnd, kServedAtLeast);
    EXPECT_TRUE(r.lost.empty()) << firstOf(r.lost);
    EXPECT_TRUE(r.leftOffRoute.empty()) << firstOf(r.leftOffRoute);
    EXPECT_LE(r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, kOverlappingPairsAtMost)
        << firstOf(r.overlaps);
  }
}

// The figures over an hour and many seeds, by hand:
// ZOLVAN_MEASURE_ROUNDABOUTS=<seeds> kernel_tests --gtest_filter=RoundaboutLayouts.MeasureByHand
// (optionally ZOLVAN_MEASURE_ONLY=two-lane|lorries|ring, ZOLVAN_MEASURE_SECONDS=<run length>,
// ZOLVAN_MEASURE_FIRST_SEED=<seed>, ZOLVAN_MEASURE_PER_ARM=<veh/h>,
// ZOLVAN_MEASURE_STANDING_LIMIT=<s>, ZOLVAN_MEASURE_CORES=<threads>).
TEST(RoundaboutLayouts, MeasureByHand) {
  const std::optional<zolvan::kernel::testing::ByHandRuns> runs = zolvan::kernel::testing::byHandRuns("ZOLVAN_MEASURE_ROUNDABOUTS");
  if (!runs) GTEST_SKIP() << "measurements are run by hand";
  const char* onlyText = std::getenv("ZOLVAN_MEASURE_ONLY");
  const std::string only = onlyText ? onlyText : "";
  constexpr double kDefaultPerArm = 700.0;
  const double period = runs->periodS;
  const char* perArmText = std::getenv("ZOLVAN_MEASURE_PER_ARM");
  const double perArm = perArmText ? std::atof(perArmText) : kDefaultPerArm;
  const char* limitText = std::getenv("ZOLVAN_MEASURE_STANDING_LIMIT");
  const double limit = limitText ? std::atof(limitText) : StandingWatch{}.limitS;
  const char* coresText = std::getenv("ZOLVAN_MEASURE_CORES");
  const uint32_t cores = coresText ? static_cast<uint32_t>(std::max(1, std::atoi(coresText))) : 1u;
  for (uint32_t seed = runs->firstSeed; seed < runs->endSeed(); ++seed) {
    if (only.empty() || only == "two-lane") {
      StandingWatch standing{.limitS = limit};
      const LayoutResult r = runWatched(twoLaneRoundabout(perArm), period, seed, kTwoLaneExits, standing, cores);
      report("two-lane roundabout", seed, r, standing);
    }
    if (only.empty() || only == "lorries") {
      StandingWatch standing{.limitS = limit};
      std::unique_ptr<CNetwork> net = singleLaneRoundabout(kLorriesPerArm);
      setHgvShare(*net, kLorryShare);
      const LayoutResult r = runWatched(std::move(net), period, seed, kRoundaboutExits, standing);
      report("single-lane roundabout, 10 % lorries", seed, r, standing);
    }
    if (only.empty() || only == "ring") {
      StandingWatch standing{.limitS = limit};
      const LayoutResult r = runWatched(closedRing(), period, seed, {}, standing);
      report("closed ring", seed, r, standing);
    }
  }
}

}  // namespace
}  // namespace zolvan::kernel
