// Crowds through a door, driven through the library's interface: a room
// fed above the door's capacity, and a room evacuated at once. Bottleneck
// experiments (Kretz, Gruenebohm and Schreckenberg 2006; Seyfried et al.
// 2009; Rupprecht, Klingsch and Schadschneider 2011) measured 1.3 to 2.0
// pedestrians per metre and second and no lasting clogging from 0.8 m on.
// Every case runs over several seeds: a lock shows in some seeds only.
// ZOLVAN_DOOR_SEEDS=20 runs each case over that many seeds (by hand, in the
// optimised build).

#include "model_instance.h"

#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pedestrian_model_test {
namespace {

constexpr double kBodyWidthM = 0.5;   // the examples' bodies
constexpr double kBodyDepthM = 0.3;
constexpr double kDoorDepthM = 0.4;   // the wall the door is in
constexpr double kStepS = 0.1;
// A lock: no passage for longer than this while people wait, after the first
// kSettleS.
constexpr double kLockGapS = 10.0;
constexpr double kSettleS = 30.0;
// Bodies may press this far into walls and into each other at most (clothes
// and shoulders give; the model keeps centres their half width less 5 cm
// off walls, and bodies pressed together turn their shoulders or are pushed
// apart), beyond the first kPlacementS of a pedestrian's life (new
// pedestrians are placed where the input puts them).
constexpr double kToleratedOverlapM = 0.05;
constexpr double kPlacementS = 2.0;
// Specific flow, 1/(m s): the published band, for the mean over the seeds;
// a single seed scatters a few hundredths around it.
constexpr double kLowestFlow = 1.3;
constexpr double kLowestSeedFlow = 1.25;

constexpr int32_t kRoom = 1;
constexpr int32_t kAway = 2;

enum class Kind { Overfed, Evacuation };

struct DoorCase {
  Kind kind = Kind::Overfed;
  double width = 0.8;  // m
  int32_t seed = 1;
  int32_t threads = 1;
  int people = 0;      // evacuation: the room's crowd
  double roomM = 0.0;  // evacuation: the square room's side
  double feedS = 120.0;  // overfed: how long the input feeds
  double periodS = 240.0;
  double depth = kDoorDepthM;  // m, the wall the door is in
};

struct DoorFigures {
  int passed = 0;
  int left = 0;                // still before the door at the end
  double specificFlow = 0.0;   // 1/(m s) while a crowd stands before the door
  double longestGapS = 0.0;    // between passages after kSettleS while people wait
  double lastPassageS = 0.0;
  double wallOverlapM = 0.0;   // deepest body into a wall
  double bodyOverlapM = 0.0;   // deepest body into another
  uint64_t digest = 1469598103934665603ull;  // of every state of every step
};

// Half the extent of a body `along` its walking direction and `across` it,
// seen in the direction (c, s) relative to that direction: the radius of the
// ellipse with those half axes.
double bodyRadius(double c, double s) {
  const double a = 0.5 * kBodyDepthM, b = 0.5 * kBodyWidthM;
  return a * b / std::sqrt(b * b * c * c + a * a * s * s);
}

void mix(uint64_t& h, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  h = (h ^ bits) * 1099511628211ull;
}

DoorFigures runDoor(const DoorCase& c) {
  DoorFigures f;
  ModelInstance m;
  World w;
  w.seed = c.seed;
  w.threads = c.threads;
  const double roomX = c.kind == Kind::Evacuation ? c.roomM : 16.0;
  const double roomY = c.kind == Kind::Evacuation ? c.roomM : std::max(10.0, 4.0 * c.width + 4.0);
  const double d0 = roomY / 2 - c.width / 2, d1 = roomY / 2 + c.width / 2;
  const double x1 = roomX + c.depth, x2 = x1 + 8.0;
  w.walls = {{{0, 0}, {roomX, 0}, {roomX, d0}, {x1, d0}, {x1, 0}, {x2, 0}, {x2, roomY}, {x1, roomY}, {x1, d1},
              {roomX, d1}, {roomX, roomY}, {0, roomY}}};
  w.areas = {area(kRoom, rectangle(0, 0, roomX, roomY)), area(kAway, rectangle(x2 - 2.0, 0, x2, roomY))};
  if (!m.setUp(w)) {
    ADD_FAILURE() << "set-up refused";
    return f;
  }
  std::mt19937 random(static_cast<uint32_t>(c.seed) * 7919u + 13u);
  std::uniform_real_distribution<double> speed(4.0, 5.648);  // km/h
  std::map<int32_t, double> born;                           // number -> second created
  std::map<int32_t, double> lastX;
  int32_t next = 0;
  const auto add = [&](Point p, double t) {
    NewPedestrian n;
    n.number = ++next;
    n.position = p;
    n.desiredKmh = speed(random);
    n.widthM = kBodyWidthM;
    n.lengthM = kBodyDepthM;
    n.currentTarget = kRoom;
    n.nextTarget = kAway;
    if (!m.addPedestrian(n)) ADD_FAILURE() << "pedestrian refused";
    born[n.number] = t;
  };
  if (c.kind == Kind::Evacuation) {
    // On a loose grid over the room, jittered.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(c.people))));
    const double spacing = (c.roomM - 0.6) / side;
    std::uniform_real_distribution<double> jitter(-0.1 * spacing, 0.1 * spacing);
    for (int k = 0; k < c.people; ++k)
      add({0.3 + spacing * (k % side + 0.5) + jitter(random), 0.3 + spacing * (k / side + 0.5) + jitter(random)}, 0.0);
  }
  // Overfed: 2.3 per metre of door and second into a strip at the back.
  const double feedPerS = 2.3 * c.width;
  std::uniform_real_distribution<double> stripX(0.3, 1.7), stripY(0.3, roomY - 0.3);
  double owed = 0.0;
  const double lineX = roomX + c.depth / 2;
  std::vector<double> passages;
  std::vector<std::pair<double, int>> before;  // second, pedestrians in the room
  const int steps = static_cast<int>(std::lround(c.periodS / kStepS));
  struct Body {
    Point p, o;
    double age;
  };
  std::vector<Body> bodies;
  for (int step = 1; step <= steps; ++step) {
    const double t = step * kStepS;
    if (c.kind == Kind::Overfed && t <= c.feedS) {
      owed += feedPerS * kStepS;
      for (; owed >= 1.0; owed -= 1.0) add({stripX(random), stripY(random)}, t);
    }
    if (!m.advanceTo(t)) {
      ADD_FAILURE() << "advance refused";
      return f;
    }
    bodies.clear();
    int inRoom = 0;
    for (auto it = born.begin(); it != born.end();) {
      State s;
      if (!m.read(it->first, s)) {
        ADD_FAILURE() << "read refused";
        return f;
      }
      mix(f.digest, s.x);
      mix(f.digest, s.y);
      auto [last, fresh] = lastX.try_emplace(it->first, s.x);
      if (!fresh && last->second < lineX && s.x >= lineX) passages.push_back(t);
      last->second = s.x;
      if (s.x < roomX) ++inRoom;
      const double age = t - it->second;
      bodies.push_back({{s.x, s.y}, {s.orientX, s.orientY}, age});
      if (s.leaves) {
        m.erase(it->first);
        lastX.erase(it->first);
        it = born.erase(it);
      } else {
        ++it;
      }
    }
    before.emplace_back(t, inRoom);
    // Bodies against walls: the half width across the wall (the deepest a
    // body of any heading reaches); against each other: ellipses along their
    // headings, the sum of their radii on the line between the centres.
    for (const Body& b : bodies) {
      if (b.age < kPlacementS) continue;
      f.wallOverlapM = std::max(f.wallOverlapM, 0.5 * kBodyWidthM - distanceToRings(w.walls, b.p));
    }
    std::vector<std::size_t> order(bodies.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return bodies[l].p.x < bodies[r].p.x; });
    for (std::size_t a = 0; a < order.size(); ++a) {
      const Body& p = bodies[order[a]];
      for (std::size_t b = a + 1; b < order.size() && bodies[order[b]].p.x - p.p.x < kBodyWidthM; ++b) {
        const Body& q = bodies[order[b]];
        if (p.age < kPlacementS || q.age < kPlacementS) continue;
        const double dx = q.p.x - p.p.x, dy = q.p.y - p.p.y;
        const double d = std::hypot(dx, dy);
        if (d >= kBodyWidthM) continue;
        const double ux = dx / d, uy = dy / d;
        const double rp = bodyRadius(ux * p.o.x + uy * p.o.y, p.o.x * uy - p.o.y * ux);
        const double rq = bodyRadius(ux * q.o.x + uy * q.o.y, q.o.x * uy - q.o.y * ux);
        f.bodyOverlapM = std::max(f.bodyOverlapM, rp + rq - d);
      }
    }
  }
  f.passed = static_cast<int>(passages.size());
  f.left = before.empty() ? 0 : before.back().second;
  f.lastPassageS = passages.empty() ? 0.0 : passages.back();
  // While a crowd stands: from kSettleS until fewer than ten are left before
  // the door.
  double crowdTo = kSettleS;
  for (const auto& [t, n] : before)
    if (n >= 10) crowdTo = t;
  double previous = kSettleS;
  std::vector<double> during;
  for (double t : passages) {
    if (t < kSettleS || t > crowdTo) continue;
    f.longestGapS = std::max(f.longestGapS, t - previous);
    previous = t;
    during.push_back(t);
  }
  f.longestGapS = std::max(f.longestGapS, crowdTo - previous);
  if (during.size() > 10) f.specificFlow = (during.size() - 1) / (during.back() - during.front()) / c.width;
  return f;
}

