// Pedestrian inputs fed beyond what their area can hold: a new pedestrian
// is placed only where its body reaches into nobody's; an arrival that
// finds no such spot waits (the input's latent demand, counted as pending
// and reported at the end of the run), as a vehicle waits at its input
// until there is room.

#include "pedestrian_scenario.h"

#include "pedestrians/pedestrian_sim_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zolvan::validation {
namespace {

// Seeds the inputs are run with: where a newcomer lands depends on the
// draws, so one seed says little about the worst placement.
constexpr int32_t kFirstSeed = 1, kLastSeed = 10;

// A room 3 m x 3 m whose only way out is a passage 0.8 m wide: fed at
// 20,000 per hour for 30 s (167 pedestrians), it fills within seconds, the
// passage letting out about one per second. Everyone placed stands clear of
// everybody else (read a step later, as the model placed it and walked it
// one step); the arrivals it cannot place wait, and once the feed stops
// they are let in as the room empties.
void ExpectFullRoomWaits(int32_t seed, double placedBoundM) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  Scenario s;
  s.name = "full_input";
  s.seed = seed;
  s.periodS = 300;
  s.areas = {{1, "Room", 1, Rectangle(0, 0, 3, 3)},
             {2, "Passage", 1, Rectangle(3, 1.1, 4, 1.9)},
             {3, "Away", 1, Rectangle(4, 0, 8, 3)}};
  s.inputs = {{1, 1, {{0.0, 20000.0}, {30.0, 0.0}}}};
  s.decisions = {{1, 1, {RouteTo(3)}}};
  TemporaryFolder folder;
  int most = 0;
  const RunChecks checks =
      RunScenario(s, folder.path(), 1, [&](double, const PedestrianMap& all) { most = std::max<int>(most, all.size()); });
  std::printf("full input, seed %d: at most %d pedestrians, at most %u waiting to enter, %u at the end; placed %.3f m"
              " into another at worst (%s); bodies %.3f m into each other\n",
              seed, most, checks.mostPendingAtInputs, checks.pendingAtInputs, checks.placedOverlapM,
              checks.deepestPlaced.c_str(), checks.bodyOverlapM);
  EXPECT_LE(checks.placedOverlapM, placedBoundM) << checks.deepestPlaced;
  EXPECT_GT(checks.mostPendingAtInputs, 50u) << "the room fills and the input waits";
  EXPECT_EQ(checks.pendingAtInputs, 0u) << "the waiting are let in as the room empties";
  EXPECT_LE(checks.bodyOverlapM, kToleratedBodyOverlapM) << checks.deepestBodies;
  EXPECT_EQ(checks.tooClose, 0) << checks.firstFault;
  EXPECT_EQ(checks.offGround, 0) << checks.firstFault;
}

// In the full room newcomers reach into nobody as first read but for the
// model's first step: a neighbour pressed against others may turn its
// shoulders in it, and the model lets two bodies that fit among their
// neighbours press this far (m) into each other (seed 8: 2.1 cm, a
// neighbour turned by 90 degrees). Placed where the model keeps the body
// off the walls is what the input decides: 1.4 to 3.2 cm deep in every seed
// when it looked for room where the model then moved the newcomer, 0 in the
// other nine now.
constexpr double kShoulderSqueezeM = 0.03;

TEST(Input, AFullAreaMakesArrivalsWaitInsteadOfPlacingThemIntoOthers) {
  if (UnderSanitizers()) GTEST_SKIP() << "Five minutes of a full room run in the build without sanitizers.";
  for (int32_t seed = kFirstSeed; seed <= kLastSeed; ++seed) ExpectFullRoomWaits(seed, kShoulderSqueezeM);
}

