#pragma once
// The main window's title: the program title, and for a named network " - ",
// the translated "Network: " and the input file with its folder, cut to 64
// characters.

namespace zolvan::gui {

void update_window_title();

}  // namespace zolvan::gui
