#include "platform/msgbus/scoped_profile_time.h"

#include "platform/msgbus/message_bus.h"

#include <cstdio>
#include <utility>

CScopedProfileTime::CScopedProfileTime(std::wstring label)
    : label_(std::move(label)), start_(std::chrono::steady_clock::now()) {}

CScopedProfileTime::~CScopedProfileTime() {
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start_;
  wchar_t ms[32];
  std::swprintf(ms, sizeof ms / sizeof ms[0], L"%.1f", took.count());
  try {
    LogDebug(label_ + L": " + ms + L" ms");
  } catch (...) {
    // A line of the log is not worth an exception out of a destructor.
  }
}
