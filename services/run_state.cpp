#include "services/run_state.h"

#include "services/execution_mode.h"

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
  if (entry) return entry();
  // No run control in this program (a subsystem tested on its own): no loop
  // runs, and the mode alone tells every reader of it to stop.
  if (GetExecutionMode() != ModeIdle) SetExecutionMode(ModeIdle);
  return true;
}

SimulationStopEntry SetSimulationStopEntry(SimulationStopEntry entry) { return std::exchange(stopEntry(), std::move(entry)); }

}  // namespace zolvan::run
