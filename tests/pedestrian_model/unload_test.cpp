// The simulator unloads each copy of the library at the end of a run, right
// after its last call returned: by then no thread may still run the
// library's code, or the process crashes.

#include "model_instance.h"

#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

namespace pedestrian_model_test {
namespace {

// The threads the process has now.
long threadsOfTheProcess() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
}

// Copies are loaded, started on eight threads, advanced by a step of a crowd
// large enough that every loop of the step is shared out, and unloaded at
// once, over and over in one process. A thread that is still finishing a
// loop of an unloaded copy crashes the process, but only when it is
// preempted at the wrong instruction; what rules that out is that every
// thread the copy started has ended once it is unloaded, which each round
// checks: the process has as many threads as before the copy was loaded.
// Under the sanitizers, which make each round several times slower, 100
// rounds instead of 400: the same load, step and unload, each checked.
TEST(Unload, RightAfterAParallelStepNeverCrashes) {
  World w;
  w.walls = {rectangle(0, 0, 30, 30)};
  w.areas = {area(1, rectangle(0, 0, 2, 30)), area(2, rectangle(28, 0, 30, 30))};
  w.threads = 8;
  // A fixed number of rounds, not as many as fit in a time: on a loaded
  // machine the latter checked too few rounds and failed.
  const int rounds = zolvan::testing::kSanitizedBuild ? 100 : 400;
  for (int round = 0; round < rounds; ++round) {
    const long threadsBefore = threadsOfTheProcess();
    {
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
      ASSERT_GT(threadsOfTheProcess(), threadsBefore) << "the step's loops were not shared out";
    }
    ASSERT_EQ(threadsOfTheProcess(), threadsBefore) << "a thread of the unloaded copy lives on, round " << round;
  }
}

}  // namespace
}  // namespace pedestrian_model_test
