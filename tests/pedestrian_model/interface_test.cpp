// The library's C interface: its exports, what it refuses, crossing lines,
// pedestrians the simulator places itself, offsets and the distance left.

#include "model_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pedestrian_model_test {
namespace {

// Area numbers shared by corridor(), which creates the areas, and walker(), which targets them;
// the two must agree, or walkers head for an area the world does not have.
constexpr int32_t kStart = 1;
constexpr int32_t kGoal = 2;
// Tested apart from infinity because every ordered comparison with NaN is false: a check of the
// form "refuse if v <= 0" lets NaN through but catches other bad values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One closed ring, 20 m long and 3 m wide, with pedestrians inside it. The goal begins at x 19, so
// a walker put at x 2 has 17 m to go; the time limits and distances in the tests below rest on
// these numbers.
World corridor() {
  World w;
  w.walls = {rectangle(0, 0, 20, 3)};
  w.areas = {area(kStart, rectangle(0, 0, 1, 3)), area(kGoal, rectangle(19, 0, 20, 3))};
  return w;
}

// Walks towards nextTarget, whatever its position: at x 2 it is already past the start area and
// still heads for the goal. Fields not set here keep the defaults of NewPedestrian; tests change
// targets or steering on the returned copy before adding it.
NewPedestrian walker(int32_t number, Point at) {
  NewPedestrian p;
  p.number = number;
  p.position = at;
  p.currentTarget = kStart;
  p.nextTarget = kGoal;
  return p;
}

TEST(Interface, ExportsTheSixteenRequiredEntryPoints) {
  ModelInstance m;
  // The entry points have different signatures, so each is cast to void* to fit into one list that
  // a single loop can check for null.
  for (void* f : {reinterpret_cast<void*>(m.setValue), reinterpret_cast<void*>(m.getValue),
                  reinterpret_cast<void*>(m.execute), reinterpret_cast<void*>(m.queued),
                  reinterpret_cast<void*>(m.newlyQueued), reinterpret_cast<void*>(m.noMoreQueued),
                  reinterpret_cast<void*>(m.newlyFirst), reinterpret_cast<void*>(m.doErase),
                  reinterpret_cast<void*>(m.distanceAndDirection), reinterpret_cast<void*>(m.moveByOffset),
                  reinterpret_cast<void*>(m.addWalls), reinterpret_cast<void*>(m.addWalkingBehavior),
                  reinterpret_cast<void*>(m.sendRouteParameters), reinterpret_cast<void*>(m.addArea),
                  reinterpret_cast<void*>(m.addQueuingArea), reinterpret_cast<void*>(m.isInQueue)}) {
    EXPECT_NE(f, nullptr);
  }
}

// The variant the simulator must refuse: everything but the walls.
TEST(Interface, IncompleteVariantLacksOnlyAddWalls) {
  // Loads another library by file name. A missing symbol has to show up as a null member rather
  // than stop the construction, or the check of addWalls could not run.
  ModelInstance m("libzolvan_incomplete_pedestrian_model.so");
  EXPECT_EQ(m.addWalls, nullptr);
  EXPECT_NE(m.setValue, nullptr);
  EXPECT_NE(m.moveByOffset, nullptr);
  EXPECT_NE(m.addWalkingBehavior, nullptr);
  EXPECT_NE(m.isInQueue, nullptr);
}

// Values the library refuses with 0, leaving its state as it was: afterwards
// a pedestrian still walks from start to goal.
TEST(Interface, RefusesBadValuesAndGoesOn) {
  ModelInstance m;
  const World w = corridor();
  // Before the start, no pedestrian can be created.
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, 5, 0.0, nullptr), 1);
  // Both coordinates are accepted, so the refused creation below cannot be blamed on a missing
  // position. The set-up that follows must succeed in spite of these early calls.
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_POS_X, 0, 5, 0, 0, 1.0, nullptr), 1);
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_POS_Y, 0, 5, 0, 0, 1.0, nullptr), 1);
  EXPECT_EQ(m.execute(PEDESTRIAN_COMMAND_CREATE, 0), 0);
  ASSERT_TRUE(m.setUp(w));

  // One refused call with the text that names it in a failure. std::function lets lambdas with
  // different captures stand in one table and puts off each call until the loop runs it.
  struct Row {
    const char* why;
    std::function<int32_t()> call;
  };
  const double xs[3] = {0, 1, 1};
  const double ys[2] = {0, 1};
  // Sequences are given as pointers: begin, end, and a third equal to the end here. threeX holds 3
  // values and twoY 2, so pairing them leaves one x without a y. In backwards the end lies before
  // the begin, a length of -3 that would turn into a huge count if taken as unsigned.
  const PedestrianModelRealSequence threeX{xs, xs + 3, xs + 3};
  const PedestrianModelRealSequence twoY{ys, ys + 2, ys + 2};
  const PedestrianModelRealSequence backwards{xs + 3, xs, xs + 3};
  const PedestrianModelPoint start{1, 1};
  // The order of the rows matters, since a selection lasts from one call to the next. The row on
  // the waiting time passes no pedestrian number; it relies on 46 still being selected by the
  // fetching row before it. A row placed between them must not select a pedestrian that exists.
  const std::vector<Row> rows{
      {"a time step that is not a number", [&] { return m.setValue(PEDESTRIAN_DATA_TIMESTEP, 0, 0, 0, 0, kNaN, nullptr); }},
      {"a time step of zero", [&] { return m.setValue(PEDESTRIAN_DATA_TIMESTEP, 0, 0, 0, 0, 0.0, nullptr); }},
      {"a time that is not a number", [&] { return m.setValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, kNaN, nullptr); }},
      {"an infinite time", [&] { return m.setValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, kInf, nullptr); }},
      {"an infinite area vertex", [&] { return m.setValue(PEDESTRIAN_DATA_AREA_X, 0, 9, 0, 0, kInf, nullptr); }},
      {"a huge vertex index", [&] { return m.setValue(PEDESTRIAN_DATA_AREA_X, 0, 9, 1 << 30, 0, 1.0, nullptr); }},
      {"a negative vertex index", [&] { return m.setValue(PEDESTRIAN_DATA_AREA_Y, 0, 9, -1, 0, 1.0, nullptr); }},
      {"an unknown crossing kind", [&] { return m.setValue(PEDESTRIAN_DATA_CUT_START_X, 0, 7, 1, 0, 1.0, nullptr); }},
      {"an open state for a slowing line", [&] { return m.setValue(PEDESTRIAN_DATA_MEMBRANE_OPEN, 0, 1, 1, 0, 0.0, nullptr); }},
      {"a minimum speed that is not a number",
       [&] { return m.setValue(PEDESTRIAN_DATA_MEMBRANE_MIN_SPEED, 0, 1, 1, 0, kNaN, nullptr); }},
      {"a desired speed that is not a number",
       [&] { return m.setValue(PEDESTRIAN_DATA_DESIRED_SPEED, 0, 44, 0, 0, kNaN, nullptr); }},
      {"a negative width", [&] { return m.setValue(PEDESTRIAN_DATA_WIDTH, 0, 44, 0, 0, -1.0, nullptr); }},
      {"a position beyond any network", [&] { return m.setValue(PEDESTRIAN_DATA_POS_X, 0, 44, 0, 0, 1e300, nullptr); }},
      {"an unknown code", [&] { return m.setValue(9999, 0, 0, 0, 0, 0.0, nullptr); }},
      {"an unknown command", [&] { return m.execute(2, 0); }},
      {"creating a pedestrian whose position never came",
       [&] {
         // Only the result of the creation counts for this row. No row sends a position for 45,
         // unlike 44, whose position is sent but out of range.
         m.setValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, 45, 0.0, nullptr);
         return m.execute(PEDESTRIAN_COMMAND_CREATE, 0);
       }},
      {"fetching an unknown pedestrian",
       [&] {
         m.setValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, 46, 0.0, nullptr);
         return m.execute(PEDESTRIAN_COMMAND_FETCH, 0);
       }},
      {"reading an unknown pedestrian",
       [&] {
         double x = 0;
         return m.getValue(PEDESTRIAN_DATA_POS_X, 0, 46, 0, nullptr, &x, nullptr);
       }},
      {"setting the waiting time of an unknown pedestrian",
       [&] { return m.setValue(PEDESTRIAN_DATA_WAITING_TIME, 0, 0, 0, 0, 1.0, nullptr); }},
      {"erasing an unknown pedestrian", [&] { return m.doErase(46, 0); }},
      {"moving an unknown pedestrian", [&] { return m.moveByOffset(46, 1.0, 0.0); }},
      {"a waiting time that is not a number",
       [&] { return m.sendRouteParameters(1, 2, 0, 0, 0, kNaN, 0, 0, 0, 0); }},
      {"a walking behaviour that is not a number",
       [&] { return m.addWalkingBehavior(3, kNaN, 8, 1, 1, 1, 1, 1, 1, 1, 0); }},
      {"an area whose x and y differ in length", [&] { return m.addArea(20, &threeX, &twoY, 0.3, 0); }},
      {"an area whose sequence runs backwards", [&] { return m.addArea(21, &backwards, &backwards, 0.3, 0); }},
      {"an area without sequences", [&] { return m.addArea(22, nullptr, nullptr, 0.3, 0); }},
      {"a queuing area without its start",
       [&] { return m.addQueuingArea(23, &threeX, &threeX, 0.3, 0, nullptr, &start, nullptr, nullptr); }},
      {"the queue of an area that is none",
       [&] {
         // kGoal is a known area, but corridor() adds it as a plain one, so the refusal is about
         // the missing queue and not about an unknown number.
         const int32_t* a = nullptr;
         uint32_t n = 0;
         return m.newlyQueued(kGoal, &a, &n);
       }},
  };
  // EXPECT rather than ASSERT in the loop, so that one accepted bad value does not hide the rows
  // after it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(row.call(), 0);
  }
  // Malformed wall sequences are ignored.
  const PedestrianModelPoint points[2] = {{0, 0}, {1, 1}};
  // The begin is two points past the end. Nothing is checked at the addWalls calls themselves; the
  // walk to the goal below shows that they left the corridor usable.
  const PedestrianModelPointSequence reversed{points + 2, points, points + 2};
  const PedestrianModelPointSequence empty{nullptr, nullptr, nullptr};
  m.addWalls(nullptr);
  m.addWalls(&reversed);
  m.addWalls(&empty);

  ASSERT_TRUE(m.addPedestrian(walker(1, {2, 1.5})));
  State s;
  // At most 300 steps of 0.1 s, which is 30 s for 17 m, so any mean speed above about 0.6 m/s
  // arrives in time. The time is computed from the step number, not summed up, so rounding errors
  // do not pile up.
  for (int step = 1; step <= 300 && !s.leaves; ++step) {
    ASSERT_TRUE(m.advanceTo(step * 0.1));
    ASSERT_TRUE(m.read(1, s));
  }
  EXPECT_EQ(s.leaves, 1);
}

