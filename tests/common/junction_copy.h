#pragma once
// The shipped junction copied beside the build's modules folder: its
// controller names its libraries relative to the network file
// ("../modules/..."), so it runs from a folder of the build, as the README
// runs it.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace zolvan::testing {

// Copies examples/junction's network and signal program into the build
// folder's `<tag>-<pid>` (created when missing) and returns that folder; the
// caller removes it.
inline std::filesystem::path CopyJunctionBesideModules(const std::string& tag) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / (tag + "-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"junction.inpx", "junction.sig"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/junction" / name, folder / name,
                  fs::copy_options::overwrite_existing);
  return folder;
}

}  // namespace zolvan::testing
