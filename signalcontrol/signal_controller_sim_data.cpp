#include "signalcontrol/signal_controller_sim_data.h"

#include "platform/netmodel/signal_controller.h"

namespace zolvan::signalcontrol {

CSignalControllerSimData::CSignalControllerSimData(CSignalController& controller)
    : controller_(controller), cycleTime_(controller.cycleTime), programNumber_(controller.progNo) {
  std::array<double, kIntergreenSize> row{};
  row.fill(0.0);
  for (int32_t i = 0; i < kIntergreenUsed; ++i) row[static_cast<std::size_t>(i)] = kNoIntergreen;
  intergreen.assign(kIntergreenSize, row);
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
