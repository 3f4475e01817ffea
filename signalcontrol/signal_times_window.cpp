/*
 * Shows the signal-times history as a scrolling chart, with the newest step at the right edge and
 * a legend at the left. Window events enter through win_eh, which finds the controller's data and
 * passes on to layout, scrollbars, painting or mouse measuring. Layout fills the shared metrics
 * and the cached sizes in tagSZPDaten, and painting and scrollbars depend on these, so layout must
 * run first. During a run the recorder reports new steps, which marks the newest column for
 * repainting and adjusts the horizontal scrollbar.
 */
#include "signalcontrol/signal_times_window.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "services/execution_mode.h"
#include "services/run_state.h"
#include "signalcontrol/controller_start.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/controller_protocol.h"
#include "signalcontrol/macro_replay.h"
#include "simdata/detector_sim_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>

namespace zolvan::signalcontrol {
namespace {

using namespace LEGACYUIBRIDGE;

constexpr const char* kModule = "lsagraph";
constexpr int32_t kRed = 1;
constexpr int32_t kRedAmber = 2;
constexpr int32_t kGreen = 3;
constexpr int32_t kAmber = 4;
constexpr int32_t kFlashingAmber = 7;
constexpr int32_t kFlashingRed = 8;
constexpr int32_t kFlashingGreen = 9;
constexpr int32_t kAlternatingRedGreen = 10;
constexpr int32_t kGreenAmber = 11;
constexpr int32_t kUserMove = 4712;

// Owns the open windows, keyed by controller address, so erasing an entry destroys its window. Raw
// pointers given out elsewhere are valid until then.
std::map<const CSignalController*, std::unique_ptr<CDrawWindow>>& windows() {
  static std::map<const CSignalController*, std::unique_ptr<CDrawWindow>> w;
  return w;
}

// Last positions handled by win_eh, used to skip a redraw when a scroll event brings no change.
// One pair serves the windows together and is zeroed when a window is created.
int32_t gScrollH = 0;  // remembered positions
int32_t gScrollV = 0;

// The window carries its controller as user data, and the history is looked up anew on each call.
// A null result makes win_eh ignore the event, for instance when the controller has no display
// record.
tagSZPDaten* dataOf(CDrawWindow* window) {
  if (window == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, "GetSZPData");
    return nullptr;
  }
  const auto* sc = static_cast<const CSignalController*>(window->vobj_get_data());
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  SignalControllerDisplayData* record = display != nullptr && sc != nullptr ? display->GetControllerData(*sc) : nullptr;
  return record != nullptr ? &record->signalTimes : nullptr;
}

CDrawWindow* windowOf(const tagSZPDaten& data) { return static_cast<CDrawWindow*>(data.window); }

// Chart edges in client pixels. Step columns are counted leftwards from chartRight, and the time
// axis fills the band from axis down to chartBottom.
struct Geometry {
  int32_t chartLeft = 0;
  int32_t chartRight = 0;
  int32_t chartBottom = 0;
  int32_t axis = 0;
};

// The cached sizes may still be -1, meaning not computed, so they are clamped to 0 before use.
// With chartBottom 400 and a row height of 16 the axis lies at 376.
Geometry geometry(const tagSZPDaten& data, const CDrawWindow& w) {
  const SignalTimesMetrics& m = GetSignalTimesMetrics();
  const s_rct client = w.vobj_get_client_rect();
  Geometry g;
  g.chartLeft = std::max<int32_t>(data.legendWidth, 0);
  g.chartRight = client.right - std::max<int32_t>(data.vScrollWidth, 0);
  g.chartBottom = client.bottom - std::max<int32_t>(data.hScrollHeight, 0);
  g.axis = g.chartBottom - static_cast<int32_t>(1.5 * m.rowHeight);
  return g;
}

// Must run again whenever a scrollbar, the legend or the client size changes. With a client bottom
// of 400, no horizontal bar and rows of 16 pixels, (400 - 24) / 16 gives 23 whole rows. A chart
// 684 pixels wide with 4-pixel steps gives 171 steps.
void recomputeVisible(tagSZPDaten& data, const CDrawWindow& w) {
  const SignalTimesMetrics& m = GetSignalTimesMetrics();
  const s_rct client = w.vobj_get_client_rect();
  const Geometry g = geometry(data, w);
  data.visibleRows = std::max(
      0, static_cast<int32_t>((client.bottom - std::max<int32_t>(data.hScrollHeight, 0) - 1.5 * m.rowHeight) /
                              m.rowHeight));
  data.visibleSteps = std::max(0, (g.chartRight - g.chartLeft) / m.stepWidth);
}

// Pen and brush take the same colour, so the rectangle has no visible frame. Both stay selected
// for later drawing.
void fill(CDrawWindow& w, const s_rct& r, uint32_t colour) {
  w.dwin_set_cpen(s_cpen{1, kPatternSolid, 0, colour});
  w.dwin_set_cbrush(s_cbrush{kPatternSolid, colour});
  w.dwin_draw_rect(r);
}

// The hollow brush leaves the background painted before it visible. The rectangle is passed by
// value, so raising its bottom does not alter the caller's run.
void outline(CDrawWindow& w, s_rct r, uint32_t colour, bool raiseBottom) {
  if (raiseBottom) r.bottom -= 1;
  w.dwin_set_cpen(s_cpen{1, kPatternSolid, 0, colour});
  w.dwin_set_cbrush(s_cbrush{kPatternHollow, colour});
  w.dwin_draw_rect(r);
}

void middleLine(CDrawWindow& w, const s_rct& r, uint32_t colour) {
  // The run's top already lies 2 pixels below the row's top, and subtracting 2 here puts the line
  // at half the row height. A row at 32 with height 16 has its run at 34 and its line at 40.
  const int32_t y = r.top + GetSignalTimesMetrics().rowHeight / 2 - 2;
  w.dwin_set_cpen(s_cpen{2, kPatternSolid, 0, colour});
  w.dwin_draw_line(r.right, y, r.left, y);
}

void zeichne_signalbild(CDrawWindow& w, int32_t state, const s_rct& run) {
  // Grey comes first because several states below add just a line or an outline and rely on this
  // ground, which also covers what was painted here before.
  fill(w, run, kColourLightGrey);
  switch (state) {
    case kRed: middleLine(w, run, kColourRed); break;
    case kRedAmber:
      fill(w, run, kColourYellow);
      middleLine(w, run, kColourRed);
      break;
    case kGreen: fill(w, run, kColourGreen); break;
    case kAmber: fill(w, run, kColourYellow); break;
    // The value that group rows are filled with before recording. It stays grey and must not reach
    // the assertion below.
    case 5: break;
    case kFlashingAmber: outline(w, run, kColourYellow, false); break;
    case kFlashingRed: outline(w, run, kColourRed, true); break;
    case kFlashingGreen: outline(w, run, kColourGreen, true); break;
    case kAlternatingRedGreen:
      outline(w, run, kColourGreen, true);
      middleLine(w, run, kColourRed);
      break;
    case kGreenAmber:
      fill(w, run, kColourYellow);
      middleLine(w, run, kColourGreen);
      break;
    default: ZUtils::PostAssert(kModule, __LINE__, "zeichne_signalbild"); break;
  }
}

void zeichne_detektor(CDrawWindow& w, int32_t state, const s_rct& run) {
  // The grey ground is the whole picture for positions with nothing recorded. The free states add
  // a thin centre line, the others cover it with a colour.
  fill(w, run, kColourLightGrey);
  switch (state) {
    case kDetNothing: break;
    case kDetFree:
    case kDetFreeRear: {
      const int32_t y = (run.top + run.bottom) / 2;
      w.dwin_set_cpen(s_cpen{1, kPatternSolid, 0, kColourBlack});
      w.dwin_draw_line(run.right, y, run.left, y);
      break;
    }
    case kDetOccupied:
    case kDetOccupiedFront: fill(w, run, kColourBlue); break;
    case kDetOccupiedPassed:
    case kDetFreePassed: fill(w, run, kColourCyan); break;
    default: ZUtils::PostAssert(kModule, __LINE__, "zeichne_detektor"); break;
  }
}

// One decimal appears just when the controller switches more than once a second and the value is
// not whole: at frequency 10, 12.3 gives "12.3" and 12.0 gives "12".
std::string secondText(const tagSZPDaten& data, float value) {
  char buffer[32];
  const bool whole = std::floor(value) == value;
  std::snprintf(buffer, sizeof buffer, "%.*f", data.switchingFrequency == 1 || whole ? 0 : 1,
                static_cast<double>(value));
  return buffer;
}

// The cycle seconds at which a green run begins and after which it ends.
void zeichne_schaltzeiten(CDrawWindow& w, const tagSZPDaten& data, const s_rct& run, int32_t c, int32_t cEnd,
                          const Geometry& g, int32_t hpos) {
  // Switches to style 0 for the times and back to style 1 at the end, the style that layout sets
  // and other text relies on.
  w.dwin_set_font_style(0);
  w.dwin_set_cpen(s_cpen{1, kPatternSolid, 0, kColourBlack});
  auto at = [&](int32_t back) {
    // Without the extra -1 that drawRuns has, this reads one step newer than the column asked for.
    // With writeIndex 100, hpos 0, c 3 and cEnd 8, green fills positions 92 to 96: at(8) is 92,
    // the first green step, and at(3) is 97, the first step after it.
    const int32_t k = ((data.writeIndex - hpos - back) % kSignalTimesSteps + kSignalTimesSteps) % kSignalTimesSteps;
    return data.cycleSeconds[static_cast<std::size_t>(k)];
  };
  // A run that touches a chart edge may go on beyond it, so its switching time there is unknown
  // and is left out. Negative seconds mark empty positions.
  if (run.left != g.chartLeft && at(cEnd) >= 0.0f) w.dwin_draw_text(run.left, run.top - 2, secondText(data, at(cEnd)));
  if (run.right != g.chartRight && at(c) >= 0.0f) {
    const std::string text = secondText(data, at(c));
    w.dwin_draw_text(run.right - w.dwin_get_text_width(text), run.top - 2, text);
  }
  w.dwin_set_font_style(1);
}

// Null means that the row has no state history, and drawRow then looks for it among the value
// rows. Groups are found by address, ports by number.
const SignalTimesRow* historyOf(const tagSZPDaten& data, const SignalTimesRowSpec& row) {
  if (row.typeCode == kColumnSignalGroup) {
    for (const auto& [group, states] : data.groups)
      if (group == row.group) return states.get();
    return nullptr;
  }
  if (row.typeCode != kColumnDetector && row.typeCode != kColumnPTCallingPoint) return nullptr;
  const auto& rows = row.typeCode == kColumnDetector ? data.detectors : data.ptCallingPoints;
  auto it = rows.find(row.number);
  return it != rows.end() ? it->second.get() : nullptr;
}

// A run of controller values: grey, then the format's fill, middle line and
// border where it gives those colours.
void DrawValueCell(CDrawWindow& w, const s_rct& run, const SignalTimesColours& colours) {
  fill(w, run, kColourLightGrey);
  if (colours.fill != kWTTNoColour) fill(w, run, colours.fill);
  if (colours.line != kWTTNoColour) {
    const int32_t y = run.top + GetSignalTimesMetrics().rowHeight / 2 - 2;
    w.dwin_set_cpen(s_cpen{2, kPatternSolid, 0, colours.line});
    w.dwin_draw_line(run.right - 1, y, run.left + 1, y);
  }
  if (colours.border != kWTTNoColour) {
    w.dwin_set_cpen(s_cpen{2, kPatternSolid, 0, colours.border});
    // The border consists of a top and a bottom line without vertical sides. It is inset by one
    // pixel because the pen is two pixels wide.
    w.dwin_draw_line(run.right - 1, run.top + 1, run.left + 1, run.top + 1);
    w.dwin_draw_line(run.left + 1, run.bottom - 1, run.right - 1, run.bottom - 1);
  }
}

// Draws a row's ring as runs of equal entries from the newest step at the
// right; `draw` (run, first column, end column) draws one run.
template <class Entries, class Draw>
void drawRuns(const tagSZPDaten& data, const Entries& entries, int32_t y, const Geometry& g, int32_t hpos,
              const Draw& draw) {
  const SignalTimesMetrics& m = GetSignalTimesMetrics();
  auto entry = [&](int32_t c) {
    // Column 0 is the newest step when hpos is 0. Adding the ring size before the second remainder
    // keeps the index positive: writeIndex 2 and c 5 give -4, hence 4996.
    const int32_t k = ((data.writeIndex - 1 - c - hpos) % kSignalTimesSteps + kSignalTimesSteps) % kSignalTimesSteps;
    return entries[static_cast<std::size_t>(k)];
  };
  int32_t c = 0;
  // Stops at the chart's left edge or after one full turn of the ring. The inner search may pass
  // the left edge, and the rectangle is then cut off at chartLeft.
  while (c < kSignalTimesSteps && g.chartRight - c * m.stepWidth > g.chartLeft) {
    const auto v = entry(c);
    int32_t cEnd = c + 1;
    while (cEnd < kSignalTimesSteps && entry(cEnd) == v) ++cEnd;
    // With chartRight 784 and 4-pixel steps, columns 3 up to 8 cover x from 752 to 772. The 2
    // pixels left free above and below separate neighbouring rows.
    const s_rct run = rect_set(std::max(g.chartLeft, g.chartRight - cEnd * m.stepWidth), y + 2,
                               g.chartRight - c * m.stepWidth, y + m.rowHeight - 2);
    draw(v, run, c, cEnd);
    c = cEnd;
  }
}

void drawRow(CDrawWindow& w, const tagSZPDaten& data, const SignalTimesRowSpec& row, int32_t y, const Geometry& g,
             int32_t hpos) {
  // Nothing is painted, but the caller still advances by a row height, so the gap stays in the
  // chart.
  if (row.typeCode == kColumnBlank) return;
  if (const SignalTimesRow* states = historyOf(data, row)) {
    drawRuns(data, *states, y, g, hpos, [&](int32_t v, const s_rct& run, int32_t c, int32_t cEnd) {
      if (row.typeCode == kColumnSignalGroup) {
        zeichne_signalbild(w, v, run);
        // Drawn after the green area so that the numbers lie on top of it.
        if (v == kGreen) zeichne_schaltzeiten(w, data, run, c, cEnd, g, hpos);
      } else {
        zeichne_detektor(w, v, run);
      }
    });
    return;
  }
  // The index is the row's position in the table configuration, the same key under which the build
  // stored the value rows.
  auto it = data.values.find(row.index);
  if (it == data.values.end()) return;
  drawRuns(data, *it->second.colours, y, g, hpos,
           [&](const SignalTimesColours& v, const s_rct& run, int32_t, int32_t) { DrawValueCell(w, run, v); });
}

// Walks back from the newest visible step until an unrecorded position or the left edge. The
// metrics are not const here because the last labelled second is kept in them.
void DrawTimeAxis(CDrawWindow& w, tagSZPDaten& data, const Geometry& g) {
  SignalTimesMetrics& m = GetSignalTimesMetrics();
  const s_rct chart = rect_set(g.chartLeft, 0, g.chartRight, g.chartBottom);
  w.dwin_set_clip(&chart);
  w.dwin_set_cpen(s_cpen{1, kPatternSolid, 0, kColourBlack});
  w.dwin_set_cbrush(s_cbrush{kPatternSolid, kColourLightGrey});
  w.dwin_draw_rect(rect_set(g.chartLeft, g.axis, g.chartRight, g.chartBottom));
  w.dwin_draw_line(g.chartLeft, g.axis, g.chartRight, g.axis);
  const int32_t hpos = w.sbar(1).visible ? w.sbar(1).position : 0;
  int32_t k = ((data.writeIndex - hpos - 1) % kSignalTimesSteps + kSignalTimesSteps) % kSignalTimesSteps;
  for (int32_t i = 1;; ++i) {
    const float second = data.cycleSeconds[static_cast<std::size_t>(k)];
    if (second == -1.0f) break;
    // The mark sits at the left edge of the step's column: i is 1 for the newest step, which puts
    // it one step width inside the chart.
    const int32_t x = g.chartRight - i * m.stepWidth;
    // Fractional seconds get no mark. Second 30 can have a long mark with a label, 25 gets a short
    // one, and 30.5 or 27 get none.
    if (std::floor(second) == second) {
      const auto t = static_cast<int64_t>(second);
      if (t % 10 == 0 && second != m.lastLabelledSecond) {
        w.dwin_draw_line(x, g.axis, x, g.axis + m.rowHeight / 2);
        char label[32];
        std::snprintf(label, sizeof label, "%.0f   ", static_cast<double>(second));
        w.dwin_draw_text(x - w.dwin_get_text_width(label) / 2, g.axis + m.rowHeight / 2, label);
        m.lastLabelledSecond = second;
      } else if (t % 5 == 0) {
        w.dwin_draw_line(x, g.axis, x, g.axis + m.rowHeight / 4);
      }
    }
    k = k == 0 ? kSignalTimesSteps - 1 : k - 1;
    if (x <= g.chartLeft) break;
  }
  w.dwin_set_clip(nullptr);
}

// Paints in layers: background, legend, time axis, then rows. The update rectangle decides whether
// the legend is drawn, while the axis and rows are gone through in full under a clip to the chart.
void RedrawSZPWindow(CDrawWindow& w, tagSZPDaten& data, const s_rct& update) {
  const SignalTimesMetrics& m = GetSignalTimesMetrics();
  const Geometry g = geometry(data, w);
  w.dwin_set_cpen(s_cpen{1, kPatternSolid, 0, kColourBlack});
  w.dwin_set_cbrush(s_cbrush{kPatternSolid, kColourLightGrey});
  w.dwin_draw_rect(update);
  const std::vector<SignalTimesRowSpec> rows = SignalTimesRows(data);
  const int32_t firstRow = w.sbar(2).visible ? w.sbar(2).position : 0;
  s_rct legend;
  if (data.legendWidth > 0 && rect_intersect(rect_set(0, 0, data.legendWidth, g.chartBottom), update, legend)) {
    const s_rct box = rect_set(0, 0, data.legendWidth, g.chartBottom);
    w.dwin_set_clip(&box);
    w.dwin_draw_rect(box);
    w.dwin_set_cpen(s_cpen{2, kPatternSolid, 0, kColourBlack});
    w.dwin_draw_line(data.legendWidth - 1, 0, data.legendWidth - 1, g.chartBottom);
    int32_t y = 0;
    for (std::size_t r = static_cast<std::size_t>(firstRow); r < rows.size(); ++r) {
      // A row needs its own height above the axis band of 1.5 rows. With chartBottom 400 and rows
      // of 16 the last start is 360, and that row ends exactly at the axis, 376.
      if (y > g.chartBottom - 2.5 * m.rowHeight) break;
      const std::string text = get_sigtimetbl_legende_string(data, rows[r]);
      if (!text.empty()) w.dwin_draw_text(data.legendWidth - m.stepWidth - w.dwin_get_text_width(text), y - m.descent, text);
      // Advances for empty texts too, which keeps the legend level with the chart rows drawn
      // below.
      y += m.rowHeight;
    }
    w.dwin_set_clip(nullptr);
  }
  if (g.chartRight <= g.chartLeft) return;
  DrawTimeAxis(w, data, g);
  const s_rct chart = rect_set(g.chartLeft, 0, g.chartRight, g.chartBottom);
  // Set again because DrawTimeAxis removes the clip before it returns.
  w.dwin_set_clip(&chart);
  const int32_t hpos = w.sbar(1).visible ? w.sbar(1).position : 0;
  int32_t y = 0;
  for (std::size_t r = static_cast<std::size_t>(firstRow); r < rows.size(); ++r) {
    // Must match the legend's stop condition, or one side would show a row that the other lacks.
    if (y > g.chartBottom - 2.5 * m.rowHeight) break;
    drawRow(w, data, rows[r], y, g, hpos);
    y += m.rowHeight;
  }
  w.dwin_set_clip(nullptr);
}

void UpdateSignalTimesVScrollbar(CDrawWindow& w, tagSZPDaten& data) {
  const auto n = static_cast<int32_t>(SignalTimesRows(data).size());
  const int32_t v = data.visibleRows;
  if (v >= n) {
    if (w.sbar(2).visible) {
      // Back to the first row before hiding, since without a scrollbar the rows are drawn from row
      // 0. The freed width then makes room for more steps, hence the recomputation.
      w.sbar_set_pos(2, 0);
      w.vobj_set_visible(2, false);
      data.vScrollWidth = 0;
      recomputeVisible(data, w);
    }
    return;
  }
  // The position is the first row shown: 30 rows with 23 visible give a range of 0 to 7.
  w.sbar_set_range(2, 0, std::max(n - v, 0), v);
  w.vobj_set_visible(2, true);
  data.vScrollWidth = static_cast<int16_t>(w.sbar(2).thickness);
  recomputeVisible(data, w);
}

// Compares the recorded steps with those that fit and runs after each recorded step. If both are
// equal, a hidden bar stays hidden and a visible one stays visible.
void UpdateSignalTimesHScrollbar(CDrawWindow& w, tagSZPDaten& data) {
  const int32_t s = data.visibleSteps;
  const int32_t r = data.recordedCount;
  if (w.sbar(1).visible) {
    if (r < s) {
      w.vobj_set_visible(1, false);
      data.hScrollHeight = 0;
      w.dwin_invalidate_rect(nullptr);
    } else {
      // The range grows with the recording: 1000 steps with 171 visible can be scrolled back by
      // 829.
      w.sbar_set_range(1, 0, std::max(r - s, 0), s);
    }
  } else if (s < r) {
    w.vobj_set_visible(1, true);
    w.sbar_set_range(1, 0, std::max(r - s, 0), s);
    // The bar takes height from the chart, so fewer rows may fit. The visible counts are therefore
    // renewed before the vertical scrollbar is checked.
    data.hScrollHeight = static_cast<int16_t>(w.sbar(1).thickness);
    recomputeVisible(data, w);
    UpdateSignalTimesVScrollbar(w, data);
    w.dwin_invalidate_rect(nullptr);
  }
}

// Measuring a duration with the mouse: the step columns under the press and
// under the mouse, marked by lines drawn in XOR (drawn twice, they vanish).
struct Measuring {
  bool active = false;
  int32_t start = 0;
  int32_t current = 0;
  int32_t y = 0;
  // The drawing tools in use before the press, put back at the release.
  DrawTools saved;
};
Measuring gMeasuring;

// Rounds to the nearest column edge, counted from the right. With chartRight 784 and 4-pixel
// steps, x 773 gives (2 + 11) / 4 = 3, the edge at 772.
int32_t StepIndexAtX(const Geometry& g, int32_t x) {
  const int32_t step = GetSignalTimesMetrics().stepWidth;
  return (step / 2 + g.chartRight - x) / step;
}

// Expects the XOR tools to be selected. Calling it again with the same a and b and unchanged
// geometry removes the lines.
void DrawMeasureLines(CDrawWindow& w, const tagSZPDaten& data, int32_t a, int32_t b) {
  const Geometry g = geometry(data, w);
  const int32_t step = GetSignalTimesMetrics().stepWidth;
  const s_rct client = w.vobj_get_client_rect();
  w.dwin_draw_line(g.chartRight - a * step, g.chartBottom, g.chartRight - a * step, client.top);
  // Skipped when both columns coincide, because a second XOR line would erase the first.
  if (b != a) w.dwin_draw_line(g.chartRight - b * step, g.chartBottom, g.chartRight - b * step, client.top);
  // Keeps the division below away from 0. A distance of 25 columns at frequency 10 reads "2.5 s".
  const int32_t frequency = std::max(data.switchingFrequency, 1);
  char text[48];
  std::snprintf(text, sizeof text, "%.*f s    ", frequency != 1 ? 1 : 0,
                static_cast<double>(std::abs(b - a)) / frequency);
  w.dwin_draw_text(client.left, g.chartBottom - 20, text);
}

// Measuring works while nothing runs on its own: no simulation or test run
// running continuously.
bool measuringAllowed() {
  // Stepping by hand is allowed because the chart stands still between steps. A continuous run
  // would keep repainting under the XOR lines.
  const int32_t mode = run::GetExecutionMode();
  return (!run::IsSimulationRunning() || mode == run::ModeSimulationSingleStep) &&
         (!is_test_run_active() || mode == run::ModeTestRunSingleStep);
}

// Works as two states. While idle, just a plain press has an effect; while active, moves redraw
// the marks, and a release or other mouse event ends the measuring.
void OnSignalTimesMouse(CDrawWindow& w, const tagSZPDaten& data, int32_t type, const s_rct& at, int32_t flags) {
  const Geometry g = geometry(data, w);
  const int32_t x = at.left;
  const int32_t y = at.top;
  if (!gMeasuring.active) {
    if (type != kDrawEventMouseDown || (flags & 0xFF) != 0 || (flags & (kMouseShiftBit | kMouseControlBit)) != 0)
      return;
    // Saved before the XOR tools replace them, since those stay selected across events until the
    // measuring ends.
    gMeasuring.saved = w.dwin_get_tools();
    DrawTools xorTools;
    xorTools.pen = s_cpen{1, kPatternSolid, 0, kColourWhite};
    xorTools.brush = s_cbrush{kPatternSolid, kColourWhite};
    xorTools.mode = kDrawModeXor;
    w.dwin_set_tools(xorTools);
    gMeasuring.start = gMeasuring.current = StepIndexAtX(g, x);
    gMeasuring.y = y;
    gMeasuring.active = true;
    DrawMeasureLines(w, data, gMeasuring.start, gMeasuring.start);
    return;
  }
  if (type == kDrawEventMouseMove) {
    const int32_t b = StepIndexAtX(g, x);
    // Without a change there is nothing to redraw, and skipping it avoids flicker.
    if (b == gMeasuring.current && y == gMeasuring.y) return;
    // The order matters: the old marks are drawn once more to erase them, then the new ones are
    // drawn and remembered for the next erasure.
    DrawMeasureLines(w, data, gMeasuring.start, gMeasuring.current);
    DrawMeasureLines(w, data, gMeasuring.start, b);
    gMeasuring.current = b;
    gMeasuring.y = y;
  } else if (type == kDrawEventMouseUp || type == kDrawEventMouseOther) {
    // Erases the marks while XOR is still selected. The tools are restored afterwards, and a full
    // repaint follows.
    DrawMeasureLines(w, data, gMeasuring.start, gMeasuring.current);
    w.dwin_set_tools(gMeasuring.saved);
    gMeasuring.active = false;
    w.dwin_invalidate_rect(nullptr);
  }
}

// The meaning of rect and position depends on the event: the area to paint for an update, the
// mouse point and flags for mouse events, the new position for scrolling.
long win_eh(CDrawWindow* w, int32_t type, const s_rct* rect, int32_t position) {
  tagSZPDaten* data = dataOf(w);
  if (data == nullptr) return 0;
  switch (type) {
    case kDrawEventCreate:
      // From here on the recorder and the layout reach the window through this pointer. Both do
      // nothing while it is null.
      data->window = w;
      gScrollH = gScrollV = 0;
      // Bar sizes and visibility are settled before the layout, which derives the visible rows and
      // steps from them. The scrollbars are then fitted to that result.
      data->vScrollWidth = 0;
      data->hScrollHeight = 0;
      w->vobj_set_visible(1, false);
      w->vobj_set_visible(2, false);
      CalcSignalTimesLayout(*data);
      UpdateSignalTimesVScrollbar(*w, *data);
      UpdateSignalTimesHScrollbar(*w, *data);
      break;
    case kDrawEventDestroy:
      // Cleared so that later steps of the run do not touch a destroyed window. A measuring in
      // progress is dropped with it.
      data->window = nullptr;
      gMeasuring.active = false;
      break;
    case kDrawEventSize:
      recomputeVisible(*data, *w);
      UpdateSignalTimesVScrollbar(*w, *data);
      UpdateSignalTimesHScrollbar(*w, *data);
      w->dwin_invalidate_rect(nullptr);
      break;
    case kDrawEventUpdate:
      if (rect != nullptr) RedrawSZPWindow(*w, *data, *rect);
      break;
    case kDrawEventVScroll:
      if (position != gScrollV) {
        gScrollV = position;
        // The painting code reads the position back from the scrollbar, so it must be stored there
        // before the repaint.
        w->sbar_set_pos(2, position);
        w->dwin_invalidate_rect(nullptr);
      }
      break;
    case kDrawEventHScroll:
      if (position != gScrollH) {
        gScrollH = position;
        w->sbar_set_pos(1, position);
        w->dwin_invalidate_rect(nullptr);
      }
      break;
    case kDrawEventUser:
      // The one user event expected needs no action; other values are reported.
      if (position != kUserMove) ZUtils::PostAssert(kModule, __LINE__, "win_eh");
      break;
    case kDrawEventMouseDown:
    case kDrawEventMouseUp:
    case kDrawEventMouseMove:
    case kDrawEventMouseOther:
      if (rect != nullptr && measuringAllowed()) OnSignalTimesMouse(*w, *data, type, *rect, position);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// One instance shared by the windows, filled by CalcSignalTimesLayout and read during painting.
SignalTimesMetrics& GetSignalTimesMetrics() {
  static SignalTimesMetrics m;
  return m;
}

std::vector<SignalTimesRowSpec> SignalTimesRows(const tagSZPDaten& data) {
  std::vector<SignalTimesRowSpec> rows;
  const std::vector<SignalOutputElement> elements = data.controller->GetSignalTimesTableConfiguration();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const SignalOutputElement& e = elements[i];
    // Blank elements are included, so i stays equal to the table position that keys data.values.
    rows.push_back({e.config->typeCode, e.number, ZUtils::Utf8ToWide(e.config->shortName), i, e.group});
  }
  return rows;
}

// Prefers the object's own name and falls back to the number when the options ask for it or no
// name is found. A short name "SG" with number 3 gives "SG  3", padded to two digits. An empty
// short name gives an empty legend.
std::string get_sigtimetbl_legende_string(const tagSZPDaten& data, const SignalTimesRowSpec& row) {
  if (row.name.empty()) return {};
  const std::string name = ZUtils::WideToUtf8(row.name);
  const SignalWindowDisplayOptions& options = GetSignalWindowDisplayOptions();
  if (row.typeCode == kColumnSignalGroup && !options.SigTimeTblDisplaySgrNr) {
    if (row.group == nullptr) ZUtils::PostAssert(kModule, __LINE__, "get_sigtimetbl_legende_string");
    else if (!row.group->name.empty()) return name + " " + row.group->name;
  }
  if ((row.typeCode == kColumnDetector || row.typeCode == kColumnPTCallingPoint) && !options.SigTimeTblDisplayDetNr) {
    for (const CDetector& d : data.network->GetManager<CDetector>()) {
      // A detector must belong to this controller as well as have the port, whereas a calling
      // point is matched across the whole network.
      const bool match = d.GetPortNo() == row.number &&
                         (row.typeCode == kColumnDetector ? d.GetSignalControllerKey() == data.controller->GetNo()
                                                          : d.type == simdata::DetectorTypePTCallingPoint);
      if (match) {
        if (!d.name.empty()) return name + " " + d.name;
        // The first match decides, and without a name it falls through to the number.
        break;
      }
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s %2lu", name.c_str(), static_cast<unsigned long>(row.number));
  return text;
}

// Does nothing without an open window, so the history can call it freely. Font style and size are
// set before the metrics are read because the row height comes from them.
void CalcSignalTimesLayout(tagSZPDaten& data) {
  CDrawWindow* w = windowOf(data);
  if (w == nullptr) return;
  SignalTimesMetrics& m = GetSignalTimesMetrics();
  w->dwin_set_font_style(1);
  w->dwin_set_font_size(10);
  int32_t leading = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  w->dwin_get_font_metrics(leading, ascent, descent);
  m.characterWidth = 9;
  m.rowHeight = ascent + descent;
  m.descent = descent;
  // One second takes about 4 pixels: frequency 1 gives 4 per step, 2 gives 2, and 10 would give 0
  // and is raised to 1.
  m.stepWidth = std::max<int32_t>(1, 4 / static_cast<int32_t>(std::max<uint32_t>(GetCommonSwitchingFrequency(), 1)));
  std::size_t n = 0;
  for (const SignalTimesRowSpec& row : SignalTimesRows(data)) {
    const std::string text = get_sigtimetbl_legende_string(data, row);
    if (!text.empty()) n = ZUtils::Utf8ToWide(text).size();  // the last one, not the longest
  }
  // Sized for one spare character plus 2 pixels: 6 characters give 7 * 9 + 2 = 65. Without legend
  // texts the width is 0 and the legend is not drawn.
  data.legendWidth = static_cast<int16_t>(n == 0 ? 0 : (static_cast<int32_t>(n) + 1) * m.characterWidth + 2);
  recomputeVisible(data, *w);
}

// Returns null if the window is already open, unless returnExisting is set. The map keeps
// ownership of the window returned.
CDrawWindow* SZPSigCtrlFensterOeffnen(const CSignalController& controller, bool returnExisting) {
  auto it = windows().find(&controller);
  if (it != windows().end()) return returnExisting ? it->second.get() : nullptr;
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  // Without a display record the event handler would find no data, so no window is created.
  if (display == nullptr || display->GetControllerData(controller) == nullptr) return nullptr;
  char title[96];
  std::snprintf(title, sizeof title,
                ZUtils::WideToUtf8(Translator::GetTranslated(L"LSA %lu Signalzeitenplan")).c_str(),
                static_cast<unsigned long>(controller.GetNo()));
  auto window = std::make_unique<CDrawWindow>(&win_eh, const_cast<CSignalController*>(&controller),
                                              kSignalTimesWindowWidth, kSignalTimesWindowHeight,
                                              ZUtils::Utf8ToWide(title));
  CDrawWindow* raw = window.get();
  windows()[&controller] = std::move(window);
  return raw;
}

// Erasing the map entry destroys the window; a controller without one is left as it is.
void SZPSigCtrlFensterSchliessen(const CSignalController& controller) { windows().erase(&controller); }

void SignalTimesStepRecorded(tagSZPDaten& data) {
  CDrawWindow* w = windowOf(data);
  if (w == nullptr) return;
  const Geometry g = geometry(data, *w);
  const s_rct client = w->vobj_get_client_rect();
  // Covers the newest column and what lies right of it. The lower bound keeps the strip out of the
  // legend when the chart is very narrow.
  const s_rct strip = rect_set(std::max<int32_t>(data.legendWidth, g.chartRight - GetSignalTimesMetrics().stepWidth), 0,
                               client.right, client.bottom);
  w->dwin_invalidate_rect(&strip);
  UpdateSignalTimesHScrollbar(*w, data);
}

}  // namespace zolvan::signalcontrol
