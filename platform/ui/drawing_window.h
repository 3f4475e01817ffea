#pragma once
// The drawing target of the window toolkit (a printer page, a window's
// client area): pen, brush, font, clipping, and lines, rectangles and texts
// in device units. Headless nothing is rasterised: every operation is
// recorded in order, so a front end can replay it and a test can read it.

#include <cstdint>
#include <string>
#include <vector>

namespace LEGACYUIBRIDGE {

struct DeviceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const DeviceRect&) const = default;
};

enum class TextAlign { Left, Right };

struct DrawOperation {
  enum Kind { Tools, Pen, Brush, Font, Clip, Rect, Line, Text } kind = Line;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t width = 0;     // pen width; font size
  int32_t pattern = 0;   // pen or brush pattern; font style
  uint32_t colour = 0;
  std::string text;      // UTF-8
  TextAlign align = TextAlign::Left;
};

class CDrawingWindow {
 public:
  struct Font {
    int32_t size = 0;
    int32_t style = 0;
  };

  uint32_t dwin_get_draw_ctools() const { return toolsColour_; }
  void dwin_set_draw_ctools(uint32_t colour);
  void dwin_set_cpen(int32_t width, int32_t pattern, uint32_t colour);
  void dwin_set_cbrush(int32_t pattern, uint32_t colour);
  // Sets the font and returns the one before.
  Font dwin_set_font(Font font);
  void dwin_set_clip(const DeviceRect& rect);
  void dwin_draw_rect(const DeviceRect& rect);
  // The pen's position, from which the next line starts.
  void dwin_draw_set_pos(int32_t x, int32_t y);
  void dwin_draw_line(int32_t x, int32_t y);
  // A text at the pen's position, aligned to it.
  void dwin_draw_text(const std::string& text, TextAlign align);

  const std::vector<DrawOperation>& Operations() const { return operations_; }
  const Font& CurrentFont() const { return font_; }

 private:
  uint32_t toolsColour_ = 0;
  Font font_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  std::vector<DrawOperation> operations_;
};

}  // namespace LEGACYUIBRIDGE
