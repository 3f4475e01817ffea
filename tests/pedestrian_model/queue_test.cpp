// Queues on queuing areas, waiting times and what the simulator reads of
// them: newly queued, no longer queued, newly first, in a queue, and the
// remaining waiting time that holds the first of a queue.

#include "model_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace pedestrian_model_test {
namespace {

constexpr int32_t kStart = 1;
constexpr int32_t kQueue = 2;
constexpr double kServiceS = 2.0;

// A 20 m corridor; the queuing area from x 10 to 14 has its head at x 13.5
// and grows back towards the arriving pedestrians.
World queueCorridor() {
  World w;
  w.walls = {rectangle(0, 0, 20, 4)};
  AreaSpec q = area(kQueue, rectangle(10, 0, 14, 4));
  q.queuing = true;
  q.queueStart = {13.5, 2.0};
  q.queueEnd = {10.5, 2.0};
  w.areas = {area(kStart, rectangle(0, 0, 1, 4)), q};
  return w;
}

struct Events {
  std::vector<int32_t> queued;
  std::vector<int32_t> unqueued;
  std::vector<int32_t> first;
};

// What the simulator asks at the start of a step, after the advance.
void collect(ModelInstance& m, Events& e) {
  const int32_t* numbers = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(m.newlyQueued(kQueue, &numbers, &count), 1);
  e.queued.insert(e.queued.end(), numbers, numbers + count);
  ASSERT_EQ(m.noMoreQueued(kQueue, &numbers, &count), 1);
  e.unqueued.insert(e.unqueued.end(), numbers, numbers + count);
  int32_t first = 0;
  if (m.newlyFirst(kQueue, &first)) e.first.push_back(first);
}

TEST(Queue, FormsInArrivalOrderAndServesOneAfterAnother) {
  ModelInstance m;
  const World w = queueCorridor();
  ASSERT_TRUE(m.setUp(w));
  constexpr int kPedestrians = 5;
  Events events;
  std::map<int32_t, double> left;  // when each left its queue and the area
  std::map<int32_t, State> present;
  for (int step = 1; step <= 600 && left.size() < kPedestrians; ++step) {
    const double t = step * w.timeStep;
    const int32_t due = static_cast<int32_t>(std::floor(t / 1.5)) + 1;  // one every 1.5 s
    if (due <= kPedestrians && present.count(due) == 0 && left.count(due) == 0) {
      NewPedestrian p;
      p.number = due;
      p.position = {0.5, 2.0};
      p.currentTarget = kStart;
      p.nextTarget = kQueue;
      p.waitingS = kServiceS;
      ASSERT_TRUE(m.addPedestrian(p));
      present[due] = State{};
    }
    ASSERT_TRUE(m.advanceTo(t));
    collect(m, events);
    for (auto it = present.begin(); it != present.end();) {
      State& s = it->second;
      ASSERT_TRUE(m.read(it->first, s));
      EXPECT_EQ(s.inQueue, m.isInQueue(kQueue, it->first));
      if (s.leaves) {
        EXPECT_EQ(s.inQueue, 0);
        left[it->first] = t;
        ASSERT_TRUE(m.erase(it->first));
        it = present.erase(it);
      } else {
        ++it;
      }
    }
  }
  const std::vector<int32_t> arrival{1, 2, 3, 4, 5};
  EXPECT_EQ(events.queued, arrival);
  EXPECT_EQ(events.unqueued, arrival);
  EXPECT_EQ(events.first, arrival);
  ASSERT_EQ(left.size(), static_cast<std::size_t>(kPedestrians));
  for (int32_t n = 2; n <= kPedestrians; ++n) {
    EXPECT_GE(left[n] - left[n - 1], kServiceS - 1e-9) << "pedestrian " << n << " is served after " << n - 1;
  }
}

// The queue stands in a line along its vector, head first.
TEST(Queue, StandsInALineFromItsHead) {
  ModelInstance m;
  const World w = queueCorridor();
  ASSERT_TRUE(m.setUp(w));
  for (int32_t n = 1; n <= 4; ++n) {
    NewPedestrian p;
    p.number = n;
    p.position = {1.0, 0.6 + 0.8 * (n - 1)};
    p.currentTarget = kStart;
    p.nextTarget = kQueue;
    p.waitingS = 1000.0;  // nobody is served
    ASSERT_TRUE(m.addPedestrian(p));
  }
  ASSERT_TRUE(m.advanceTo(30.0));
  const int32_t* order = nullptr;
  int32_t count = 0;
  ASSERT_EQ(m.queued(kQueue, &order, &count), 1);
  ASSERT_EQ(count, 4);
  double lastX = INFINITY;
  for (int32_t k = 0; k < count; ++k) {
    State s;
    ASSERT_TRUE(m.read(order[k], s));
    EXPECT_EQ(s.inQueue, 1);
    EXPECT_EQ(s.locked, 1);
    EXPECT_NEAR(s.y, 2.0, 0.15) << "place " << k;
    EXPECT_LT(s.x, lastX) << "place " << k << " stands behind place " << k - 1;
    lastX = s.x;
  }
  State head;
  ASSERT_TRUE(m.read(order[0], head));
  EXPECT_NEAR(head.x, 13.5, 0.3);
}

// The remaining waiting time of the first of a queue, set again and again
// before it runs out, holds that pedestrian at the head; left alone it runs
// out and the pedestrian leaves.
TEST(Queue, RemainingWaitingTimeHoldsTheFirst) {
  ModelInstance m;
  const World w = queueCorridor();
  ASSERT_TRUE(m.setUp(w));
  NewPedestrian p;
  p.number = 7;
  p.position = {9.0, 2.0};
  p.currentTarget = kStart;
  p.nextTarget = kQueue;
  p.waitingS = 2 * w.timeStep;
  ASSERT_TRUE(m.addPedestrian(p));
  int step = 0;
  const auto remaining = [&] {
    double r = -1.0;
    EXPECT_EQ(m.setValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, p.number, 0.0, nullptr), 1);
    EXPECT_EQ(m.getValue(PEDESTRIAN_DATA_WAITING_TIME, 0, 0, 0, nullptr, &r, nullptr), 1);
    return r;
  };
  State s;
  // Walk to the head.
  while (m.isInQueue(kQueue, p.number) == 0 && step < 200) ASSERT_TRUE(m.advanceTo(++step * w.timeStep));
  ASSERT_EQ(m.isInQueue(kQueue, p.number), 1);
  for (int hold = 0; hold < 50; ++hold) {
    const double r = remaining();
    if (r <= w.timeStep + 0.1) {
      ASSERT_EQ(m.setValue(PEDESTRIAN_DATA_WAITING_TIME, 0, 0, 0, 0, 2 * w.timeStep, nullptr), 1);
    }
    ASSERT_TRUE(m.advanceTo(++step * w.timeStep));
    ASSERT_TRUE(m.read(p.number, s));
    ASSERT_EQ(s.leaves, 0) << "held at step " << step;
  }
  for (int k = 0; k < 4 && !s.leaves; ++k) {
    ASSERT_TRUE(m.advanceTo(++step * w.timeStep));
    ASSERT_TRUE(m.read(p.number, s));
  }
  EXPECT_EQ(s.leaves, 1) << "left alone, its waiting time runs out";
  EXPECT_EQ(remaining(), 0.0);
}

