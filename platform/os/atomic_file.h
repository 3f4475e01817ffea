#pragma once
// Writing a file so that a reader never sees it half written and a failed
// write never costs the old contents: the text goes to a temporary file in
// the target's folder, which is renamed over the target when complete.

#include <string>
#include <string_view>

namespace ZOs {

// Writes content to path through a temporary file and a rename. The file
// keeps the permission bits of the file it replaces; a new file gets those
// the process's umask leaves of rw-rw-rw-, as a plain open would. Returns an
// empty text on success, otherwise what went wrong in words ("Is a
// directory", "Permission denied"); the target is then untouched and no
// temporary file is left.
std::string WriteFileAtomically(const std::string& path, std::string_view content);

// The permission bits a file created now would get: rw-rw-rw- less the umask.
unsigned NewFileMode();

}  // namespace ZOs
