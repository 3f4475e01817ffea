#pragma once
// A tiny network for run-control tests, built in code: link 1 and link 2
// (100 m, one lane each) and connector 3 from link 1 at 90 m to link 2 at
// 10 m; 10 steps per simulation second, period 2 s, seed 42, increment 7,
// maximum speed. It is written to a temporary file (a run needs a named
// network) and becomes the global network; everything is restored at the end.

#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/execution.h"
#include "run/pre_sim_checker.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zolvan::testing {

inline constexpr uint32_t kRunResolution = kShortRunResolution;
inline constexpr int32_t kRunPeriodS = kShortRunPeriodS;
inline constexpr int32_t kRunSeed = kShortRunSeed;
inline constexpr int32_t kRunSeedIncrement = 7;

inline std::unique_ptr<CNetwork> MakeTinyNetwork() {
  auto net = std::make_unique<CNetwork>();
  CSimulation& sim = net->GetSimulation();
  SetShortRun(sim);
  sim.randSeedIncr = kRunSeedIncrement;
  sim.simSpeed = 1.0;
  sim.useAllCores = false;
  AddTwoLinksWithConnector(*net);
  return net;
}

// A unique temporary folder, removed with its files at the end of the scope.
class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("zolvan_run_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Counts the time steps performed while it lives; an optional action runs
// inside each step (a command arriving during the loop's pump, a failure).
class StepCounter {
 public:
  explicit StepCounter(std::function<void(int)> inStep = {}) : inStep_(std::move(inStep)) {
    kernel::SetTimeStepTraceHook([this](kernel::TimeStepSubStep s) {
      if (s != kernel::TimeStepSubStep::StepBegins) return;
      ++steps;
      if (inStep_) inStep_(steps);
    });
  }
  ~StepCounter() { kernel::SetTimeStepTraceHook({}); }
  StepCounter(const StepCounter&) = delete;
  StepCounter& operator=(const StepCounter&) = delete;
  int steps = 0;

 private:
  std::function<void(int)> inStep_;
};

// The tiny network as the global network, named by its file.
class RunFixture {
 public:
  RunFixture() {
    resetProcessState();
    auto net = MakeTinyNetwork();
    net->Write(folder.File("tiny.inpx"));
    previous_ = SetGlobalNetwork(std::move(net));
    network = GetGlobalNetwork();
  }
  ~RunFixture() {
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    resetProcessState();
  }
  RunFixture(const RunFixture&) = delete;
  RunFixture& operator=(const RunFixture&) = delete;

  CSimulation& Simulation() const { return network->GetSimulation(); }

  TempFolder folder;
  CNetwork* network = nullptr;

 private:
  static void resetProcessState() {
    ResetRunState();
    run::SetPreSimChecks({});
    run::SetRunControlHooks({});
  }
  std::unique_ptr<CNetwork> previous_;
};

}  // namespace zolvan::testing
