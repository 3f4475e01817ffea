/*
 * Turns the name of a module file into a full path by trying places in a fixed order and taking
 * the first hit. FindModuleFile builds the folder list through ModuleFolders on each search that
 * gets past the network folder, so nothing is kept between calls. Paths are tidied as text only;
 * symbolic links in them are not resolved.
 */
#include "platform/os/module_search.h"

#include <cstdlib>
#include <string_view>
#include <system_error>


namespace ZOs {
namespace fs = std::filesystem;

namespace {

bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::vector<fs::path> ModuleFolders() {
  std::vector<fs::path> folders;
  std::error_code error;
  // On Linux this link names the running executable; when it cannot be read, only the
  // environment's folders are searched.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path modules = program.parent_path() / "modules";
    if (isFolder(modules)) folders.push_back(modules);
  }
  if (const char* value = std::getenv(kModulePathVariable)) {
    std::string_view rest(value);
    // "/a::b:/c" splits into "/a", "", "b" and "/c", of which only "/a" and "/c" can pass the
    // test; after the last colon npos makes substr take the whole rest.
    while (true) {
      const std::size_t colon = rest.find(':');
      const fs::path folder(std::string(rest.substr(0, colon)));
      if (!folder.empty() && folder.is_absolute() && isFolder(folder)) folders.push_back(folder.lexically_normal());
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return folders;
}

fs::path FindModuleFile(const fs::path& name, const fs::path& networkFolder) {
  if (name.empty()) return {};
  if (name.is_absolute()) return name.lexically_normal();
  const bool haveFolder = !networkFolder.empty() && networkFolder.is_absolute();
  if (haveFolder && present(networkFolder / name)) return (networkFolder / name).lexically_normal();
  const fs::path last = name.filename();
  // A name such as "sub/" has no last component; joined to a module folder it would match the
  // folder itself.
  if (!last.empty()) {
    for (const fs::path& folder : ModuleFolders()) {
      if (present(folder / last)) return (folder / last).lexically_normal();
    }
  }
  return haveFolder ? (networkFolder / name).lexically_normal() : fs::path();
}

}  // namespace ZOs
