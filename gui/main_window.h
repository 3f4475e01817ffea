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

#include "platform/ui/legacy_ui_bridge.h"

class CHauptfensterUI;

namespace CMainWindow {
CHauptfensterUI* MainWindowUI();
}  // namespace CMainWindow

namespace zolvan::gui {

class CGUIToolbarEngine;

CGUIToolbarEngine* GetToolbarEngine();

// Makes the main window with its menus, toolbars, recent files and
// command-state engine for the current global network (which may be null),
// and sets every command's state for it: the window's start-up (created,
// then late initialisation) runs, keeping the network that is loaded. False
// (and nothing changed) when a main window exists already.
bool CreateHeadlessMainWindow();

// The objects of a main window: its user-interface object, its toolkit
// window (whose events go to `handler`), the command-state engine for the
// global network and the hooks the window gives run control and the file
// tasks. False when a main window exists.
bool MakeMainWindow(LEGACYUIBRIDGE::EventHandler handler);
// Brings the commands' states in line with the network loaded before the
// window was made, as a network reset would.
void AdoptLoadedNetwork();
void DeleteToolbarEngine();
// Drops the main window's objects (engine, hooks, toolkit window) without
// any question or event.
void ForgetMainWindow();
// The user closes the window: the running test run is stopped, a running
// simulation only when the user agrees, and unsaved changes are asked
// about. True when the window is gone; false when it stays.
bool CloseMainWindow();
// The window and its engine go without any question; the network, the
// layout and the settings stay as they are. Nothing without a window.
void ReleaseMainWindow();

}  // namespace zolvan::gui
