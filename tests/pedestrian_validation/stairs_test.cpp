// Stairs, after the verification tests of the RiMEA guideline for
// pedestrian simulation: walking up and down a stairway at the speed given
// for it (its tests 2 and 3), and a stream larger than the stairs can take
// queuing at their foot, not on them (its test 13).

#include "pedestrian_scenario.h"

#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/pedestrian_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace zolvan::validation {
namespace {

constexpr double kRiseM = 4.0;    // height between the levels
constexpr double kStairsM = 8.0;  // horizontal length of the stairway

// A corridor 2 m wide on level 1 (x below 0), a stairway from x 0 to 8 up to
// level 2, a corridor on level 2 beyond it. The stairway walks at its own
// desired speeds (area behaviour type 1 with distribution 2); `up` walks
// from level 1 to level 2, else the other way.
Scenario StairsScenario(bool up, double stairKmh, double perHour, int periodS, double corridorM) {
  Scenario s;
  s.name = up ? "stairs_up" : "stairs_down";
  s.periodS = periodS;
  s.levels = {{1, 0.0}, {2, kRiseM}};
  s.speeds = {{1, 4.0, 5.648}, {2, stairKmh, stairKmh}};
  s.behaviorTypes = {{1, 2}};
  s.areas = {{1, "Lower end", 1, Rectangle(-corridorM - 2, 0, -corridorM, 2)},
             {2, "Lower corridor", 1, Rectangle(-corridorM, 0, 0, 2)},
             {3, "Upper corridor", 2, Rectangle(kStairsM, 0, kStairsM + 10, 2)},
             {4, "Upper end", 2, Rectangle(kStairsM + 10, 0, kStairsM + 12, 2)}};
  ScenarioRamp stairs;
  stairs.number = 1;
  stairs.name = "Stairs";
  stairs.start = {0, 1};
  stairs.dest = {kStairsM, 1};
  stairs.width = 2.0;
  stairs.behaviorType = 1;
  s.ramps = {stairs};
  s.inputs = {{1, up ? 1u : 4u, {{0.0, perHour}}}};
  s.decisions = {{1, up ? 1u : 4u, {RouteTo(up ? 4 : 1)}}};
  return s;
}

// Speeds along the slope of those in the middle of the stairway (x 2 to 6),
// from their positions a step apart.
struct StairFigures {
  double speed = 0.0;       // mean along the slope, m/s
  double densityFoot = 0.0;    // mean pedestrians per m^2 in the 2 m before the foot
  double densityStairs = 0.0;  // mean pedestrians per m^2 (plan) on the stairs' middle
  double slowShare = 0.0;      // share of samples on the stairs slower than half the stair speed
  int used = 0;                // pedestrians seen on the stairs
  RunChecks checks;
};

StairFigures RunStairs(bool up, double stairKmh, double perHour, int periodS, double corridorM, double fromS,
                       int32_t seed = Scenario{}.seed) {
  Scenario s = StairsScenario(up, stairKmh, perHour, periodS, corridorM);
  s.seed = seed;
  TemporaryFolder folder;
  StairFigures f;
  std::map<uint32_t, CWorldPoint> last;
  std::map<uint32_t, bool> used;
  double sum = 0.0, samples = 0.0, slow = 0.0, foot = 0.0, onStairs = 0.0, frames = 0.0;
  const double stairSpeed = stairKmh / 3.6;
  f.checks = RunScenario(s, folder.path(), 1, [&](double t, const PedestrianMap& all) {
    std::map<uint32_t, CWorldPoint> now;
    int atFoot = 0, middle = 0;
    for (const auto& [n, p] : all) {
      const CWorldPoint& q = p->GetPosition();
      now[n] = q;
      if (q.x > -2.0 && q.x < 0.0 && q.z < 0.5) ++atFoot;
      if (q.x < 2.0 || q.x > 6.0) continue;
      ++middle;
      used[n] = true;
      const auto it = last.find(n);
      if (it == last.end() || t < fromS) continue;
      const double v = (q - it->second).Length3D() * s.stepsPerSecond;
      sum += v;
      samples += 1.0;
      if (v < 0.5 * stairSpeed) slow += 1.0;
    }
    last = std::move(now);
    if (t >= fromS) {
      foot += atFoot / (2.0 * 2.0);
      // Per square metre of the slope, which is longer than its plan.
      onStairs += middle / (4.0 * 2.0 * std::hypot(kStairsM, kRiseM) / kStairsM);
      frames += 1.0;
    }
  });
  f.speed = sum / std::max(1.0, samples);
  f.slowShare = slow / std::max(1.0, samples);
  f.densityFoot = foot / std::max(1.0, frames);
  f.densityStairs = onStairs / std::max(1.0, frames);
  f.used = static_cast<int>(used.size());
  std::printf("stairs %s at %.2f m/s, %.0f/h: %d used them, speed on them %.2f m/s, slow %.0f %%, density %.2f at the"
              " foot and %.2f on them; closest %.3f m %s; bodies at most %.3f m into each other (%s)\n",
              up ? "up" : "down", stairSpeed, perHour, f.used, f.speed, 100 * f.slowShare, f.densityFoot,
              f.densityStairs, f.checks.closestCentresM, f.checks.firstFault.c_str(), f.checks.bodyOverlapM,
              f.checks.deepestBodies.c_str());
  return f;
}

struct StairCase {
  const char* why;
  bool up;
  double stairKmh;
};

class Stairs : public ::testing::TestWithParam<StairCase> {};

// Few pedestrians, one every 10 s: on the stairs each walks at the stairway's
// speed (measured along the slope) within 5 %.
TEST_P(Stairs, WalkAtTheStairSpeed) {
  const StairCase& c = GetParam();
  const StairFigures f = RunStairs(c.up, c.stairKmh, 360.0, 120, 6.0, 0.0);
  ASSERT_GE(f.used, 5);
  EXPECT_NEAR(f.speed, c.stairKmh / 3.6, 0.05 * c.stairKmh / 3.6);
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
}

INSTANTIATE_TEST_SUITE_P(Validation, Stairs,
                         ::testing::Values(StairCase{"up", true, 0.6 * 3.6}, StairCase{"down", false, 0.8 * 3.6}),
                         [](const ::testing::TestParamInfo<StairCase>& info) { return std::string(info.param.why); });

// A stream of 9,000 per hour in a corridor 2 m wide reaches stairs 2 m wide
// up which everyone walks at 0.5 m/s: the stairs take fewer than that, so a
// queue forms at their foot, while on the stairs the pedestrians keep
// walking at the stair speed, less densely packed (per square metre of the
// slope).
constexpr double kCongestedStairKmh = 0.5 * 3.6;

// The congested run: 240 s, measured from 120 s on. Once the queue reaches
// back to the entry, most of each step goes into the input's search for a
// free spot for every arrival it still owes; under the sanitizers the run
// lasts 90 s, measured from 60 s on (the queue stands at the foot from
// about 30 s on), and walks the same queue and handover.
struct CongestedRun {
  int periodS;
  double fromS;
};

CongestedRun Congested() { return UnderSanitizers() ? CongestedRun{90, 60.0} : CongestedRun{240, 120.0}; }

TEST(StairsCongestion, FormsAtTheFootNotOnTheStairs) {
  const CongestedRun run = Congested();
  const StairFigures f = RunStairs(true, kCongestedStairKmh, 9000.0, run.periodS, 10.0, run.fromS);
  EXPECT_GT(f.densityFoot, 2.0) << "a queue at the foot";
  EXPECT_LT(f.densityStairs, f.densityFoot) << "less dense on the stairs than at their foot";
  // The corridor before the stairs carries about Weidmann's capacity, more
  // than the stairs take, so a queue of about 2.5 /m^2 stands at the foot;
  // on the stairs, slower than the crowd's level-ground speed at that
  // density, they walk at the stair speed.
  EXPECT_GT(f.speed, 0.85 * kCongestedStairKmh / 3.6) << "on the stairs they keep walking at the stair speed";
  EXPECT_LT(f.slowShare, 0.05);
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
}

// Where the stairway ends, its own model and the level's each steer their
// walkers and see the other's as the simulator moves them: by position
// alone. Taken to face as they last did, a walker of one side that turned
// its shoulders reached up to 6.5 cm into one of the other side, at the
// top and at the foot, in 6 of these 10 seeds. Each seed is a whole
// congested run; under the sanitizers the first three walk the same
// handover in the shorter congested run, the other seeds and the full
// runs run in the build without them.
TEST(StairsCongestion, BodiesKeepApartWhereTheStairwayMeetsTheLevels) {
  constexpr int32_t kSeeds = 10;
  constexpr int32_t kSanitizedSeeds = 3;
  const int32_t seeds = UnderSanitizers() ? kSanitizedSeeds : kSeeds;
  const CongestedRun run = Congested();
  for (int32_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const StairFigures f = RunStairs(true, kCongestedStairKmh, 9000.0, run.periodS, 10.0, run.fromS, seed);
    EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
    EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  }
}

}  // namespace
}  // namespace zolvan::validation