// A corridor 12 m long and 3 m wide whose end strips are each one stream's
// input and the other's destination. Newcomers are placed no nearer than
// 3 m to anyone walking into their strip from the corridor (read after the
// step that placed them, so less what both walked in the step): placed in
// their way, they and the arrivals block each other, and a corridor fed
// beyond capacity so stands for good (the overloaded counterflow's end
// strips). Both streams keep arriving. Where newcomers crowd the strip
// nobody is placed into anyone, as first read, in any seed (up to 3.5 cm
// deep, in 9 of these 10 seeds, when the input looked for room where the
// model then moved a newcomer off the wall).
void ExpectNobodyPlacedInTheWay(int32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  Scenario s;
  s.name = "shared_ends";
  s.seed = seed;
  s.periodS = 120;
  constexpr uint32_t kWest = 1, kCorridor = 2, kEast = 3;
  constexpr double kLength = 12.0, kWidth = 3.0, kEndM = 2.0;
  s.areas = {{kWest, "West end", 1, Rectangle(0, 0, kEndM, kWidth)},
             {kCorridor, "Corridor", 1, Rectangle(kEndM, 0, kLength - kEndM, kWidth)},
             {kEast, "East end", 1, Rectangle(kLength - kEndM, 0, kLength, kWidth)}};
  s.inputs = {{1, kWest, {{0.0, 5000.0}}}, {2, kEast, {{0.0, 5000.0}}}};
  s.decisions = {{1, kWest, {RouteTo(kEast)}}, {2, kEast, {RouteTo(kWest)}}};
  TemporaryFolder folder;
  std::map<uint32_t, bool> known;
  std::map<uint32_t, bool> eastbound;
  double nearest = 1e9;
  std::string where;
  int placed = 0, arrivedEast = 0, arrivedWest = 0;
  const RunChecks checks = RunScenario(s, folder.path(), 1, [&](double t, const PedestrianMap& all) {
    std::vector<std::pair<uint32_t, CWorldPoint>> newcomers;
    for (const auto& [n, p] : all) {
      if (!p || known.count(n)) continue;
      known[n] = true;
      eastbound[n] = p->GetPosition().x < kLength / 2;
      newcomers.emplace_back(n, p->GetPosition());
    }
    placed += static_cast<int>(newcomers.size());
    for (const auto& [n, q] : newcomers) {
      const bool west = q.x < kLength / 2;
      for (const auto& [m, p] : all) {
        if (!p || m == n || eastbound[m] == eastbound[n]) continue;
        const CWorldPoint r = p->GetPosition();
        // Walking into the newcomer's strip from the corridor.
        if (west ? r.x < kEndM : r.x > kLength - kEndM) continue;
        const double d = std::hypot(r.x - q.x, r.y - q.y);
        if (d < nearest) {
          nearest = d;
          where = "pedestrian " + std::to_string(n) + " placed at " + std::to_string(q.x) + ", " +
                  std::to_string(q.y) + " at " + std::to_string(t) + " s, " + std::to_string(m) + " walking in at " +
                  std::to_string(r.x) + ", " + std::to_string(r.y);
        }
      }
    }
    for (auto& [n, here] : known) {
      if (!here || all.count(n)) continue;
      here = false;
      ++(eastbound[n] ? arrivedEast : arrivedWest);
    }
  });
  std::printf("shared ends, seed %d: %d placed, %d arrived east, %d west; nearest newcomer to one walking in %.3f m (%s),"
              " at most %u waiting to enter; placed %.3f m into another at worst (%s)\n",
              seed, placed, arrivedEast, arrivedWest, nearest, where.c_str(), checks.mostPendingAtInputs,
              checks.placedOverlapM, checks.deepestPlaced.c_str());
  // What the two can have come closer in the step that placed the
  // newcomer: each walks up to 0.16 m (desired speeds up to 5.6 km/h),
  // and the hard limits push a little more.
  constexpr double kStepWalkM = 0.35;
  EXPECT_GE(nearest, 3.0 - kStepWalkM) << where;
  // Nobody is placed into anyone.
  EXPECT_LE(checks.placedOverlapM, 0.0) << checks.deepestPlaced;
  EXPECT_GT(arrivedEast, 50);
  EXPECT_GT(arrivedWest, 50);
  EXPECT_LE(checks.bodyOverlapM, kToleratedBodyOverlapM) << checks.deepestBodies;
  EXPECT_EQ(checks.tooClose, 0) << checks.firstFault;
  EXPECT_EQ(checks.offGround, 0) << checks.firstFault;
}

TEST(Input, PlacesNobodyInTheWayOfThoseWalkingIntoItsArea) {
  if (UnderSanitizers()) GTEST_SKIP() << "Two minutes of a corridor run in the build without sanitizers.";
  for (int32_t seed = kFirstSeed; seed <= kLastSeed; ++seed) ExpectNobodyPlacedInTheWay(seed);
}

}  // namespace
}  // namespace zolvan::validation
