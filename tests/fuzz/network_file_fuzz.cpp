// Feeds arbitrary bytes to the network file reader as the text of a .inpx
// file. Any outcome but a read network or NetworkFileErrors is a finding:
// a crash, a sanitizer report, a hang or another exception. A network that
// reads must also write and read back as the same network: what the reader
// accepts, the writer must be able to keep.

#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// In memory where the system has it, so that writing costs no disk time.
std::string roundTripPath() {
  const std::filesystem::path shm("/dev/shm");
  const std::filesystem::path folder = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
  return (folder / ("zolvan_fuzz_" + std::to_string(::getpid()) + ".inpx")).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CNetworkBase net;
  try {
    ReadNetworkText("fuzz.inpx", text, net);
  } catch (const NetworkFileErrors&) {
    return 0;
  }
  static const std::string path = roundTripPath();
  CNetworkBase back;
  std::string difference;
  try {
    WriteNetworkFile(net, path);
    ReadNetworkFile(path, back);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "a network that reads does not write and read back: %s\n", e.what());
    std::abort();
  }
  std::remove(path.c_str());
  if (!NetworksEqual(net, back, &difference)) {
    std::fprintf(stderr, "a network reads back different: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
