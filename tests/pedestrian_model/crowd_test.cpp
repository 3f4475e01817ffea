// Crowds in rooms with walls, pillars and a door: way-finding, the hard
// limits on positions and independence of the thread count.

#include "model_instance.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pedestrian_model_test {
namespace {

constexpr int32_t kStart = 1;
constexpr int32_t kGoal = 2;

// Room A (x 0..10) and room B (x 10.2..20) of 10 m, a wall 0.2 m thick between
// them with a 1.2 m door at its top (y 8..9.2), two square pillars in room A.
// The goal lies at the bottom of room B: the straight line from the start at
// the bottom of room A runs through the wall.
World twoRooms(int32_t threads) {
  World w;
  w.walls = {{{0, 0}, {10, 0}, {10, 8}, {10.2, 8}, {10.2, 0}, {20, 0}, {20, 10}, {10.2, 10}, {10.2, 9.2},
              {10, 9.2}, {10, 10}, {0, 10}},
             rectangle(3, 3, 4, 4), rectangle(6, 5, 7.5, 6.5)};
  w.areas = {area(kStart, rectangle(0, 0, 10, 3)), area(kGoal, rectangle(12, 0, 20, 2))};
  w.threads = threads;
  return w;
}

struct Crowd {
  std::map<int32_t, State> states;
};

// A crowd in a hurry (high desired speed, short relaxation time) started on a
// grid over the bottom of room A.
void addHurriedCrowd(ModelInstance& m, Crowd& crowd, int rows, int columns, double spacing,
                     double desiredKmh = 9.0) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> jitter(-0.05, 0.05);
  int32_t number = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      NewPedestrian p;
      p.number = ++number;
      p.position = {0.5 + c * spacing + jitter(random), 0.5 + r * spacing + jitter(random)};
      p.desiredKmh = desiredKmh;
      p.currentTarget = kStart;
      p.nextTarget = kGoal;
      ASSERT_TRUE(m.addPedestrian(p));
      crowd.states[p.number] = State{};
    }
  }
}

// Every step: no centre on or beyond a wall or inside a pillar, no two
// centres closer than 0.2 m. Pedestrians who arrive leave, as the simulator
// has them do.
struct Pressure {
  const char* why;
  double tau;
  double socialStrength;  // both isotropic and anisotropic
  double desiredKmh;
  bool allArrive;
};

class CrowdUnderPressure : public testing::TestWithParam<Pressure> {};

TEST_P(CrowdUnderPressure, NeverEntersWallsOrComesTooClose) {
  const Pressure& pressure = GetParam();
  ModelInstance m;
  World w = twoRooms(1);
  w.behaviors[0].tau = pressure.tau;
  w.behaviors[0].isoStrength = pressure.socialStrength;
  w.behaviors[0].anisoStrength = pressure.socialStrength;
  ASSERT_TRUE(m.setUp(w));
  Crowd crowd;
  addHurriedCrowd(m, crowd, 4, 16, 0.6, pressure.desiredKmh);
  const std::size_t total = crowd.states.size();
  std::size_t arrived = 0;
  double closest = INFINITY;
  for (int step = 1; step <= 1200 && !crowd.states.empty(); ++step) {
    ASSERT_TRUE(m.advanceTo(step * w.timeStep));
    std::vector<Point> positions;
    for (auto it = crowd.states.begin(); it != crowd.states.end();) {
      State& s = it->second;
      ASSERT_TRUE(m.read(it->first, s));
      const Point p{s.x, s.y};
      ASSERT_TRUE(insideRings(w.walls, p)) << "pedestrian " << it->first << " at (" << s.x << ", " << s.y
                                           << ") is not on walkable ground at step " << step;
      ASSERT_GT(distanceToRings(w.walls, p), 0.0);
      positions.push_back(p);
      if (s.leaves) {
        ++arrived;
        ASSERT_TRUE(insidePolygon(w.areas[1].polygon, p));
        ASSERT_TRUE(m.erase(it->first));
        it = crowd.states.erase(it);
      } else {
        ++it;
      }
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
      for (std::size_t j = i + 1; j < positions.size(); ++j) {
        const double d = std::hypot(positions[i].x - positions[j].x, positions[i].y - positions[j].y);
        closest = std::min(closest, d);
        ASSERT_GE(d, 0.2) << "two centres too close at step " << step;
      }
    }
  }
  if (pressure.allArrive) {
    EXPECT_EQ(arrived, total) << "everybody reaches the goal behind the wall";
  }
  EXPECT_GT(arrived, 0u);
  std::printf("%s: closest approach of two centres %.3f m, %zu of %zu arrived\n", pressure.why, closest, arrived,
              total);
}

