/*
 * Draws a border, a scale bar with ticks and four text lines into one drawing window, turning
 * millimetres into device dots on the way. The settings and the layout are static objects handed
 * out by reference, so whoever prints fills in window, resolution and frame first and then calls
 * DrawPrintFrame. Colours, pen, brush and font are set before the drawing calls, which pass only
 * geometry or text. The text values are fetched from the simulation clock, the application and the
 * global network at the moment of drawing.
 */
#include "gui/print_frame.h"

#include "services/version_texts.h"
#include "core/message.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"

#include <cmath>
#include <string>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CDrawingWindow;
using LEGACYUIBRIDGE::TextAlign;

constexpr uint32_t kFrameColour = 0x7000000;
constexpr uint32_t kBrushColour = 0xbffffff;
constexpr int32_t kPenPattern = 2;
constexpr int32_t kBrushPattern = 1;
constexpr int32_t kFontSize = 10;
constexpr int32_t kFontStyle = 0;
// The limit counts UTF-8 bytes, not characters, so a line with umlauts reaches it sooner.
constexpr std::size_t kMaxLineLength = 255;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

std::string line(const std::wstring& text) {
  std::string utf8 = ZUtils::WideToUtf8(text);
  if (utf8.size() > kMaxLineLength) utf8.resize(kMaxLineLength);
  return utf8;
}

// "YYYY-MM-DD HH:MM:SS" of the simulation's start.
std::wstring startDateAndTime() {
  const CNetwork* network = GetGlobalNetwork();
  if (!network) return {};
  const CSimulation& simulation = network->GetSimulation();
  // Casting infinity or NaN to an integer is undefined in C++, so a non-finite start counts as
  // midnight.
  const double start = std::isfinite(simulation.startTm) ? simulation.startTm : 0.0;
  const long seconds = static_cast<long>(start);
  // A start of 27045.9 was cut to 27045 seconds and gives 7 hours, 1845 / 60 = 30 minutes and 45
  // seconds, shown as 07:30:45.
  const ZMessaging::Message4<std::string, long, long, long> text(
      false, L"%s %02ld:%02ld:%02ld", simulation.startDate, seconds / kSecondsPerHour,
      (seconds % kSecondsPerHour) / kSecondsPerMinute, seconds % kSecondsPerMinute);
  return text.Get();
}

}  // namespace

PrintSettings& GetPrintSettings() {
  static PrintSettings settings;
  return settings;
}

PrintFrameLayout& GetPrintFrameLayout() {
  static PrintFrameLayout layout;
  return layout;
}

int32_t MmToDevice(double millimetres) {
  // At 600 dots per inch, 2.0 mm gives 47.24 and so 47 dots; converting back yields about 1.99 mm.
  return static_cast<int32_t>(millimetres / kMillimetresPerInch * GetPrintSettings().resolution);
}

double DeviceToMm(int32_t units) {
  const int16_t resolution = GetPrintSettings().resolution;
  // The check keeps an unset resolution from dividing by zero.
  return resolution > 0 ? units * kMillimetresPerInch / resolution : 0.0;
}

void DrawPrintFrame() {
  const PrintSettings& settings = GetPrintSettings();
  const PrintFrameLayout& layout = GetPrintFrameLayout();
  CDrawingWindow* window = settings.window;
  if (!window || settings.resolution <= 0) return;
  const LEGACYUIBRIDGE::DeviceRect& frame = settings.frame;

  window->dwin_set_draw_ctools(kFrameColour);
  window->dwin_set_cpen(layout.penWidth, kPenPattern, kFrameColour);
  window->dwin_set_cbrush(kBrushPattern, kBrushColour);
  const CDrawingWindow::Font previousFont = window->dwin_set_font({kFontSize, kFontStyle});

  window->dwin_set_clip(frame);
  window->dwin_draw_rect(frame);

  // The scale bar lies along the bottom part of the frame; its ticks stand
  // at every spacing back from its end.
  const double barStartMm = layout.textIndentMm;
  const double barEndMm = barStartMm + layout.scaleBarLengthMm;
  // Device y grows downwards: for a frame from 0 to 1000 and a factor of 0.35 the bar lies at 1000
  // - 350 = 650.
  const int32_t barY =
      frame.bottom - static_cast<int32_t>(std::lround(layout.verticalFactor * (frame.bottom - frame.top)));
  const int32_t tickHeight = MmToDevice(layout.secondIndentMm);
  if (layout.ticks > 0) {
    // With the default layout the bar runs from 2 to 17 mm and the spacing is 5 mm, so ticks stand
    // at 12, 7 and 2 mm; the far end gets none. The test above keeps zero ticks out of this
    // division.
    const double spacingMm = layout.scaleBarLengthMm / layout.ticks;
    for (int i = 1; i <= layout.ticks; ++i) {
      const int32_t x = frame.left + MmToDevice(barEndMm - i * spacingMm);
      window->dwin_draw_set_pos(x, barY);
      window->dwin_draw_line(x, barY - tickHeight);
    }
  }
  window->dwin_draw_set_pos(frame.left + MmToDevice(barStartMm), barY);
  window->dwin_draw_line(frame.left + MmToDevice(barEndMm), barY);

  const double second = run::SimulationSecond();
  const std::wstring lines[] = {
      ZMessaging::Message2<std::wstring, double>(false, L"%s: %.1f",
                                                 Translator::GetTranslated(std::wstring(L"Simulationszeit")), second)
          .Get(),
      ZMessaging::Message2<std::wstring, std::string>(false, L"%s: %s.inp",
                                                      Translator::GetTranslated(std::wstring(L"Datei")),
                                                      app::GetInputPrefix())
          .Get(),
      ZMessaging::Message2<std::wstring, std::string>(
          false, L"%s %s", Translator::GetTranslated(ZUtils::Utf8ToWide(app::GetProgramName())),
          app::FormatVersionText())
          .Get(),
      startDateAndTime(),
  };
  const int32_t textX = frame.left + MmToDevice(layout.textIndentMm + layout.secondIndentMm);
  for (std::size_t k = 0; k < std::size(lines); ++k) {
    // By default the four lines stand 4.5, 9, 13.5 and 18 mm below the top of the frame.
    window->dwin_draw_set_pos(textX, frame.top + MmToDevice(layout.textOffsetMm * static_cast<double>(k + 1)));
    window->dwin_draw_text(line(lines[k]), TextAlign::Left);
  }

  window->dwin_set_font(previousFont);
}

}  // namespace zolvan::gui
