#include "signalcontrol/signal_controller_sim_data.h"

#include "platform/netmodel/signal_controller.h"

#include <algorithm>

namespace zolvan::signalcontrol {

namespace {
constexpr auto kUsed = static_cast<std::size_t>(kIntergreenUsed);
}

IntergreenMatrix::IntergreenMatrix(std::size_t groupCount)
    : side_(std::min(groupCount + 1, kUsed)), cells_(side_ * side_, kNoIntergreen) {}

double IntergreenMatrix::At(std::size_t row, std::size_t column) const {
  if (row < side_ && column < side_) return cells_[row * side_ + column];
  return row < kUsed && column < kUsed ? kNoIntergreen : 0.0;
}

void IntergreenMatrix::Set(std::size_t row, std::size_t column, double seconds) {
  if (row >= kUsed || column >= kUsed) return;
  if (row >= side_ || column >= side_) {
    const std::size_t side = std::max(row, column) + 1;
    std::vector<double> cells(side * side, kNoIntergreen);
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
  for (const auto& g : controller.GetSignalGroups()) groups.push_back(SignalGroupControl{g.get()});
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
