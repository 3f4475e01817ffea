/*
 * Records drawing as data instead of painting it. Each draw call works out the box of its figure,
 * drops the figure if the clip misses it and otherwise appends a DrawOp with copies of the current
 * tools. Events run the other way: win_dispatch_event calls the one handler synchronously, so what
 * a handler draws on an update event is already recorded when dwin_invalidate_rect returns.
 */
#include "platform/ui/legacy_ui_drawing.h"

#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <utility>

namespace LEGACYUIBRIDGE {
namespace {

constexpr int32_t kCharacterWidth = 7;
constexpr int32_t kAscentPerSize10 = 11;
constexpr int32_t kDescentPerSize10 = 3;
constexpr int32_t kReferenceSize = 10;

}  // namespace

// The parameters run left, top, right, bottom but s_rct stores top first, so a brace-initialised
// s_rct in parameter order would swap the axes.
s_rct rect_set(int32_t left, int32_t top, int32_t right, int32_t bottom) { return s_rct{top, left, bottom, right}; }

// Writes out even when it returns false, and out may then be inverted. Rectangles that only touch,
// such as right 10 against left 10, count as empty.
bool rect_intersect(const s_rct& a, const s_rct& b, s_rct& out) {
  out = rect_set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
  return out.left < out.right && out.top < out.bottom;
}

CDrawWindow::CDrawWindow(DrawEventHandler handler, void* userData, int32_t width, int32_t height, std::wstring title)
    : handler_(handler), userData_(userData), width_(std::max(width, 0)), height_(std::max(height, 0)),
      title_(std::move(title)) {
  win_dispatch_event(kDrawEventCreate);
}

CDrawWindow::~CDrawWindow() { win_dispatch_event(kDrawEventDestroy); }

void CDrawWindow::Resize(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  win_dispatch_event(kDrawEventSize);
}

long CDrawWindow::win_dispatch_event(int32_t type, const s_rct* rect, int32_t position) {
  return handler_ != nullptr ? handler_(this, type, rect, position) : 0;
}

long CDrawWindow::SendMouse(int32_t type, const MouseEvent& mouse) {
  const s_rct at = rect_set(mouse.x, mouse.y, mouse.x, mouse.y);
  // Button 1 with shift and control gives 0x301; a button value must stay below 0x100 to be told
  // apart from the flags.
  const int32_t flags = mouse.button | (mouse.shift ? kMouseShiftBit : 0) | (mouse.control ? kMouseControlBit : 0);
  return win_dispatch_event(type, &at, flags);
}

void CDrawWindow::dwin_set_tools(const DrawTools& tools) {
  pen_ = tools.pen;
  brush_ = tools.brush;
  fontSize_ = tools.fontSize;
  fontStyle_ = tools.fontStyle;
  mode_ = tools.mode;
}

void CDrawWindow::sbar_set_range(int32_t control, int32_t minimum, int32_t maximum, int32_t page) {
  ScrollBar& bar = sbar(control);
  bar.minimum = minimum;
  // std::clamp needs ordered bounds, so a maximum below the minimum is raised to it. Narrowing
  // 0..100 to 0..50 moves position 80 to 50.
  bar.maximum = std::max(minimum, maximum);
  bar.page = page;
  bar.position = std::clamp(bar.position, bar.minimum, bar.maximum);
}

void CDrawWindow::sbar_set_pos(int32_t control, int32_t position) {
  ScrollBar& bar = sbar(control);
  bar.position = std::clamp(position, bar.minimum, bar.maximum);
}

void CDrawWindow::dwin_get_font_metrics(int32_t& leading, int32_t& ascent, int32_t& descent) const {
  leading = 0;
  // Multiplying before dividing keeps precision: size 12 gives 132 / 10 = 13, while 12 / 10 first
  // would give 11.
  ascent = kAscentPerSize10 * fontSize_ / kReferenceSize;
  descent = kDescentPerSize10 * fontSize_ / kReferenceSize;
}

int32_t CDrawWindow::dwin_get_text_width(const std::string& text) const {
  return kCharacterWidth * static_cast<int32_t>(ZUtils::Utf8ToWide(text).size());
}

void CDrawWindow::dwin_set_clip(const s_rct* clip) {
  hasClip_ = clip != nullptr;
  if (clip != nullptr) clip_ = *clip;
}

bool CDrawWindow::clipped(const s_rct& r) const {
  if (!hasClip_) return false;
  s_rct inside;
  // Sorts the corners and adds one pixel: a line from (0, 5) to (10, 5) has no height and would
  // otherwise count as empty under any clip. Here it spans 0..11 by 5..6. A figure partly inside
  // the clip is recorded whole.
  const s_rct box = rect_set(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right) + 1,
                             std::max(r.top, r.bottom) + 1);
  return !rect_intersect(box, clip_, inside);
}

void CDrawWindow::dwin_draw_rect(const s_rct& rect) {
  if (clipped(rect)) return;
  drawing_.push_back(DrawOp{DrawOp::Kind::Rect, rect, pen_, brush_, {}, 0, 0, mode_});
}

void CDrawWindow::dwin_draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const s_rct line = rect_set(x1, y1, x2, y2);
  if (clipped(line)) return;
  drawing_.push_back(DrawOp{DrawOp::Kind::Line, line, pen_, brush_, {}, 0, 0, mode_});
}

void CDrawWindow::dwin_draw_text(int32_t x, int32_t y, const std::string& text) {
  int32_t leading = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  dwin_get_font_metrics(leading, ascent, descent);
  const s_rct corner = rect_set(x, y, x + dwin_get_text_width(text), y + ascent + descent);
  if (clipped(corner)) return;
  drawing_.push_back(DrawOp{DrawOp::Kind::Text, corner, pen_, brush_, text, fontSize_, fontStyle_, mode_});
}

void CDrawWindow::dwin_invalidate_rect(const s_rct* rect) {
  const s_rct whole = vobj_get_client_rect();
  win_dispatch_event(kDrawEventUpdate, rect != nullptr ? rect : &whole);
}

}  // namespace LEGACYUIBRIDGE
