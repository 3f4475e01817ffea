/*
 * Opens, draws, scrolls and closes the windows that show a PFDaten text. Each window carries an
 * OpenWindow record as its user data, through which protfens_win_eh finds the text an event is
 * about. A new line goes from AddLine to RequestTextWindowRepaint, which adjusts the scroll bars
 * and invalidates the area below the header; the drawing itself happens in the update event, which
 * clears dirty. Scroll positions and the pixels reserved for the bars are kept in the text, while
 * the last positions set are also kept in one memory shared by the windows.
 */
#include "signalcontrol/protocol_window_text.h"

#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/display_data.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

using namespace LEGACYUIBRIDGE;

constexpr const char* kModule = "protfens";
constexpr int32_t kHorizontalBar = 1;
constexpr int32_t kVerticalBar = 2;
constexpr int16_t kHorizontalReserve = 20;
constexpr int16_t kVerticalReserve = 17;
constexpr int32_t kTextLeft = 8;
constexpr int32_t kTextTop = 12;
constexpr double kColumnPixels = 8.5;
constexpr int32_t kFontSize = 10;
// Travels in the position argument of a user event; the handler posts an assertion for other
// values there.
constexpr int32_t kUserRecomputeScrollBars = 1;

// What a window shows: the owner of its text and its kind. It outlives the
// window's events (created before the window, freed after it).
struct OpenWindow {
  int32_t type = kLogWindowController;
  const CSignalController* controller = nullptr;
  PFDaten* data = nullptr;
  // Owned here, so resetting it destroys the window. As the last member it is also destroyed
  // first, while data can still be read by the destroy event.
  std::unique_ptr<CDrawWindow> window;
};

// Holds pointers rather than records, because every window keeps the raw address of its record and
// that address must survive growth of the vector.
std::vector<std::unique_ptr<OpenWindow>>& openWindows() {
  static std::vector<std::unique_ptr<OpenWindow>> w;
  return w;
}

OpenWindow* infoOf(CDrawWindow* window) {
  return window != nullptr ? static_cast<OpenWindow*>(window->vobj_get_data()) : nullptr;
}

// The client area less the strips for the scroll bars: the horizontal bar takes its strip from the
// bottom, the vertical one from the right. In a window smaller than the strips the area becomes
// empty instead of turning inside out.
s_rct textArea(CDrawWindow& window, const PFDaten& data) {
  s_rct r = window.vobj_get_client_rect();
  r.bottom = std::max(r.top, r.bottom - data.horizontalReserve);
  r.right = std::max(r.left, r.right - data.verticalReserve);
  return r;
}

// At least 1, because ProtocolTextRows divides by it.
int32_t rowHeight(CDrawWindow& window) {
  int32_t leading = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  window.dwin_get_font_metrics(leading, ascent, descent);
  return std::max(1, leading + ascent + descent);
}

// Jumps to the newest lines: with 25 rows, 1 header line and 100 text lines, v is 24, so the first
// line shown is 76 and the bar runs from 0 to 76 with a page of 24. The row count uses the
// horizontal bar's reserve as it stands at the call.
void UpdateTextVScrollbar(CDrawWindow& window, PFDaten& data) {
  const int32_t v = std::max(ProtocolTextRows(window, data) - data.headerCount, 0);
  if (v < data.lineCount) {
    window.vobj_set_visible(kVerticalBar, true);
    data.verticalReserve = kVerticalReserve;
    data.firstLine = data.lineCount - v;
    window.sbar_set_range(kVerticalBar, 0, data.lineCount - v, v);
    window.sbar_set_pos(kVerticalBar, data.firstLine);
    GetProtocolScrollMemory().vertical = data.firstLine;
  } else {
    window.vobj_set_visible(kVerticalBar, false);
    data.verticalReserve = 0;
    data.firstLine = 0;
  }
}

