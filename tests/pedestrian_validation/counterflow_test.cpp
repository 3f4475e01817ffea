// Two streams walking against each other in a corridor 4 m wide and 40 m
// long, each fed at the same rate from its end. Bidirectional experiments
// (Kretz et al. 2006; Zhang et al. 2012) show lanes forming by themselves and
// no gridlock at such flows.
//
// Lanes are measured with an order parameter: for every pedestrian i in the
// middle 20 m, n_same and n_opposite count the others walking its way and
// the other way whose centres lie within kLaneHalfWidthM of its line of
// walking (across the corridor) and within kLaneReachM along it;
// phi_i = ((n_same - n_opposite) / (n_same + n_opposite))^2, and phi is its
// mean over pedestrians with any such neighbour and over the measured
// seconds. Perfect lanes give 1. The same positions with the walking
// directions dealt out at random give the reference for no lanes at all.

#include "pedestrian_scenario.h"

#include "pedestrians/pedestrian_sim_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace zolvan::validation {
namespace {

constexpr double kLaneHalfWidthM = 0.3;
constexpr double kLaneReachM = 4.0;

// The lane order parameter of one moment: positions (x along, y across) and
// directions (+1 or -1); pedestrians without neighbours in their lane are
// left out. Returns the sum of phi_i and the count.
std::pair<double, int> laneOrder(const std::vector<std::pair<Point2, int>>& people) {
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < people.size(); ++i) {
    int same = 0, opposite = 0;
    for (std::size_t j = 0; j < people.size(); ++j) {
      if (i == j) continue;
      if (std::fabs(people[j].first.y - people[i].first.y) >= kLaneHalfWidthM) continue;
      if (std::fabs(people[j].first.x - people[i].first.x) >= kLaneReachM) continue;
      (people[j].second == people[i].second ? same : opposite)++;
    }
    if (same + opposite == 0) continue;
    const double r = static_cast<double>(same - opposite) / (same + opposite);
    sum += r * r;
    ++count;
  }
  return {sum, count};
}

struct CounterflowFigures {
  double lanes = 0.0;       // order parameter
  double randomLanes = 0.0;  // the same with directions dealt out at random
  int arrived = 0;
  int fed = 0;
  int inCorridorAtEnd = 0;
  double lastMinuteArrivals = 0.0;  // per hour, both ways
  double stuckShare = 0.0;          // share of samples in the middle slower than 0.1 m/s
  int quietestMinute = 0;           // fewest arrivals in a whole minute after the first two
  RunChecks checks;
};

