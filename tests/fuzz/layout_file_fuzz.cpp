// Feeds arbitrary bytes to the layout file reader as the text of a .layx
// file. Any outcome but a read layout or NetworkFileErrors is a finding.

#include "platform/netmodel/layout.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CLayout layout;
  try {
    ReadLayoutText("fuzz.layx", text, layout);
  } catch (const NetworkFileErrors&) {
  }
  return 0;
}
