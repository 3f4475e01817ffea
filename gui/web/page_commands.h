#pragma once
// The menu entries the browser page cannot carry out, and why. Every other
// entry acts on the page: it runs, switches, opens its list or form, or
// shows what it did and any error in the message pane. These are shown
// disabled, with the reason as their tooltip, and the page refuses them
// with that reason: a file chooser of the computer that runs the program, a
// folder or document for its desktop, a window the page has no view of.

#include <cstdint>
#include <map>
#include <string>

class CHauptfensterUI;
class CNetwork;

namespace zolvan::gui::web {

// Why the page cannot carry out the command `id`; empty when it can.
std::string PageUnavailableReason(int32_t id, const CNetwork* network);

// The reason for every command of the window's menus and toolbars that the
// page cannot carry out.
std::map<int32_t, std::string> PageUnavailableCommands(const CHauptfensterUI& window, const CNetwork* network);

}  // namespace zolvan::gui::web