// A jump of the clock far ahead is bounded: it returns at once, and the
// clock stands at the new time.
TEST(Interface, HugeJumpOfTheClockIsBounded) {
  ModelInstance m;
  ASSERT_TRUE(m.setUp(corridor()));
  ASSERT_TRUE(m.addPedestrian(walker(1, {2, 1.5})));
  const auto begin = std::chrono::steady_clock::now();
  // In steps of 0.1 s, as the other tests advance, this jump would take 1e13 steps; working
  // through them one by one could not meet the limit of five seconds.
  ASSERT_TRUE(m.advanceTo(1e12));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  double t = 0;
  ASSERT_EQ(m.getValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, nullptr, &t, nullptr), 1);
  // Exact equality is fair here: 1e12 is a whole number below 2^53, so a double holds it without
  // rounding.
  EXPECT_EQ(t, 1e12);
  State s;
  ASSERT_TRUE(m.read(1, s));
  // However the jump is cut short, the pedestrian must not be carried through a wall by one
  // oversized step.
  EXPECT_TRUE(insideRings(corridor().walls, {s.x, s.y}));
}

// Crossing lines across the corridor at x 10 that control walking in +x. A
// closed signal line (kind 0) stops pedestrians before it and lets those
// walking the other way pass; opened, it lets them through. A slowing line
// (kind 1) with an infinite minimum speed stops everyone, with 0 nobody.
struct LineCase {
  // Becomes the test's name through the generator at the instantiation, so it must be unique and
  // hold only letters, digits and underscores.
  const char* why;
  int32_t kind;
  // For kinds 0 and 2 this is the open state reversed; for kind 1 it selects the infinite minimum
  // speed instead of 0.
  bool closed;
  bool walkingForward;
  bool passes;
};

