#pragma once
// Drawing windows of the legacy window toolkit, headless: a window with a
// client rectangle, two scroll bars (control 1 horizontal, control 2
// vertical) and drawing tools. Nothing reaches a screen: every drawing
// operation is recorded in order with the tools it was drawn with, so a test
// or a front end can read what a window shows. An invalidated rectangle is
// handed to the window's handler at once as an update event (type 4).
// Fonts have fixed metrics: every character is 7 pixels wide; size 10 has
// ascent 11 and descent 3.
//
// User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace LEGACYUIBRIDGE {

// Colours: a colour-index byte above 24-bit RGB.
inline constexpr uint32_t kColourBlack = 0x07000000;
inline constexpr uint32_t kColourRed = 0x01FF0000;
inline constexpr uint32_t kColourGreen = 0x0200FF00;
inline constexpr uint32_t kColourBlue = 0x030000FF;
inline constexpr uint32_t kColourCyan = 0x0400FFFF;
inline constexpr uint32_t kColourYellow = 0x06FFFF00;
inline constexpr uint32_t kColourLightGrey = 0x0AC0C0C0;
inline constexpr uint32_t kColourWhite = 0x0BFFFFFF;
inline constexpr uint32_t kNoColour = 4711;

inline constexpr int16_t kPatternHollow = 1;
inline constexpr int16_t kPatternSolid = 2;

// Drawing modes: copy, or XOR (drawn twice, a shape vanishes).
inline constexpr int16_t kDrawModeCopy = 0;
inline constexpr int16_t kDrawModeXor = 2;

struct s_rct {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
};
s_rct rect_set(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The intersection into `out`; false when it is empty.
bool rect_intersect(const s_rct& a, const s_rct& b, s_rct& out);

struct s_cpen {
  int16_t width = 1;
  int16_t pattern = kPatternSolid;
  int16_t style = 0;
  uint32_t colour = kColourBlack;
};
struct s_cbrush {
  int16_t pattern = kPatternSolid;
  uint32_t colour = kColourLightGrey;
};

// One recorded drawing operation.
struct DrawOp {
  enum class Kind { Rect, Line, Text };
  Kind kind = Kind::Rect;
  s_rct rect;            // Rect: the rectangle; Line: from (left, top) to (right, bottom); Text: its corner
  s_cpen pen;
  s_cbrush brush;
  std::string text;      // Text
  int32_t fontSize = 0;  // Text
  int16_t fontStyle = 0;
  int16_t mode = 0;      // the drawing mode: 0 copy, 2 XOR
};

// What a mouse event carries: the handler gets x and y as the left and top
// of its rectangle and the button and the shift (bit 8) and control (bit 9)
// flags as its position.
struct MouseEvent {
  int32_t x = 0;
  int32_t y = 0;
  int32_t button = 0;
  bool shift = false;
  bool control = false;
};
inline constexpr int32_t kMouseShiftBit = 0x100;
inline constexpr int32_t kMouseControlBit = 0x200;

// The drawing tools of a window, saved and restored as a whole.
struct DrawTools {
  s_cpen pen;
  s_cbrush brush;
  int32_t fontSize = 10;
  int16_t fontStyle = 0;
  int16_t mode = 0;
};

class CDrawWindow;
using DrawEventHandler = long (*)(CDrawWindow* window, int32_t eventType, const s_rct* rect, int32_t position);

inline constexpr int32_t kDrawEventCreate = 0;
inline constexpr int32_t kDrawEventDestroy = 1;
inline constexpr int32_t kDrawEventSize = 3;
inline constexpr int32_t kDrawEventUpdate = 4;
inline constexpr int32_t kDrawEventMouseDown = 7;
inline constexpr int32_t kDrawEventMouseUp = 8;
inline constexpr int32_t kDrawEventMouseMove = 9;
inline constexpr int32_t kDrawEventMouseOther = 10;
inline constexpr int32_t kDrawEventVScroll = 17;
inline constexpr int32_t kDrawEventHScroll = 18;
inline constexpr int32_t kDrawEventUser = 26;

// A scroll bar of a drawing window.
struct ScrollBar {
  bool visible = true;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t page = 0;
  int32_t position = 0;
  int32_t thickness = 16;  // pixels of its outer rectangle across the window
};

class CDrawWindow {
 public:
  // Creates the window with its client size and sends the create event.
  CDrawWindow(DrawEventHandler handler, void* userData, int32_t width, int32_t height, std::wstring title);
  // Sends the destroy event.
  ~CDrawWindow();
  CDrawWindow(const CDrawWindow&) = delete;
  CDrawWindow& operator=(const CDrawWindow&) = delete;

  void* vobj_get_data() const { return userData_; }
  s_rct vobj_get_client_rect() const { return rect_set(0, 0, width_, height_); }
  const std::wstring& Title() const { return title_; }
  // A new client size; the size event follows.
  void Resize(int32_t width, int32_t height);
  long win_dispatch_event(int32_t type, const s_rct* rect = nullptr, int32_t position = 0);
  // A mouse event (7 pressed, 8 released, 9 moved, 10 other).
  long SendMouse(int32_t type, const MouseEvent& mouse);

  ScrollBar& sbar(int32_t control) { return control == 1 ? horizontal_ : vertical_; }
  void sbar_set_range(int32_t control, int32_t minimum, int32_t maximum, int32_t page);
  void sbar_set_pos(int32_t control, int32_t position);
  void vobj_set_visible(int32_t control, bool visible) { sbar(control).visible = visible; }

  void dwin_set_cpen(const s_cpen& pen) { pen_ = pen; }
  void dwin_set_cbrush(const s_cbrush& brush) { brush_ = brush; }
  void dwin_set_font_size(int32_t size) { fontSize_ = size; }
  void dwin_set_font_style(int16_t style) { fontStyle_ = style; }
  void dwin_set_draw_mode(int16_t mode) { mode_ = mode; }
  DrawTools dwin_get_tools() const { return DrawTools{pen_, brush_, fontSize_, fontStyle_, mode_}; }
  void dwin_set_tools(const DrawTools& tools);
  void dwin_get_font_metrics(int32_t& leading, int32_t& ascent, int32_t& descent) const;
  int32_t dwin_get_text_width(const std::string& text) const;
  void dwin_set_clip(const s_rct* clip);
  void dwin_draw_rect(const s_rct& rect);
  void dwin_draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void dwin_draw_text(int32_t x, int32_t y, const std::string& text);
  // Null: the whole window. The update event is delivered at once.
  void dwin_invalidate_rect(const s_rct* rect);

  // What was drawn since the last Clear.
  const std::vector<DrawOp>& Drawing() const { return drawing_; }
  void ClearDrawing() { drawing_.clear(); }

 private:
  bool clipped(const s_rct& r) const;
  DrawEventHandler handler_;
  void* userData_;
  int32_t width_;
  int32_t height_;
  std::wstring title_;
  ScrollBar horizontal_;
  ScrollBar vertical_;
  s_cpen pen_;
  s_cbrush brush_;
  int32_t fontSize_ = 10;
  int16_t fontStyle_ = 0;
  int16_t mode_ = 0;
  bool hasClip_ = false;
  s_rct clip_;
  std::vector<DrawOp> drawing_;
};

}  // namespace LEGACYUIBRIDGE
