#pragma once
// The limit on calls into run-time loaded libraries (signal controllers,
// driver models, the pedestrian and the emission model). A call that has not
// returned after the limit ends the program: the message names the library,
// its entry point and the simulation second; the result files are put in
// place as far as they are written; the exit code is kExitFailure.
//
// What "written" can mean: the thread in the library cannot be stopped
// safely (the library may hold a lock or have its data half changed), and
// the run's own end (the last rows, the aggregated results, the run's row in
// the database) runs on that thread, part way through a step. So the run is
// not ended the normal way. The watchdog leaves that thread in the library,
// keeps it from ever coming back (a late return would find its files
// renamed), flushes every open result file and renames it from its
// temporary name to its own: each holds the rows its evaluation had written,
// which are those of the steps before the hung one. The evaluation database
// holds the rows committed at the last whole simulation second, as after any
// abrupt end; the run's row is missing, so it does not pass for a whole run.
//
// The limit is the environment variable ZOLVAN_LIBRARY_CALL_LIMIT in
// seconds (default 30; 0 switches the watchdog off, e.g. to debug a library
// with a debugger, where a break would otherwise end the program).

#include <chrono>
#include <memory>
#include <string>

namespace ZOs {
class LibraryCallWatchdog;
}

namespace zolvan::app {

inline constexpr std::chrono::milliseconds kDefaultLibraryCallLimit{30000};
inline constexpr double kLongestLibraryCallLimitS = 86400.0;  // s, one day
inline constexpr char kLibraryCallLimitVariable[] = "ZOLVAN_LIBRARY_CALL_LIMIT";

// The limit a value of the variable gives: empty is the default, "0" is no
// limit (zero), otherwise a number of seconds up to a day. False, with the
// reason in `error`, for anything else.
bool ParseLibraryCallLimit(const std::string& text, std::chrono::milliseconds& limit, std::wstring& error);

// Starts the watchdog with the variable's limit, for the lifetime of the
// returned object; a bad value is reported and the default taken.
std::unique_ptr<ZOs::LibraryCallWatchdog> StartLibraryCallWatchdog();

}  // namespace zolvan::app
