#pragma once
// gui/gui.h: what other folders and front ends use of the main window.
//
// A client (the automation session, a browser page) drives the main window
// as a user would: it reads the menu tree and each command's state, and it
// chooses a command, which runs through the command dispatcher exactly as a
// click does. The window itself (main_window.h) is made on the first use.

#include <cstdint>
#include <string>

namespace zolvan::gui {

enum class MenuCommandOutcome {
  Done,      // the command ran and posted no error
  Failed,    // the command ran and posted an error, or the run it started ended in one
  Disabled,  // the command stands in the menu but cannot be chosen now
  Unknown,   // no command has that id
};

// Makes the main window when there is none (CreateHeadlessMainWindow); true
// when this call made it.
bool EnsureMainWindow();
// Chooses the command `id`: a command that stands in the menu or on a
// toolbar only while it is enabled and visible; any other id goes to the
// dispatcher as it comes (the ids of the Diagnostics menu work without the
// menu). For a command that failed, `reason` (when given) receives why: the
// message that ended its run, else its first error, in the user's language.
MenuCommandOutcome ChooseMenuCommand(int32_t id, std::string* reason = nullptr);

// A key as the main window receives it: a typed character (Space, Enter and
// Escape are the characters 32, 13 and 27), or a key pressed with its
// modifiers, in the numbering of the view library's key codes (33 is S, 29
// is O).
struct MainWindowKey {
  bool character = true;
  int32_t code = 0;
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// Sends `key` to the main window's event handler, as the user's keyboard
// does: during a run the speed keys change the speed, Space, Enter and
// Escape step, run and stop it, control-S saves. `consumed` tells whether
// the window took the key. Failed with `reason` when a command the key chose
// failed; Done otherwise.
MenuCommandOutcome SendMainWindowKey(const MainWindowKey& key, bool& consumed, std::string* reason = nullptr);
// Tells the main window that the user opens the menu `menuId`, as its
// menu bar does: the window brings the states of that menu's entries up to
// date (the Help menu's examples follow their folders).
void OpenMainWindowMenu(int32_t menuId);
// "enabled=true visible=true checked=false" for a command of the menu or a
// toolbar; empty for an id that stands nowhere.
std::string MenuStateText(int32_t id);
// The menu as one line: each item as `ID "text"`, items separated by "; ",
// a pop-up's items in square brackets after it, "- " before an item that
// begins a group, " (alias)" after an alias, and " (disabled)", " (hidden)",
// " (checked)" after an item in that state; then each toolbar as
// `toolbar ID "name" [ids]`. With `root` only that menu or pop-up and its
// items. Empty for a root that does not exist.
std::string MenuTreeText(int32_t root = 0);

}  // namespace zolvan::gui
