// Program entry of zolvan.

#include "entry/automation.h"
#include "app/program.h"
#include "app/status_line.h"

#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Without a window the status line goes to standard error, so that a long
  // run is visibly alive; standard output carries only the answers.
  zolvan::app::HeadlessStatusLine status(std::cerr, isatty(STDERR_FILENO) == 1, zolvan::app::StatusLineClockMs);
  zolvan::app::SetHeadlessStatusLine(&status);
  const int exitCode = zolvan::app::RunProgram(args, std::cin, std::cout, std::cerr, zolvan::app::RunAutomation);
  zolvan::app::SetHeadlessStatusLine(nullptr);
  status.Finish();
  return exitCode;
}
