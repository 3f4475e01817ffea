// Density against speed: pedestrians walk round a loop corridor (a
// racetrack of two straights and two short sides around a hole) for ever, at
// a density set by how many entered; speed and density are measured in the
// middle of one straight after a warm-up.

#include "pedestrian_scenario.h"

#include "pedestrians/pedestrian_sim_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zolvan::validation {
namespace {

struct LoopFigures {
  double density = 0.0;       // 1/m^2 (or 1/m in single file) in the measured stretch
  double speed = 0.0;         // m/s along the straight
  double flow = 0.0;          // density times speed
  double stoppedShare = 0.0;  // share of samples slower than 0.05 m/s
  int entered = 0;            // pedestrians that entered
  double lastInSideS = 0.0;   // when anyone last stood in the side corridor
  RunChecks checks;
};

// How a loop is filled: the inputs place the pedestrians on its straights,
// or in a side corridor whence they walk into the loop, as participants of
// a single-file experiment enter its oval through a door. The input keeps
// every newcomer clear of the others' bodies and of the room they walk in
// a step; in a single file that leaves it no spot long before the density
// wanted, whereas those walking in close up behind the others as walkers do.
enum class LoopFill { Straights, SideCorridor };

// The side corridor: a dead end this long and wide (m) off the north side
// of the north-west corner. Narrower than the loop, so that those walking
// round do not step into it to pass one another; one stands in it when its
// centre is this far (m) beyond the corner's north wall.
constexpr double kSideCorridorM = 4.0;
constexpr double kSideDoorM = 0.6;
constexpr double kInSideM = 0.25;

// A loop of corridors `widthM` wide: straights `lengthM` long around a hole
// `holeM` high. Its four corner squares are the destinations, each leading
// to the next (anticlockwise); the pedestrians enter in the first minute,
// on the four straights (an area where pedestrians arrive must have no
// input) or in the side corridor, whence they join the loop at its
// north-west corner. Measured: the middle half of the south straight, every step
// after `warmupS`, as the mean of the local density and of the pedestrians'
// speeds along the straight.
LoopFigures RunLoop(double widthM, double lengthM, double holeM, int count, int periodS, int warmupS,
                    bool perMetre, LoopFill fill = LoopFill::Straights, int32_t seed = 42) {
  Scenario s;
  s.name = "loop";
  s.seed = seed;
  s.periodS = periodS;
  const double w = widthM, L = lengthM, h = holeM;
  const double X = L + 2 * w, Y = h + 2 * w;
  s.areas = {{1, "South-west", 1, Rectangle(0, 0, w, w)},
             {2, "South-east", 1, Rectangle(w + L, 0, X, w)},
             {3, "North-east", 1, Rectangle(w + L, w + h, X, Y)},
             {4, "North-west", 1, Rectangle(0, w + h, w, Y)},
             {11, "South", 1, Rectangle(w, 0, w + L, w)},
             {12, "East", 1, Rectangle(w + L, w, X, w + h)},
             {13, "North", 1, Rectangle(w, w + h, w + L, Y)},
             {14, "West", 1, Rectangle(0, w, w, w + h)}};
  constexpr double kEntryS = 60.0;
  const double straights = 2 * L + 2 * h;
  for (uint32_t k = 0; k < 4; ++k) {
    if (fill == LoopFill::Straights) {
      const double share = (k % 2 == 0 ? L : h) / straights;
      s.inputs.push_back({k + 1, 11 + k, {{0.0, count * share * 3600.0 / kEntryS}, {kEntryS, 0.0}}});
    }
    // On a straight: to the corner ahead; at a corner: to the next one.
    s.decisions.push_back({k + 1, 11 + k, {RouteTo(k == 3 ? 1u : k + 2)}});
    s.decisions.push_back({k + 11, k + 1, {RouteTo(k == 3 ? 1u : k + 2)}});
  }
  if (fill == LoopFill::SideCorridor) {
    constexpr uint32_t kSide = 21;
    s.areas.push_back(
        {kSide, "Side", 1, Rectangle(w / 2 - kSideDoorM / 2, Y, w / 2 + kSideDoorM / 2, Y + kSideCorridorM)});
    s.inputs.push_back({1, kSide, {{0.0, count * 3600.0 / kEntryS}, {kEntryS, 0.0}}});
    // Through the north-west corner into the west straight, on to its
    // corner ahead.
    s.decisions.push_back({kSide, kSide, {RouteTo(1)}});
  }
  TemporaryFolder folder;
  double sumDensity = 0.0, sumSpeed = 0.0, samples = 0.0, stopped = 0.0, frames = 0.0;
  std::map<uint32_t, double> lastX;
  const double x0 = w + 0.25 * L, x1 = w + 0.75 * L;
  LoopFigures f;
  f.checks = RunScenario(s, folder.path(), 1, [&](double t, const PedestrianMap& all) {
    std::map<uint32_t, double> nowX;
    int inside = 0;
    for (const auto& [n, p] : all) {
      const CWorldPoint& q = p->GetPosition();
      if (q.y > Y + kInSideM) f.lastInSideS = t;
      if (q.y < 0 || q.y > w || q.x < x0 || q.x > x1) continue;
      nowX[n] = q.x;
      ++inside;
      const auto it = lastX.find(n);
      if (t > warmupS && it != lastX.end()) {
        const double v = (q.x - it->second) * s.stepsPerSecond;
        sumSpeed += v;
        samples += 1.0;
        if (std::fabs(v) < 0.05) stopped += 1.0;
      }
    }
    lastX = std::move(nowX);
    f.entered = std::max(f.entered, static_cast<int>(all.size()));
    if (t > warmupS) {
      sumDensity += inside / ((x1 - x0) * (perMetre ? 1.0 : w));
      frames += 1.0;
    }
  });
  f.density = sumDensity / std::max(1.0, frames);
  f.speed = sumSpeed / std::max(1.0, samples);
  f.flow = f.density * f.speed;
  f.stoppedShare = stopped / std::max(1.0, samples);
  std::printf("loop %.1f m wide, %d pedestrians (%d entered, the last in the side corridor at %.1f s): density %.2f,"
              " speed %.3f m/s, flow %.2f, stopped %.0f %%; closest %.3f m, too close %d, off ground %d %s; bodies %.3f m"
              " into walls, %.3f m into each other\n",
              w, count, f.entered, f.lastInSideS, f.density, f.speed, f.flow, 100 * f.stoppedShare,
              f.checks.closestCentresM, f.checks.tooClose, f.checks.offGround, f.checks.firstFault.c_str(),
              f.checks.wallOverlapM, f.checks.bodyOverlapM);
  return f;
}

// Weidmann 1993 (Transporttechnik der Fussgaenger, Schriftenreihe des IVT
// 90, ETH Zuerich): the speed on level ground at a density rho (1/m^2),
// v = 1.34 (1 - exp(-1.913 (1 / rho - 1 / 5.4))), the lower edge of the
// published corridor data at high densities.
double Weidmann(double rho) { return std::fmax(0.0, 1.34 * (1.0 - std::exp(-1.913 * (1.0 / rho - 1.0 / 5.4)))); }

// Seyfried, Steffen, Klingsch and Boltes 2005 (The fundamental diagram of
// pedestrian movement revisited, J. Stat. Mech. P10002): in single file the
// distance of two walkers is 0.36 m + 1.06 s * v.
double Seyfried(double perMetre) { return std::fmax(0.0, (1.0 / perMetre - 0.36) / 1.06); }

struct DensityCase {
  const char* why;
  double density;  // wanted, 1/m^2
};

class FundamentalDiagram : public ::testing::TestWithParam<DensityCase> {};

// The speed may differ from Weidmann's by this share of it, or by
// kNearJamSpeedMs where that is more: from about 4.3 /m^2 on his curve
// falls below 0.15 m/s towards standstill at 5.4 /m^2, and a fifth of it is
// less than a crowd that stands half the time and creeps the rest can be
// measured to.
constexpr double kWeidmannShare = 0.2;
constexpr double kNearJamSpeedMs = 0.03;

// A loop 3 m wide at 0.5 to 5 pedestrians per m^2: the speed lies within
// 20 % of Weidmann's curve, the specific flow never exceeds 2.0 /(m s), and
// up to 4 per m^2 the crowd keeps moving; no body reaches more than 5 cm
// into a wall or another body.
TEST_P(FundamentalDiagram, SpeedWithinThePublishedBand) {
  const double wanted = GetParam().density;
  if (UnderSanitizers() && wanted > 3.0) GTEST_SKIP() << "The densest loops run in the build without sanitizers.";
  // Under the sanitizers the loop is measured for 20 s after a warm-up of
  // 70 s (the crowd has entered by 60 s) instead of 150 s after 150 s: the
  // same walking, measured the same way. The entry, where every arrival
  // looks for a free spot among the crowd already in, then costs most.
  const int periodS = UnderSanitizers() ? 90 : 300;
  const int warmupS = UnderSanitizers() ? 70 : 150;
  // Loop area: 2 L w + 2 (h + 2 w) w with L 20, w 3, h 2: 168 m^2.
  const LoopFigures f = RunLoop(3.0, 20.0, 2.0, static_cast<int>(wanted * 168.0), periodS, warmupS, false);
  EXPECT_NEAR(f.density, wanted, 0.3 * wanted) << "the loop holds the density wanted";
  const double weidmann = Weidmann(f.density);
  EXPECT_NEAR(f.speed, weidmann, std::fmax(kWeidmannShare * weidmann, kNearJamSpeedMs))
      << "Weidmann " << weidmann << " m/s at " << f.density;
  EXPECT_LE(f.flow, 2.0);
  if (wanted <= 4.0) {
    EXPECT_LT(f.stoppedShare, 0.2) << "no gridlock";
  }
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  EXPECT_LE(f.checks.wallOverlapM, kToleratedBodyOverlapM) << "bodies keep off the walls";
  EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
}

// By hand (ZOLVAN_LOOP_SURVEY=1, about seven minutes of one core): the
// loop near standstill, 4.4 to 4.9 per m^2 as measured, over seeds 1 to 10
// (ZOLVAN_LOOP_DENSITY=<entered> runs one density): every seed keeps the
// band above. Weidmann's speeds there are 0.10 to 0.05 m/s, so the band is
// the 0.03 m/s of kNearJamSpeedMs.
TEST(FundamentalDiagram, NearStandstillOverSeeds) {
  if (!std::getenv("ZOLVAN_LOOP_SURVEY")) GTEST_SKIP() << "by hand: ZOLVAN_LOOP_SURVEY=1";
  const char* only = std::getenv("ZOLVAN_LOOP_DENSITY");
  // Entered; the straight measured holds about 0.3 per m^2 more.
  for (const double wanted : {4.1, 4.3, 4.5, 4.65}) {
    if (only && std::fabs(std::atof(only) - wanted) > 1e-9) continue;
    for (int32_t seed = 1; seed <= 10; ++seed) {
      SCOPED_TRACE("entered " + std::to_string(wanted) + " /m^2, seed " + std::to_string(seed));
      const LoopFigures f =
          RunLoop(3.0, 20.0, 2.0, static_cast<int>(wanted * 168.0), 300, 150, false, LoopFill::Straights, seed);
      const double weidmann = Weidmann(f.density);
      std::printf("seed %d: %.2f /m^2, %.3f m/s against Weidmann's %.3f (%+.3f), %.0f %% of samples standing\n", seed,
                  f.density, f.speed, weidmann, f.speed - weidmann, 100 * f.stoppedShare);
      EXPECT_NEAR(f.speed, weidmann, std::fmax(kWeidmannShare * weidmann, kNearJamSpeedMs)) << "at " << f.density;
      EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
      EXPECT_LE(f.checks.wallOverlapM, kToleratedBodyOverlapM);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Validation, FundamentalDiagram,
                         ::testing::Values(DensityCase{"half", 0.5}, DensityCase{"one", 1.0}, DensityCase{"two", 2.0},
                                         DensityCase{"three", 3.0}, DensityCase{"four", 4.0},
                                         DensityCase{"five", 5.0}),
                         [](const ::testing::TestParamInfo<DensityCase>& info) { return std::string(info.param.why); });

class SingleFile : public ::testing::TestWithParam<DensityCase> {};

// An oval 0.8 m wide (no room to pass) at 1 to 2.5 pedestrians per metre,
// filled through a side door (at 2.5 per metre the last walk in after
// about three minutes) and measured once it is full: the speed follows
// Seyfried's relation within 0.25 m/s (the oval lets them stagger a little,
// which the single-file data do not), and the oval never stops for good.
TEST_P(SingleFile, SpeedFollowsTheSingleFileData) {
  const double wanted = GetParam().density;
  constexpr int kPeriodS = 350, kWarmupS = 200;
  // Centre line: 2 (L + w) + 2 (h + w) with L 10, w 0.8, h 2: 27.2 m.
  const int count = static_cast<int>(wanted * 27.2);
  const LoopFigures f = RunLoop(0.8, 10.0, 2.0, count, kPeriodS, kWarmupS, true, LoopFill::SideCorridor);
  EXPECT_EQ(f.entered, count) << "everyone enters";
  EXPECT_LT(f.lastInSideS, kWarmupS) << "the oval is full before it is measured";
  EXPECT_NEAR(f.density, wanted, 0.3 * wanted);
  EXPECT_NEAR(f.speed, Seyfried(f.density), 0.25) << "Seyfried " << Seyfried(f.density) << " m/s at " << f.density;
  EXPECT_LT(f.stoppedShare, 0.5) << "the oval keeps moving";
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  EXPECT_LE(f.checks.wallOverlapM, kToleratedBodyOverlapM) << "bodies keep off the walls";
  EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
}

INSTANTIATE_TEST_SUITE_P(Validation, SingleFile,
                         ::testing::Values(DensityCase{"one", 1.0}, DensityCase{"one_and_a_half", 1.5},
                                         DensityCase{"two", 2.0}, DensityCase{"two_and_a_half", 2.5}),
                         [](const ::testing::TestParamInfo<DensityCase>& info) { return std::string(info.param.why); });

}  // namespace
}  // namespace zolvan::validation
