#include "platform/os/library_watchdog.h"

#include "platform/os/library_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace ZOs {
namespace {

using namespace std::chrono_literals;

// Far above what a short call takes even on a loaded machine.
constexpr auto kLimit = 200ms;

// A call past the limit is handed to the handler once, by name, and its
// thread never comes back from it; calls that keep within the limit on
// another thread, before and after, are left alone.
TEST(LibraryCallWatchdog, ACallPastTheLimitIsHandedOverAndNeverReturns) {
  std::promise<HungLibraryCall> hung;
  std::atomic<int> handed{0};
  LibraryCallWatchdog watchdog(kLimit, [&](const HungLibraryCall& call) {
    if (handed.fetch_add(1) == 0) hung.set_value(call);
  });
  std::atomic<bool> stop{false};
  std::thread quick([&] {
    while (!stop) {
      const LibraryCallScope call("libquick.so", "Step");
      std::this_thread::sleep_for(1ms);
    }
  });
  // Shared: the thread outlives the test when it is held as it should be.
  const auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread([returned] {
    {
      const LibraryCallScope call("libslow.so", "SlowStep");
      std::this_thread::sleep_for(3 * kLimit);
    }
    *returned = true;
  }).detach();
  std::future<HungLibraryCall> report = hung.get_future();
  ASSERT_EQ(report.wait_for(10s), std::future_status::ready);
  const HungLibraryCall call = report.get();
  EXPECT_EQ(call.library, "libslow.so");
  EXPECT_EQ(call.function, "SlowStep");
  EXPECT_GE(call.seconds, 0.2);
  std::this_thread::sleep_for(4 * kLimit);
  EXPECT_FALSE(*returned) << "the abandoned call's thread stays in it";
  stop = true;
  quick.join();
  EXPECT_EQ(handed, 1);
}

// Calls that return in time are never handed over, however many.
TEST(LibraryCallWatchdog, CallsWithinTheLimitAreLeftAlone) {
  // The calls run on a thread of their own: were one taken for hung on a
  // badly loaded machine, that thread would never come back, and the test
  // must then fail instead of waiting for it. A wide limit against short
  // calls keeps that from happening at all but under extreme load.
  static constexpr auto kWideLimit = 1s;
  const auto handed = std::make_shared<std::atomic<int>>(0);
  const auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  {
    LibraryCallWatchdog watchdog(kWideLimit, [handed](const HungLibraryCall&) { ++*handed; });
    std::thread([done] {
      const auto until = std::chrono::steady_clock::now() + 2 * kWideLimit;
      while (std::chrono::steady_clock::now() < until) {
        const LibraryCallScope call("libquick.so", "Step");
        std::this_thread::sleep_for(10ms);
      }
      done->set_value();
    }).detach();
    ASSERT_EQ(finished.wait_for(60s), std::future_status::ready) << "a quick call was taken for hung";
  }
  EXPECT_EQ(*handed, 0);
}

}  // namespace
}  // namespace ZOs