class CrossingLine : public testing::TestWithParam<LineCase> {};

TEST_P(CrossingLine, StopsOrPasses) {
  const LineCase& c = GetParam();
  ModelInstance m;
  World w = corridor();
  // Left end at the top (y 3) and right end at the bottom (y 0), seen by
  // someone walking in +x.
  MembraneSpec line;
  line.kind = c.kind;
  line.id = 4;
  line.start = {10, 3};
  line.end = {10, 0};
  w.membranes = {line};
  ASSERT_TRUE(m.setUp(w));
  // A slowing line has no open state, and RefusesBadValuesAndGoesOn expects the library to refuse
  // one, so kind 1 is controlled through its minimum speed.
  if (c.kind == 1) {
    ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_MEMBRANE_MIN_SPEED, 0, 1, 4, 0, c.closed ? kInf : 0.0, nullptr), 1);
  } else {
    ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_MEMBRANE_OPEN, 0, c.kind, 4, c.closed ? 0 : 1, 0.0, nullptr), 1);
  }
  // Either start is 5 m from the line, so both directions have the same 20 s to reach it. Walking
  // in -x also needs the targets swapped, because the direction follows from nextTarget.
  NewPedestrian p = walker(1, {c.walkingForward ? 5.0 : 15.0, 1.5});
  if (!c.walkingForward) std::swap(p.currentTarget, p.nextTarget);
  ASSERT_TRUE(m.addPedestrian(p));
  State s;
  bool crossed = false;
  // The loop does not end when the pedestrian leaves, so read must go on answering for one that
  // has reached its target.
  for (int step = 1; step <= 200; ++step) {
    ASSERT_TRUE(m.advanceTo(step * 0.1));
    ASSERT_TRUE(m.read(1, s));
    // Once set it stays set: a pedestrian that steps over the line and comes back still counts as
    // having crossed.
    crossed |= c.walkingForward ? s.x > 10.0 : s.x < 10.0;
  }
  EXPECT_EQ(crossed, c.passes);
  if (!c.passes) {
    // Accepts x from 9.45 to 9.95. The 0.3 is subtracted because every case that stops walks in
    // +x; a stopping case in the other direction would need 10.0 + 0.3.
    EXPECT_NEAR(s.x, 10.0 - 0.3, 0.25) << "stops just before the line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Interface, CrossingLine,
    testing::Values(LineCase{"red_signal_stops", 0, true, true, false},
                    LineCase{"green_signal_passes", 0, false, true, true},
                    LineCase{"red_signal_lets_the_other_way_pass", 0, true, false, true},
                    LineCase{"closed_priority_rule_stops", 2, true, true, false},
                    LineCase{"slowing_line_for_everyone_stops", 1, true, true, false},
                    LineCase{"slowing_line_for_nobody_passes", 1, false, true, true}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.why); });

