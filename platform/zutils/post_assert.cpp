/*
 * Turns an assertion call into a report and passes it to one process-wide hook, or to standard
 * error when none is installed. Each report is counted first, then the hook is copied under a
 * mutex and run after the lock is released. Threads may report at the same time, so a hook must
 * cope with concurrent calls.
 */
#include "platform/zutils/post_assert.h"

#include "platform/zutils/text_conversion.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace ZUtils {
namespace {

// Built on first use, so a report made during static initialisation elsewhere still finds a
// working mutex.
std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

AssertReportHook& installedHook() {
  static AssertReportHook hook;
  return hook;
}

std::atomic<std::uint64_t> reportCount{0};

void writeToStandardError(const AssertReport& report) {
  const std::string line = WideToUtf8(FormatAssertReport(report));
  // One fputs per line so lines of concurrent reports do not interleave.
  std::fputs((line + "\n").c_str(), stderr);
}

void dispatch(AssertReport report) {
  // Counted before the hook runs, so a hook that reads the count finds its own report included.
  reportCount.fetch_add(1, std::memory_order_relaxed);
  AssertReportHook hook;
  {
    // Copied out so that a hook may itself report, or replace the hook,
    // without deadlocking.
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = installedHook();
  }
  if (hook) {
    hook(report);
  } else {
    writeToStandardError(report);
  }
}

AssertReport makeReport(const char* file, int line, const char* signature) {
  AssertReport report;
  // Constructing a std::string from a null pointer is undefined, so null becomes an empty text.
  report.file = file != nullptr ? file : "";
  report.line = line;
  report.signature = signature != nullptr ? signature : "";
  return report;
}

}  // namespace

void PostAssert(const char* file, int line, const char* signature) {
  dispatch(makeReport(file, line, signature));
}

void PostAssertWithMessage(const std::wstring& message, const char* file, int line, const char* signature) {
  AssertReport report = makeReport(file, line, signature);
  report.message = message;
  dispatch(std::move(report));
}

void PostAssertWithMessage(const std::string& message, const char* file, int line, const char* signature) {
  PostAssertWithMessage(Utf8ToWide(message), file, line, signature);
}

AssertReportHook SetAssertReportHook(AssertReportHook hook) {
  std::lock_guard<std::mutex> lock(hookMutex());
  // An empty hook restores output to standard error. Another thread may already have copied the
  // old hook and still call it after this returns, so whatever it refers to must live on.
  return std::exchange(installedHook(), std::move(hook));
}

std::uint64_t GetAssertReportCount() { return reportCount.load(std::memory_order_relaxed); }

std::wstring FormatAssertReport(const AssertReport& report) {
  std::wstring text = L"Assertion in " + Utf8ToWide(report.file) + L", line " + std::to_wstring(report.line) +
                      L", " + Utf8ToWide(report.signature);
  if (!report.message.empty()) {
    text += L": " + report.message;
  }
  return text;
}

}  // namespace ZUtils
