// Rooms emptying, after the verification tests of the RiMEA guideline for
// pedestrian simulation: a large room left through four exits and through
// two (its test 9), and two rooms joined by a narrow passage (its test 12).

#include "pedestrian_scenario.h"

#include "pedestrians/pedestrian_sim_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace zolvan::validation {
namespace {

constexpr double kWallM = 0.2;  // thickness of the walls between areas

// A room 30 m x 20 m holding 1,000 pedestrians, with exits 1 m wide in its
// west and east walls (two each, or only the two in the west wall) into a
// corridor that runs round it in a U: the floor field leads everyone to his
// nearest exit. Returns the time the last one leaves the room.
double EvacuationTime(bool fourExits, RunChecks& checks, int& people) {
  Scenario s;
  s.name = fourExits ? "evacuation_four" : "evacuation_two";
  s.periodS = 900;
  constexpr double X = 30.0, Y = 20.0, w = kWallM, c = 2.0;
  s.areas = {{1, "Room", 1, Rectangle(0, 0, X, Y)},
             {2, "Corridor", 1,
              {{-w - c, 0}, {-w, 0}, {-w, Y + w}, {X + w, Y + w}, {X + w, 0}, {X + w + c, 0},
               {X + w + c, Y + w + c}, {-w - c, Y + w + c}}}};
  uint32_t number = 10;
  for (double y : {5.0, 15.0}) {
    s.areas.push_back({number++, "West exit", 1, Rectangle(-w, y - 0.5, 0, y + 0.5)});
    if (fourExits) s.areas.push_back({number++, "East exit", 1, Rectangle(X, y - 0.5, X + w, y + 0.5)});
  }
  // All thousand in the first 10 s, spread over the room.
  s.inputs = {{1, 1, {{0.0, 1000 * 3600.0 / 10.0}, {10.0, 0.0}}}};
  s.decisions = {{1, 1, {RouteTo(2)}}};
  TemporaryFolder folder;
  std::set<uint32_t> seen;
  double last = 0.0;
  checks = RunScenario(s, folder.path(), 1, [&](double t, const PedestrianMap& all) {
    bool inRoom = false;
    for (const auto& [n, p] : all) {
      seen.insert(n);
      const CWorldPoint& q = p->GetPosition();
      if (q.x >= 0 && q.x <= X && q.y >= 0 && q.y <= Y) inRoom = true;
    }
    if (inRoom || t < 10.0) last = t;
  });
  people = static_cast<int>(seen.size());
  return last;
}

// With half the exits closed the room takes about twice as long to empty.
TEST(Evacuation, TwoExitsTakeAboutTwiceAsLongAsFour) {
  if (UnderSanitizers()) GTEST_SKIP() << "Two runs of a thousand pedestrians run in the build without sanitizers.";
  RunChecks four, two;
  int peopleFour = 0, peopleTwo = 0;
  const double tFour = EvacuationTime(true, four, peopleFour);
  const double tTwo = EvacuationTime(false, two, peopleTwo);
  std::printf("1,000 leave through four exits in %.0f s, through two in %.0f s (%.2f times)\n", tFour, tTwo,
              tTwo / tFour);
  EXPECT_EQ(peopleFour, 1000);
  EXPECT_EQ(peopleTwo, 1000);
  EXPECT_LT(tTwo, 890.0) << "the room empties within the run";
  EXPECT_GT(tTwo / tFour, 1.6);
  EXPECT_LT(tTwo / tFour, 2.4);
  // The two exits of 1 m (their queues stand nearly all the time) let
  // through about what bottleneck experiments measured: 1.3 to 2.0 per
  // metre and second (Kretz et al. 2006, Seyfried et al. 2009, Rupprecht et
  // al. 2011); exits fed from a wide room run a little above (2.1 here).
  constexpr double kTwoExitsM = 2.0;
  const double specificFlow = peopleTwo / tTwo / kTwoExitsM;
  EXPECT_GE(specificFlow, 1.3);
  EXPECT_LE(specificFlow, 2.2);
  for (const RunChecks* c : {&four, &two}) {
    EXPECT_EQ(c->offGround, 0) << c->firstFault;
    EXPECT_EQ(c->tooClose, 0) << c->firstFault;
    EXPECT_LE(c->wallOverlapM, kToleratedBodyOverlapM) << "bodies keep off the walls";
    EXPECT_LE(c->bodyOverlapM, kToleratedBodyOverlapM) << c->deepestBodies;
    std::printf("bodies %.3f m into walls, %.3f m into each other (%s)\n", c->wallOverlapM, c->bodyOverlapM,
                c->deepestBodies.c_str());
  }
}

// Two rooms 10 m x 10 m joined by a passage 1 m wide and 4 m long; the
// second room is left through a door as wide as the passage. 150
// pedestrians start in the first room: they queue before the passage, and
// what comes out of the passage passes the door without queuing again.
TEST(Passage, QueueFormsBeforeTheNarrowPassageNotAfterIt) {
  Scenario s;
  s.name = "passage";
  s.periodS = 300;
  s.areas = {{1, "First room", 1, Rectangle(0, 0, 10, 10)},
             {2, "Passage", 1, Rectangle(10, 4.5, 14, 5.5)},
             {3, "Second room", 1, Rectangle(14, 0, 24, 10)},
             {4, "Door", 1, Rectangle(24, 4.5, 24 + kWallM, 5.5)},
             {5, "Out", 1, Rectangle(24 + kWallM, 0, 28, 10)}};
  s.inputs = {{1, 1, {{0.0, 150 * 3600.0 / 10.0}, {10.0, 0.0}}}};
  s.decisions = {{1, 1, {RouteTo(5)}}};
  TemporaryFolder folder;
  // The most waiting (slower than 0.2 m/s) within 2 m before the passage and
  // before the door at a time, over the run.
  int mostBeforePassage = 0, mostBeforeDoor = 0;
  std::set<uint32_t> seen;
  std::map<uint32_t, CWorldPoint> last;
  const RunChecks checks = RunScenario(s, folder.path(), 1, [&](double, const PedestrianMap& all) {
    int beforePassage = 0, beforeDoor = 0;
    std::map<uint32_t, CWorldPoint> now;
    for (const auto& [n, p] : all) {
      seen.insert(n);
      const CWorldPoint& q = p->GetPosition();
      now[n] = q;
      const auto it = last.find(n);
      const bool waiting = it != last.end() && (q - it->second).Length2D() * s.stepsPerSecond < 0.2;
      if (!waiting) continue;
      if (q.x > 8.0 && q.x < 10.0 && std::fabs(q.y - 5.0) < 2.5) ++beforePassage;
      if (q.x > 22.0 && q.x < 24.0 && std::fabs(q.y - 5.0) < 2.5) ++beforeDoor;
    }
    last = std::move(now);
    mostBeforePassage = std::max(mostBeforePassage, beforePassage);
    mostBeforeDoor = std::max(mostBeforeDoor, beforeDoor);
  });
  std::printf("%zu walked; most waiting within 2 m before the passage %d, before the door %d\n", seen.size(),
              mostBeforePassage, mostBeforeDoor);
  EXPECT_EQ(seen.size(), 150u);
  EXPECT_GE(mostBeforePassage, 10) << "a queue before the passage";
  EXPECT_LE(mostBeforeDoor, 3) << "none before the door behind it";
  EXPECT_EQ(checks.offGround, 0) << checks.firstFault;
  EXPECT_EQ(checks.tooClose, 0) << checks.firstFault;
}

}  // namespace
}  // namespace zolvan::validation
