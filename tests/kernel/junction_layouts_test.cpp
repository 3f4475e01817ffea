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

// Cars at 50 km/h and a few HGVs.
constexpr const char* kExample = "priority/priority.inpx";

struct Point {
  double x = 0.0;
  double y = 0.0;
};

Point along(double angleRad, double radius) { return {radius * std::cos(angleRad), radius * std::sin(angleRad)}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(double f, Point a) { return {f * a.x, f * a.y}; }

constexpr int kCurvePoints = 12;

// `kCurvePoints` points of the arc around `centre` from `fromRad` to `toRad`.
std::vector<Point> arc(Point centre, double radius, double fromRad, double toRad) {
  std::vector<Point> points;
  for (int i = 0; i <= kCurvePoints; ++i)
    points.push_back(centre + along(fromRad + (toRad - fromRad) * i / kCurvePoints, radius));
  return points;
}

// A curve from `a` to `c` bent towards `b` (a quadratic Bézier curve): it
// leaves `a` towards `b` and reaches `c` coming from `b`.
std::vector<Point> bend(Point a, Point b, Point c) {
  std::vector<Point> points;
  for (int i = 0; i <= kCurvePoints; ++i) {
    const double t = static_cast<double>(i) / kCurvePoints;
    points.push_back((1 - t) * (1 - t) * a + 2 * (1 - t) * t * b + t * t * c);
  }
  return points;
}

// A one-lane link along `points`.
CLink* addPath(CNetwork& net, uint32_t number, const std::vector<Point>& points) {
  auto link = net.GetLinkManager().New(number);
  for (const Point& p : points) link->polyline.points.push_back({p.x, p.y, 0.0});
  link->AddLane(kLaneWidthM);
  link->linkBehavType.Set(net.GetLinkBehaviorTypeManager().GetNoThrow(1));
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

// A one-lane connector along `points` from the end of `from` to the start
// of `to`.
CLink* addJoin(CNetwork& net, uint32_t number, CLink* from, CLink* to, const std::vector<Point>& points) {
  CLink* connector = addPath(net, number, points);
  connector->isConn = true;
  connector->fromLink.Set(from);
  connector->fromLane = 1;
  connector->fromPos = from->GetLength();
  connector->toLink.Set(to);
  connector->toLane = 1;
  connector->toPos = 0.0;
  return connector;
}

// A conflict area for every two lanes that overlap, found from the
// geometry as a user's conflict areas are: where a link of `major` meets one
// that is not, the other yields; where a branch splits, neither does.
void addConflictAreas(CNetwork& net, const std::set<uint32_t>& major) {
  uint32_t number = 1;
  for (const zolvan::testing::LaneOverlap& o : zolvan::testing::FindLaneOverlaps(net)) {
    const bool firstMajor = major.contains(o.link1->GetNo());
    const bool secondMajor = major.contains(o.link2->GetNo());
    auto area = net.GetManager<CConflictArea>().New(number++);
    const bool swap = secondMajor && !firstMajor;
    area->link1.Set(swap ? o.link2 : o.link1);
    area->link2.Set(swap ? o.link1 : o.link2);
    area->status = firstMajor != secondMajor ? ConflictAreaStatusTwoYieldsOne : ConflictAreaStatusUndetermined;
    if (swap)
      area->AddLaneConflict(o.lane2, o.lane1, o.type, o.from2, o.to2, o.from1, o.to1);
    else
      area->AddLaneConflict(o.lane1, o.lane2, o.type, o.from1, o.to1, o.from2, o.to2);
    if (std::getenv("ZOLVAN_LAYOUT_DETAIL"))
      std::printf("area %u: %u [%.2f, %.2f] / %u [%.2f, %.2f] type %d status %d\n", area->GetNo(),
                  area->GetLink1()->GetNo(), swap ? o.from2 : o.from1, swap ? o.to2 : o.to1,
                  area->GetLink2()->GetNo(), swap ? o.from1 : o.from2, swap ? o.to1 : o.to2, o.type, area->status);
    net.GetManager<CConflictArea>().Insert(std::move(area));
  }
}

constexpr int kArms = 4;
constexpr double kQuarterRad = std::numbers::pi / 2.0;
constexpr double kRingRadiusM = 18.0;      // the ring lane's middle
constexpr double kArmStartRadiusM = 30.0;  // the arms end (and begin) this far from the centre
constexpr double kArmLengthM = 200.0;
constexpr double kArmHalfSplitM = 3.0;  // an arm's lane middles lie this far either side of its axis
constexpr double kJoinRad = 20.0 * std::numbers::pi / 180.0;  // entries join, exits leave this far from the arm

// `p` of an arm drawn along the x axis, turned to the arm at `armRad`.
Point turned(Point p, double armRad) {
  return {p.x * std::cos(armRad) - p.y * std::sin(armRad), p.x * std::sin(armRad) + p.y * std::cos(armRad)};
}

// Numbers of the roundabout's links for arm k: the arm's way in and way
// out, the ring from arm k's entry to the next arm's exit, the ring past arm
// k from its exit to its entry, arm k onto the ring and the ring onto arm k.
uint32_t inbound(int k) { return 10 + static_cast<uint32_t>(k % kArms); }
uint32_t outbound(int k) { return 20 + static_cast<uint32_t>(k % kArms); }
uint32_t ringLink(int k) { return 30 + static_cast<uint32_t>(k % kArms); }
uint32_t ringJoin(int k) { return 100 + static_cast<uint32_t>(k % kArms); }
uint32_t entryJoin(int k) { return 200 + static_cast<uint32_t>(k % kArms); }
uint32_t exitJoin(int k) { return 300 + static_cast<uint32_t>(k % kArms); }

// A single-lane roundabout with four arms (east, north, west, south),
// driven anticlockwise. Each arm's entry joins the ring where the ring
// connector past the arm's exit ends: the two connectors merge there, and
// the entry yields to the circulating traffic at a conflict area. From each
// arm `perArmPerHour` vehicles turn right, go straight on or turn left in
// equal shares.
std::unique_ptr<CNetwork> roundabout(double perArmPerHour) {
  std::unique_ptr<CNetwork> net = emptiedExample(kExample);
  std::vector<CLink*> in(kArms), out(kArms), ring(kArms);
  // Drawn for the arm along the x axis: the entry leaves its lane towards
  // where the ring's tangent at the join meets it, and comes along that
  // tangent onto the ring; the exit is its mirror image.
  const Point join = along(kJoinRad, kRingRadiusM);
  const Point bendAt = {join.x + (join.y - kArmHalfSplitM) * std::tan(kJoinRad), kArmHalfSplitM};
  const Point armEnd = {kArmStartRadiusM, kArmHalfSplitM};
  const Point armStart = {kArmStartRadiusM + kArmLengthM, kArmHalfSplitM};
  auto mirrored = [](Point p) { return Point{p.x, -p.y}; };
  for (int k = 0; k < kArms; ++k) {
    const double arm = k * kQuarterRad;
    in[k] = addPath(*net, inbound(k), {turned(armStart, arm), turned(armEnd, arm)});
    out[k] = addPath(*net, outbound(k), {turned(mirrored(armEnd), arm), turned(mirrored(armStart), arm)});
    ring[k] = addPath(*net, ringLink(k), arc({}, kRingRadiusM, arm + kJoinRad, arm + kQuarterRad - kJoinRad));
  }
  for (int k = 0; k < kArms; ++k) {
    const double arm = k * kQuarterRad;
    CLink* before = ring[(k + kArms - 1) % kArms];
    addJoin(*net, ringJoin(k), before, ring[k], arc({}, kRingRadiusM, arm - kJoinRad, arm + kJoinRad));
    addJoin(*net, entryJoin(k), in[k], ring[k],
            bend(turned(armEnd, arm), turned(bendAt, arm), turned(join, arm)));
    addJoin(*net, exitJoin(k), before, out[k],
            bend(turned(mirrored(join), arm), turned(mirrored(bendAt), arm), turned(mirrored(armEnd), arm)));
  }
  std::set<uint32_t> circulating;
  for (int k = 0; k < kArms; ++k) {
    circulating.insert(ringLink(k));
    circulating.insert(ringJoin(k));
  }
  addConflictAreas(*net, circulating);
  for (int k = 0; k < kArms; ++k) {
    addInput(*net, static_cast<uint32_t>(k + 1), in[k], perArmPerHour);
    auto decision = net->GetManager<CVehicleRoutingDecisionStatic>().New(static_cast<uint32_t>(k + 1));
    decision->link.Set(in[k]);
    decision->pos = 5.0;
    std::vector<uint32_t> via = {entryJoin(k), ringLink(k)};
    for (int turn = 1; turn < kArms; ++turn) {
      std::vector<uint32_t> route = via;
      route.push_back(exitJoin(k + turn));
      decision->AddRoute(out[(k + turn) % kArms], kArmLengthM - 5.0, 1.0, route);
      via.push_back(ringJoin(k + turn));
      via.push_back(ringLink(k + turn));
    }
    net->GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  }
  return net;
}

const std::set<uint32_t> kRoundaboutExits = {outbound(0), outbound(1), outbound(2), outbound(3)};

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
  std::unique_ptr<CNetwork> net = emptiedExample(kExample);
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
    const LayoutResult r = runLayout(roundabout(perArm), shortRun(), kSeed, kRoundaboutExits);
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
  runLayout(roundabout(450.0), period, 46, kRoundaboutExits, 1, &one);
  runLayout(roundabout(450.0), period, 46, kRoundaboutExits, 8, &eight);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one, eight), "");
}

