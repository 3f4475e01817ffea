#include "services/run_state.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

#include <atomic>
#include <utility>

namespace zolvan::run {
namespace {

std::atomic<int32_t> gRunIndex{0};

SimulationStopEntry& stopEntry() {
  static SimulationStopEntry entry;
  return entry;
}

}  // namespace

int32_t RunIndex() { return gRunIndex.load(std::memory_order_relaxed); }
void SetRunIndex(int32_t index) { gRunIndex.store(index, std::memory_order_relaxed); }

bool IsSimulationRunning() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetSimulation().IsSimulationActive();
}

bool StopSimulation() {
  const SimulationStopEntry& entry = stopEntry();
  return entry ? entry() : false;
}

SimulationStopEntry SetSimulationStopEntry(SimulationStopEntry entry) { return std::exchange(stopEntry(), std::move(entry)); }

}  // namespace zolvan::run
