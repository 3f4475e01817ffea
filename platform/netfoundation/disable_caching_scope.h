#pragma once
// CDisableCachingScope: while at least one lives (on any thread), the network
// model recomputes derived values (link lengths, lane offsets) instead of
// keeping them; the time step opens one so that run-time changes are seen.

#include <atomic>

class CDisableCachingScope {
 public:
  CDisableCachingScope() { ++depth(); }
  CDisableCachingScope(const CDisableCachingScope&) = delete;
  CDisableCachingScope& operator=(const CDisableCachingScope&) = delete;
  ~CDisableCachingScope() { --depth(); }
  static bool IsCachingDisabled() { return depth() > 0; }

 private:
  static std::atomic<int>& depth() {
    static std::atomic<int> d{0};
    return d;
  }
};