// The figures over an hour and many seeds, by hand:
// ZOLVAN_MEASURE_JUNCTIONS=<seeds> kernel_tests --gtest_filter=JunctionLayouts.MeasureByHand
// (optionally ZOLVAN_MEASURE_ONLY=roundabout|rules|areas, ZOLVAN_MEASURE_SECONDS=<run length>,
// ZOLVAN_MEASURE_FIRST_SEED=<seed>).
TEST(JunctionLayouts, MeasureByHand) {
  const char* seeds = std::getenv("ZOLVAN_MEASURE_JUNCTIONS");
  if (!seeds) GTEST_SKIP() << "measurements are run by hand";
  const char* onlyText = std::getenv("ZOLVAN_MEASURE_ONLY");
  const std::string only = onlyText ? onlyText : "";
  constexpr double kHourS = 3600.0;
  constexpr uint32_t kDefaultFirstSeed = 42;
  const char* secondsText = std::getenv("ZOLVAN_MEASURE_SECONDS");
  const double period = secondsText ? std::atof(secondsText) : kHourS;
  const char* firstText = std::getenv("ZOLVAN_MEASURE_FIRST_SEED");
  const uint32_t firstSeed = firstText ? static_cast<uint32_t>(std::atoi(firstText)) : kDefaultFirstSeed;
  const uint32_t count = static_cast<uint32_t>(std::atoi(seeds));
  for (uint32_t seed = firstSeed; seed < firstSeed + count; ++seed) {
    if (only.empty() || only == "roundabout") {
      report("roundabout 4x400", seed, runLayout(roundabout(400.0), period, seed, kRoundaboutExits));
      report("roundabout 4x450", seed, runLayout(roundabout(450.0), period, seed, kRoundaboutExits));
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
