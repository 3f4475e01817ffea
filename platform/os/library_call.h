#pragma once
// The library call in progress on each thread: which run-time loaded library
// (signal controller, driver model, pedestrian model, emission model) the
// program is in, which of its entry points, and since when. A crash inside
// the library is reported by that name, and the watchdog
// (platform/os/library_watchdog.h) sees a call that does not return.
//
// Every thread that calls a library takes one slot of a fixed table on its
// first call and keeps it; the slots are plain atomics, so a signal handler
// on the crashing thread and a watchdog on another thread read them without
// locks or allocation. The names are pointers the caller keeps alive for the
// call (the library's path inside its loaded object, a string literal).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ZOs {

// What the watchdog decided about a slot's call.
enum class LibraryCallVerdict : int {
  None = 0,       // the call may return
  Deciding = 1,   // the watchdog is looking at it: a returning call waits
  Abandoned = 2,  // the call took too long: the thread never comes back from it
};

struct LibraryCallSlot {
  std::atomic<const char*> library{nullptr};   // null: no call in progress
  std::atomic<const char*> function{nullptr};
  std::atomic<int64_t> sinceNs{0};             // monotonic clock at the call's start, ns
  std::atomic<LibraryCallVerdict> verdict{LibraryCallVerdict::None};
};

// Marks a call into `library`'s entry point `function` for its lifetime; a
// call made from inside another (a library calling back) restores the outer
// one when it ends. Threads beyond the table's size are not recorded.
//
// A call the watchdog abandoned does not come back: the thread stays in the
// scope's end for good (the process is being ended), so that it never
// changes what the watchdog is writing.
class LibraryCallScope {
 public:
  LibraryCallScope(const char* library, const char* function) noexcept;
  ~LibraryCallScope();
  LibraryCallScope(const LibraryCallScope&) = delete;
  LibraryCallScope& operator=(const LibraryCallScope&) = delete;

 private:
  LibraryCallSlot* slot_;
  const char* outerLibrary_ = nullptr;
  const char* outerFunction_ = nullptr;
  int64_t outerSinceNs_ = 0;
};

inline constexpr std::size_t kLibraryCallSlotCount = 256;

// The calling thread's slot, or null when it never called a library (or the
// table was full). Async-signal-safe.
LibraryCallSlot* ThisThreadLibraryCall() noexcept;
// The whole table, kLibraryCallSlotCount slots, for a watchdog.
LibraryCallSlot* LibraryCallSlots() noexcept;
// The monotonic clock the slots' start times are read from, ns.
int64_t LibraryCallClockNs() noexcept;

// Claims the call `slot` holds for the watchdog when it still is the call
// that started at `sinceNs`: true when it is, and from then on the thread
// never returns from it. False when the call ended meanwhile.
bool AbandonLibraryCall(LibraryCallSlot& slot, int64_t sinceNs) noexcept;

}  // namespace ZOs
