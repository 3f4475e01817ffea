#pragma once
// The crash reporter: when the program dies of a fatal signal (a fault in
// its own code or in a loaded library), it appends a report to the exception
// file and to standard error, then lets the signal end the process as it
// would have, so the exit status says that the program failed.
//
// The report names the signal, the address, the library call in progress on
// the crashing thread (platform/os/library_call.h) and the simulation
// second:
//
//   ExceptionCode = 11
//   ExceptionFlags = 0
//   ExceptionAddress = 0x0
//   Signal = SIGSEGV
//   Library = /path/libmodel.so (DriverModelExecuteCommand)
//   Simulation second = 12.30
//
// Everything the handler does is async-signal-safe: it formats into a fixed
// buffer and writes with write(2); the file name and the clock are handed
// over beforehand.

#include <cstddef>
#include <string>

namespace ZOs {

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, on a
// stack of its own so that a stack overflow is reported too.
void InstallCrashReporter();

// The exception file the report is appended to, relative to the working
// folder at the time of the crash; empty: standard error only. Names longer
// than the reporter's buffer are cut.
void SetCrashReportFile(const std::string& fileName);

// Where the handler reads the simulation second; null: the report leaves the
// line out. The function must only read memory.
void SetCrashReportClock(double (*simulationSecond)());

// A library that calls exit() in the middle of a run: exit() would run the
// destructors of the program's objects while the run's thread stands in the
// middle of a step, so that result files are closed by owners already gone.
// This registers a handler that exit() runs before the destructors of every
// object made until now; when the exiting thread is inside a library call,
// it writes a report like the crash report (to standard error and the
// exception file):
//
//   Exit status = 0
//   Library = /path/libmodel.so (DriverModelExecuteCommand)
//   Simulation second = 12.30
//
// and ends the process at once with the library's status, or 1 when that was
// 0: the run's result files are left unfinished under their temporary names
// and the older files of those names stay whole. An exit() from the program
// itself passes through unchanged. Call it when a run starts, after the
// objects a run needs exist; each call adds one handler.
void GuardAgainstExitFromLibraries();

// The report of an exit() with `status` inside the library call in progress
// on this thread, into `buffer`; returns its length (cut at `size`).
std::size_t FormatLibraryExitReport(int status, char* buffer, std::size_t size);

// The report of `signal` at `address` as the handler writes it, into
// `buffer`; returns its length (cut at `size`).
std::size_t FormatCrashReport(int signal, const void* address, char* buffer, std::size_t size);

}  // namespace ZOs
