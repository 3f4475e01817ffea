/*
 * Answers queries about the current run from one process-wide provider, or from run control, the
 * clock and the global network when none is installed. A mutex guards the swap and the read of
 * that provider.
 */
#include "app/run_info.h"

#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/run_control.h"

#include <mutex>
#include <utility>

namespace zolvan::app {
namespace {

std::mutex& providerMutex() {
  static std::mutex mutex;
  return mutex;
}

RunInfoProvider& installedProvider() {
  static RunInfoProvider provider;
  return provider;
}

RunInfo defaultRunInfo() {
  RunInfo info;
  info.simulationRunning = run::IsSimulationRunning();
  info.runCounter = static_cast<uint32_t>(run::RunIndex());
  info.runStartedFromCom = run::AutomationRunFlag();
  if (const CNetwork* network = GetGlobalNetwork()) {
    info.numberOfRuns = network->GetSimulation().numRuns;
  }
  info.simulationSecond = run::SimulationSecond();
  info.timeStepLength = run::TimeStepLength();
  return info;
}

}  // namespace

RunInfo GetRunInfo() {
  // The provider is copied under the lock and called after release, so a slow provider blocks
  // nobody and one that calls back into this module does not deadlock on the non-recursive mutex.
  RunInfoProvider provider;
  {
    std::lock_guard<std::mutex> lock(providerMutex());
    provider = installedProvider();
  }
  return provider ? provider() : defaultRunInfo();
}

RunInfoProvider SetRunInfoProvider(RunInfoProvider provider) {
  std::lock_guard<std::mutex> lock(providerMutex());
  return std::exchange(installedProvider(), std::move(provider));
}

}  // namespace zolvan::app