int seedsWanted(int ordinary) {
  if (const char* text = std::getenv("ZOLVAN_DOOR_SEEDS")) return std::max(1, std::atoi(text));
  return zolvan::testing::kSanitizedBuild ? 2 : ordinary;
}

struct WidthCase {
  const char* why;
  Kind kind;
  double width;
};

class Door : public testing::TestWithParam<WidthCase> {};

// No seed locks, the specific flow lies in the published band, and no body
// reaches more than 5 cm into a wall (nor, but in a rare press, into another
// body).
TEST_P(Door, NeverLocksAndFlowsAsMeasured) {
  const WidthCase& param = GetParam();
  DoorCase c;
  c.kind = param.kind;
  c.width = param.width;
  if (c.kind == Kind::Evacuation) {
    c.people = 200;
    c.roomM = 10.0;
    c.periodS = 200.0;
  }
  double flows = 0.0;
  const int seeds = seedsWanted(10);
  for (int seed = 1; seed <= seeds; ++seed) {
    c.seed = seed;
    const DoorFigures f = runDoor(c);
    std::printf("%s seed %d: passed %d, left %d, specific flow %.2f /(m s), longest gap %.1f s, last passage"
                " %.1f s, wall overlap %.3f m, body overlap %.3f m\n",
                param.why, seed, f.passed, f.left, f.specificFlow, f.longestGapS, f.lastPassageS, f.wallOverlapM,
                f.bodyOverlapM);
    EXPECT_LE(f.longestGapS, kLockGapS) << "seed " << seed << " locks";
    EXPECT_GE(f.specificFlow, kLowestSeedFlow) << "seed " << seed;
    EXPECT_LE(f.specificFlow, 2.0) << "seed " << seed;
    EXPECT_LE(f.wallOverlapM, kToleratedOverlapM + 1e-9) << "seed " << seed;
    EXPECT_LE(f.bodyOverlapM, kToleratedOverlapM) << "seed " << seed;
    if (c.kind == Kind::Evacuation) {
      EXPECT_EQ(f.left, 0) << "seed " << seed << ": the room empties";
    }
    flows += f.specificFlow;
  }
  std::printf("%s: mean specific flow %.2f /(m s) over %d seeds\n", param.why, flows / seeds, seeds);
  EXPECT_GE(flows / seeds, kLowestFlow);
}

