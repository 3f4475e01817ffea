// Program entry of zolvan: the composition root. It hands app/ what the
// layers above it add (the user interface's start-up module, the web front
// end, the automation command loop) and runs the program.

#include "app/program.h"
#include "app/status_line.h"
#include "entry/automation.h"
#include "entry/program_parts.h"
#include "platform/os/crash_report.h"
#include "simdata/simulation_clock.h"

#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
  // A fatal signal, in the program or in a loaded library, leaves a report
  // naming the library call in progress and the simulation second.
  ZOs::InstallCrashReporter();
  ZOs::SetCrashReportClock(zolvan::run::SimulationSecond);
  std::vector<std::string> args(argv, argv + argc);
  // Without a window the status line goes to standard error, so that a long
  // run is visibly alive; standard output carries only the answers.
  zolvan::app::HeadlessStatusLine status(std::cerr, isatty(STDERR_FILENO) == 1, zolvan::app::StatusLineClockMs);
  zolvan::app::SetHeadlessStatusLine(&status);
  zolvan::entry::InstallStartupModules();
  const int exitCode = zolvan::app::RunProgram(args, std::cin, std::cout, std::cerr, zolvan::app::RunAutomation,
                                               zolvan::entry::MakeWebFrontEnd());
  zolvan::app::SetHeadlessStatusLine(nullptr);
  status.Finish();
  return exitCode;
}
