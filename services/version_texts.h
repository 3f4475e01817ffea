#pragma once
// Process-wide texts that identify the program: version, build, revision,
// program name and title, file filters, the input-file prefix and the
// date-and-time stamp of result-file headers.

#include <string>

namespace zolvan::app {

// The build stamp compiled into the program ("46181"; a leading '*' marks a
// private build).
const char* BuildStamp();

std::string GetVersionLong();      // short version followed by "0", e.g. "6.00"
std::string GetVersionShort();     // "6.0"
std::string GetBuildNumber();      // e.g. "13", "13*" for a private build
std::string GetRevisionNumber();   // e.g. "46181"
int GetVersionNumber();            // short version * 100, e.g. 600
std::string GetProgramName();
std::string GetProgramTitle();
std::string GetNetworkFileFilter();
std::string GetLayoutFileFilter();
std::string FormatVersionText();   // "6.00 - 13 [46181]"
std::string GetInputPrefix();
void SetInputPrefix(const std::string& prefix);  // keeps at most 253 characters

// Start-up steps, run once by the application initializer before any output.
// `resourceText` stands for the build stamp compiled into the program.
void UpdateVersionTexts(const std::string& resourceText = BuildStamp());
void SetProgramNames();

// The version output of "-version": "<name> <long>.<build>-<revision>" and the
// maker's notice on a second line.
std::string VersionOutput();

// Current local date and time, "%Y-%m-%d %H:%M:%S".
std::string GetDateTimeStamp();


}  // namespace zolvan::app
