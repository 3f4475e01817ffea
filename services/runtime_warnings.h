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
void CloseRuntimeWarningsFile();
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

// Routes the assertion reports of the utility library and the kernel's
// failure reports to the message bus and the warnings file, and the kernel's
// runtime warnings to the warnings file. Called once at start-up;
// RemoveReportHooks restores the defaults.
void InstallReportHooks();
void RemoveReportHooks();
// Only the kernel's runtime warnings (movement, transfer, car following, the
// interaction pass): `route` true sends them to the warnings file, false
// back to the kernel's default (standard error).
void RouteKernelWarningsToFile(bool route);

}  // namespace zolvan::app
