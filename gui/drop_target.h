#pragma once
// Files dropped on the main window (the page's drop target): a network file
// ("inp", "inpx") is opened, a layout file ("layx") read, an ANM file
// ("anm") imported, replacing or adapting an ANM-imported network. Nothing
// is taken while a simulation, test or replay runs. Everything runs on the
// user-interface thread.

#include <string>

namespace zolvan::gui {

// Whether a dropped file of this name would be taken now: its extension is
// one of the four and no run is active.
bool IsDropAccepted(const std::wstring& path);

// Takes a dropped file by its extension; other extensions do nothing.
// True when the file was opened, read or imported.
bool DropFile(const std::wstring& path);

// Opens the network file `path` (a folder in it becomes the working
// folder). Nothing during a run or when the user cancels the save question;
// a missing folder is reported ("Ungültiger Pfad", "Unbekanntes
// Verzeichnis"). A file that is not there only names the project after it.
// True when the file was loaded.
bool LoadNetworkFile(const std::wstring& path);
// Reads the layout file `path` (null: reported as an invalid path).
bool LoadLayoutFile(const std::wstring* path);
// Imports the ANM file `path`: into a network of an earlier ANM import
// after asking whether to replace or adapt it, after the save question for
// a changed network. True when the import ran to its end.
bool ImportAnmFile(const std::wstring& path);

}  // namespace zolvan::gui
