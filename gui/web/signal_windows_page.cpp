/*
 * Turns the open signal windows into JSON for the page and plain lines for automation, lists which
 * controllers have one open and closes them. The windows are found through the global signal
 * display data: a controller's record holds its signal-times and protocol windows, and the switch
 * log holds the one text for all controllers. A signal-times window is redrawn and read from its
 * drawing operations, the other two from their PFDaten. Each request looks the windows up afresh,
 * and a null window pointer means not open.
 */
#include "gui/web/signal_windows_page.h"

#include "gui/web/json_text.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/legacy_ui_drawing.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/protocol_window_text.h"
#include "signalcontrol/signal_times_window.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace zolvan::gui::web {
namespace {

using LEGACYUIBRIDGE::CDrawWindow;
using LEGACYUIBRIDGE::DrawOp;

constexpr uint32_t kRgbMask = 0xFFFFFF;
constexpr int16_t kBoldStyle = 1;

signalcontrol::SignalControllerDisplayData* recordOf(const CSignalController& controller) {
  signalcontrol::CSignalizationDynamicDataHandlerImpl* display = signalcontrol::GetSignalizationDisplayData();
  return display ? display->GetControllerData(controller) : nullptr;
}

CDrawWindow* timesWindow(const signalcontrol::SignalControllerDisplayData& record) {
  return static_cast<CDrawWindow*>(record.signalTimes.window);
}

const CSignalController* controllerOf(const CNetwork& network, uint32_t number) {
  return network.GetManager<CSignalController>().GetNoThrow(number);
}

// The text of a window: of the switch log without a controller.
signalcontrol::PFDaten* protocolText(const CNetwork& network, const std::string& kind, uint32_t controller) {
  if (kind == kSignalChangesWindow) {
    signalcontrol::CSignalizationDynamicDataHandlerImpl* display = signalcontrol::GetSignalizationDisplayData();
    return display ? &display->GetSwitchLog().text : nullptr;
  }
  const CSignalController* sc = kind == kProtocolWindow ? controllerOf(network, controller) : nullptr;
  signalcontrol::SignalControllerDisplayData* record = sc ? recordOf(*sc) : nullptr;
  return record ? &record->protocol : nullptr;
}

std::string colour(uint32_t value) {
  // kNoColour is tested before the mask, which would make it look like a real colour. Otherwise
  // 0x0080FF gives "#0080ff" with its quotes, 9 characters plus the end, which fits `text`.
  if (value == LEGACYUIBRIDGE::kNoColour) return "null";
  char text[16];
  std::snprintf(text, sizeof text, "\"#%06x\"", static_cast<unsigned>(value & kRgbMask));
  return text;
}

// The whole window drawn anew; what it drew, without the rubber band of a
// measurement (drawn in XOR).
std::vector<DrawOp> repaint(CDrawWindow& window) {
  // Cleared first so that operations left from earlier painting do not mix with this one; the
  // invalidation must paint at once, as Drawing() is read right after it.
  window.ClearDrawing();
  window.dwin_invalidate_rect(nullptr);
  std::vector<DrawOp> ops;
  for (const DrawOp& op : window.Drawing())
    if (op.mode != LEGACYUIBRIDGE::kDrawModeXor) ops.push_back(op);
  // The operations were copied out above; clearing keeps them from piling up in the window until
  // the next request.
  window.ClearDrawing();
  return ops;
}

std::string opJson(const DrawOp& op) {
  const auto& r = op.rect;
  // A hollow pen has no colour to show, so the page gets null for it; Text below takes pen.colour
  // whatever the pattern.
  const std::string pen = op.pen.pattern == LEGACYUIBRIDGE::kPatternHollow ? "null" : colour(op.pen.colour);
  switch (op.kind) {
    case DrawOp::Kind::Rect: {
      const std::string brush = op.brush.pattern == LEGACYUIBRIDGE::kPatternHollow ? "null" : colour(op.brush.colour);
      return "[\"r\"," + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + "," + pen + "," + brush + "]";
    }
    case DrawOp::Kind::Line:
      // The rectangle's corners are the line's two ends: (0,10) to (50,10) in 0x0080FF, width 1,
      // gives ["l",0,10,50,10,"#0080ff",1].
      return "[\"l\"," + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + "," + pen + "," + std::to_string(op.pen.width) + "]";
    case DrawOp::Kind::Text:
      return "[\"t\"," + std::to_string(r.left) + "," + std::to_string(r.top) + "," + JsonString(op.text) + "," +
             colour(op.pen.colour) + "," + std::to_string(op.fontSize) + "," +
             ((op.fontStyle & kBoldStyle) ? "true" : "false") + "]";
  }
  return "[]";
}

std::string linesJson(const std::vector<std::wstring>& lines) {
  std::string json = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) json += (i ? "," : "") + JsonString(ZUtils::WideToUtf8(lines[i]));
  return json + "]";
}

std::vector<std::wstring> headerOf(const signalcontrol::PFDaten& text) {
  // The count is capped at the array's size, so a headerCount beyond it cannot read past the end.
  return {text.headerLines.begin(), text.headerLines.begin() + std::min<std::size_t>(text.headerCount, text.headerLines.size())};
}

