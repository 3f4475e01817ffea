#pragma once
// The spine of the process: from the command line through the module
// start-up to the headless automation session and back down again.
//
// `zolvan NET.inpx [-bLAYOUT.layx] -automation` starts without a window,
// loads the network (and layout) and hands standard input and output to the
// automation command loop. The exit code is 0 on success and non-zero when
// the start failed, a command failed or a run was aborted.

#include "platform/zutils/file_path.h"

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zolvan::app {

// Exit codes of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // start-up failed, a command failed or a run was aborted
inline constexpr int kExitUsage = 2;    // bad command line, or nothing to do without -automation

// The automation command loop: reads commands from `in`, answers on `out`,
// returns the exit code.
using AutomationRunner = std::function<int(std::istream& in, std::ostream& out)>;

// The web front end of "-serve WORD", which the layers above app/ offer
// (entry/program_parts.h): `check` is false for a word that names no
// endpoint, with the reason in `error`; `run` serves the main window on the
// word's endpoint until it is closed and returns the exit code. Empty:
// "-serve" is not available.
struct WebFrontEnd {
  std::function<bool(const std::string& word, std::string& error)> check;
  std::function<int(const std::string& word, std::ostream& out, std::ostream& err)> run;
};

// Runs the program with the words of its command line (the program first).
int RunProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const AutomationRunner& runAutomation, const WebFrontEnd& webFrontEnd = {});

// The network and layout files named on the command line; the loading clears
// them once used.
ZUtils::FilePath& GetStartupNetworkFile();
ZUtils::FilePath& GetStartupLayoutFile();

// Reads the start-up files from the command-line words (the program first):
// a second word that is no option is the network file, its case kept (a word
// beginning with "/" is an option only when it names one, as absolute file
// names begin with "/" too); a later "-b<file>" word names the layout file, which takes the
// network file's folder when it has none. The last "-b" word wins.
void ReadStartupFiles(const std::vector<std::wstring>& words);

}  // namespace zolvan::app
