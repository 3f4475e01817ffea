// The simulator unloads each copy of the library at the end of a run, right
// after its last call returned: by then no thread may still run the
// library's code, or the process crashes.

#include "model_instance.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pedestrian_model_test {
namespace {

// Copies are loaded, started on eight threads, advanced by a step of a crowd
// large enough that every loop of the step is shared out, and unloaded at
// once, over and over in one process. A thread that is still finishing a
// loop of an unloaded copy crashes the process within a few hundred rounds.
TEST(Unload, RightAfterAParallelStepNeverCrashes) {
  World w;
  w.walls = {rectangle(0, 0, 30, 30)};
  w.areas = {area(1, rectangle(0, 0, 2, 30)), area(2, rectangle(28, 0, 30, 30))};
  w.threads = 8;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int rounds = 0;
  for (; rounds < 400 && std::chrono::steady_clock::now() < until; ++rounds) {
    ModelInstance m;
    ASSERT_TRUE(m.setUp(w));
    int32_t number = 0;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 25; ++column) {
        NewPedestrian p;
        p.number = ++number;
        p.position = {3.0 + 0.9 * column, 1.0 + 1.1 * row};
        p.currentTarget = 1;
        p.nextTarget = 2;
        ASSERT_TRUE(m.addPedestrian(p));
      }
    }
    ASSERT_TRUE(m.advanceTo(m.timeStep()));
  }
  EXPECT_GE(rounds, 50);
}

}  // namespace
}  // namespace pedestrian_model_test
