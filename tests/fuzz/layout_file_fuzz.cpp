// Feeds arbitrary bytes to the layout file reader as the text of a .layx
// file. Any outcome but a read layout or NetworkFileErrors is a finding. A
// layout that reads must also write and read back as the same layout.

#include "platform/netmodel/layout.h"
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
  return (folder / ("zolvan_fuzz_" + std::to_string(::getpid()) + ".layx")).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CLayout layout;
  try {
    ReadLayoutText("fuzz.layx", text, layout);
  } catch (const NetworkFileErrors&) {
    return 0;
  }
  static const std::string path = roundTripPath();
  CLayout back;
  std::string difference;
  try {
    WriteLayoutFile(layout, path);
    ReadLayoutFile(path, back);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "a layout that reads does not write and read back: %s\n", e.what());
    std::abort();
  }
  std::remove(path.c_str());
  if (!CLayout::GetAttrIF().Equal(&layout, &back, &difference)) {
    std::fprintf(stderr, "a layout reads back different: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
