#pragma once
// The pedestrian OD matrix dialog on the browser page: the window the page
// shows (kind "odmatrix") and the edits it sends back, each one run of the
// dialog as the automation's PedODMatrix command runs it.

#include "gui/web/object_lists.h"

#include <cstdint>
#include <string>

class CNetwork;

namespace zolvan::gui::web {

// The name of the dialog the main window's command opens, and of the
// object the page's edits of the matrix name.
inline constexpr const wchar_t* kODMatrixDialog = L"CPedestrianODMatrixDialog";
inline constexpr const char* kODMatrixObject = "PedODMatrix";

// The window's JSON for time interval `interval` (from 1): the matrix as
// the command describes it ("interval=I/N origins=... destinations=...
// O-D=V ..."), or the reason there is none.
std::string ODMatrixWindowJson(CNetwork& network, const std::string& title, uint32_t interval);

// Carries out the page's edit: one value "command" with the words of a
// PedODMatrix command. A "show N" only chooses the interval shown
// (`interval` becomes N); every other command changes the matrix as one
// undo step or, refused, changes nothing and says why.
PageEdit EditODMatrixFromPage(CNetwork& network, const AttributeValues& values, uint32_t& interval);

}  // namespace zolvan::gui::web
