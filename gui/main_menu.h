#pragma once
// The main menu and the toolbars, built in code once when the main window is
// created: thirteen menus (File to Help), the Diagnostics menu when the
// diagnostics setting is on, their entries, pop-ups and aliases, the anchor
// of the recent files, the check and radio entries with their first states,
// and the five toolbars. Afterwards the file, traffic, evaluation and
// scripts commands are set for an editable network.

namespace zolvan::gui {

// Builds everything on the main window; nothing without one.
void BuildMainMenu();

}  // namespace zolvan::gui
