#pragma once
// What the application shell needs to know of the run in progress: whether a
// simulation runs, which run of a multi-run it is, its current second, and
// whether it was started through automation. The answers come from run
// control and the clock; tests install a provider of their own.

#include <cstdint>
#include <functional>

namespace zolvan::app {

struct RunInfo {
  bool simulationRunning = false;
  uint32_t runCounter = 0;          // 0 for the first run of a multi-run
  double simulationSecond = 0.0;    // s
  double timeStepLength = 0.0;      // s
  uint32_t numberOfRuns = 0;        // of the global network's simulation settings
  bool runStartedFromCom = false;
  bool optimizationRunning = false;  // no signal-control optimisation exists here
};

using RunInfoProvider = std::function<RunInfo()>;

RunInfo GetRunInfo();
// Installs `provider` (empty: the default) and returns the previous one.
RunInfoProvider SetRunInfoProvider(RunInfoProvider provider);

}  // namespace zolvan::app
