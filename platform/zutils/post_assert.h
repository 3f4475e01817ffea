#pragma once
// Internal-consistency reports. A broken invariant is reported with the
// reporting module's name (source file without extension), the source line
// and the function's signature, optionally with a message, and the caller
// carries on with the values at hand: a report never stops the program.
//
// Reports go through one replaceable hook. The default hook writes one line
// to standard error; the application installs a hook that posts the report
// as a message. Every report is counted, so tests can check that one was made.
// Reports may come from several threads at once (parallel loops of the time
// step); the hook must accept that.

#include <cstdint>
#include <functional>
#include <string>

namespace ZUtils {

struct AssertReport {
  std::string file;       // module name, e.g. "struktur"
  int line = 0;
  std::string signature;  // the reporting function's signature
  std::wstring message;   // empty when the report carries no message
};

using AssertReportHook = std::function<void(const AssertReport&)>;

// Reports a broken invariant and returns.
void PostAssert(const char* file, int line, const char* signature);

// Reports a broken invariant with a message and returns. The narrow form
// takes UTF-8.
void PostAssertWithMessage(const std::wstring& message, const char* file, int line, const char* signature);
void PostAssertWithMessage(const std::string& message, const char* file, int line, const char* signature);

// Installs `hook` for all later reports and returns the one it replaces. An
// empty hook restores the default (one line on standard error); the default
// itself is returned as an empty hook.
AssertReportHook SetAssertReportHook(AssertReportHook hook);

// Number of reports made since the program started.
std::uint64_t GetAssertReportCount();

// The one-line text of a report, as the default hook writes it:
// "Assertion in <file>, line <line>, <signature>[: <message>]".
std::wstring FormatAssertReport(const AssertReport& report);

}  // namespace ZUtils
