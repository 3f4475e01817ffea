// How far a long body laid along a bend cuts across the inside of its lane,
// and a whole run through a tight two-lane bend where it matters: a lorry
// on the outer lane reaches over the line into the inner lane, so the
// vehicles beside it keep behind it rather than drive level with it.

#include "kernel/lanechange/bend_sweep.h"

#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "tests/common/road_layouts.h"
#include "tests/common/roundabout_layouts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace zolvan::kernel {
namespace {

using namespace zolvan::kernel::testing;

constexpr double kLorryM = 12.0;
constexpr double kCarM = 4.5;
constexpr int32_t kLeft = 1;
constexpr int32_t kRight = -1;

// A turn of `quarters` quarters to the right on a middle line of `radius`
// (m), one point per degree, from (0, radius) heading along x.
std::vector<Point> turnRight(double radius, int quarters = 1) {
  constexpr int kDegreesPerQuarter = 90;
  return arc({}, radius, kQuarterRad, kQuarterRad * (1 - quarters), kDegreesPerQuarter * quarters);
}

// The chord of an arc `length` long on `radius` lies R (1 - cos(L / 2R))
// inside it at its middle.
double sagitta(double radius, double length) { return radius * (1.0 - std::cos(length / (2.0 * radius))); }

TEST(BendSweep, ABodyCutsAcrossTheInsideOfABendAsFarAsItsChord) {
  constexpr double kRadiusM = 10.0;
  constexpr double kToleranceM = 0.02;  // the polyline's chords lie inside the arc
  std::unique_ptr<CNetwork> net = emptiedExample(kPriorityExample);
  const CLink* bend = addPath(*net, 1, turnRight(kRadiusM));
  const CLink* straight = addPath(*net, 2, {{0.0, 50.0}, {100.0, 50.0}});
  const CLane& onBend = *bend->GetLane(1);
  const CLane& onStraight = *straight->GetLane(1);
  const double arcM = kRadiusM * kQuarterRad;
  struct Row {
    const char* why;
    const CLane* lane;
    double length, fromFront, toFront;
    int32_t side;
    double expected;
  };
  const Row rows[] = {
      {"a lorry in the middle of the bend, towards the inside", &onBend, kLorryM, arcM / 2.0 + kLorryM / 2.0,
       arcM / 2.0 + kLorryM / 2.0, kRight, sagitta(kRadiusM, kLorryM)},
      {"a car there cuts in far less", &onBend, kCarM, arcM / 2.0 + kCarM / 2.0, arcM / 2.0 + kCarM / 2.0, kRight,
       sagitta(kRadiusM, kCarM)},
      {"towards the outside the body stays within the line", &onBend, kLorryM, arcM / 2.0 + kLorryM / 2.0,
       arcM / 2.0 + kLorryM / 2.0, kLeft, 0.0},
      {"coming to the bend from well before it, the deepest is taken", &onBend, kLorryM, -30.0, arcM, kRight,
       sagitta(kRadiusM, kLorryM)},
      {"past the bend, on the straight beyond its end", &onBend, kLorryM, arcM + kLorryM + 1.0, arcM + 40.0, kRight,
       0.0},
      {"before the bend, on the straight before its start", &onBend, kLorryM, -40.0, -1.0, kRight, 0.0},
      {"a stretch that ends before it begins", &onBend, kLorryM, arcM, 0.0, kRight, 0.0},
      {"a straight link", &onStraight, kLorryM, 0.0, 100.0, kRight, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_NEAR(BodySweepTowards(*row.lane, row.length, row.fromFront, row.toFront, row.side), row.expected,
                kToleranceM);
  }
}

// The lanes of a link each bend on their own radius: on a half turn to the
// right, the outer lane of a two-lane link (lane 2) on the middle line's
// radius and half a lane more, the inner one half a lane less.
TEST(BendSweep, EachLaneIsLaidOnItsOwnRadius) {
  constexpr double kRadiusM = 9.0;
  constexpr double kToleranceM = 0.05;  // the lanes' offset polylines step a little at each point
  std::unique_ptr<CNetwork> net = emptiedExample(kPriorityExample);
  const CLink* bend = addPath(*net, 1, turnRight(kRadiusM, 2), 2);
  const double middle = kRadiusM * kQuarterRad;
  for (const uint32_t lane : {1u, 2u}) {
    SCOPED_TRACE(lane);
    const double radius = kRadiusM + (lane == 1 ? -1.0 : 1.0) * kLaneWidthM / 2.0;
    // Link positions run along the middle line: on the lane the body covers
    // its length in proportion to the radius.
    const double along = kLorryM * kRadiusM / radius;
    EXPECT_NEAR(BodySweepTowards(*bend->GetLane(lane), along, middle + along / 2.0, middle + along / 2.0, kRight),
                sagitta(radius, kLorryM), kToleranceM);
  }
}

// Two two-lane links joined by a two-lane connector that turns a quarter
// to the right on a middle line of 9 m radius: the outer lane's middle
// runs on 10.75 m, where a 12 m lorry's body cuts 1.8 m inside it and a car
// on the inner lane beside it stands 1.75 m off the line between the lanes.
// Cars (50 km/h) and `lorryShare` lorries, `perHour` vehicles in all.
std::unique_ptr<CNetwork> tightBend(double perHour, double lorryShare) {
  constexpr double kRadiusM = 9.0;
  constexpr double kApproachM = 200.0;
  std::unique_ptr<CNetwork> net = emptiedExample(kPriorityExample);
  CLink* in = addPath(*net, 1, {{-kApproachM, kRadiusM}, {0.0, kRadiusM}}, 2);
  CLink* out = addPath(*net, 2, {{kRadiusM, 0.0}, {kRadiusM, -kApproachM}}, 2);
  addJoin(*net, 100, in, out, turnRight(kRadiusM), 2);
  addInput(*net, 1, in, perHour);
  addRoute(*net, 1, in, 5.0, out, kApproachM - 5.0, {100});
  setHgvShare(*net, lorryShare);
  return net;
}

constexpr double kBendPerHour = 1800.0;
constexpr double kBendLorryShare = 0.3;

// Lorries and cars side by side at speed through the tight bend: a lorry
// on the outer lane reaches over into the inner lane, so a car coming up
// beside it there keeps behind it, and a lorry on the outer lane keeps
// behind a car ahead beside it; no two bodies overlap, and the vehicles
// get through. (Driving level, 14 pairs overlapped in ten minutes.)
TEST(BendSweep, VehiclesBesideALorryInATightBendKeepBehindIt) {
  constexpr double kPeriodS = 600.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr double kLongestFreeStandS = 30.0;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  const LayoutResult r = runLayout(tightBend(kBendPerHour, kBendLorryShare), period, 42, {2});
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
  EXPECT_TRUE(r.lost.empty()) << firstOf(r.lost);
  EXPECT_TRUE(r.leftOffRoute.empty()) << firstOf(r.leftOffRoute);
  EXPECT_LE(r.longestStandFreeAheadS, kLongestFreeStandS) << r.longestStandFreeAhead;
}

// The vehicles beside a lorry in the bend decide alike on 1 and on 4
// threads, step by step.
TEST(BendSweep, KeepingBehindInABendDoesNotDependOnTheThreadCount) {
  constexpr double kPeriodS = 180.0;
  constexpr double kSanitizedPeriodS = 60.0;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  std::vector<zolvan::testing::ScenarioStep> one;
  std::vector<zolvan::testing::ScenarioStep> four;
  runLayout(tightBend(kBendPerHour, kBendLorryShare), period, 43, {2}, 1, &one);
  runLayout(tightBend(kBendPerHour, kBendLorryShare), period, 43, {2}, 4, &four);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one, four), "");
}

}  // namespace
}  // namespace zolvan::kernel
