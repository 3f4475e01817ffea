/*
 * Puts the translated header into the switch log and shows that log in a text window. Both
 * functions work on the same text object, whose window pointer tells whether a window is already
 * open.
 */
#include "signalcontrol/switch_log_window.h"

#include "platform/msgbus/translator.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/protocol_window_text.h"

namespace zolvan::signalcontrol {

void InitSCSwitchLogWindow(SwitchLog& log) {
  const std::wstring header = Translator::GetTranslated(std::wstring(kSwitchLogHeader));
  log.text.Reset({header});
  log.text.widthChanged = false;
}

void OpenSCSwitchLogWindow() {
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  if (display == nullptr) return;
  PFDaten& text = display->GetSwitchLog().text;
  if (text.window != nullptr) {
    InvalidateTextArea(text.window);
  } else {
    ProtFensterStart(text, Translator::GetTranslated(std::wstring(L"LSA-Umschaltungen")), false);
  }
  // Reached on both paths, so a newly started window is painted as well.
  RequestTextWindowRepaint(text.window);
}

}  // namespace zolvan::signalcontrol
