// Feeds arbitrary bytes to the reader of c2x.ini as the file's text, then
// splits the command line it gives into the words of the program's start.
// A refusal (an empty command line with its reason) is no finding; a crash,
// a sanitizer report, a hang, an exception, a port outside 1 to 65535, a
// command line given together with a reason to refuse it, or a word that
// kept a double quote (which only groups blanks) is.

#include "c2x/application_startup.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::c2x;
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  const C2XSettings settings = ParseC2XSettings(text, "c2x.ini");
  if (settings.port < 1) __builtin_trap();
  if (!settings.commandLine.empty() && !settings.problem.empty()) __builtin_trap();
  for (const std::string& word : SplitCommandLine(settings.commandLine))
    if (word.find('"') != std::string::npos) __builtin_trap();
  return 0;
}
