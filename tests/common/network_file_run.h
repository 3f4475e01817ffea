#pragma once
// A run of a network read from a file, as the global network with its whole
// run set-up, stepped with a look before and after every step; used by the
// tests that compare thread counts on the benchmark's city grid.

#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace zolvan::testing {

// Reads `file`, runs it on `threads` threads until `periodS` simulated s (or
// an abort), calling `beforeStep` (when given) before and `afterStep` after
// every step and `beforeCleanUp` (when given) once after the last, while the
// network still stands, then cleans the run up, calls `afterCleanUp` (when
// given) while the network still stands, and puts the previous global
// network back.
inline void RunNetworkFile(const std::filesystem::path& file, int threads, int32_t periodS,
                           const std::function<void()>& beforeStep, const std::function<void(CNetwork&)>& afterStep,
                           const std::function<void(CNetwork&)>& beforeCleanUp = nullptr,
                           const std::function<void(CNetwork&)>& afterCleanUp = nullptr) {
  auto owned = std::make_unique<CNetwork>();
  owned->Read(file.string());
  CNetwork& net = *owned;
  // Result files the network asks for go to a folder of this run, not
  // beside the network file (which may be an example in the source tree).
  std::string folder = (std::filesystem::temp_directory_path() / "zolvan_file_run_XXXXXX").string();
  if (::mkdtemp(folder.data())) net.GetEvaluation().outputDir = folder;
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = static_cast<uint32_t>(threads);
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  // The run's files take the name of this network's file, not that of a
  // file an earlier test loaded.
  app::SetInputPrefix("");
  ZMessaging::MessageContext context;
  const bool started = run::StartSimulationRun(context);
  EXPECT_TRUE(started);
  if (started) {
    EXPECT_EQ(kernel::CurrentThreadCount(), threads) << "threads of the run";
  }
  // A refused start has no run to step: the clock would never move.
  while (started && run::SimulationSecond() < periodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    if (beforeStep) beforeStep();
    kernel::SimulationTimeStep();
    afterStep(net);
  }
  if (beforeCleanUp) beforeCleanUp(net);
  run::CleanUpSimulationData();
  if (afterCleanUp) afterCleanUp(net);
  run::FreeNetworkData();  // destroys the network
  SetGlobalNetwork(std::move(previous));
  ResetRunState();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// What `collect` reads after every step of a run of `file` on `threads`
// threads, step by step: compared between thread counts, which must not
// change a run.
template <class State>
std::vector<std::vector<State>> StatesOfRun(const std::filesystem::path& file, int threads, int32_t periodS,
                                            const std::function<void(CNetwork&, std::vector<State>&)>& collect) {
  std::vector<std::vector<State>> states;
  RunNetworkFile(file, threads, periodS, nullptr, [&](CNetwork& network) {
    std::vector<State> now;
    collect(network, now);
    states.push_back(std::move(now));
  });
  return states;
}

}  // namespace zolvan::testing
