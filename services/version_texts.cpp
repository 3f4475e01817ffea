/*
 * Keeps the program's identifying strings in one shared record and assembles longer texts from it.
 * The program title is stored ready-made: SetProgramNames copies version and build into it, so
 * UpdateVersionTexts has to run first or the title shows the default build. FormatVersionText and
 * VersionOutput read the record on each call and so pick up a later change.
 */
#include "services/version_texts.h"

#include "platform/os/crash_report.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <locale>

namespace zolvan::app {
namespace {

constexpr std::size_t kBuildMax = 6;
constexpr std::size_t kRevisionMax = 20;
constexpr std::size_t kStampMax = 18;
constexpr std::size_t kTitleMax = 255;
constexpr std::size_t kInputPrefixMax = 253;
// The exception file beside the input: "<prefix>_exception.err".
constexpr const char* kExceptionFileSuffix = "_exception.err";

struct VersionTexts {
  std::string shortVersion = "6.0";
  std::string build = "13*";
  std::string revision = "0";
  std::string programName;
  std::string programTitle;
  std::string networkFilter;
  std::string layoutFilter;
  std::string inputPrefix;
};

VersionTexts& texts() {
  // Built on first use, so a call from another static initialiser already finds the defaults.
  static VersionTexts t;
  return t;
}

}  // namespace

const char* BuildStamp() { return "46181"; }

std::string GetVersionLong() { return texts().shortVersion + "0"; }
std::string GetVersionShort() { return texts().shortVersion; }
std::string GetBuildNumber() { return texts().build; }
std::string GetRevisionNumber() { return texts().revision; }

int GetVersionNumber() {
  // Read with the classic locale so a decimal comma never changes the number.
  std::istringstream in(texts().shortVersion);
  in.imbue(std::locale::classic());
  double v = 0.0;
  in >> v;
  // Adding 0.5 rounds instead of cutting off: 6.0 becomes 600.5 and then 600. A bare cast would
  // turn 0.29 * 100, which is 28.999999999999996, into 28. Text that is not a number gives 0.
  return static_cast<int>(v * 100.0 + 0.5);
}

std::string GetProgramName() { return texts().programName; }
std::string GetProgramTitle() { return texts().programTitle; }
std::string GetNetworkFileFilter() { return texts().networkFilter; }
std::string GetLayoutFileFilter() { return texts().layoutFilter; }

std::string FormatVersionText() {
  return GetVersionLong() + " - " + texts().build + " [" + texts().revision + "]";
}

std::string GetInputPrefix() { return texts().inputPrefix; }
void SetInputPrefix(const std::string& prefix) {
  texts().inputPrefix = prefix.substr(0, kInputPrefixMax);
  // A crash report goes where the exception reports go.
  ZOs::SetCrashReportFile(texts().inputPrefix.empty() ? std::string() : texts().inputPrefix + kExceptionFileSuffix);
}

// The build is cut to its first two characters before the mark is decided, so repeated calls do
// not pile up '*'. From the default "13*", the stamp "46181" gives build "13" and revision
// "46181"; "*46181" gives "13*" and the same revision. An empty stamp takes the unmarked branch
// and leaves the revision empty.
void UpdateVersionTexts(const std::string& resourceText) {
  std::string stamp = resourceText;
  std::string build;
  std::string revision;
  if (!stamp.empty() && stamp.front() == '*') {
    // A stamp beginning with '*' marks a private build: the '*' stays on the build.
    revision = stamp.substr(1, kStampMax);
    build = texts().build.substr(0, 2) + "*";
  } else {
    revision = stamp.substr(0, kStampMax);
    build = texts().build.substr(0, 2);
  }
  texts().build = build.substr(0, kBuildMax);
  texts().revision = revision.substr(0, kRevisionMax);
}

void SetProgramNames() {
  texts().programName = "NTQ Zolvan";
  texts().programTitle = (texts().programName + " " + GetVersionLong() + "-" + texts().build).substr(0, kTitleMax);
  texts().networkFilter = "Zolvan network files (*.inpx)|*.inpx";
  texts().layoutFilter = "Zolvan layout files (*.layx)|*.layx";
}

std::string VersionOutput() {
  return GetProgramName() + " " + GetVersionLong() + "." + texts().build + "-" + texts().revision + "\n" +
         "Copyright (C) NTQ. All rights reserved.\n";
}

std::string GetDateTimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's struct, not the static one that localtime shares between callers.
  localtime_r(&now, &local);
  char buffer[100];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

}  // namespace zolvan::app
