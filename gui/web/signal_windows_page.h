#pragma once
// The signal windows on the browser page and for automation: the
// signal-times table of a controller (its chart, as the window draws it),
// the controller and detector protocol of a controller and the signal
// changes of all controllers (protocol texts: a fixed header above the
// newest lines). They open from Evaluation, Windows (the selection dialog
// for the first two, the signal changes at once) and follow the run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::gui::web {

// The kinds of signal window, as the page and automation name them.
inline constexpr const char* kSignalTimesWindow = "times";
inline constexpr const char* kProtocolWindow = "protocol";
inline constexpr const char* kSignalChangesWindow = "changes";

// The open signal windows, each as it shows now:
//   {"windows":[{"kind":"times","controller":1,"title":...,"width":W,"height":H,
//                "ops":[["r",l,t,r,b,PEN,BRUSH],["l",x1,y1,x2,y2,COLOUR,WIDTH],["t",x,y,TEXT,COLOUR,SIZE,BOLD]...]},
//               {"kind":"protocol","controller":1,"title":...,"header":[...],"lines":[...]},
//               {"kind":"changes","controller":0,"title":...,"header":[...],"lines":[...]}]}
// Colours are "#rrggbb", null for none. A signal-times window is drawn
// anew for it, whole.
std::string SignalWindowsJson(const CNetwork* network);

// The lines the window `kind` of controller `controller` (0 for the signal
// changes) shows: the header, then the text lines, oldest first; of a
// signal-times window its texts (the legend, the time axis), one line per
// height, top down. None with `error` set when no such window is open.
std::optional<std::vector<std::string>> SignalWindowLines(const CNetwork& network, const std::string& kind,
                                                          uint32_t controller, std::string& error);

// The controllers whose windows of `kind` ("times" or "protocol") are open,
// ascending.
std::vector<uint32_t> OpenSignalWindows(const CNetwork& network, const std::string& kind);

// Closes the window; false when it was not open.
bool CloseSignalWindow(const CNetwork& network, const std::string& kind, uint32_t controller);

}  // namespace zolvan::gui::web
