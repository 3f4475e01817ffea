// The model's results change only when the model does. The states of a mixed
// scenario after every step (walls, pillars and a door, a queue, a waiting
// area, a crossing line that opens and closes, two walking behaviours, some
// pedestrians the model does not steer, moves by the simulator, arrivals
// replaced by new pedestrians, pedestrians created again under their
// number) fold into one digest per time step length, recorded when the
// model last changed on purpose. Work on speed (memory
// layout, the order of the work, the threads) must leave them as they are.
//
// When the model is changed on purpose, the test prints the new digests to
// record here.

#include "model_instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pedestrian_model_test {
namespace {

constexpr int32_t kStart = 1;
constexpr int32_t kQueue = 2;
constexpr int32_t kWaiting = 3;
constexpr int32_t kExit = 4;
constexpr int32_t kLineKind = 0;  // a signal head
constexpr int32_t kLineId = 1;

// Two rooms of 20 x 20 m joined by two doors, pillars in the first room.
World mixedWorld(int32_t threads, double timeStep) {
  World w;
  w.walls = {{{0, 0}, {20, 0}, {20, 8}, {20.3, 8}, {20.3, 0}, {40, 0}, {40, 20}, {20.3, 20}, {20.3, 13},
              {20, 13}, {20, 20}, {0, 20}},
             rectangle(20, 9.5, 20.3, 11.5)};
  for (int k = 0; k < 6; ++k) {
    const double x = 4 + 2.5 * k;
    const double y = 6 + (k % 2) * 6;
    w.walls.push_back(rectangle(x, y, x + 0.8, y + 0.8));
  }
  AreaSpec queue = area(kQueue, rectangle(36, 0, 40, 6));
  queue.queuing = true;
  queue.queueStart = {38, 1};
  queue.queueEnd = {38, 6};
  queue.straightness = 0.6;
  queue.gapM = 0.3;
  AreaSpec waiting = area(kWaiting, rectangle(34, 14, 40, 20));
  waiting.ptWaiting = true;
  w.areas = {area(kStart, rectangle(0, 0, 3, 20)), queue, waiting, area(kExit, rectangle(0, 17, 3, 20))};
  MembraneSpec line;
  line.kind = kLineKind;
  line.id = kLineId;
  line.start = {25, 20};
  line.end = {25, 0};
  w.membranes = {line};
  BehaviorSpec keepRight;
  keepRight.number = 2;
  keepRight.tau = 0.5;
  keepRight.reactToN = 12;
  keepRight.isoStrength = 2.0;
  keepRight.isoRange = 0.25;
  keepRight.lambda = 0.2;
  keepRight.anisoStrength = 0.5;
  keepRight.anisoRange = 2.0;
  keepRight.lookAhead = 2.0;
  keepRight.noise = 1.0;
  keepRight.side = 1;
  w.behaviors.push_back(keepRight);
  w.threads = threads;
  w.timeStep = timeStep;
  return w;
}

bool addOne(ModelInstance& m, int32_t number, Point at, double kmh, int32_t target, double waitingS, bool steered,
            double widthM, bool keepsRight) {
  NewPedestrian p;
  p.number = number;
  p.position = at;
  p.desiredKmh = kmh;
  p.currentTarget = kStart;
  p.nextTarget = target;
  p.waitingS = waitingS;
  p.steered = steered;
  p.widthM = widthM;
  if (!m.addPedestrian(p)) return false;
  return !keepsRight || m.setValue(PEDESTRIAN_DATA_BEHAVIOR, 0, 0, 0, 2, 0.0, nullptr) != 0;
}

// FNV-1a over the states after every step.
struct Digest {
  uint64_t value = 1469598103934665603ull;
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < size; ++k) {
      value ^= bytes[k];
      value *= 1099511628211ull;
    }
  }
};

