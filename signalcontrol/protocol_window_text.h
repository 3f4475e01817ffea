#pragma once
// The text of a protocol window ("PFDaten"): a fixed header of one or more
// lines above a rolling buffer of the newest text lines. The text is
// collected whether or not a window shows it; a protocol window shows it in
// a fixed-pitch font, the header scrolling sideways with the lines but never
// up or down. Two kinds use it: the controller and detector protocol of one
// signal controller, and the switch log of all controllers.
//
// User-interface thread only.

#include "platform/ui/legacy_ui_drawing.h"

#include <cstdint>
#include <string>
#include <vector>

class CSignalController;

namespace zolvan::signalcontrol {

struct PFDaten {
  PFDaten(std::size_t headerCapacity, std::size_t lineCapacity)
      : headerLines(headerCapacity), lines(lineCapacity) {}
  // An open window goes with its text.
  ~PFDaten();
  PFDaten(const PFDaten&) = delete;
  PFDaten& operator=(const PFDaten&) = delete;

  // Adds a text line: once the buffer is full the oldest line goes and the
  // others move up. Keeps the widest line's length and asks an open window
  // to show the new line.
  void AddLine(const std::wstring& line);
  // Sets the header lines (cut to the capacity) and empties the text lines.
  void Reset(const std::vector<std::wstring>& header);
  // The text lines in use, oldest first.
  std::vector<std::wstring> Lines() const { return {lines.begin(), lines.begin() + lineCount}; }

  int32_t headerCount = 0;
  std::vector<std::wstring> headerLines;
  int32_t lineCount = 0;
  std::vector<std::wstring> lines;
  bool full = false;
  bool dirty = false;
  int32_t maximumWidth = 0;  // characters of the longest line seen
  bool widthChanged = false;
  LEGACYUIBRIDGE::CDrawWindow* window = nullptr;  // the open window, null when closed
  int16_t horizontalReserve = 0;  // pixels below the text for the horizontal scroll bar
  int16_t verticalReserve = 0;    // pixels right of the text for the vertical scroll bar
  int32_t firstLine = 0;          // scroll positions
  int32_t firstColumn = 0;
};

// The kinds of protocol window.
inline constexpr int32_t kLogWindowController = 1;
inline constexpr int32_t kLogWindowSwitchLog = 2;

// The client size of a new protocol window, pixels.
inline constexpr int32_t kProtocolWindowWidth = 640;
inline constexpr int32_t kProtocolWindowHeight = 320;

// Opens a window on the controller's protocol text (kind 1), or on `data`
// with no controller (kind 2, the switch log). The window announces itself
// through its create event; the result is the new window, null when the
// controller has no display record.
LEGACYUIBRIDGE::CDrawWindow* ProtFensterStart(const CSignalController& controller, const std::wstring& title,
                                              bool flag);
LEGACYUIBRIDGE::CDrawWindow* ProtFensterStart(PFDaten& data, const std::wstring& title, bool flag);
// Destroys a protocol window (nothing for null or a window of another kind).
void ProtFensterSchliessen(LEGACYUIBRIDGE::CDrawWindow* window);
// The text a protocol window shows; null (with an internal error report)
// for a null window.
PFDaten* GetLDPData(LEGACYUIBRIDGE::CDrawWindow* window);
// The controller whose protocol a window shows; null for the switch log.
const CSignalController* GetLDPController(LEGACYUIBRIDGE::CDrawWindow* window);
// Kind of the window (kLogWindowController, kLogWindowSwitchLog).
int32_t GetLogWindowType(LEGACYUIBRIDGE::CDrawWindow* window);

// A repaint of the whole text area; nothing for a null window.
void InvalidateTextArea(LEGACYUIBRIDGE::CDrawWindow* window);
// After new lines: the scroll bars follow and the lines below the header are
// repainted; nothing for a null window or when nothing is new.
void RequestTextWindowRepaint(LEGACYUIBRIDGE::CDrawWindow* window);
// Makes the window recompute both scroll bars (user event 26, id 1).
void ProtFensterReInit(LEGACYUIBRIDGE::CDrawWindow* window);
// Once a step is done: an open window shows its text as it now is (lines
// written or the text emptied since it was last drawn), its scroll bars
// following; nothing for a null window or when nothing changed.
void RefreshProtocolWindow(LEGACYUIBRIDGE::CDrawWindow* window);

// The rows and columns of text the window shows (headers included).
int32_t ProtocolTextRows(LEGACYUIBRIDGE::CDrawWindow& window, const PFDaten& data);
int32_t ProtocolTextColumns(LEGACYUIBRIDGE::CDrawWindow& window, const PFDaten& data);

// The scroll positions shared by all protocol windows: the last set by a
// scroll-bar update or a scroll event.
struct ProtocolScrollMemory {
  int32_t vertical = 0;
  int32_t horizontal = 0;
};
ProtocolScrollMemory& GetProtocolScrollMemory();

// The event handler of protocol windows.
long protfens_win_eh(LEGACYUIBRIDGE::CDrawWindow* window, int32_t eventType, const LEGACYUIBRIDGE::s_rct* rect,
                     int32_t position);

}  // namespace zolvan::signalcontrol
