#pragma once
// ApplicationStartup: the C2X application of one run. Its command line is
// the "cmdline" option of the file c2x.ini in the network's folder (lines
// "key = value"; '#' starts a comment):
//
//   cmdline = ../modules/zolvan_c2x_peer --radius 100
//
// The line is split into words at blanks (double quotes keep blanks in a
// word); the first word is the program: a name with a '/' is taken relative
// to the network's folder, a bare name is looked up in PATH. The program is
// started with that argument vector, without a shell, in the network's
// folder, with standard input from /dev/null and its standard output joined
// to the simulator's standard error (the simulator's standard output
// carries the automation answers). What is started is logged.
//
// Destruction ends the program: it gets a short time to end by itself
// (the closed connection or the last step's continue flag tell it to),
// then SIGTERM, then SIGKILL, and it is reaped in every case, so no
// process outlives its run.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zolvan::c2x {

inline constexpr const char* kC2XIniName = "c2x.ini";

// The command line in `folder`'s c2x.ini: empty after the note "Config file
// c2x.ini not found in inp directory." when there is none, or "Error reading
// c2x.ini." when it cannot be read.
std::string ReadC2XCommandLine(const std::filesystem::path& folder);
// The words of a command line: split at blanks and tabs, a double-quoted
// stretch kept in one word without its quotes. No other character is special.
std::vector<std::string> SplitCommandLine(const std::string& line);

class ApplicationStartup {
 public:
  // Reads c2x.ini in `folder` and starts its program. On failure posts
  // "C2X: Cannot start C2X-application process." and throws
  // std::runtime_error "ApplicationStartup::ApplicationStartup: CreateProcess() failed.".
  explicit ApplicationStartup(const std::filesystem::path& folder);
  ~ApplicationStartup();
  ApplicationStartup(const ApplicationStartup&) = delete;
  ApplicationStartup& operator=(const ApplicationStartup&) = delete;

  pid_t Pid() const { return pid_; }
  // True once the program has ended (it is reaped then).
  bool HasEnded();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// How long the program may take to end by itself, and after SIGTERM.
inline constexpr std::chrono::milliseconds kApplicationEndGrace{2000};
inline constexpr std::chrono::milliseconds kApplicationTermGrace{1000};

}  // namespace zolvan::c2x