uint64_t runMixed(int32_t threads, double timeStep, int steps) {
  ModelInstance m;
  EXPECT_TRUE(m.setUp(mixedWorld(threads, timeStep)));
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(1.0, 18.0);
  std::uniform_real_distribution<double> y(0.5, 19.5);
  std::uniform_real_distribution<double> kmh(3.2, 6.1);
  constexpr int kCount = 600;
  std::vector<int32_t> numbers;
  for (int32_t n = 1; n <= kCount; ++n) {
    const int32_t target = n % 5 == 0 ? kWaiting : (n % 3 == 0 ? kQueue : kExit);
    const double waitingS = target == kQueue ? 2.0 : (target == kWaiting ? 5.0 : 0.0);
    const Point at{x(random), y(random)};
    EXPECT_TRUE(addOne(m, n, at, kmh(random), target, waitingS, n % 50 != 7, n % 7 == 0 ? 0.6 : 0.45, n % 2 == 0));
    numbers.push_back(n);
  }
  int32_t next = kCount + 1;
  Digest digest;
  for (int step = 1; step <= steps; ++step) {
    if (step % 40 == 0) {
      m.setValue(PEDESTRIAN_DATA_MEMBRANE_OPEN, 0, kLineKind, kLineId, (step / 40) % 2, 0.0, nullptr);
    }
    if (step % 37 == 0) m.moveByOffset(numbers[step % numbers.size()], 0.3, -0.2);
    // Creating a number that exists replaces that pedestrian.
    if (step % 23 == 0) {
      for (int r = 0; r < 3; ++r) {
        const int32_t again = numbers[(step * 7 + r * 131) % numbers.size()];
        EXPECT_TRUE(addOne(m, again, {2.0 + r, 3.0 + step % 11}, 4.3, kExit, 0.0, true, 0.45, false));
      }
    }
    EXPECT_TRUE(m.advanceTo(step * timeStep));
    for (int32_t& number : numbers) {
      State s;
      EXPECT_TRUE(m.read(number, s));
      digest.add(&s.x, sizeof s.x);
      digest.add(&s.y, sizeof s.y);
      digest.add(&s.orientX, sizeof s.orientX);
      digest.add(&s.orientY, sizeof s.orientY);
      const int32_t flags[3] = {s.leaves, s.inQueue, s.locked};
      digest.add(flags, sizeof flags);
      if (!s.leaves) continue;
      // Who arrived is erased, and a new pedestrian comes in its place.
      EXPECT_TRUE(m.erase(number));
      number = next++;
      EXPECT_TRUE(addOne(m, number, {1.5, 1.0 + number % 18}, 4.7, number % 2 ? kQueue : kExit, 1.0, true, 0.45,
                         false));
    }
  }
  return digest.value;
}

struct Recorded {
  double timeStep;  // s; 0.25 walks in three sub-steps
  int steps;
  uint64_t digest;
};

class RecordedStates : public testing::TestWithParam<Recorded> {};

TEST_P(RecordedStates, AreTheRecordedOnesOnOneAndFourThreads) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "recorded on x86-64, where no multiplication and addition are fused into one";
#endif
  const Recorded& r = GetParam();
  const uint64_t one = runMixed(1, r.timeStep, r.steps);
  const uint64_t four = runMixed(4, r.timeStep, r.steps);
  EXPECT_EQ(one, four) << "one thread and four differ";
  EXPECT_EQ(one, r.digest) << "the states differ from the recorded ones; if the model was changed on purpose, "
                           << "record 0x" << std::hex << one;
}

INSTANTIATE_TEST_SUITE_P(Model, RecordedStates,
                         testing::Values(Recorded{0.1, 300, 0x827f8d597c00e94full},
                                         Recorded{0.25, 120, 0x4498633ded96fb2aull}),
                         [](const testing::TestParamInfo<Recorded>& info) {
                           return info.param.timeStep < 0.2 ? std::string("step_0_1_s") : std::string("step_0_25_s");
                         });

}  // namespace
}  // namespace pedestrian_model_test