CounterflowFigures RunCounterflow(double perHour, int periodS, int sidePref) {
  Scenario s;
  s.name = "counterflow";
  s.periodS = periodS;
  s.walking.sidePref = sidePref;
  constexpr double kLength = 40.0, kWidth = 4.0;
  s.areas = {{1, "West end", 1, Rectangle(0, 0, 2, kWidth)},
             {2, "Corridor", 1, Rectangle(2, 0, kLength - 2, kWidth)},
             {3, "East end", 1, Rectangle(kLength - 2, 0, kLength, kWidth)}};
  s.inputs = {{1, 1, {{0.0, perHour}}}, {2, 3, {{0.0, perHour}}}};
  s.decisions = {{1, 1, {RouteTo(3)}}, {2, 3, {RouteTo(1)}}};
  TemporaryFolder folder;
  std::map<uint32_t, int> direction;  // +1 eastwards, -1 westwards
  std::map<uint32_t, double> lastX;
  std::mt19937 random(5);
  double lanes = 0.0, randomLanes = 0.0;
  int laneSamples = 0, randomSamples = 0;
  double slow = 0.0, samples = 0.0;
  std::map<uint32_t, bool> seen;
  std::vector<double> arrivals;
  CounterflowFigures f;
  f.checks = RunScenario(s, folder.path(), 1, [&](double t, const PedestrianMap& all) {
    std::vector<std::pair<Point2, int>> middle;
    for (const auto& [n, p] : all) {
      const CWorldPoint& q = p->GetPosition();
      if (!direction.count(n)) direction[n] = q.x < kLength / 2 ? 1 : -1;
      seen[n] = true;
      const auto it = lastX.find(n);
      if (q.x > 10 && q.x < 30) {
        middle.push_back({{q.x, q.y}, direction[n]});
        if (it != lastX.end() && t > 60) {
          samples += 1;
          if (std::fabs(q.x - it->second) * s.stepsPerSecond < 0.1) slow += 1;
        }
      }
      lastX[n] = q.x;
    }
    for (auto it = lastX.begin(); it != lastX.end();) {
      if (all.count(it->first)) {
        ++it;
        continue;
      }
      arrivals.push_back(t);
      it = lastX.erase(it);
    }
    // Once a second, after the first two minutes.
    if (t > 120 && std::fmod(t + 1e-6, 1.0) < 0.05) {
      const auto [sum, count] = laneOrder(middle);
      lanes += sum;
      laneSamples += count;
      std::vector<int> dealt;
      for (const auto& m : middle) dealt.push_back(m.second);
      std::shuffle(dealt.begin(), dealt.end(), random);
      for (std::size_t k = 0; k < middle.size(); ++k) middle[k].second = dealt[k];
      const auto [rsum, rcount] = laneOrder(middle);
      randomLanes += rsum;
      randomSamples += rcount;
    }
    f.inCorridorAtEnd = static_cast<int>(all.size());
  });
  f.lanes = lanes / std::max(1, laneSamples);
  f.randomLanes = randomLanes / std::max(1, randomSamples);
  f.arrived = static_cast<int>(arrivals.size());
  f.fed = static_cast<int>(seen.size());
  f.lastMinuteArrivals = 60.0 * std::count_if(arrivals.begin(), arrivals.end(), [&](double t) { return t > periodS - 60; });
  f.stuckShare = slow / std::max(1.0, samples);
  f.quietestMinute = static_cast<int>(arrivals.size());
  for (int from = 120; from + 60 <= periodS; from += 60)
    f.quietestMinute = std::min<int>(f.quietestMinute, std::count_if(arrivals.begin(), arrivals.end(), [&](double t) {
                                       return t > from && t <= from + 60;
                                     }));
  std::printf("quietest minute %d arrivals\n", f.quietestMinute);
  std::printf("counterflow %.0f/h each way, side %d: lanes %.2f (random %.2f), %d fed, %d arrived, %d in the corridor at"
              " the end, last minute %.0f/h, slow %.0f %%; closest %.3f m, too close %d, off ground %d %s; bodies %.3f m"
              " into walls, %.3f m into each other\n",
              perHour, sidePref, f.lanes, f.randomLanes, f.fed, f.arrived, f.inCorridorAtEnd, f.lastMinuteArrivals,
              100 * f.stuckShare, f.checks.closestCentresM, f.checks.tooClose, f.checks.offGround,
              f.checks.firstFault.c_str(), f.checks.wallOverlapM, f.checks.bodyOverlapM);
  return f;
}

struct CounterflowCase {
  const char* why;
  int32_t sidePref;  // as in the network file: 1 none, 2 right
};

class Counterflow : public ::testing::TestWithParam<CounterflowCase> {};

// 5,000 per hour each way, about a third of the corridor's capacity: over
// 600 s both streams keep flowing (in the last minute nearly as many leave
// as enter, hardly anyone in the middle is slower than 0.1 m/s) and lanes
// form: the order parameter lies well above that of the same positions with
// the directions dealt out at random.
TEST_P(Counterflow, NoGridlockAndLanesForm) {
  if (UnderSanitizers()) GTEST_SKIP() << "The ten-minute counterflow runs in the build without sanitizers.";
  const CounterflowFigures f = RunCounterflow(5000, 600, GetParam().sidePref);
  EXPECT_GT(f.lastMinuteArrivals, 0.8 * 2 * 5000) << "both streams keep flowing";
  EXPECT_LT(f.stuckShare, 0.05);
  EXPECT_LT(f.inCorridorAtEnd, 200) << "nobody piles up";
  EXPECT_GT(f.lanes, f.randomLanes + 0.15) << "lanes";
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  EXPECT_LE(f.checks.wallOverlapM, kToleratedBodyOverlapM) << "bodies keep off the walls";
  EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
}

// Far over capacity, 10,000 per hour each way: a jam, but no standstill:
// people keep arriving at both ends in every minute. Ten minutes of a
// crowd of over a thousand: by hand (ZOLVAN_LONG_RUNS=1).
TEST(Counterflow, OverCapacityKeepsArrivingEveryMinute) {
  if (!std::getenv("ZOLVAN_LONG_RUNS")) GTEST_SKIP() << "by hand: ZOLVAN_LONG_RUNS=1";
  for (const int32_t side : {1, 2}) {
    const CounterflowFigures f = RunCounterflow(10000, 600, side);
    EXPECT_GT(f.quietestMinute, 0) << "side preference " << side;
    EXPECT_LE(f.checks.wallOverlapM, kToleratedBodyOverlapM) << "bodies keep off the walls";
    EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
  }
}

