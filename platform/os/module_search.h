#pragma once
// Where the files of run-time loaded libraries are found: the controller,
// driver-model and other libraries a network names, and the data folders
// they bring. A network names them relative to its own folder; a name that
// is not there (a bare name, or a copy of the network elsewhere) is looked
// up in the program's modules folder (`modules/` beside the program) and
// then in each folder of the search path ZOLVAN_MODULE_PATH (folders
// separated by ':'), by its last component. So a shipped network names its
// libraries bare and runs from wherever it stands.

#include <filesystem>
#include <vector>

namespace ZOs {

// The environment variable that holds the extra folders to search.
inline constexpr char kModulePathVariable[] = "ZOLVAN_MODULE_PATH";

// The folders searched after the network's folder, in order: the program's
// modules folder, then the folders of ZOLVAN_MODULE_PATH (empty entries and
// relative folders are skipped: a relative entry would depend on the working
// folder). Folders that do not exist are left out.
std::vector<std::filesystem::path> ModuleFolders();

// The full path `name` stands for. An absolute name is taken as it is. A
// relative one is taken from `networkFolder` when it exists there; else the
// first module folder holding an entry of its last component gives it.
// When none has it, the path under `networkFolder` is returned, so that a
// message names where it was expected; empty when `name` is empty, or
// relative with no (absolute) network folder and no module folder holding it.
std::filesystem::path FindModuleFile(const std::filesystem::path& name, const std::filesystem::path& networkFolder);

}  // namespace ZOs
