#pragma once
// The main window of the program and the objects that live as long as it:
// its user-interface object (the menus, toolbars and command states of the
// headless window toolkit) and the command-state engine. Both are
// process-wide and null before the window is made and after it is gone;
// every caller tests them.
//
// The headless program makes the window when a client first asks for the
// menus (the automation session's MenuCommand, MenuState, MenuTree) or a
// front end shows it; the network that is loaded then stays.

class CHauptfensterUI;

namespace CMainWindow {
CHauptfensterUI* MainWindowUI();
}  // namespace CMainWindow

namespace zolvan::gui {

class CGUIToolbarEngine;

CGUIToolbarEngine* GetToolbarEngine();

// Makes the main window with its menus, toolbars, recent files and
// command-state engine for the current global network (which may be null),
// and sets every command's state for it. False (and nothing changed) when a
// main window exists already.
bool CreateHeadlessMainWindow();
// The user closes the window: the running test run is stopped, a running
// simulation only when the user agrees, and unsaved changes are asked
// about. True when the window is gone; false when it stays.
bool CloseMainWindow();
// The window and its engine go without any question; the network, the
// layout and the settings stay as they are. Nothing without a window.
void ReleaseMainWindow();

}  // namespace zolvan::gui