// --- an overloaded corridor ---------------------------------------------------
//
// A corridor 50 m long and 4 m wide fed from both ends far above what two
// streams against each other carry (about 1.2 to 1.4 pedestrians per metre
// and second in all: Zhang et al. 2012; Kretz et al. 2006). Measured
// counterflows then saturate: lanes form, the surplus queues at the
// entrances and a steady number arrives at the far ends. Two layouts, as
// users draw them: the end strips each a stream's input and the other
// stream's destination; and the inputs in side pockets beside the corridor,
// so that no input can fill a destination.

enum class CorridorLayout { Ends, Pockets };

struct SaturatedFigures {
  std::vector<int> perMinute;  // arrivals at both ends, minute by minute
  std::vector<int> eastPerMinute, westPerMinute;
  RunChecks checks;
};

SaturatedFigures RunSaturatedCorridor(CorridorLayout layout, double perHour, int32_t sidePref, int32_t seed,
                                      int periodS) {
  Scenario s;
  s.name = "saturated";
  s.seed = seed;
  s.periodS = periodS;
  s.walking.sidePref = sidePref;
  constexpr double kLength = 50.0, kWidth = 4.0, kEndM = 2.0;
  constexpr uint32_t kWest = 1, kCorridor = 2, kEast = 3, kWestPocket = 4, kEastPocket = 5;
  s.areas = {{kWest, "West end", 1, Rectangle(0, 0, kEndM, kWidth)},
             {kCorridor, "Corridor", 1, Rectangle(kEndM, 0, kLength - kEndM, kWidth)},
             {kEast, "East end", 1, Rectangle(kLength - kEndM, 0, kLength, kWidth)}};
  if (layout == CorridorLayout::Ends) {
    s.inputs = {{1, kWest, {{0.0, perHour}}}, {2, kEast, {{0.0, perHour}}}};
    s.decisions = {{1, kWest, {RouteTo(kEast)}}, {2, kEast, {RouteTo(kWest)}}};
  } else {
    // Pockets 4 m x 3 m opening onto the corridor's sides near its ends.
    s.areas.push_back({kWestPocket, "West pocket", 1, Rectangle(4, kWidth, 8, kWidth + 3)});
    s.areas.push_back({kEastPocket, "East pocket", 1, Rectangle(kLength - 8, -3, kLength - 4, 0)});
    s.inputs = {{1, kWestPocket, {{0.0, perHour}}}, {2, kEastPocket, {{0.0, perHour}}}};
    s.decisions = {{1, kWestPocket, {RouteTo(kEast)}}, {2, kEastPocket, {RouteTo(kWest)}}};
  }
  TemporaryFolder folder;
  std::map<uint32_t, bool> eastbound;
  std::map<uint32_t, bool> present;
  SaturatedFigures f;
  const int minutes = periodS / 60;
  f.perMinute.assign(minutes, 0);
  f.eastPerMinute.assign(minutes, 0);
  f.westPerMinute.assign(minutes, 0);
  f.checks = RunScenario(s, folder.path(), 1, [&](double t, const PedestrianMap& all) {
    for (auto& [n, here] : present) here = false;
    for (const auto& [n, p] : all) {
      if (!p) continue;
      if (!eastbound.count(n)) eastbound[n] = p->GetPosition().x < kLength / 2;
      present[n] = true;
    }
    const int minute = std::min(minutes - 1, static_cast<int>((t - 1e-6) / 60.0));
    for (auto it = present.begin(); it != present.end();) {
      if (it->second) {
        ++it;
        continue;
      }
      ++f.perMinute[minute];
      ++(eastbound[it->first] ? f.eastPerMinute : f.westPerMinute)[minute];
      it = present.erase(it);
    }
  });
  return f;
}

struct SaturatedCase {
  const char* why;
  CorridorLayout layout;
  double perHour;  // each way
  int32_t sidePref;
};

// Measured counterflows carry 1.0 to 1.3 pedestrians per metre and second
// in all once saturated; half the lower end, over the corridor's 4 m, is a
// floor that no minute of a saturated corridor falls below. Without it a
// corridor that already stood in minute three (a handful arriving) would
// pass the comparison with that minute.
constexpr int kSaturatedFloorPerMinute = 120;

