// The model against published observations of walking, with the default
// walking behaviour (the values README.md recommends).

#include "model_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace pedestrian_model_test {
namespace {

constexpr int32_t kStart = 1;
constexpr int32_t kExit = 2;

// Free walking: in an empty corridor every pedestrian walks at its desired
// speed, so the mean walking speed equals the mean of the desired-speed
// distribution (here 1.34 m/s with a spread of 0.26 m/s, the values Weidmann
// 1993 gives for pedestrians in the open).
TEST(PublishedBehaviour, MeanSpeedInAnEmptyCorridorIsTheDesiredMean) {
  ModelInstance m;
  World w;
  w.walls = {rectangle(0, 0, 50, 3)};
  w.areas = {area(kStart, rectangle(0, 0, 1, 3)), area(kExit, rectangle(49, 0, 50, 3))};
  ASSERT_TRUE(m.setUp(w));

  std::mt19937 random(7);
  std::normal_distribution<double> desired(1.34, 0.26);
  std::uniform_real_distribution<double> lateral(0.6, 2.4);
  constexpr int kPedestrians = 20;
  constexpr double kHeadwayS = 12.0;  // 15 m apart: nobody is in anyone's way
  std::map<int32_t, double> desiredSpeed;
  std::map<int32_t, double> passed10;
  std::map<int32_t, double> passed40;
  std::map<int32_t, double> lastX;
  int32_t next = 1;
  for (int step = 1; step <= 3500 && passed40.size() < kPedestrians; ++step) {
    const double t = step * w.timeStep;
    if (next <= kPedestrians && t >= (next - 1) * kHeadwayS) {
      NewPedestrian p;
      p.number = next;
      p.position = {0.5, lateral(random)};
      desiredSpeed[next] = std::clamp(desired(random), 0.8, 2.0);
      p.desiredKmh = desiredSpeed[next] * 3.6;
      p.currentTarget = kStart;
      p.nextTarget = kExit;
      ASSERT_TRUE(m.addPedestrian(p));
      lastX[next] = 0.5;
      ++next;
    }
    ASSERT_TRUE(m.advanceTo(t));
    for (auto it = lastX.begin(); it != lastX.end();) {
      const int32_t number = it->first;
      State s;
      ASSERT_TRUE(m.read(number, s));
      // The crossing time of a line, interpolated within the step.
      for (auto [line, passed] : {std::pair{10.0, &passed10}, std::pair{40.0, &passed40}}) {
        if (it->second < line && s.x >= line) passed->emplace(number, t - w.timeStep * (s.x - line) / (s.x - it->second));
      }
      it->second = s.x;
      // As the simulator does, a pedestrian that reached its target leaves.
      if (s.leaves) {
        ASSERT_TRUE(m.erase(number));
        it = lastX.erase(it);
      } else {
        ++it;
      }
    }
  }
  ASSERT_EQ(passed40.size(), static_cast<std::size_t>(kPedestrians));
  double walked = 0.0;
  double wanted = 0.0;
  for (const auto& [number, t40] : passed40) {
    walked += 30.0 / (t40 - passed10.at(number));
    wanted += desiredSpeed.at(number);
  }
  walked /= kPedestrians;
  wanted /= kPedestrians;
  std::printf("mean walking speed %.3f m/s, mean desired speed %.3f m/s\n", walked, wanted);
  EXPECT_NEAR(walked / wanted, 1.0, 0.03) << "mean walking speed " << walked << " m/s, desired " << wanted;
}

// Bottleneck flow: a crowd well above the capacity of a 1 m wide door
// empties a room at a specific flow of about 1.3 to 2.0 pedestrians per
// metre and second (Seyfried et al. 2009; Kretz et al. 2006). The whole-run
// validation feeds doors of 0.8 to 2.4 m for ten minutes.
TEST(PublishedBehaviour, SpecificFlowThroughAOneMetreDoor) {
  ModelInstance m;
  World w;
  // A 10 m room, a wall 0.2 m thick with a door from y 4.5 to 5.5, and the
  // ground beyond it.
  w.walls = {{{0, 0}, {10, 0}, {10, 4.5}, {10.2, 4.5}, {10.2, 0}, {16, 0}, {16, 10}, {10.2, 10},
              {10.2, 5.5}, {10, 5.5}, {10, 10}, {0, 10}}};
  w.areas = {area(kStart, rectangle(0, 0, 1, 10)), area(kExit, rectangle(14, 0, 16, 10))};
  ASSERT_TRUE(m.setUp(w));

  std::mt19937 random(11);
  std::normal_distribution<double> desired(1.34, 0.26);
  std::uniform_real_distribution<double> jitter(-0.1, 0.1);
  std::map<int32_t, double> lastX;
  int32_t number = 0;
  for (double x = 1.0; x <= 9.5; x += 0.7) {
    for (double y = 0.5; y <= 9.5; y += 0.7) {
      NewPedestrian p;
      p.number = ++number;
      p.position = {x + jitter(random), y + jitter(random)};
      p.desiredKmh = std::clamp(desired(random), 0.8, 2.0) * 3.6;
      // Bodies as the examples have them.
      p.widthM = 0.5;
      p.currentTarget = kStart;
      p.nextTarget = kExit;
      ASSERT_TRUE(m.addPedestrian(p));
      lastX[p.number] = p.position.x;
    }
  }
  const std::size_t crowd = lastX.size();
  ASSERT_GE(crowd, 150u);

  constexpr double kDoorX = 10.1;
  std::vector<double> passings;  // the first passing of each pedestrian
  std::set<int32_t> passed;
  for (int step = 1; step <= 3000 && !lastX.empty(); ++step) {
    const double t = step * w.timeStep;
    ASSERT_TRUE(m.advanceTo(t));
    for (auto it = lastX.begin(); it != lastX.end();) {
      State s;
      ASSERT_TRUE(m.read(it->first, s));
      if (it->second < kDoorX && s.x >= kDoorX && passed.insert(it->first).second) passings.push_back(t);
      it->second = s.x;
      if (s.leaves) {
        ASSERT_TRUE(m.erase(it->first));
        it = lastX.erase(it);
      } else {
        ++it;
      }
    }
  }
  ASSERT_EQ(passings.size(), crowd) << "everyone passes the door once";
  std::sort(passings.begin(), passings.end());
  // The steady part: from the 10th to the 90th percentile of the passings.
  const std::size_t first = crowd / 10;
  const std::size_t last = crowd * 9 / 10;
  const double flow = static_cast<double>(last - first) / (passings[last] - passings[first]);
  std::printf("specific flow through the door: %.2f /(m s)\n", flow);
  EXPECT_GE(flow, 1.3) << "specific flow " << flow << " /(m s)";
  EXPECT_LE(flow, 2.0) << "specific flow " << flow << " /(m s)";
}

}  // namespace
}  // namespace pedestrian_model_test