std::string textWindowJson(const char* kind, uint32_t controller, const signalcontrol::PFDaten& text) {
  // text.window is read for the title, so the caller must have found it set.
  return std::string("{\"kind\":\"") + kind + "\",\"controller\":" + std::to_string(controller) +
         ",\"title\":" + JsonString(ZUtils::WideToUtf8(text.window->Title())) + ",\"header\":" +
         linesJson(headerOf(text)) + ",\"lines\":" + linesJson(text.Lines()) + "}";
}

}  // namespace

// Per controller the signal-times window comes before the protocol, and the signal changes come
// last; without a network the list is empty. The front end compares the whole text with the last
// one to decide whether to publish, so the order must not vary by itself.
std::string SignalWindowsJson(const CNetwork* network) {
  std::string windows;
  auto add = [&](const std::string& window) { windows += (windows.empty() ? "" : ",") + window; };
  if (network) {
    for (const CSignalController& sc : network->GetManager<CSignalController>()) {
      signalcontrol::SignalControllerDisplayData* record = recordOf(sc);
      if (!record) continue;
      if (CDrawWindow* window = timesWindow(*record)) {
        // right and bottom are sent as width and height, which takes the client area to begin at
        // 0,0.
        const LEGACYUIBRIDGE::s_rct client = window->vobj_get_client_rect();
        std::string ops;
        for (const DrawOp& op : repaint(*window)) ops += (ops.empty() ? "" : ",") + opJson(op);
        add("{\"kind\":\"times\",\"controller\":" + std::to_string(sc.GetNo()) + ",\"title\":" +
            JsonString(ZUtils::WideToUtf8(window->Title())) + ",\"width\":" + std::to_string(client.right) +
            ",\"height\":" + std::to_string(client.bottom) + ",\"ops\":[" + ops + "]}");
      }
      if (record->protocol.window) add(textWindowJson(kProtocolWindow, sc.GetNo(), record->protocol));
    }
    if (const signalcontrol::PFDaten* changes = protocolText(*network, kSignalChangesWindow, 0); changes && changes->window)
      add(textWindowJson(kSignalChangesWindow, 0, *changes));
  }
  return "{\"windows\":[" + windows + "]}";
}

std::optional<std::vector<std::string>> SignalWindowLines(const CNetwork& network, const std::string& kind,
                                                          uint32_t controller, std::string& error) {
  const std::string which = kind == kSignalChangesWindow ? std::string("The signal changes window")
                                                         : "The " + kind + " window of signal controller " +
                                                               std::to_string(controller);
  if (kind == kSignalTimesWindow) {
    const CSignalController* sc = controllerOf(network, controller);
    signalcontrol::SignalControllerDisplayData* record = sc ? recordOf(*sc) : nullptr;
    CDrawWindow* window = record ? timesWindow(*record) : nullptr;
    if (!window) {
      error = which + " is not open.";
      return std::nullopt;
    }
    // The texts by their height, each height's from left to right.
    std::map<int32_t, std::map<int32_t, std::string>> rows;
    // The maps sort by top, then left: "10" at left 80 and "0" at left 40, both at top 5, give "0
    // 10". Only equal tops share a line, and of two texts at the same place the later drawn stays.
    for (const DrawOp& op : repaint(*window))
      if (op.kind == DrawOp::Kind::Text && !op.text.empty()) rows[op.rect.top][op.rect.left] = op.text;
    std::vector<std::string> lines;
    for (const auto& [y, texts] : rows) {
      std::string line;
      for (const auto& [x, text] : texts) line += (line.empty() ? "" : " ") + text;
      lines.push_back(line);
    }
    return lines;
  }
  // An unknown kind is refused here, since protocolText would return null for it and the error
  // would only say that the window is not open.
  if (kind != kProtocolWindow && kind != kSignalChangesWindow) {
    error = "A signal window is times, protocol or changes, got \"" + kind + "\".";
    return std::nullopt;
  }
  const signalcontrol::PFDaten* text = protocolText(network, kind, controller);
  if (!text || !text->window) {
    error = which + " is not open.";
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (const std::wstring& line : headerOf(*text)) lines.push_back(ZUtils::WideToUtf8(line));
  for (const std::wstring& line : text->Lines()) lines.push_back(ZUtils::WideToUtf8(line));
  return lines;
}

std::vector<uint32_t> OpenSignalWindows(const CNetwork& network, const std::string& kind) {
  std::vector<uint32_t> open;
  for (const CSignalController& sc : network.GetManager<CSignalController>()) {
    const signalcontrol::SignalControllerDisplayData* record = recordOf(sc);
    if (!record) continue;
    // Any kind but times is answered for the protocol windows.
    if (kind == kSignalTimesWindow ? timesWindow(*record) != nullptr : record->protocol.window != nullptr)
      open.push_back(sc.GetNo());
  }
  std::sort(open.begin(), open.end());
  return open;
}

// An unknown kind gives false like a closed window, as protocolText returns null for it; for the
// signal changes `controller` is not used.
bool CloseSignalWindow(const CNetwork& network, const std::string& kind, uint32_t controller) {
  if (kind == kSignalTimesWindow) {
    const CSignalController* sc = controllerOf(network, controller);
    signalcontrol::SignalControllerDisplayData* record = sc ? recordOf(*sc) : nullptr;
    if (!record || !timesWindow(*record)) return false;
    signalcontrol::SZPSigCtrlFensterSchliessen(*sc);
    return true;
  }
  signalcontrol::PFDaten* text = protocolText(network, kind, controller);
  if (!text || !text->window) return false;
  signalcontrol::ProtFensterSchliessen(text->window);
  return true;
}

}  // namespace zolvan::gui::web
