#pragma once
// The recently used network files in the File menu, below the anchor entry:
// entry k (from 0) carries the id 119902 + k and reads "k+1 <path>", the
// path cut to 30 characters. The list itself is the settings-backed
// CRecentFilesList (at most eight paths, newest first).

#include <cstdint>
#include <string>

namespace zolvan::gui {

// Rebuilds the entries from the list.
void update_recent_files_menu();
// Makes `path` the newest recent file: the list is read again from the
// settings (another instance may have changed it), then written back.
void add_recent_file(const std::wstring& path);
// The command of a recent file, ids 119901 to 119929: asks to save changes,
// then loads the file. A file whose folder is gone, or that does not load,
// leaves the list; an id without an entry does nothing more.
void open_recent_file(int32_t id);

}  // namespace zolvan::gui
