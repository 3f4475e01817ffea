/*
 * Keeps the intergreen times, cycle time and coupling inputs of one controller during a run, and
 * screens the numbers its library reports before they are stored. The intergreen matrix starts as
 * a square just large enough for the controller's groups and grows when a position beyond it is
 * written. A refused number leaves the stored one as it was and posts a message that stops the
 * run.
 */
#include "signalcontrol/signal_controller_sim_data.h"

#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/sc_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zolvan::signalcontrol {

namespace {
constexpr auto kUsed = static_cast<std::size_t>(kIntergreenUsed);
}

// One row and column more than there are groups, because positions count from 1: 4 groups give 5 x
// 5 = 25 cells. side_ has to be declared before cells_, whose size is computed from it.
IntergreenMatrix::IntergreenMatrix(std::size_t groupCount)
    : side_(std::min(groupCount + 1, kUsed)), cells_(side_ * side_, kNoIntergreen) {}

double IntergreenMatrix::At(std::size_t row, std::size_t column) const {
  if (row < side_ && column < side_) return cells_[row * side_ + column];
  // With a side of 5, position (7, 2) reads as -999 and (100, 2) as 0.
  return row < kUsed && column < kUsed ? kNoIntergreen : 0.0;
}

void IntergreenMatrix::Set(std::size_t row, std::size_t column, double seconds) {
  if (row >= kUsed || column >= kUsed) return;
  if (row >= side_ || column >= side_) {
    const std::size_t side = std::max(row, column) + 1;
    std::vector<double> cells(side * side, kNoIntergreen);
    // The offset of a row depends on the side, so the rows are copied one by one: when the side
    // grows from 5 to 8, cell (1, 0) moves from index 5 to index 8.
    for (std::size_t r = 0; r < side_; ++r)
      std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(r * side_), side_,
                  cells.begin() + static_cast<std::ptrdiff_t>(r * side));
    side_ = side;
    cells_ = std::move(cells);
  }
  cells_[row * side_ + column] = seconds;
}

CSignalControllerSimData::CSignalControllerSimData(CSignalController& controller)
    : intergreen(controller.GetSignalGroups().size()),
      controller_(controller),
      cycleTime_(controller.cycleTime),
      programNumber_(controller.progNo) {
  // The order matters: CheckIntergreen counts along this list to find each group's row in the
  // intergreen matrix.
  for (const auto& g : controller.GetSignalGroups()) groups.push_back(SignalGroupControl{g.get()});
}

namespace {

// Longer than any signal program runs: a day.
constexpr double kLongestReportedTime = 86400.0;

std::wstring valueText(double value) {
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%g", value);
  return text;
}

}  // namespace

bool CSignalControllerSimData::TakeReportedCycleTime(double seconds) {
  if (seconds == 0.0) return true;
  // NaN compares false with both bounds and would pass them, hence the test for a finite value.
  if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kLongestReportedTime) {
    PostRunStopping(FormatSc(L"The signal controller library %s reported the cycle time %s s for signal controller "
                             L"%lu: it must be a finite number of seconds from 0 to 86400.",
                             ZUtils::Utf8ToWide(programPath), valueText(seconds),
                             static_cast<unsigned long>(controller_.GetNo())));
    return false;
  }
  cycleTime_ = seconds;
  return true;
}

bool CSignalControllerSimData::TakeReportedGroupValue(uint32_t group, int32_t record, double value, double& into) {
  if (!std::isfinite(value) || std::fabs(value) > kLongestReportedTime) {
    PostRunStopping(FormatSc(L"The signal controller library %s reported the value %s (record %ld) for signal group "
                             L"%lu of signal controller %lu: it must be a finite number from -86400 to 86400.",
                             ZUtils::Utf8ToWide(programPath), valueText(value), static_cast<long>(record),
                             static_cast<unsigned long>(group), static_cast<unsigned long>(controller_.GetNo())));
    return false;
  }
  // Written only after the check, so a refused value leaves the caller's variable unchanged.
  into = value;
  return true;
}

int32_t CSignalControllerSimData::GetExtraInput(int32_t input) const {
  auto it = extraInputs_.find(input);
  return it == extraInputs_.end() ? 0 : it->second;
}

SignalGroupControl* CSignalControllerSimData::FindGroup(const CSignalGroup& group) {
  for (SignalGroupControl& g : groups)
    if (g.group == &group) return &g;
  return nullptr;
}

CSignalControllerSimData* SimDataOf(const CSignalController& controller) {
  return controller.GetSimDataAs<CSignalControllerSimData>();
}

}  // namespace zolvan::signalcontrol