// Each minute after the first three delivers at least half what minute
// three did, and never fewer than the floor above; bodies stay within 5 cm
// of each other and of the walls.
void ExpectSaturates(const SaturatedCase& c, int32_t seed) {
  SCOPED_TRACE(std::string(c.why) + ", seed " + std::to_string(seed));
  constexpr int kPeriodS = 600;
  const SaturatedFigures f = RunSaturatedCorridor(c.layout, c.perHour, c.sidePref, seed, kPeriodS);
  std::string minutes, east, west;
  for (std::size_t k = 0; k < f.perMinute.size(); ++k) {
    minutes += " " + std::to_string(f.perMinute[k]);
    east += " " + std::to_string(f.eastPerMinute[k]);
    west += " " + std::to_string(f.westPerMinute[k]);
  }
  std::printf("%s seed %d: arrivals per minute%s (east%s; west%s); bodies %.3f m into each other, %.3f m into walls,"
              " at most %d pedestrians\n",
              c.why, seed, minutes.c_str(), east.c_str(), west.c_str(), f.checks.bodyOverlapM, f.checks.wallOverlapM,
              f.checks.maxPedestrians);
  const int third = f.perMinute[2];
  EXPECT_GT(third, 0);
  for (std::size_t k = 3; k < f.perMinute.size(); ++k) {
    EXPECT_GE(2 * f.perMinute[k], third) << "minute " << k + 1 << " of" << minutes;
    EXPECT_GE(f.perMinute[k], kSaturatedFloorPerMinute) << "minute " << k + 1 << " of" << minutes;
  }
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  EXPECT_LE(f.checks.bodyOverlapM, kToleratedBodyOverlapM) << f.checks.deepestBodies;
  EXPECT_LE(f.checks.wallOverlapM, kToleratedBodyOverlapM);
}

constexpr SaturatedCase kSaturatedCases[] = {
    {"ends_10000", CorridorLayout::Ends, 10000, 1},       {"ends_12000", CorridorLayout::Ends, 12000, 1},
    {"ends_14400", CorridorLayout::Ends, 14400, 1},       {"ends_10000_keep_right", CorridorLayout::Ends, 10000, 2},
    {"pockets_10000", CorridorLayout::Pockets, 10000, 1}, {"pockets_12000", CorridorLayout::Pockets, 12000, 1},
    {"pockets_14400", CorridorLayout::Pockets, 14400, 1}, {"pockets_14400_keep_right", CorridorLayout::Pockets, 14400, 2},
};

// Seed 1 of every case (ten simulated minutes each, 5 to 10 s of one core
// in the optimised build, as a corridor that keeps flowing holds 300 to
// 500 pedestrians); by hand, ZOLVAN_LONG_RUNS=1 runs seeds 1 to 10 of
// every case (about ten minutes on three cores), ZOLVAN_COUNTERFLOW_CASE=<case>
// one case alone and ZOLVAN_COUNTERFLOW_SEED=<n> seed n alone. Without
// room kept behind a stream held back by an opposing one both layouts
// stand from 12,000 per hour each way; with newcomers placed in the way of
// those arriving, the end strips stand from 10,000.
TEST(Counterflow, OverloadedCorridorSaturatesInsteadOfFreezing) {
  if (UnderSanitizers()) GTEST_SKIP() << "The ten-minute counterflows run in the build without sanitizers.";
  const bool longRuns = std::getenv("ZOLVAN_LONG_RUNS") != nullptr;
  const char* only = std::getenv("ZOLVAN_COUNTERFLOW_CASE");
  for (const SaturatedCase& c : kSaturatedCases) {
    if (only && std::string(only) != c.why) continue;
    const char* oneSeed = std::getenv("ZOLVAN_COUNTERFLOW_SEED");
    const int32_t first = oneSeed ? std::atoi(oneSeed) : 1;
    const int32_t last = oneSeed ? first : (longRuns ? 10 : 1);
    for (int32_t seed = first; seed <= last; ++seed) ExpectSaturates(c, seed);
  }
}

INSTANTIATE_TEST_SUITE_P(Validation, Counterflow,
                         ::testing::Values(CounterflowCase{"no_side_preference", 1}, CounterflowCase{"keep_right", 2}),
                         [](const ::testing::TestParamInfo<CounterflowCase>& info) {
                           return std::string(info.param.why);
                         });

}  // namespace
}  // namespace zolvan::validation
