/*
 * Resolves names against the emission folder, which is the one set at run time or else a default
 * worked out anew at each query; a mutex guards the shared path.
 */
#include "emission/emission_directory.h"

#include "platform/zutils/file_path.h"

#include <cstdlib>
#include <mutex>

namespace zolvan::emission {
namespace {

constexpr const char* kEnvironmentVariable = "ZOLVAN_EMISSION_DIR";
constexpr const char* kFolderBesideProgram = "emission";

std::mutex gMutex;
std::filesystem::path gFolder;  // empty: the default

std::filesystem::path defaultFolder() {
  // A variable that is set but empty counts as not set.
  if (const char* given = std::getenv(kEnvironmentVariable); given != nullptr && *given != '\0')
    return std::filesystem::path(given);
  return std::filesystem::path(ZUtils::WideToFileName(ZUtils::GetExecutableDirectory())) / kFolderBesideProgram;
}

}  // namespace

std::filesystem::path GetEmissionDirectory() {
  std::lock_guard lock(gMutex);
  return gFolder.empty() ? defaultFolder() : gFolder;
}

void SetEmissionDirectory(const std::filesystem::path& folder) {
  std::lock_guard lock(gMutex);
  gFolder = folder;
}

std::filesystem::path InEmissionDirectory(const std::filesystem::path& name) {
  // GetEmissionDirectory locks the non-recursive mutex itself, so it must not be held here.
  return name.is_absolute() ? name : GetEmissionDirectory() / name;
}

}  // namespace zolvan::emission
