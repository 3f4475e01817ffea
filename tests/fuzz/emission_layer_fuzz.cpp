// Feeds arbitrary bytes to the emission-layer reader as the text of a layer
// file. A text it takes must come back the same when written and read
// again (the reals once cut to the decimals of the format); anything else,
// a crash, a sanitizer report, a hang or an exception, is a finding.

#include "emission/emission_layers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::emission;
  const LayerFileContent first = ParseLayerFileText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (first.error != LayerFileError::None) return 0;
  const std::string written = FormatLayerFileText(first.header, first.layers);
  const LayerFileContent second = ParseLayerFileText(written);
  if (second.error != LayerFileError::None || second.layers.size() != first.layers.size()) __builtin_trap();
  if (FormatLayerFileText(second.header, second.layers) != written) __builtin_trap();
  return 0;
}
