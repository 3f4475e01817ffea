#include "platform/os/library_call.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ZOs {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

LibraryCallSlot gSlots[kLibraryCallSlotCount];
std::atomic<std::size_t> gSlotsTaken{0};
thread_local LibraryCallSlot* tSlot = nullptr;
thread_local bool tNoSlot = false;  // the table was full when this thread came

// How often a returning call looks whether the watchdog made up its mind.
constexpr auto kVerdictPollInterval = std::chrono::milliseconds(1);

int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

LibraryCallSlot* takeSlot() {
  if (tSlot || tNoSlot) return tSlot;
  const std::size_t index = gSlotsTaken.fetch_add(1, std::memory_order_relaxed);
  if (index < kLibraryCallSlotCount)
    tSlot = &gSlots[index];
  else
    tNoSlot = true;
  return tSlot;
}

// A returning call the watchdog is looking at waits for its verdict; an
// abandoned one stays here while the watchdog ends the process.
void awaitVerdict(LibraryCallSlot& slot) {
  while (slot.verdict.load() == LibraryCallVerdict::Deciding) std::this_thread::sleep_for(kVerdictPollInterval);
  if (slot.verdict.load() == LibraryCallVerdict::Abandoned)
    for (;;) ::pause();
}

}  // namespace

LibraryCallScope::LibraryCallScope(const char* library, const char* function) noexcept : slot_(takeSlot()) {
  if (!slot_) return;
  outerLibrary_ = slot_->library.load(std::memory_order_relaxed);
  outerFunction_ = slot_->function.load(std::memory_order_relaxed);
  outerSinceNs_ = slot_->sinceNs.load(std::memory_order_relaxed);
  // The names before the library: whoever sees a library sees its function.
  slot_->function.store(function, std::memory_order_relaxed);
  slot_->sinceNs.store(monotonicNs(), std::memory_order_relaxed);
  slot_->library.store(library, std::memory_order_release);
}

LibraryCallScope::~LibraryCallScope() {
  if (!slot_) return;
  // The start time first, and both it and the verdict sequentially
  // consistent: either the watchdog sees the call ended, or this thread sees
  // the watchdog's verdict (AbandonLibraryCall does the mirror image).
  slot_->sinceNs.store(outerSinceNs_);
  if (slot_->verdict.load() != LibraryCallVerdict::None) awaitVerdict(*slot_);
  slot_->library.store(outerLibrary_, std::memory_order_release);
  slot_->function.store(outerFunction_, std::memory_order_relaxed);
}

LibraryCallSlot* ThisThreadLibraryCall() noexcept { return tSlot; }

LibraryCallSlot* LibraryCallSlots() noexcept { return gSlots; }

int64_t LibraryCallClockNs() noexcept { return monotonicNs(); }

bool AbandonLibraryCall(LibraryCallSlot& slot, int64_t sinceNs) noexcept {
  slot.verdict.store(LibraryCallVerdict::Deciding);
  if (slot.sinceNs.load() == sinceNs) {
    slot.verdict.store(LibraryCallVerdict::Abandoned);
    return true;
  }
  slot.verdict.store(LibraryCallVerdict::None);
  return false;
}

}  // namespace ZOs
