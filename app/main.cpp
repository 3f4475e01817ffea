// Program entry of zolvan.

#include "app/automation.h"
#include "app/program.h"

#include <iostream>
#include <string>
#include <vector>

// Turns the argument array into strings, then returns RunProgram's result as the process exit
// code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return zolvan::app::RunProgram(args, std::cin, std::cout, std::cerr, zolvan::app::RunAutomation);
}