INSTANTIATE_TEST_SUITE_P(
    Crowd, CrowdUnderPressure,
    testing::Values(
        // The default walking behaviour in a hurry: around the pillars,
        // through the door, everybody arrives.
        Pressure{"hurried", 0.2, 2.72, 9.0, true},
        // No social repulsion at all and a very short relaxation time: only
        // the body force holds the pushing crowd apart, which alone would
        // squeeze centres together and into the walls.
        Pressure{"pressing", 0.05, 0.0, 18.0, false}),
    [](const testing::TestParamInfo<Pressure>& info) { return std::string(info.param.why); });

// A crowd pressing with all its might towards a goal beyond a wall that has
// no door (the floor field leads it to the wall): the wall holds, and so does
// the distance between centres.
TEST(Crowd, PressingAgainstAWallNeverGoesThrough) {
  ModelInstance m;
  World w;
  w.walls = {rectangle(0, 0, 6, 6)};
  w.areas = {area(kStart, rectangle(0, 0, 1, 6)), area(kGoal, rectangle(6.5, 0, 8, 6))};
  w.behaviors[0].tau = 0.05;
  w.behaviors[0].isoStrength = 0.0;
  w.behaviors[0].anisoStrength = 0.0;
  ASSERT_TRUE(m.setUp(w));
  std::vector<int32_t> numbers;
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) {
      NewPedestrian p;
      p.number = static_cast<int32_t>(numbers.size()) + 1;
      p.position = {0.4 + 0.55 * c, 0.4 + 0.55 * r};
      p.desiredKmh = 18.0;
      p.currentTarget = kStart;
      p.nextTarget = kGoal;
      ASSERT_TRUE(m.addPedestrian(p));
      numbers.push_back(p.number);
    }
  }
  double nearestWall = INFINITY;
  for (int step = 1; step <= 200; ++step) {
    ASSERT_TRUE(m.advanceTo(step * w.timeStep));
    std::vector<Point> positions;
    for (int32_t n : numbers) {
      State s;
      ASSERT_TRUE(m.read(n, s));
      ASSERT_EQ(s.leaves, 0);
      const Point p{s.x, s.y};
      ASSERT_TRUE(insideRings(w.walls, p)) << "pedestrian " << n << " at (" << s.x << ", " << s.y
                                           << ") went through the wall at step " << step;
      nearestWall = std::min(nearestWall, distanceToRings(w.walls, p));
      for (const Point& q : positions) ASSERT_GE(std::hypot(p.x - q.x, p.y - q.y), 0.2) << "at step " << step;
      positions.push_back(p);
    }
  }
  EXPECT_GT(nearestWall, 0.0);
  std::printf("nearest approach of a centre to the wall: %.3f m\n", nearestWall);
}

// The advance spreads its work over the threads it is granted; the states of
// every pedestrian after every step are the same with one thread and with
// eight (with enough pedestrians that the work is really shared: the
// instance's eight threads all take part, whatever the machine's cores).
// The cores this process may run on: on fewer than eight, some of the eight
// threads may never get a core while a loop has ranges left (the others
// take them), however many steps are run.
int coresOfThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Two instances of the two rooms, on so many threads each, with the same
// hurried crowd of rows x columns, 0.38 m apart.
void setUpTwins(ModelInstance& first, int32_t firstThreads, Crowd& firstCrowd, ModelInstance& second,
                int32_t secondThreads, Crowd& secondCrowd, int rows, int columns) {
  ASSERT_TRUE(first.setUp(twoRooms(firstThreads)));
  ASSERT_TRUE(second.setUp(twoRooms(secondThreads)));
  addHurriedCrowd(first, firstCrowd, rows, columns, 0.38);
  addHurriedCrowd(second, secondCrowd, rows, columns, 0.38);
}

