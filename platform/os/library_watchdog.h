#pragma once
// The watchdog of the calls into run-time loaded libraries: a thread that
// looks at the library call table (platform/os/library_call.h) and, when a
// call has not returned within the limit, abandons it and hands it to the
// owner's handler once. A call in a library cannot be cancelled safely (the
// library may hold a lock or be half way through its own data), so the
// thread in it is left there for good; the handler is expected to write what
// can be written without that thread and end the process.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ZOs {

// A call that passed the limit.
struct HungLibraryCall {
  std::string library;   // the library's path as the caller gave it
  std::string function;  // its entry point
  double seconds = 0.0;  // how long the call had been running, s
};

class LibraryCallWatchdog {
 public:
  using Handler = std::function<void(const HungLibraryCall&)>;

  // Watches with `limit` (a limit of zero or less watches nothing) and calls
  // `onHung` on the watchdog's thread for the first call past it.
  LibraryCallWatchdog(std::chrono::milliseconds limit, Handler onHung);
  // Stops watching; waits for a handler still running.
  ~LibraryCallWatchdog();
  LibraryCallWatchdog(const LibraryCallWatchdog&) = delete;
  LibraryCallWatchdog& operator=(const LibraryCallWatchdog&) = delete;

 private:
  void watch();

  std::chrono::milliseconds limit_;
  Handler onHung_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace ZOs
