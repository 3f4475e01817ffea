// Feeds arbitrary bytes to the animation file reader as the contents of an
// ".ani" file: its index, then every key-frame block the index or a recorded
// second names. Any outcome but a read or a refusal is a finding: a crash, a
// sanitizer report, a hang or an exception.

#include "run/animation_index.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = std::make_unique<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size),
                                                     std::ios::binary);
  zolvan::run::CAnimationFileIndex index;
  if (!index.Read(std::move(stream), "fuzz.ani", [](int32_t) { return true; })) return 0;
  for (const auto& [second, step] : index.TimeSteps()) index.ReadKeyFrameBlock(step.keyFrameBlock);
  for (uint32_t block = 0; block < index.KeyFrameEntries().size(); ++block) index.ReadKeyFrameBlock(block);
  return 0;
}