// A crowd pressing towards a closed signal line: those behind push those in
// front, but no push carries anybody over the line.
TEST(Interface, ACrowdPressingOnAClosedLineStaysBehindIt) {
  ModelInstance m;
  World w = corridor();
  MembraneSpec line;
  line.kind = 0;
  line.id = 4;
  line.start = {10, 3};
  line.end = {10, 0};
  w.membranes = {line};
  ASSERT_TRUE(m.setUp(w));
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_MEMBRANE_OPEN, 0, 0, 4, 0, 0.0, nullptr), 1);
  int32_t number = 0;
  // Fills 17 columns, from x 9.6 back to 2.4, with 6 rows from y 0.35 to 2.6: 102 pedestrians, the
  // first column 0.4 m before the line.
  for (double x = 9.6; x > 2.0; x -= 0.45)
    for (double y = 0.35; y < 2.7; y += 0.45) {
      NewPedestrian p = walker(++number, {x, y});
      p.currentTarget = kGoal;
      ASSERT_TRUE(m.addPedestrian(p));
    }
  // The maximum over all pedestrians and all 600 steps, so even a brief push over the line fails
  // the test, not just the positions at the end of the 60 s.
  double foremost = 0.0;
  for (int step = 1; step <= 600; ++step) {
    ASSERT_TRUE(m.advanceTo(step * 0.1));
    for (int32_t n = 1; n <= number; ++n) {
      State s;
      ASSERT_TRUE(m.read(n, s));
      foremost = std::max(foremost, s.x);
    }
  }
  EXPECT_LT(foremost, 10.0) << "of " << number << " pressing on the line";
}

