// The model's threads between loops: they sleep when no loop comes for a
// while and must be woken by the next one, and a loop returns only once the
// ranges the others took are done, however long those take.

#include "modules/pedestrian_model/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace zolvan::pedestrian_model {
namespace {

using namespace std::chrono_literals;

TEST(Workers, ThreadsAsleepTakePartInTheNextLoopAndItEndsAfterTheirRanges) {
  constexpr int kThreads = 4;
  constexpr std::size_t kRanges = 32;
  Workers workers(kThreads);
  // The first loop starts the threads; then none comes for long enough
  // that every thread has gone to sleep.
  workers.forRanges(kRanges, 1, [](std::size_t, std::size_t, int) {});
  std::this_thread::sleep_for(20ms);

  for (int round = 0; round < 3; ++round) {
    std::vector<std::atomic<int>> done(kRanges);
    std::mutex slotsMutex;
    std::set<int> slots;
    // Slow ranges: the calling thread alone would take about 0.1 s; the others,
    // once woken, take some of them, and the call waits for theirs to end.
    workers.forRanges(kRanges, 1, [&](std::size_t begin, std::size_t end, int slot) {
      {
        const std::lock_guard lock(slotsMutex);
        slots.insert(slot);
      }
      std::this_thread::sleep_for(3ms);
      for (std::size_t i = begin; i < end; ++i) done[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < kRanges; ++i) EXPECT_EQ(done[i].load(), 1) << "range " << i << ", round " << round;
    EXPECT_GE(slots.size(), 2u) << "a sleeping thread was woken for the loop, round " << round;
    std::this_thread::sleep_for(20ms);
  }
}

// A loop wakes a few sleepers and each of them wakes a few more: every
// thread asleep must be reached, however many there are, between advances
// (brief look) and within one (long look).
TEST(Workers, EverySleepingThreadIsWokenForTheNextLoop) {
  for (const int threads : {2, 3, 8, 13}) {
    for (const bool longer : {false, true}) {
      Workers workers(threads);
      workers.lookLonger(longer);
      workers.forRanges(1, 1, [](std::size_t, std::size_t, int) {});
      for (int round = 0; round < 3; ++round) {
        // Long enough that every thread has gone to sleep.
        std::this_thread::sleep_for(longer ? 30ms : 10ms);
        std::mutex slotsMutex;
        std::set<int> slots;
        // Each range waits until every thread holds one (or a generous
        // time has passed): the loop ends only once all took part.
        const auto size = static_cast<std::size_t>(threads);
        std::atomic<std::size_t> holding{0};
        workers.forRanges(size, 1, [&](std::size_t, std::size_t, int slot) {
          {
            const std::lock_guard lock(slotsMutex);
            slots.insert(slot);
          }
          holding.fetch_add(1);
          const auto until = std::chrono::steady_clock::now() + 2s;
          while (holding.load() < size && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100us);
        });
        EXPECT_EQ(slots.size(), size) << threads << " threads, round " << round << (longer ? ", long look" : "");
      }
    }
  }
}

}  // namespace
}  // namespace zolvan::pedestrian_model