// Advances both twins to step `step` (0.1 s steps) and checks that every
// pedestrian of `crowd` has the same state in both, bit for bit.
void advanceTwinsAlike(ModelInstance& first, ModelInstance& second, Crowd& crowd, int step) {
  ASSERT_TRUE(first.advanceTo(step * 0.1));
  ASSERT_TRUE(second.advanceTo(step * 0.1));
  for (auto& [number, s] : crowd.states) {
    State t;
    ASSERT_TRUE(first.read(number, s));
    ASSERT_TRUE(second.read(number, t));
    ASSERT_EQ(s.x, t.x) << "pedestrian " << number << " at step " << step;
    ASSERT_EQ(s.y, t.y) << "pedestrian " << number << " at step " << step;
    ASSERT_EQ(s.orientX, t.orientX) << "pedestrian " << number << " at step " << step;
    ASSERT_EQ(s.leaves, t.leaves) << "pedestrian " << number << " at step " << step;
  }
}

TEST(Crowd, SameStatesOnOneAndEightThreads) {
  ModelInstance one;
  ModelInstance eight;
  Crowd a;
  Crowd b;
  // Room A packed at about 6 per square metre (some start on a pillar and
  // are placed beside it).
  ASSERT_NO_FATAL_FAILURE(setUpTwins(one, 1, a, eight, 8, b, 24, 25));
  ASSERT_GE(a.states.size(), 600u);
  const auto threadsThatWorked = [](ModelInstance& m) {
    int32_t threads = 0;
    EXPECT_EQ(m.getValue(PEDESTRIAN_DATA_THREADS, 0, 0, 1, &threads, nullptr, nullptr), 1);
    return threads;
  };
  // On a busy machine a thread may find the ranges of a loop taken before
  // it gets a core: further steps give each its turn.
  const int expected = std::min(8, coresOfThisProcess());
  for (int step = 1; step <= 150 || (step <= 1500 && threadsThatWorked(eight) < 8); ++step)
    ASSERT_NO_FATAL_FAILURE(advanceTwinsAlike(one, eight, a, step));
  EXPECT_EQ(threadsThatWorked(one), 1) << "one thread did all the work";
  EXPECT_GE(threadsThatWorked(eight), expected) << "eight threads shared the work, on " << expected << " cores at least";
}

// Pedestrians the separation cannot part (pressed together by the
// simulator's moves where there is no room to push them apart) go back to
// where each of them stood at the step's start: two in a closet in one
// sub-step, and many in a passage in a step so long that the separation
// builds its neighbour grid anew before they go back.
TEST(Crowd, ThoseStillTooCloseGoBackToWhereEachStoodAtTheStepsStart) {
  struct Case {
    double timeStep;
    int count;
    double widthM;  // of the room, along x
    double lengthM;
  };
  for (const auto [timeStep, kCount, width, length] : {Case{0.1, 2, 0.2, 0.1}, Case{0.5, 12, 0.3, 20.0}}) {
    SCOPED_TRACE(timeStep);
    World w;
    w.walls = {rectangle(0, 0, width, length)};
    w.areas = {area(kStart, rectangle(0, 0, width, length)),
               area(kGoal, rectangle(0, std::max(0.0, length - 1.0), width, length))};
    w.timeStep = timeStep;
    ModelInstance m;
    ASSERT_TRUE(m.setUp(w));
    for (int32_t number = 1; number <= kCount; ++number) {
      NewPedestrian p;
      p.number = number;
      p.position = {width / 2, std::min(2.0 + 0.5 * number, length / 2)};
      p.currentTarget = kStart;
      p.nextTarget = kGoal;
      ASSERT_TRUE(m.addPedestrian(p));
    }
    ASSERT_TRUE(m.advanceTo(timeStep));
    // All side by side across the room, 2 cm apart: nowhere near 0.2 m.
    std::vector<Point> start(kCount + 1);
    for (int32_t number = 1; number <= kCount; ++number) {
      State s;
      ASSERT_TRUE(m.read(number, s));
      const Point to{width / 2 + 0.02 * (number - 1 - 0.5 * (kCount - 1)), length / 2};
      ASSERT_EQ(m.moveByOffset(number, to.x - s.x, to.y - s.y), 1);
      ASSERT_TRUE(m.read(number, s));
      start[number] = {s.x, s.y};
    }
    ASSERT_TRUE(m.advanceTo(2 * timeStep));
    int back = 0;
    for (int32_t number = 1; number <= kCount; ++number) {
      State s;
      ASSERT_TRUE(m.read(number, s));
      if (s.x == start[number].x && s.y == start[number].y) ++back;
      for (int32_t other = 1; other <= kCount; ++other) {
        if (other == number) continue;
        EXPECT_FALSE(s.x == start[other].x && s.y == start[other].y)
            << "pedestrian " << number << " stands where " << other << " stood";
      }
    }
    EXPECT_GT(back, 0) << "somebody went back";
  }
}