INSTANTIATE_TEST_SUITE_P(Crowd, Door,
                         testing::Values(WidthCase{"overfed_080", Kind::Overfed, 0.8},
                                         WidthCase{"overfed_120", Kind::Overfed, 1.2},
                                         WidthCase{"evacuation_080", Kind::Evacuation, 0.8},
                                         WidthCase{"evacuation_100", Kind::Evacuation, 1.0}),
                         [](const testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.why); });

// By hand: ZOLVAN_DOOR_SURVEY=1 (with ZOLVAN_DOOR_SEEDS) runs doors of 0.8
// to 1.2 m, overfed for 300 s and a 20 m x 20 m room of 1,000 evacuated
// through a door 0.2 m deep, and prints per width the locks, the flows and
// the overlaps. ZOLVAN_DOOR_KIND=overfed or evacuation runs one kind.
TEST(Door, Survey) {
  if (!std::getenv("ZOLVAN_DOOR_SURVEY")) GTEST_SKIP() << "only by hand";
  const int seeds = seedsWanted(20);
  const char* only = std::getenv("ZOLVAN_DOOR_WIDTH");
  const char* kindOnly = std::getenv("ZOLVAN_DOOR_KIND");
  for (const Kind kind : {Kind::Overfed, Kind::Evacuation}) {
    if (kindOnly && std::string(kindOnly) != (kind == Kind::Overfed ? "overfed" : "evacuation")) continue;
    for (const double width : {0.8, 0.9, 1.0, 1.2}) {
      if (only && std::fabs(std::atof(only) - width) > 1e-9) continue;
      DoorCase c;
      c.kind = kind;
      c.width = width;
      if (kind == Kind::Evacuation) {
        c.people = 1000;
        c.roomM = 20.0;
        c.periodS = 1500.0;
        c.depth = 0.2;
      } else {
        c.feedS = 300.0;
        c.periodS = 600.0;
      }
      int locks = 0;
      double low = 1e9, high = 0.0, sum = 0.0, gap = 0.0, wall = 0.0, body = 0.0, last = 0.0;
      for (int seed = 1; seed <= seeds; ++seed) {
        c.seed = seed;
        const DoorFigures f = runDoor(c);
        std::printf("  seed %d: passed %d, left %d, specific flow %.2f /(m s), longest gap %.1f s, last passage %.0f s,"
                    " body overlap %.3f m\n",
                    seed, f.passed, f.left, f.specificFlow, f.longestGapS, f.lastPassageS, f.bodyOverlapM);
        // Every seed empties the room without a lock, bodies within 5 cm.
        SCOPED_TRACE(std::string(kind == Kind::Overfed ? "overfed " : "evacuation ") + std::to_string(width) +
                     " m, seed " + std::to_string(seed));
        EXPECT_EQ(f.left, 0);
        EXPECT_LE(f.longestGapS, kLockGapS);
        EXPECT_LE(f.bodyOverlapM, kToleratedOverlapM);
        EXPECT_LE(f.wallOverlapM, kToleratedOverlapM);
        if (f.longestGapS > kLockGapS) ++locks;
        low = std::min(low, f.specificFlow);
        high = std::max(high, f.specificFlow);
        sum += f.specificFlow;
        gap = std::max(gap, f.longestGapS);
        wall = std::max(wall, f.wallOverlapM);
        body = std::max(body, f.bodyOverlapM);
        last = std::max(last, f.lastPassageS);
      }
      std::printf("%s %.1f m, %d seeds: %d lock, specific flow %.2f (%.2f to %.2f) /(m s), total %.2f /s,"
                  " longest gap %.1f s, last passage %.0f s, wall overlap %.3f m, body overlap %.3f m\n",
                  kind == Kind::Overfed ? "overfed" : "evacuation", width, seeds, locks, sum / seeds, low, high,
                  sum / seeds * width, gap, last, wall, body);
      EXPECT_GE(sum / seeds, kLowestFlow) << "the mean specific flow of " << width << " m";
    }
  }
}

// Above the size at which the step's loops share their work (512), the
// states of every step are the same on one thread and on eight.
TEST(Door, ThousandsEvacuateAlikeOnOneAndEightThreads) {
  DoorCase c;
  c.kind = Kind::Evacuation;
  c.width = 1.2;
  c.people = 700;
  c.roomM = 16.0;
  c.periodS = zolvan::testing::kSanitizedBuild ? 5.0 : 30.0;
  const DoorFigures one = runDoor(c);
  c.threads = 8;
  const DoorFigures eight = runDoor(c);
  EXPECT_EQ(one.digest, eight.digest);
  EXPECT_EQ(one.passed, eight.passed);
}

}  // namespace
}  // namespace pedestrian_model_test