// Waiting in an ordinary area: the pedestrian walks in to its place, stands
// there for its waiting time and then leaves. The time runs while it stands,
// not while it walks from the area's edge to its place.
TEST(Queue, WaitsItsWaitingTimeStandingInAnOrdinaryArea) {
  ModelInstance m;
  World w;
  w.walls = {rectangle(0, 0, 20, 4)};
  w.areas = {area(kStart, rectangle(0, 0, 1, 4)), area(kQueue, rectangle(10, 0, 14, 4))};
  ASSERT_TRUE(m.setUp(w));
  NewPedestrian p;
  p.number = 3;
  p.position = {8.0, 2.0};
  p.currentTarget = kStart;
  p.nextTarget = kQueue;
  p.waitingS = 5.0;
  ASSERT_TRUE(m.addPedestrian(p));
  double entered = -1.0;
  double leftAt = -1.0;
  double standing = 0.0;  // s, inside the area without moving
  State before;
  for (int step = 1; step <= 300 && leftAt < 0; ++step) {
    ASSERT_TRUE(m.advanceTo(step * w.timeStep));
    State s;
    ASSERT_TRUE(m.read(p.number, s));
    if (entered < 0 && s.x >= 10.0) entered = step * w.timeStep;
    if (s.leaves) leftAt = step * w.timeStep;
    if (entered >= 0 && !s.leaves) {
      EXPECT_EQ(s.locked, 1);
      if (std::hypot(s.x - before.x, s.y - before.y) < 0.1 * w.timeStep) standing += w.timeStep;
    }
    before = s;
  }
  ASSERT_GT(entered, 0.0);
  ASSERT_GT(leftAt, 0.0);
  EXPECT_NEAR(standing, 5.0, 0.25) << "stood for its waiting time";
  EXPECT_GT(leftAt - entered, 5.0 + 0.5) << "and walked to its place before";
}

}  // namespace
}  // namespace pedestrian_model_test
