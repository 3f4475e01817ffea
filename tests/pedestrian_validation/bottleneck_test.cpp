// Flow through a bottleneck: a room fed above the door's capacity empties
// through a door `width` metres wide in a wall 0.4 m thick. Bottleneck
// experiments (Kretz, Gruenebohm and Schreckenberg 2006; Seyfried et al.
// 2009; Rupprecht, Klingsch and Schadschneider 2011; Liddle et al. 2011)
// measured specific flows of about 1.3 to 2.0 pedestrians per metre and
// second, the flow roughly linear in the width, and no lasting clogging
// from 0.8 m on.

#include "pedestrian_scenario.h"

#include "pedestrians/pedestrian_sim_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zolvan::validation {
namespace {

constexpr double kWallM = 0.4;  // depth of the door

struct BottleneckFigures {
  double flow = 0.0;        // specific flow while a queue stands, 1/(m s)
  double longestStallS = 0.0;  // longest time without a passing while a queue stands
  int passed = 0;
  RunChecks checks;
};

BottleneckFigures RunBottleneck(double width, int periodS, double feedS, int threads = 1) {
  Scenario s;
  s.name = "bottleneck";
  s.periodS = periodS;
  const double W = std::max(10.0, 4.0 * width + 4.0);  // room width
  constexpr double kRoomM = 16.0;                      // room depth, the entry strip included
  const double door0 = W / 2 - width / 2, door1 = W / 2 + width / 2;
  s.areas = {{1, "Entry", 1, Rectangle(0, 0, 2, W)},
             {2, "Room", 1, Rectangle(2, 0, kRoomM, W)},
             {3, "Door", 1, Rectangle(kRoomM, door0, kRoomM + kWallM, door1)},
             {4, "Beyond", 1, Rectangle(kRoomM + kWallM, 0, kRoomM + kWallM + 6, W)},
             {5, "Away", 1, Rectangle(kRoomM + kWallM + 6, 0, kRoomM + kWallM + 8, W)}};
  // Fed well above what any door of this width lets through.
  const double feed = 2.3 * width * 3600.0;
  s.inputs = {{1, 1, {{0.0, feed}, {feedS, 0.0}}}};
  s.decisions = {{1, 1, {RouteTo(5)}}};
  TemporaryFolder folder;
  const double lineX = kRoomM + kWallM / 2;
  std::map<uint32_t, double> lastX;
  std::vector<double> passings;
  std::vector<std::pair<double, int>> waiting;  // time, pedestrians within 3 m before the door
  BottleneckFigures f;
  f.checks = RunScenario(s, folder.path(), threads, [&](double t, const PedestrianMap& all) {
    int near = 0;
    for (const auto& [n, p] : all) {
      const CWorldPoint& q = p->GetPosition();
      const auto it = lastX.find(n);
      if (it != lastX.end() && it->second < lineX && q.x >= lineX) passings.push_back(t);
      lastX[n] = q.x;
      if (q.x < kRoomM && q.x > kRoomM - 3.0 && std::fabs(q.y - W / 2) < width / 2 + 3.0) ++near;
    }
    waiting.emplace_back(t, near);
  });
  f.passed = static_cast<int>(passings.size());
  // The queue stands while at least five wait within 3 m of the door.
  constexpr int kQueue = 5;
  double queueFrom = -1, queueTo = -1;
  for (const auto& [t, n] : waiting) {
    if (n >= kQueue) {
      if (queueFrom < 0) queueFrom = t;
      queueTo = t;
    }
  }
  std::vector<double> during;
  for (double t : passings)
    if (t >= queueFrom + 10.0 && t <= queueTo) during.push_back(t);
  if (during.size() > 10) f.flow = (during.size() - 1) / (during.back() - during.front()) / width;
  double previous = queueFrom;
  for (double t : passings) {
    if (t < queueFrom || t > queueTo) continue;
    f.longestStallS = std::max(f.longestStallS, t - previous);
    previous = t;
  }
  if (queueTo > 0) f.longestStallS = std::max(f.longestStallS, queueTo - previous);
  std::printf("door %.1f m: specific flow %.2f /(m s) (queue %.0f to %.0f s), longest stall %.1f s, %d passed;"
              " closest %.3f m, too close %d, off ground %d %s; bodies %.3f m into walls, %.3f m into each other\n",
              width, f.flow, queueFrom, queueTo, f.longestStallS, f.passed, f.checks.closestCentresM,
              f.checks.tooClose, f.checks.offGround, f.checks.firstFault.c_str(), f.checks.wallOverlapM,
              f.checks.bodyOverlapM);
  return f;
}

struct WidthCase {
  const char* why;
  double width;  // m
};

class Bottleneck : public ::testing::TestWithParam<WidthCase> {};

// Fed for 300 s above its capacity and watched for 600 s, a door of 0.8 to
// 2.4 m lets 1.3 to 2.0 pedestrians per metre and second through while the
// queue before it stands, and never stops for longer than 10 s.
TEST_P(Bottleneck, SpecificFlowAsMeasuredAndNoLastingStall) {
  const double width = GetParam().width;
  if (UnderSanitizers() && width > 1.0) GTEST_SKIP() << "The wide doors run in the build without sanitizers.";
  const BottleneckFigures f = RunBottleneck(width, 600, 300);
  EXPECT_GE(f.flow, 1.3);
  EXPECT_LE(f.flow, 2.0);
  EXPECT_LE(f.longestStallS, 10.0);
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  EXPECT_LE(f.checks.wallOverlapM, kToleratedBodyOverlapM) << "bodies keep off the door's frame";
  EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
}

INSTANTIATE_TEST_SUITE_P(Validation, Bottleneck,
                         ::testing::Values(WidthCase{"w080", 0.8}, WidthCase{"w100", 1.0}, WidthCase{"w120", 1.2},
                                         WidthCase{"w160", 1.6}, WidthCase{"w240", 2.4}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.why); });

}  // namespace
}  // namespace zolvan::validation
