/*
 * Ends the program when a call into an external library does not come back in time.
 * StartLibraryCallWatchdog reads the limit from the environment and hands it to the watchdog with
 * a callback. That callback logs the hung call, puts the open result files in place and leaves the
 * process at once. The returned object belongs to the caller.
 */
#include "app/library_watchdog.h"

#include "app/program.h"
#include "core/message_log.h"
#include "platform/os/library_watchdog.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "simdata/simulation_clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace zolvan::app {
namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

// Set before the watchdog is created and afterwards only read, by its callback for the log text.
std::chrono::milliseconds gLimit = kDefaultLibraryCallLimit;

double limitSeconds() { return static_cast<double>(gLimit.count()) / kMillisecondsPerSecond; }

// On the watchdog's thread; the run's thread is in the library for good.
void endProgramForHungCall(const ZOs::HungLibraryCall& call) {
  LogCritical(L"The library \"%s\" did not return from %s within %g s (simulation second %.2f); the run is ended.",
              ZUtils::Utf8ToWide(call.library), ZUtils::Utf8ToWide(call.function), limitSeconds(),
              run::SimulationSecond());
  // Must happen before the exit below, which runs no destructors that could still finish the
  // files.
  const std::size_t written = evaluation::PutOpenEvaluationFilesInPlace().size();
  LogCritical(L"Result files put in place with the run up to that second: %u; the evaluation database holds its "
              L"rows up to the last whole second, without the run's row. The program ends.",
              static_cast<uint32_t>(written));
  // The immediate exit does not flush buffered output, so the streams are emptied by hand first.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Not exit(): the destructors of the program's objects would run while
  // the run's thread still stands in the middle of a step.
  std::_Exit(kExitFailure);
}

}  // namespace

bool ParseLibraryCallLimit(const std::string& text, std::chrono::milliseconds& limit, std::wstring& error) {
  if (text.empty()) {
    limit = kDefaultLibraryCallLimit;
    return true;
  }
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "2.5" gives 2500 ms, while "30s" stops at the "s" and is
  // refused. The finite check is needed for "nan", which would pass both range comparisons. On an
  // error the limit stays untouched.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 ||
      seconds > kLongestLibraryCallLimitS) {
    error = L"The time limit of library calls \"" + ZUtils::Utf8ToWide(text) +
            L"\" is not a number of seconds from 0 to 86400.";
    return false;
  }
  limit = std::chrono::milliseconds(std::llround(seconds * kMillisecondsPerSecond));
  return true;
}

std::unique_ptr<ZOs::LibraryCallWatchdog> StartLibraryCallWatchdog() {
  const char* value = std::getenv(kLibraryCallLimitVariable);
  std::wstring error;
  // An unset variable is passed on as empty text and quietly gives the default; only unusable text
  // is logged.
  if (!ParseLibraryCallLimit(value ? value : "", gLimit, error)) {
    LogError(L"%s The limit is %g s.", error, static_cast<double>(kDefaultLibraryCallLimit.count()) /
                                                kMillisecondsPerSecond);
    gLimit = kDefaultLibraryCallLimit;
  }
  return std::make_unique<ZOs::LibraryCallWatchdog>(gLimit, endProgramForHungCall);
}

}  // namespace zolvan::app