// Where both bars are updated this one comes second, so the column count already allows for the
// vertical bar. With 73 columns a is 72, and a longest line of 100 characters gives a range of 0
// to 28.
void UpdateTextHScrollbar(CDrawWindow& window, PFDaten& data) {
  const int32_t a = ProtocolTextColumns(window, data) - 1;
  if (a < data.maximumWidth) {
    // Keeps the column the user scrolled to, unlike the vertical update, and pulls it back only
    // when it lies beyond the new range.
    data.firstColumn = std::min(data.firstColumn, data.maximumWidth - a);
    window.vobj_set_visible(kHorizontalBar, true);
    data.horizontalReserve = kHorizontalReserve;
    window.sbar_set_range(kHorizontalBar, 0, data.maximumWidth - a, a);
    window.sbar_set_pos(kHorizontalBar, data.firstColumn);
    GetProtocolScrollMemory().horizontal = data.firstColumn;
  } else {
    window.vobj_set_visible(kHorizontalBar, false);
    data.horizontalReserve = 0;
    data.firstColumn = 0;
  }
}

void drawFrom(CDrawWindow& window, const std::wstring& line, int32_t firstColumn, int32_t y) {
  // Also keeps the start of substr inside the string. With firstColumn 2, "ABCDEF" is drawn as
  // "CDEF" at the left margin, and "AB" not at all.
  if (static_cast<int32_t>(line.size()) <= firstColumn) return;
  window.dwin_draw_text(kTextLeft, y, ZUtils::WideToUtf8(line.substr(static_cast<std::size_t>(firstColumn))));
}

void PaintTextWindow(CDrawWindow& window, PFDaten& data) {
  window.dwin_set_cpen(s_cpen{1, kPatternHollow, 0, kColourBlack});
  window.dwin_set_cbrush(s_cbrush{kPatternSolid, kColourLightGrey});
  window.dwin_set_font_size(kFontSize);
  window.dwin_set_font_style(0);
  const s_rct area = textArea(window, data);
  const int32_t h = rowHeight(window);
  for (int32_t i = 0; i < data.headerCount; ++i)
    drawFrom(window, data.headerLines[static_cast<std::size_t>(i)], data.firstColumn, area.top + kTextTop + i * h);
  // Limited both by the lines left after firstLine and by the rows left under the header; when the
  // header fills the window the result is zero or negative and the loop does not run.
  const int32_t n = std::min(data.lineCount - data.firstLine, ProtocolTextRows(window, data) - data.headerCount);
  for (int32_t i = 0; i < n; ++i)
    drawFrom(window, data.lines[static_cast<std::size_t>(data.firstLine + i)], data.firstColumn,
             area.top + kTextTop + (data.headerCount + i) * h);
  // Until the text changes again, RequestTextWindowRepaint now returns early.
  data.dirty = false;
}

void OnTextVScroll(CDrawWindow& window, PFDaten& data, int32_t position) {
  // The largest first line still fills the page: 100 lines plus 1 header line less 25 rows gives
  // 76, the same end as in UpdateTextVScrollbar. When all lines fit, the bound is negative and the
  // outer max makes it 0.
  const int32_t p = std::max(std::min(position, data.lineCount + data.headerCount - ProtocolTextRows(window, data)), 0);
  if (p == GetProtocolScrollMemory().vertical) return;
  data.firstLine = p;
  window.dwin_invalidate_rect(nullptr);
  GetProtocolScrollMemory().vertical = p;
}

void OnTextHScroll(CDrawWindow& window, PFDaten& data, int32_t position) {
  const int32_t p = std::max(std::min(position, data.maximumWidth), 0);
  if (p == GetProtocolScrollMemory().horizontal) return;
  data.firstColumn = p;
  window.dwin_invalidate_rect(nullptr);
  GetProtocolScrollMemory().horizontal = p;
}

CDrawWindow* start(std::unique_ptr<OpenWindow> info, const std::wstring& title, bool flag) {
  (void)flag;  // what the window class does with it is its own affair; headless nothing
  OpenWindow* raw = info.get();
  // The record joins the list before the window exists, because the constructor is given its
  // address and events may need it. The raw pointer stays valid after the move; if construction
  // throws, the record is taken out again by that address.
  openWindows().push_back(std::move(info));
  try {
    raw->window = std::make_unique<CDrawWindow>(&protfens_win_eh, raw, kProtocolWindowWidth, kProtocolWindowHeight,
                                                title);
  } catch (const std::exception& e) {
    ZUtils::PostAssertWithMessage(std::string(e.what()), kModule, __LINE__, "ProtFensterStart");
    std::erase_if(openWindows(), [raw](const std::unique_ptr<OpenWindow>& w) { return w.get() == raw; });
    return nullptr;
  }
  return raw->window.get();
}

}  // namespace

