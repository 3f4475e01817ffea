#pragma once
// Network and layout file tasks: the program's layer over the network
// model's reader and writer. It keeps the working directory, input prefix
// and recent files in step with the file, makes a backup before overwriting
// a network file, writes the layout beside the network, and provides the
// user's copies of the default network and layout files.
//
// Headless there are no file dialogs: an operation that would ask for a file
// name without one refuses (false). Every failure is logged through the
// message bus; nothing here throws.

#include <functional>
#include <memory>
#include <string>

class CLayout;

namespace zolvan::app {

// The layout of the current network; created on first use.
CLayout& GetGlobalLayout();
// The global layout, or null when there is none (nothing is created).
CLayout* GetGlobalLayoutPtr();
// Replaces the global layout and returns the previous one. The layout
// events announce the old one's end and the new one's creation, and the new
// one's root-class listeners hear that its contents are in place.
std::unique_ptr<CLayout> SetGlobalLayout(std::unique_ptr<CLayout> layout);

// Runs right before a network read from a file replaces the global one, once
// the read has succeeded: the main window resets its menus and the run state
// there. Empty (the default): a running simulation is stopped only.
void SetNetworkReplacementHook(std::function<void()> hook);

// Opens a network file: the named file in the working directory (or a full
// name). The open network, its name and layout are replaced only when the
// file was read completely; a missing or broken file leaves them as they
// were (logged), so `newProject` (the old network was given up and nothing
// took its place) is never set.
bool OpenNetworkFile(const std::wstring& title, const std::wstring& fileName, bool& newProject);
// Reads a current-format network file into a network of its own that then
// replaces the global one (a running simulation is stopped first), then the
// layout beside it when there is one. False (logged) when the read failed;
// the global network is then untouched.
bool ReadInpxFile(const std::wstring& file, bool runFlag);
// The version of a legacy network file (major x 100 + minor) from its
// "-- ZOLVAN major.minor-build" line; -1 when it has none or cannot be read.
int GetInpFileVersion(const std::wstring& file);
// Saves the global network as `name` + ".inpx" in the working directory (a
// name with folder: in that folder, which becomes the working directory). An
// existing file is first copied to the same name with extension "inp0". When
// the network has simulation runs and is saved under another name, the user
// is asked whether their evaluation results (the "<name>.results" folder
// beside the network file) go along: Yes copies them, No removes the runs
// (one undoable step), Cancel saves nothing. False when nothing was saved;
// the working directory is then as before.
bool SaveNetworkFileAs(const std::wstring& name, bool runFlag);
// Copies source to backup, first asking whether to overwrite a read-only
// backup; false (logged unless the user refused) when that fails.
bool MakeBackupFile(const std::wstring& source, const std::wstring& backup);

// Replaces the global layout by a new one read from `file`. False (logged)
// when the read failed; the global layout is then untouched.
bool ReadLayoutFile(const std::wstring& file, bool runFlag, bool libraryFlag);
// Writes the global layout to `name`, or beside the input file when the name
// is empty. Refuses a target without folder or file name, and the default
// layout file unless `allowDefault`.
bool WriteLayoutFile(const std::wstring& name, bool allowDefault, bool runFlag);

// The title of the last network or layout read or write ("Read file",
// "Write file", "Read layout file", "Write layout file"); empty before any.
std::wstring LastFileTaskTitle();

// Copies the default network and layout files of the program folder into the
// user's configuration folder, never overwriting a user copy. False (logged)
// when the folder or a copy cannot be made; the defaults then stay in the
// program folder.
bool SetupDefaultFiles();
// Creates `directory` with every missing parent; true when it exists
// afterwards. Ends with false when even the root of the path cannot be made.
bool CreateDirectoryPath(const std::wstring& directory);
std::wstring GetDefaultNetworkFileName();
std::wstring GetDefaultLayoutFileName();
// The user's own default layout file (defaults.layx in the user's settings
// folder, which is made when missing), which then becomes the default
// layout file; empty when that folder cannot be made. Saving the layout as
// the default writes here, never into the program's folder.
std::wstring GetUserDefaultLayoutFileName();
// The user's folder for the default files.
std::wstring GetUserAppDataRoamingZolvanDirectory();

}  // namespace zolvan::app
