#include "platform/os/library_watchdog.h"

#include "platform/os/library_call.h"

#include <algorithm>
#include <cstdint>

namespace ZOs {
namespace {

using namespace std::chrono_literals;

// The table is looked at ten times per limit, but not more often than every
// 10 ms nor less often than every second: a call is caught at most a tenth
// of the limit (or a second) late.
constexpr int kChecksPerLimit = 10;
constexpr std::chrono::milliseconds kFastestCheck = 10ms;
constexpr std::chrono::milliseconds kSlowestCheck = 1000ms;
constexpr double kNanosecondsPerSecond = 1e9;

}  // namespace

LibraryCallWatchdog::LibraryCallWatchdog(std::chrono::milliseconds limit, Handler onHung)
    : limit_(limit), onHung_(std::move(onHung)) {
  if (limit_ > 0ms && onHung_) thread_ = std::thread([this] { watch(); });
}

LibraryCallWatchdog::~LibraryCallWatchdog() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LibraryCallWatchdog::watch() {
  const std::chrono::milliseconds interval = std::clamp(limit_ / kChecksPerLimit, kFastestCheck, kSlowestCheck);
  const int64_t limitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
    const int64_t now = LibraryCallClockNs();
    LibraryCallSlot* slots = LibraryCallSlots();
    for (std::size_t i = 0; i < kLibraryCallSlotCount; ++i) {
      LibraryCallSlot& slot = slots[i];
      const char* library = slot.library.load(std::memory_order_acquire);
      const char* function = slot.function.load(std::memory_order_relaxed);
      const int64_t since = slot.sinceNs.load();
      if (!library || since == 0 || now - since <= limitNs) continue;
      if (!AbandonLibraryCall(slot, since)) continue;
      // The names stay valid: the abandoned call never returns.
      const HungLibraryCall call{library, function ? function : "", static_cast<double>(now - since) / kNanosecondsPerSecond};
      lock.unlock();
      onHung_(call);
      // One hung call is enough to end the process; a handler that returns
      // leaves the other calls alone.
      return;
    }
  }
}

}  // namespace ZOs
