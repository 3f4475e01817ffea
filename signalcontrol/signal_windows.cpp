/*
 * Keeps the show marks of the signal controllers and brings the windows into line with them. The
 * marks are one process-wide object that has to be updated first; ShowSignalTimesWindows and
 * UpdateProtocolWindows then go through the network's controllers and treat each window according
 * to its mark. The protocol window's pointer and the layout data live in the controller's display
 * record, and without that record the protocol functions return null and do nothing.
 */
#include "signalcontrol/signal_windows.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/signal_times_window.h"
#include "signalcontrol/controller_protocol.h"
#include "signalcontrol/protocol_window_text.h"

#include <cstdio>

namespace zolvan::signalcontrol {

// Repeated calls have no further effect: inserting a marked number or erasing an unmarked one
// leaves the set as it is. The window itself follows when ShowSignalTimesWindows next runs.
void WorkspaceSignalWindows::UpdateShowSignalTimeTables(uint32_t controller, bool shown) {
  if (shown)
    signalTimeTables.insert(controller);
  else
    signalTimeTables.erase(controller);
}

void WorkspaceSignalWindows::UpdateShowSignalControllerDetectorLogWindows(uint32_t controller, bool shown) {
  if (shown)
    protocolWindows.insert(controller);
  else
    protocolWindows.erase(controller);
}

WorkspaceSignalWindows& GetWorkspaceSignalWindows() {
  // Created empty on the first call and kept until the program ends; returning a reference lets
  // the writers and the window functions share the same marks.
  static WorkspaceSignalWindows marks;
  return marks;
}

void ShowSignalTimesWindows(CNetwork& network, bool optionsChanged) {
  const WorkspaceSignalWindows& marks = GetWorkspaceSignalWindows();
  for (const CSignalController& sc : network.GetManager<CSignalController>()) {
    const CSignalController* controller = &sc;
    if (!marks.ShowSignalTimeTableForSignalController(controller->GetNo())) {
      SZPSigCtrlFensterSchliessen(*controller);
      continue;
    }
    LEGACYUIBRIDGE::CDrawWindow* open = SZPSigCtrlFensterOeffnen(*controller, true);
    if (open == nullptr || !optionsChanged) continue;
    // Other names in the legend change its width and every row.
    CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
    SignalControllerDisplayData* record = display != nullptr ? display->GetControllerData(*controller) : nullptr;
    // The layout comes before the invalidation, so that the repaint works with the new legend
    // width.
    if (record != nullptr) CalcSignalTimesLayout(record->signalTimes);
    open->dwin_invalidate_rect(nullptr);
  }
}

LEGACYUIBRIDGE::CDrawWindow* OpenSCDetProtocolWindow(const CSignalController& controller, bool flag) {
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  SignalControllerDisplayData* record = display != nullptr ? display->GetControllerData(controller) : nullptr;
  if (record == nullptr) return nullptr;
  LEGACYUIBRIDGE::CDrawWindow* existing = record->protocol.window;
  if (existing != nullptr) {
    InvalidateTextArea(existing);
    ProtFensterReInit(existing);
  } else {
    char title[128];
    std::snprintf(title, sizeof title,
                  ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(L"LSA %lu LSA/Detektor-Protokoll"))).c_str(),
                  static_cast<unsigned long>(controller.GetNo()));
    ProtFensterStart(controller, ZUtils::Utf8ToWide(title), flag);
  }
  // Reads the field again instead of using existing, which is still null when ProtFensterStart has
  // just been called.
  RequestTextWindowRepaint(record->protocol.window);
  return existing;
}

LEGACYUIBRIDGE::CDrawWindow* ShowSCDetProtocolWindow(const CSignalController& controller, const CNetwork& network,
                                                     bool reinit, bool flag) {
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  SignalControllerDisplayData* record = display != nullptr ? display->GetControllerData(controller) : nullptr;
  if (record == nullptr) return nullptr;
  // Done before the mark is looked at, so the protocol data of a controller whose window is not
  // shown is rebuilt as well.
  if (reinit) InitSCDetProtocolData(*record, network);
  if (!GetWorkspaceSignalWindows().ShowSignalControllerDetectorLogWindowForSignalController(controller.GetNo())) {
    ProtFensterSchliessen(record->protocol.window);
    return nullptr;
  }
  return reinit ? record->protocol.window : OpenSCDetProtocolWindow(controller, flag);
}

void UpdateProtocolWindows(CNetwork& network, bool reinit) {
  for (const CSignalController& controller : network.GetManager<CSignalController>())
    ShowSCDetProtocolWindow(controller, network, reinit, false);
}

}  // namespace zolvan::signalcontrol