PFDaten::~PFDaten() {
  // Without this the window's record would keep pointing at freed text. The members are still
  // alive here, so the destroy event can set window to null.
  if (window != nullptr) ProtFensterSchliessen(window);
}

void PFDaten::AddLine(const std::wstring& line) {
  // A text without line capacity drops the line and marks nothing; this also keeps back() away
  // from an empty vector.
  if (lines.empty()) return;
  if (static_cast<std::size_t>(lineCount) >= lines.size()) {
    std::rotate(lines.begin(), lines.begin() + 1, lines.end());
    lines.back() = line;
    full = true;
  } else {
    lines[static_cast<std::size_t>(lineCount)] = line;
    ++lineCount;
  }
  dirty = true;
  // The width does not shrink when the widest line rolls out of the buffer; it starts again from
  // the header lines in Reset.
  if (static_cast<int32_t>(line.size()) > maximumWidth) {
    maximumWidth = static_cast<int32_t>(line.size());
    widthChanged = true;
  }
  if (window != nullptr) RequestTextWindowRepaint(window);
}

// Marks the text as changed but does not ask an open window to repaint; that waits for the next
// AddLine or RefreshProtocolWindow.
void PFDaten::Reset(const std::vector<std::wstring>& header) {
  headerCount = static_cast<int32_t>(std::min(header.size(), headerLines.size()));
  maximumWidth = 0;
  for (int32_t i = 0; i < headerCount; ++i) {
    headerLines[static_cast<std::size_t>(i)] = header[static_cast<std::size_t>(i)];
    maximumWidth = std::max(maximumWidth, static_cast<int32_t>(header[static_cast<std::size_t>(i)].size()));
  }
  // The entries are cleared, not erased, because lines.size() is the capacity that AddLine checks
  // against.
  for (std::wstring& line : lines) line.clear();
  lineCount = 0;
  full = false;
  dirty = true;
  widthChanged = true;
  firstLine = 0;
  firstColumn = 0;
}

ProtocolScrollMemory& GetProtocolScrollMemory() {
  static ProtocolScrollMemory memory;
  return memory;
}

int32_t ProtocolTextRows(CDrawWindow& window, const PFDaten& data) {
  const s_rct area = textArea(window, data);
  return (area.bottom - area.top) / rowHeight(window);
}

int32_t ProtocolTextColumns(CDrawWindow& window, const PFDaten& data) {
  // A right edge of 640 less a vertical reserve of 17 gives 623 / 8.5 = 73.3, so 73 whole columns.
  return static_cast<int32_t>(textArea(window, data).right / kColumnPixels);
}

CDrawWindow* ProtFensterStart(const CSignalController& controller, const std::wstring& title, bool flag) {
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  SignalControllerDisplayData* record = display != nullptr ? display->GetControllerData(controller) : nullptr;
  if (record == nullptr) return nullptr;
  auto info = std::make_unique<OpenWindow>();
  info->type = kLogWindowController;
  info->controller = &controller;
  // The window shows the text inside the display record itself, not a copy; if that record is
  // destroyed, the destructor of PFDaten closes the window.
  info->data = &record->protocol;
  return start(std::move(info), title, flag);
}

CDrawWindow* ProtFensterStart(PFDaten& data, const std::wstring& title, bool flag) {
  auto info = std::make_unique<OpenWindow>();
  info->type = kLogWindowSwitchLog;
  info->data = &data;
  return start(std::move(info), title, flag);
}

