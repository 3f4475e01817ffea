#pragma once
// The runtime-warnings file and the run-stopping error reports.
//
// Warnings file: "<input prefix>.err" ("zolvan.err" without an input file) in
// the working folder. Any part of the program, also the parallel tasks of the
// time step, appends one line per warning; the file is created by the first
// warning, closed at the end of a run and then offered to the user.
//
// Error reports: fixed texts posted at level 0x2000 (run-aborting), so the
// system writer sets the abort flag and the run stops.
//
// Everything below the program entry writes here. What needs the program
// above (whether the offer may be asked during a run, the kernel's and the
// utility library's report hooks) the program hands down at start-up
// (app/service_hooks.h).

#include <cstdint>
#include <functional>
#include <string>

namespace zolvan::app {

// Closes an open warnings file (with the offer), then names the file after
// `prefix`: "<prefix>.err", or "zolvan.err" for an empty prefix.
void SetRuntimeWarningsFileName(const std::wstring& prefix);
// The current file name; empty before the first SetRuntimeWarningsFileName.
std::wstring GetRuntimeWarningsFileName();

// Appends `text` and a line feed; opens the file on first use. A file that
// cannot be opened swallows the warning (the next one tries again). Returns 0.
int WriteRuntimeWarningText(const wchar_t* text);
int WriteRuntimeWarning(const std::wstring& text);
// Flushes the open file; 0 when none is open, else 1.
int FlushRuntimeWarningsFile();
// Closes the file and, unless the question is suppressed, asks whether to
// show it; logs the same text at system level. Nothing when none is open.
// Every run closes it at its end, so a script reading the file between runs
// finds the run's warnings, and a crash later loses none of them.
void CloseRuntimeWarningsFile();
// Starts the warnings of a new run. With `firstOfStart` (the first run of a
// start that discards the runs before) the file begins afresh with the run's
// first warning; else the run appends to the lines of the runs before, which
// stay. `runNumber` above 0 marks every line of the run with "Run <n>: "
// (a run sharing the file with others); 0 leaves the lines as they are.
void BeginRuntimeWarningsRun(uint32_t runNumber, bool firstOfStart);
bool IsRuntimeWarningsFileOpen();

// "Runtime error:" + line feed + text, translated, at level 0x2000.
void ReportRuntimeError(const std::wstring& text);
int ReportOutOfMemory();
int ReportUnexpectedEndOfFile();
void ReportGeneralError(const std::string& sender, const std::string& reason);
void ReportInternalError(const std::string& sender, const std::string& reason);
void ReportMissingDllFunction(const std::string& function, const std::wstring& library);
// The text, translated, at the exception level 0x1000.
void ReportExceptionText(const std::wstring& text);

// Whether closing the file may ask the user to show it. The program installs
// the answer that reads the run in progress (no question during the later
// runs of a multi-run, nor without user interaction); empty, the default:
// asked whenever user interaction is allowed. Returns the previous one.
using WarningsQuestionSuppressedQuery = std::function<bool()>;
WarningsQuestionSuppressedQuery SetWarningsQuestionSuppressedQuery(WarningsQuestionSuppressedQuery query);

// The assertion report of the utility library, written to the warnings file
// and posted at error level (the hook the program installs).
void ReportAssertionText(const std::wstring& text);
// The same for the report of one place in the code (its module and line):
// within a run only the first report of a place is written and posted; at
// the run's end (when the warnings file closes) each place reported more
// than once gets one line with its count.
void ReportAssertion(const std::string& place, const std::wstring& text);

}  // namespace zolvan::app
