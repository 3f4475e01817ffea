/*
 * Turns drawing calls into a growing list of operations, in call order. Colour, pattern and width
 * are stored with the call that sets them, not with the shapes that follow, so a replay has to
 * carry them forward from entry to entry. Lines and texts instead get absolute coordinates from
 * the tracked position.
 */
#include "platform/ui/drawing_window.h"

namespace LEGACYUIBRIDGE {
namespace {

// A clip, rectangle or line: the operations that need only their corners.
DrawOperation shape(DrawOperation::Kind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawOperation op;
  op.kind = kind;
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  return op;
}

}  // namespace

void CDrawingWindow::dwin_set_draw_ctools(uint32_t colour) {
  toolsColour_ = colour;
  DrawOperation op;
  op.kind = DrawOperation::Tools;
  op.colour = colour;
  operations_.push_back(op);
}

void CDrawingWindow::dwin_set_cpen(int32_t width, int32_t pattern, uint32_t colour) {
  DrawOperation op;
  op.kind = DrawOperation::Pen;
  op.width = width;
  op.pattern = pattern;
  op.colour = colour;
  operations_.push_back(op);
}

void CDrawingWindow::dwin_set_cbrush(int32_t pattern, uint32_t colour) {
  DrawOperation op;
  op.kind = DrawOperation::Brush;
  op.pattern = pattern;
  op.colour = colour;
  operations_.push_back(op);
}

CDrawingWindow::Font CDrawingWindow::dwin_set_font(Font font) {
  // Handed back so that a caller can restore it with a second call, which is recorded as well.
  const Font previous = font_;
  font_ = font;
  DrawOperation op;
  op.kind = DrawOperation::Font;
  op.width = font.size;
  op.pattern = font.style;
  operations_.push_back(op);
  return previous;
}

void CDrawingWindow::dwin_set_clip(const DeviceRect& rect) {
  operations_.push_back(shape(DrawOperation::Clip, rect.left, rect.top, rect.right, rect.bottom));
}

void CDrawingWindow::dwin_draw_rect(const DeviceRect& rect) {
  operations_.push_back(shape(DrawOperation::Rect, rect.left, rect.top, rect.right, rect.bottom));
}

// Moves the position without recording an operation.
void CDrawingWindow::dwin_draw_set_pos(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
}

void CDrawingWindow::dwin_draw_line(int32_t x, int32_t y) {
  // Starts at the old position and then moves it: from (10, 20), lines to (50, 20) and (50, 80)
  // record 10,20 to 50,20 and 50,20 to 50,80.
  operations_.push_back(shape(DrawOperation::Line, x_, y_, x, y));
  x_ = x;
  y_ = y;
}

void CDrawingWindow::dwin_draw_text(const std::string& text, TextAlign align) {
  DrawOperation op;
  op.kind = DrawOperation::Text;
  // Only the anchor is stored; x2 and y2 stay 0 and the position does not advance.
  op.x1 = x_;
  op.y1 = y_;
  op.text = text;
  op.align = align;
  operations_.push_back(op);
}

}  // namespace LEGACYUIBRIDGE
