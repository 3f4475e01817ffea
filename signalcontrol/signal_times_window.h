#pragma once
// The signal-times window of a signal controller: its signal-times history
// as a chart, one row per element of its signal-times table configuration,
// time running from right to left with the newest controller step at the
// right edge, a time axis of cycle seconds along the bottom and a legend at
// the left. Drawn headless on the legacy toolkit's drawing windows.

#include "platform/ui/legacy_ui_drawing.h"

#include <cstdint>
#include <string>
#include <vector>

class CSignalController;
class CSignalGroup;

namespace zolvan::signalcontrol {

struct tagSZPDaten;

// The client size of a new window, pixels.
inline constexpr int32_t kSignalTimesWindowWidth = 600;
inline constexpr int32_t kSignalTimesWindowHeight = 300;

// One row of the chart.
struct SignalTimesRowSpec {
  int32_t typeCode = 0;   // 101 blank, 121 signal group, 131 detector, 141 PT calling point, else values
  uint32_t number = 0;
  std::wstring name;      // the configuration's name of the row
  std::size_t index = 0;  // position in the controller's signal-times table configuration
  const CSignalGroup* group = nullptr;  // of a signal-group row
};
// The rows of the controller's chart, from its signal-times table configuration.
std::vector<SignalTimesRowSpec> SignalTimesRows(const tagSZPDaten& data);
// The legend text of a row.
std::string get_sigtimetbl_legende_string(const tagSZPDaten& data, const SignalTimesRowSpec& row);

// Opens the controller's window; an open one is returned when
// `returnExisting`, else null.
LEGACYUIBRIDGE::CDrawWindow* SZPSigCtrlFensterOeffnen(const CSignalController& controller, bool returnExisting);
// Closes it (nothing when none is open).
void SZPSigCtrlFensterSchliessen(const CSignalController& controller);
// After a new record: the newest column repainted, the scroll bar updated.
void SignalTimesStepRecorded(tagSZPDaten& data);
// Recomputes the fonts, row height, step width and legend width.
void CalcSignalTimesLayout(tagSZPDaten& data);

// Process-wide drawing values.
struct SignalTimesMetrics {
  int32_t characterWidth = 9;
  int32_t rowHeight = 14;
  int32_t descent = 3;
  int32_t stepWidth = 4;
  float lastLabelledSecond = -1.0f;
};
SignalTimesMetrics& GetSignalTimesMetrics();

}  // namespace zolvan::signalcontrol
