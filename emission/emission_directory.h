#pragma once
// The emission folder: where layer files, engine maps and dynamics-correction
// files are looked for. It is `$ZOLVAN_EMISSION_DIR` when that is set, else
// the folder "emission" beside the program (the build puts the shipped maps
// there); SetEmissionDirectory replaces it for the rest of the process.

#include <filesystem>

namespace zolvan::emission {

std::filesystem::path GetEmissionDirectory();  // also declared by emission.h
// An empty path goes back to the default.
void SetEmissionDirectory(const std::filesystem::path& folder);

// `name` as found in the emission folder: an absolute name stays as it is,
// any other is taken below the folder.
std::filesystem::path InEmissionDirectory(const std::filesystem::path& name);

}  // namespace zolvan::emission
