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
  std::atomic<int> handed{0};
  {
    LibraryCallWatchdog watchdog(kLimit, [&](const HungLibraryCall&) { ++handed; });
    const auto until = std::chrono::steady_clock::now() + 3 * kLimit;
    while (std::chrono::steady_clock::now() < until) {
      const LibraryCallScope call("libquick.so", "Step");
      std::this_thread::sleep_for(kLimit / 4);
    }
  }
  EXPECT_EQ(handed, 0);
}

}  // namespace
}  // namespace ZOs
