#pragma once
// The library call in progress on each thread: which run-time loaded library
// (signal controller, driver model, pedestrian model, emission model) the
// program is in, which of its entry points, and since when. A crash inside
// the library is reported by that name, and a watchdog can see a call that
// does not return.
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

struct LibraryCallSlot {
  std::atomic<const char*> library{nullptr};   // null: no call in progress
  std::atomic<const char*> function{nullptr};
  std::atomic<int64_t> sinceNs{0};             // monotonic clock at the call's start, ns
};

// Marks a call into `library`'s entry point `function` for its lifetime; a
// call made from inside another (a library calling back) restores the outer
// one when it ends. Threads beyond the table's size are not recorded.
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

}  // namespace ZOs
