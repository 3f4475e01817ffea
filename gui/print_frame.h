#pragma once
// The frame of a printed page of the network view: a rectangle around the
// printed area, a scale bar with tick marks, and header lines naming the
// simulation second, the input file, the program with its version and the
// simulation's start date and time. Drawn into the drawing target of the
// print settings, in its device units (dots).

#include "platform/ui/drawing_window.h"

#include <cstdint>

namespace zolvan::gui {

inline constexpr double kMillimetresPerInch = 25.4;

struct PrintSettings {
  int16_t resolution = 0;  // dots per inch
  LEGACYUIBRIDGE::CDrawingWindow* window = nullptr;
  LEGACYUIBRIDGE::DeviceRect frame;
};

struct PrintFrameLayout {
  double scaleBarLengthMm = 15.0;
  int16_t ticks = 3;
  double textOffsetMm = 4.5;
  double textIndentMm = 2.0;
  double secondIndentMm = 2.0;
  double verticalFactor = 0.35;
  int32_t penWidth = 3;
};

// Process-wide; nothing in the program prints yet, a front end that prints
// sets them.
PrintSettings& GetPrintSettings();
PrintFrameLayout& GetPrintFrameLayout();

// mm / 25.4 x resolution, truncated; and back.
int32_t MmToDevice(double millimetres);
double DeviceToMm(int32_t units);

// Draws the frame into the print settings' window; nothing without a window
// or with a resolution of 0 or below.
void DrawPrintFrame();

}  // namespace zolvan::gui