// The neighbour lists are as long as the longest walking behaviour asks
// for; a behaviour sent during the run that nobody walks with lengthens
// them (and, sent again with fewer neighbours, shortens them) and must
// change no state.
TEST(Crowd, ABehaviourSentDuringTheRunThatNobodyWalksWithChangesNoState) {
  ModelInstance plain;
  ModelInstance told;
  Crowd a;
  Crowd b;
  ASSERT_NO_FATAL_FAILURE(setUpTwins(plain, 1, a, told, 1, b, 12, 12));
  const auto send = [&](int32_t reactToN) {
    BehaviorSpec unused;
    ASSERT_EQ(told.addWalkingBehavior(7, unused.tau, reactToN, unused.isoStrength, unused.isoRange, unused.lambda,
                                      unused.anisoStrength, unused.anisoRange, unused.lookAhead, unused.noise,
                                      unused.side),
              1);
  };
  for (int step = 1; step <= 120; ++step) {
    if (step == 20) send(16);
    if (step == 70) send(9);
    ASSERT_NO_FATAL_FAILURE(advanceTwinsAlike(plain, told, a, step));
  }
}

// Two crowds of 20 that meet head-on in a gap 2 m wide in a thin wall
// between two rooms (the foot of a stairway that people walk up and down):
// each packed before the gap, wanting the far side of the other room.
// Pressed face to face, both wanting on, they stood for good when those
// giving way stepped straight back (5 to 16 of the 40 arrived); stepping
// back and aside to their right, the two crowds slip past each other and
// everyone arrives, in every seed. (Crowds of 30 each still lock: the
// overloaded counterflow.)
TEST(Crowd, TwoCrowdsMeetingHeadOnInAGapGetPastEachOther) {
  constexpr int32_t kWest = 1;
  constexpr int32_t kEast = 2;
  constexpr int kRows = 5, kColumns = 4;
  for (const int32_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    ModelInstance m;
    World w;
    w.seed = seed;
    w.walls = {{{0, 0}, {8.9, 0}, {8.9, 3}, {9.1, 3}, {9.1, 0}, {18, 0}, {18, 8}, {9.1, 8}, {9.1, 5}, {8.9, 5}, {8.9, 8}, {0, 8}}};
    w.areas = {area(kWest, rectangle(0, 0, 1.5, 8)), area(kEast, rectangle(16.5, 0, 18, 8))};
    ASSERT_TRUE(m.setUp(w));
    std::mt19937 random(static_cast<uint32_t>(seed));
    std::uniform_real_distribution<double> jitter(-0.04, 0.04);
    std::map<int32_t, bool> walking;  // number -> still on its way
    int32_t number = 0;
    for (const bool eastbound : {true, false}) {
      for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
          NewPedestrian p;
          p.number = ++number;
          const double x = 7.6 - c * 0.6 + jitter(random);
          p.position = {eastbound ? x : 18.0 - x, 2.5 + r * 0.6 + jitter(random)};
          p.heading = {eastbound ? 1.0 : -1.0, 0.0};
          p.desiredKmh = 4.8;
          p.currentTarget = eastbound ? kWest : kEast;
          p.nextTarget = eastbound ? kEast : kWest;
          ASSERT_TRUE(m.addPedestrian(p));
          walking[p.number] = true;
        }
      }
    }
    int arrived = 0;
    for (int step = 1; step <= 1200 && arrived < number; ++step) {
      ASSERT_TRUE(m.advanceTo(step * w.timeStep));
      for (auto& [n, on] : walking) {
        if (!on) continue;
        State s;
        ASSERT_TRUE(m.read(n, s));
        if (s.leaves) {
          on = false;
          ++arrived;
          ASSERT_TRUE(m.erase(n));
        }
      }
    }
    EXPECT_EQ(arrived, number) << "seed " << seed << ": the two crowds stand locked in the passage";
    std::printf("seed %d: %d of %d arrived\n", seed, arrived, number);
  }
}

}  // namespace
}  // namespace pedestrian_model_test
