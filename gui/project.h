#pragma once
// The life cycle of the project behind the main window: what happens to the
// current network when it is replaced, saved, closed or about to run. The
// save question, saving with its follow-up (title, status line, warnings
// file), the reset of menus and run state before another network takes the
// current one's place, a new project from the user's default network file,
// and the timed loading of a network file.
//
// The project is either named (it has an input-file prefix) or not, changed
// or not, saved at least once (the network has a last file name) or not.
// Everything runs on the user-interface thread.

#include <string>

namespace zolvan::gui {

// The one save-changes question ("ask the user", name kept from the design).
// `writeLayout`: write the layout beside the network when the preference to
// do so on discarding the network is on; `requireSaved`: the caller needs a
// network saved under a name (a simulation start). Asks nothing during a
// run driven by the automation client, during a multi-run after its first
// run, or without user interaction. True to go on; false when the user
// cancelled, refused to save, or saving failed.
bool frag_den_dau(bool writeLayout, bool requireSaved);
// frag_den_dau(false, false), for the imports.
bool ask_save_changes();
// Saves the network as `name` (empty: asks with the save dialog); then the
// title, the status line and the warnings file follow. True when saved.
bool save_network(const std::wstring& name);
// Before a simulation starts: an unnamed network must be saved under a name
// (else the start is refused with a run-aborting message); a named one goes
// through the save question with a saved network required.
bool save_network_before_simulation();
// Before the main window closes; true when it may.
bool confirm_exit();
// Ends any run, frees the kernel's data of the network, makes a new empty
// network the global one and sets the menus for it.
void reset_for_network_load();
// A new project: reset, then the user's default network file read into the
// new network, which stays unnamed and unchanged.
void new_project();
void new_project_in_main_window();
// Loads a network file (empty name: asks with the open dialog titled
// `title`) and logs how long it took. True when loaded; false leaves the
// current network, its name and its folder as they were.
bool load_network_file(const std::wstring& title, const std::wstring& name);

// The input file with its folder; the translated "(Unbenannt)" for a
// network without a name.
std::wstring GetInputFilenameWithPath();

}  // namespace zolvan::gui
