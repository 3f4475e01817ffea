#pragma once
// A network run through the program's run control for the tests of the
// result files: written as net.inpx into a fresh temporary folder (a run
// needs a named network; the result files land beside it), made the global
// network, then started and single-stepped as the user would. The run, the
// process-wide run state and the previous global network are put back at the
// end of the scope.

#include "evaluation/result_store.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "run/pre_sim_checker.h"
#include "run/run_control.h"
#include "run/subsystem_registration.h"
#include "tests/common/corridor_network.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::testing {

// Veh/h of the corridor's second, exact input.
inline constexpr double kCorridorExactVolume = 360.0;

// The corridor example: link 1 with two lanes (1500 m), the lane drop over
// connector 10000 onto link 2 with one lane, 1800 veh/h and an exact input
// entering link 1, and a route that takes every vehicle over the lane drop,
// so vehicles on lane 2 have to change lanes.
inline std::unique_ptr<CNetwork> LoadCorridor() {
  auto net = LoadCorridorWithExactInput(kCorridorExactVolume);
  CSimulation& sim = net->GetSimulation();
  sim.useMaxSimSpeed = true;
  sim.numRuns = 1;
  sim.useAllCores = false;
  sim.numCores = 1;
  return net;
}

// examples/transit (a street with two bus stops and a bus line) for a run of
// `periodS` seconds on `cores` threads, as fast as it goes.
inline std::unique_ptr<CNetwork> LoadTransitExample(int32_t periodS, uint32_t cores) {
  auto net = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/transit/transit.inpx", *net);
  CSimulation& sim = net->GetSimulation();
  sim.simPeriod = periodS;
  sim.useMaxSimSpeed = true;
  sim.numRuns = 1;
  sim.useAllCores = false;
  sim.numCores = cores;
  return net;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keeps what the run's results hold for `attribute` of an object in one
// interval of the first time-interval set and one pedestrian class (0: all),
// under a key naming all five, so that two runs' results compare as maps.
inline void ReadIntervalResult(std::map<std::string, std::optional<double>>& results, int32_t kind, uint32_t object,
                               uint32_t interval, uint32_t pedestrianClass, const char* attribute) {
  results[std::to_string(kind) + "/" + std::to_string(object) + "/" + std::to_string(interval) + "/" +
          std::to_string(pedestrianClass) + "/" + attribute] =
      evaluation::Results().Read(kind, object, {evaluation::Aggregate::None, 1},
                                 {evaluation::Aggregate::None, interval}, pedestrianClass, attribute);
}

class EvaluationRun {
 public:
  // `net` with its evaluation output folder set to the temporary folder.
  explicit EvaluationRun(std::unique_ptr<CNetwork> net) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolvan_eval_XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder = pattern;
    resetProcessState();
    // The subsystems' calls from the kernel, as a run has them.
    run::RegisterSubsystems();
    net->GetEvaluation().outputDir = folder.string();
    net->Write((folder / "net.inpx").string());
    previous_ = SetGlobalNetwork(std::move(net));
    network = GetGlobalNetwork();
  }
  ~EvaluationRun() {
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    resetProcessState();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  EvaluationRun(const EvaluationRun&) = delete;
  EvaluationRun& operator=(const EvaluationRun&) = delete;

  // Starts the run with its first step; false when the run did not start.
  bool Start() { return run::StartSimulation(true); }
  // One more step of the paused run.
  bool Step() { return run::ContinueSimulationSingleStep(); }
  // Ends the run: the result files are closed and put in place.
  void Stop() { run::StopSimulation(); }

  // The files of the temporary folder with `extension` (".trj").
  std::vector<std::filesystem::path> Files(const std::string& extension) const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == extension) files.push_back(entry.path());
    return files;
  }

  // The lines of the run's result file `net_001.<extension>` but the one
  // naming the temporary folder, which differs from run to run.
  std::vector<std::string> ResultLines(const std::string& extension) const {
    std::vector<std::string> lines = ReadLines(folder / ("net_001." + extension));
    const std::string name = folder.string();
    std::erase_if(lines, [&name](const std::string& l) { return l.find(name) != std::string::npos; });
    return lines;
  }

  std::filesystem::path folder;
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
