// Feeds arbitrary bytes to the fixed-time signal program reader as the
// contents of a supply file, and asks each group the program read whether
// it wants green over its cycle. Any outcome but a read or a refusal with a
// message is a finding: a crash, a sanitizer report, a hang or an exception.

#include "modules/fixed_time_controller/signal_program_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& supplyFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("zolvan_fuzz_signal_program_" + std::to_string(::getpid()) + ".sig"))
          .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(supplyFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  zolvan::modules::SignalProgram program;
  std::string error;
  if (zolvan::modules::ReadSignalProgramFile(supplyFile(), program, error)) {
    // A program that was read has a cycle of 1 s to a day: walking it in
    // steps of a tenth of its length stays bounded.
    if (!(program.cycleS >= zolvan::modules::kShortestCycleS && program.cycleS <= zolvan::modules::kLongestCycleS))
      std::abort();
    for (const auto& [number, group] : program.groups)
      for (int i = 0; i <= 10; ++i) zolvan::modules::WantsGreen(group, program.cycleS, program.cycleS * i / 10.0);
  } else if (error.empty()) {
    std::abort();  // a refusal must say why
  }
  return 0;
}