// A pedestrian the model does not steer stays where the simulator puts it;
// one it steers walks around it.
TEST(Interface, UnsteeredPedestrianStaysWhereItIsPut) {
  ModelInstance m;
  ASSERT_TRUE(m.setUp(corridor()));
  // Stands on the straight line from the other walker's start at (2, 1.5) to the goal, so that one
  // has to go round it, with 1.5 m of corridor on either side.
  NewPedestrian still = walker(1, {10, 1.5});
  still.steered = false;
  ASSERT_TRUE(m.addPedestrian(still));
  ASSERT_TRUE(m.addPedestrian(walker(2, {2, 1.5})));
  State a;
  State b;
  for (int step = 1; step <= 200 && !b.leaves; ++step) {
    ASSERT_TRUE(m.advanceTo(step * 0.1));
    ASSERT_TRUE(m.read(1, a));
    ASSERT_TRUE(m.read(2, b));
    // Compared exactly: the position must come back as it was set, without even a tiny push from
    // the pedestrian passing by.
    EXPECT_EQ(a.x, 10.0);
    EXPECT_EQ(a.y, 1.5);
    EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), 0.2);
  }
  EXPECT_EQ(b.leaves, 1);
  // The simulator moves it (a copy of a pedestrian walking elsewhere).
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, 1, 0.0, nullptr), 1);
  // The number passed is 0; the values go to pedestrian 1, selected just before. The speed of 1.2
  // is there to show that advancing does not move an unsteered pedestrian along, even when it has
  // a speed.
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_POS_X, 0, 0, 0, 0, 12.0, nullptr), 1);
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_POS_Y, 0, 0, 0, 0, 2.0, nullptr), 1);
  ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_SPEED, 0, 0, 0, 0, 1.2, nullptr), 1);
  // The loop above ends at 20 s at the latest, so this moves the clock forward by at least 10 s.
  ASSERT_TRUE(m.advanceTo(30.0));
  ASSERT_TRUE(m.read(1, a));
  EXPECT_EQ(a.x, 12.0);
  EXPECT_EQ(a.y, 2.0);
}

// An offset moves a steered pedestrian, but never through a wall.
TEST(Interface, OffsetStopsAtTheWall) {
  ModelInstance m;
  const World w = corridor();
  ASSERT_TRUE(m.setUp(w));
  ASSERT_TRUE(m.addPedestrian(walker(1, {5, 1.5})));
  // Relative to the present position and in effect without advancing the clock: from (5, 1.5) to
  // (7, 2).
  ASSERT_EQ(m.moveByOffset(1, 2.0, 0.5), 1);
  State s;
  ASSERT_TRUE(m.read(1, s));
  EXPECT_NEAR(s.x, 7.0, 1e-9);
  EXPECT_NEAR(s.y, 2.0, 1e-9);
  // Would end at y 52, far beyond the wall at y 3. The call still returns 1, as the move is
  // shortened and not refused.
  ASSERT_EQ(m.moveByOffset(1, 0.0, 50.0), 1);
  ASSERT_TRUE(m.read(1, s));
  EXPECT_TRUE(insideRings(w.walls, {s.x, s.y}));
  // Being inside the walls would also hold if the pedestrian had stayed at y 2; this bound shows
  // that it used the free space.
  EXPECT_GT(s.y, 2.9) << "moved up to the wall";
}

// The distance left to the target shrinks as the pedestrian walks and is 0
// once it arrived; the direction is a unit vector towards the target.
TEST(Interface, DistanceAndDirectionToTheTarget) {
  ModelInstance m;
  ASSERT_TRUE(m.setUp(corridor()));
  ASSERT_TRUE(m.addPedestrian(walker(1, {2, 1.5})));
  // Starts at a value no distance can have, so a call that returns 1 without writing the output
  // fails the check below.
  float distance = -1.0f;
  double dx = 0;
  double dy = 0;
  ASSERT_EQ(m.distanceAndDirection(1, &distance, &dx, &dy), 1);
  // From x 2 to the goal's near edge at x 19 is 17 m; the tolerance leaves room for the way the
  // model measures the distance.
  EXPECT_NEAR(distance, 17.0, 1.0);
  EXPECT_NEAR(dx, 1.0, 0.05);
  EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-9);
  float before = distance;
  State s;
  for (int step = 1; step <= 300 && !s.leaves; ++step) {
    ASSERT_TRUE(m.advanceTo(step * 0.1));
    ASSERT_TRUE(m.read(1, s));
    ASSERT_EQ(m.distanceAndDirection(1, &distance, &dx, &dy), 1);
    // Strictly less in each step, the first one included. The step of arrival is left out here and
    // covered by the exact 0 after the loop, for which the query must still answer once the
    // pedestrian has left.
    if (!s.leaves) {
      EXPECT_LT(distance, before);
    }
    before = distance;
  }
  ASSERT_EQ(s.leaves, 1);
  EXPECT_EQ(distance, 0.0f);
  EXPECT_EQ(m.distanceAndDirection(99, &distance, &dx, &dy), 0);
}

}  // namespace
}  // namespace pedestrian_model_test