void ProtFensterSchliessen(CDrawWindow* window) {
  OpenWindow* info = infoOf(window);
  if (info == nullptr) return;
  auto& all = openWindows();
  const auto it = std::find_if(all.begin(), all.end(), [info](const auto& w) { return w.get() == info; });
  if (it == all.end()) return;
  // The window's destroy event still finds its record.
  std::unique_ptr<OpenWindow> closing = std::move(*it);
  // Taken off the list before the window goes, so that a second close of the same window during
  // its destruction finds no entry and returns.
  all.erase(it);
  closing->window.reset();
}

PFDaten* GetLDPData(CDrawWindow* window) {
  if (window == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, "GetLDPData");
    return nullptr;
  }
  OpenWindow* info = infoOf(window);
  return info != nullptr ? info->data : nullptr;
}

const CSignalController* GetLDPController(CDrawWindow* window) {
  OpenWindow* info = infoOf(window);
  return info != nullptr ? info->controller : nullptr;
}

int32_t GetLogWindowType(CDrawWindow* window) {
  OpenWindow* info = infoOf(window);
  return info != nullptr ? info->type : 0;
}

void InvalidateTextArea(CDrawWindow* window) {
  if (window == nullptr) return;
  PFDaten* data = GetLDPData(window);
  if (data == nullptr) return;
  const s_rct area = textArea(*window, *data);
  window->dwin_invalidate_rect(&area);
}

void RequestTextWindowRepaint(CDrawWindow* window) {
  if (window == nullptr) return;
  PFDaten* data = GetLDPData(window);
  if (data == nullptr || !data->dirty) return;
  // Once the buffer is full lineCount no longer changes, so the range still holds and the user's
  // position is left alone. Before that, each new line scrolls the window to the end.
  if (!data->full) UpdateTextVScrollbar(*window, *data);
  if (data->widthChanged) {
    UpdateTextHScrollbar(*window, *data);
    data->widthChanged = false;
  }
  s_rct below = textArea(*window, *data);
  below.top += data->headerCount * rowHeight(*window);
  if (below.top < below.bottom && below.left < below.right) window->dwin_invalidate_rect(&below);
}

void RefreshProtocolWindow(CDrawWindow* window) {
  if (window == nullptr) return;
  // Lines drawn already leave the text clean: nothing to do.
  RequestTextWindowRepaint(window);
}

void ProtFensterReInit(CDrawWindow* window) {
  if (window == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, "ProtFensterReInit");
    return;
  }
  window->win_dispatch_event(kDrawEventUser, nullptr, kUserRecomputeScrollBars);
}

long protfens_win_eh(CDrawWindow* window, int32_t eventType, const s_rct*, int32_t position) {
  // Null is tested first because GetLDPData posts an assertion for a null window.
  PFDaten* data = window != nullptr ? GetLDPData(window) : nullptr;
  if (data == nullptr) return 0;
  switch (eventType) {
    case kDrawEventCreate:
      window->dwin_set_font_size(kFontSize);
      window->dwin_set_font_style(0);
      data->window = window;
      // Both reserves are set before the first update, since the vertical update counts rows with
      // the horizontal reserve; each update then sets its own reserve to what is really needed.
      data->horizontalReserve = kHorizontalReserve;
      data->verticalReserve = kVerticalReserve;
      UpdateTextVScrollbar(*window, *data);
      UpdateTextHScrollbar(*window, *data);
      break;
    case kDrawEventDestroy: data->window = nullptr; break;
    case kDrawEventSize:
      UpdateTextVScrollbar(*window, *data);
      UpdateTextHScrollbar(*window, *data);
      window->dwin_invalidate_rect(nullptr);
      break;
    case kDrawEventUpdate: PaintTextWindow(*window, *data); break;
    case kDrawEventVScroll: OnTextVScroll(*window, *data, position); break;
    case kDrawEventHScroll: OnTextHScroll(*window, *data, position); break;
    case kDrawEventUser:
      if (position == kUserRecomputeScrollBars) {
        UpdateTextVScrollbar(*window, *data);
        UpdateTextHScrollbar(*window, *data);
      } else {
        ZUtils::PostAssert(kModule, __LINE__, "protfens_win_eh");
      }
      break;
    default: break;
  }
  return 0;
}

}  // namespace zolvan::signalcontrol
