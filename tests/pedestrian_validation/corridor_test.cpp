// Walking in corridors, after the verification tests of the RiMEA guideline
// for pedestrian simulation: free walking (its test 1) and a crowd turning
// a corner (its test 6).

#include "pedestrian_scenario.h"

#include "pedestrians/pedestrian_sim_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace zolvan::validation {
namespace {

// One pedestrian walking at 1.33 m/s through a corridor 2 m wide and 40 m
// long takes 26 to 34 s for the 40 m (30 s at that speed, with room for the
// way a model walks).
TEST(Corridor, OnePedestrianWalksFortyMetresInTheExpectedTime) {
  Scenario s;
  s.name = "free_walking";
  s.periodS = 60;
  s.speeds = {{1, 1.33 * 3.6, 1.33 * 3.6}};
  s.areas = {{1, "Start", 1, Rectangle(-2, 0, 0, 2)},
             // The measured 40 m, and a metre on to the end, where it leaves.
             {2, "Corridor", 1, Rectangle(0, 0, 41, 2)},
             {3, "End", 1, Rectangle(41, 0, 43, 2)}};
  // One pedestrian, in the first second.
  s.inputs = {{1, 1, {{0.0, 3600.0}, {1.0, 0.0}}}};
  s.decisions = {{1, 1, {RouteTo(3)}}};
  TemporaryFolder folder;
  double lastX = -10.0, entered = -1.0, left = -1.0;
  const RunChecks checks = RunScenario(s, folder.path(), 1, [&](double t, const PedestrianMap& all) {
    for (const auto& [n, p] : all) {
      const double x = p->GetPosition().x;
      const auto crossing = [&](double line) { return t - 0.1 * (x - line) / std::max(1e-9, x - lastX); };
      if (lastX < 0.0 && x >= 0.0) entered = crossing(0.0);
      if (lastX < 40.0 && x >= 40.0) left = crossing(40.0);
      lastX = x;
    }
  });
  ASSERT_GT(entered, 0.0);
  ASSERT_GT(left, 0.0) << "walked the whole corridor within the run";
  const double walked = left - entered;
  std::printf("40 m in %.1f s\n", walked);
  EXPECT_GE(walked, 26.0);
  EXPECT_LE(walked, 34.0);
  EXPECT_EQ(checks.offGround, 0) << checks.firstFault;
  EXPECT_EQ(checks.tooClose, 0) << checks.firstFault;
}

// Twenty pedestrians walk a corridor 2 m wide round a left corner: nobody
// cuts through the walls of the corner, nobody comes too close to another,
// everyone arrives.
TEST(Corridor, TwentyPedestriansRoundALeftCornerWithoutCrossingAWall) {
  Scenario s;
  s.name = "corner";
  s.periodS = 120;
  s.areas = {{1, "Start", 1, Rectangle(0, 0, 4, 2)},
             {2, "First leg", 1, Rectangle(4, 0, 12, 2)},
             {3, "Corner", 1, Rectangle(12, 0, 14, 2)},
             {4, "Second leg", 1, Rectangle(12, 2, 14, 12)},
             {5, "End", 1, Rectangle(12, 12, 14, 14)}};
  // The twenty enter the start within 4 s.
  s.inputs = {{1, 1, {{0.0, 20 * 3600.0 / 4.0}, {4.0, 0.0}}}};
  s.decisions = {{1, 1, {RouteTo(5)}}};
  TemporaryFolder folder;
  std::set<uint32_t> seen;
  std::map<uint32_t, CWorldPoint> last;
  int arrived = 0;
  const RunChecks checks = RunScenario(s, folder.path(), 1, [&](double, const PedestrianMap& all) {
    for (const auto& [n, p] : all) {
      seen.insert(n);
      last[n] = p->GetPosition();
    }
    for (auto it = last.begin(); it != last.end();) {
      if (all.count(it->first)) {
        ++it;
        continue;
      }
      // Left the run: it must have reached the end.
      if (it->second.y > 11.5 && it->second.x > 12.0) ++arrived;
      it = last.erase(it);
    }
  });
  std::printf("%zu walked, %d arrived, closest centres %.3f m\n", seen.size(), arrived, checks.closestCentresM);
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(arrived, 20) << "everyone arrives round the corner";
  EXPECT_EQ(checks.offGround, 0) << checks.firstFault;
  EXPECT_EQ(checks.tooClose, 0) << checks.firstFault;
}

}  // namespace
}  // namespace zolvan::validation
