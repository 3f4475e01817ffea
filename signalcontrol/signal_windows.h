#pragma once
// Which signal windows the workspace shows, per signal controller, and the
// operations that open, refresh or close them to match: the signal-times
// windows (charts) and the controller and detector protocol windows.
//
// User-interface thread only.

#include "platform/ui/legacy_ui_drawing.h"

#include <cstdint>
#include <set>

class CNetwork;
class CSignalController;

namespace zolvan::signalcontrol {

// The workspace's show marks, by controller number.
struct WorkspaceSignalWindows {
  std::set<uint32_t> signalTimeTables;
  std::set<uint32_t> protocolWindows;

  bool ShowSignalTimeTableForSignalController(uint32_t controller) const {
    return signalTimeTables.count(controller) > 0;
  }
  bool ShowSignalControllerDetectorLogWindowForSignalController(uint32_t controller) const {
    return protocolWindows.count(controller) > 0;
  }
  void UpdateShowSignalTimeTables(uint32_t controller, bool shown);
  void UpdateShowSignalControllerDetectorLogWindows(uint32_t controller, bool shown);
};
WorkspaceSignalWindows& GetWorkspaceSignalWindows();

// For every controller: its signal-times window opened (or, when
// `optionsChanged`, laid out and drawn again) when the workspace shows it,
// else closed.
void ShowSignalTimesWindows(CNetwork& network, bool optionsChanged);

// Opens the controller's protocol window, or repaints the open one and
// recomputes its scroll bars. The open window, null after a creation.
LEGACYUIBRIDGE::CDrawWindow* OpenSCDetProtocolWindow(const CSignalController& controller, bool flag);
// With `reinit` the protocol's header is rebuilt and its lines emptied. A
// window the workspace does not show is closed (null); else, without
// `reinit`, OpenSCDetProtocolWindow.
LEGACYUIBRIDGE::CDrawWindow* ShowSCDetProtocolWindow(const CSignalController& controller, const CNetwork& network,
                                                     bool reinit, bool flag);
// ShowSCDetProtocolWindow for every controller.
void UpdateProtocolWindows(CNetwork& network, bool reinit);

}  // namespace zolvan::signalcontrol
