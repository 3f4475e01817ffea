#pragma once
// ApplicationStartup: the C2X application of one run. What it is comes from
// the file c2x.ini in the network's folder (lines "key = value", blanks
// around key and value not counting; '#' starts a comment; a line "[name]"
// puts the keys after it into section "name", where c2x.ini has none; each
// key once):
//
//   cmdline = zolvan_c2x_peer --radius 100
//   port = 9400
//
// "cmdline" is the application's command line. It is split into words at
// blanks (double quotes keep blanks in a word); the first word is the
// program. A name with a '/' is taken relative to the network's folder; a
// name that is not there, or a bare name, is looked up as the shipped
// modules are (the network's folder, the program's modules folder, the
// folders of ZOLVAN_MODULE_PATH), and a bare name found in none of them in
// PATH. The program is started with that argument vector, without a shell,
// in the network's folder, with standard input from /dev/null and its
// standard output joined to the simulator's standard error (the
// simulator's standard output carries the automation answers). What is
// started is logged.
//
// "port" (optional, 1 to 65535, default 9321) is the loopback port the
// simulator connects to. The application learns it from the environment
// variable ZOLVAN_C2X_PORT, which the simulator sets for it; two runs on one
// machine name two ports.
//
// Destruction ends the program: it gets a short time to end by itself
// (the closed connection or the last step's continue flag tell it to),
// then SIGTERM, then SIGKILL, and it is reaped in every case, so no
// process outlives its run.

#include "interfaces/c2x/frame_socket.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace zolvan::c2x {

inline constexpr const char* kC2XIniName = "c2x.ini";
// The environment variable that tells the application its port.
inline constexpr const char* kC2XPortVariable = "ZOLVAN_C2X_PORT";

struct C2XSettings {
  std::string commandLine;  // empty: no application to start
  std::uint16_t port = kC2XPort;
  std::string problem;      // why the file gave no command line, for messages
};

// The settings in `folder`'s c2x.ini. Without the file: the note "Config
// file c2x.ini not found in inp directory." and an empty command line. A
// file that cannot be read, or a port that is no number from 1 to 65535:
// the note "Error reading c2x.ini." with why, and an empty command line.
// Either way `problem` says what was wrong.
C2XSettings ReadC2XSettings(const std::filesystem::path& folder);
// The settings in the text of a c2x.ini, `name` standing for it in
// `problem`; the notes as ReadC2XSettings posts them. Never throws.
C2XSettings ParseC2XSettings(std::istream& text, const std::string& name);
// The words of a command line: split at blanks and tabs, a double-quoted
// stretch kept in one word without its quotes. No other character is special.
std::vector<std::string> SplitCommandLine(const std::string& line);
// The file the first word of a command line names, found as the header
// says; empty for a bare name that is none of the network's or the modules'
// files (it is then looked up in PATH when started).
std::filesystem::path FindC2XProgram(const std::string& word, const std::filesystem::path& folder);

class ApplicationStartup {
 public:
  // Starts the program of `settings` in `folder`, telling it the port. On
  // failure posts "C2X: Cannot start C2X-application process." and throws
  // std::runtime_error naming the program and the reason.
  ApplicationStartup(const std::filesystem::path& folder, const C2XSettings& settings);
  ~ApplicationStartup();
  ApplicationStartup(const ApplicationStartup&) = delete;
  ApplicationStartup& operator=(const ApplicationStartup&) = delete;

  pid_t Pid() const { return pid_; }
  // True once the program has ended (it is reaped then).
  bool HasEnded();
  // How it ended ("exit code 1", "signal 9"); empty while it runs.
  const std::string& EndText() const { return endText_; }

 private:
  void reaped(int status);

  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string endText_;
};

// How long the program may take to end by itself, and after SIGTERM.
inline constexpr std::chrono::milliseconds kApplicationEndGrace{2000};
inline constexpr std::chrono::milliseconds kApplicationTermGrace{1000};

}  // namespace zolvan::c2x
