// Feeds arbitrary bytes to the network file reader as the text of a .inpx
// file. Any outcome but a read network or NetworkFileErrors is a finding:
// a crash, a sanitizer report, a hang or another exception.

#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CNetworkBase net;
  try {
    ReadNetworkText("fuzz.inpx", text, net);
  } catch (const NetworkFileErrors&) {
  }
  return 0;
}
