#pragma once
// A generated pedestrian crowd (bench/pedestrian_step/crowd_network.h) as a
// network read from its file: written into a temporary folder of its own,
// read, and the folder removed again.

#include "bench/pedestrian_step/crowd_network.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace zolvan::testing {

// `tag` names the folder (with the process number), so that tests running
// at once do not share it.
inline std::unique_ptr<CNetwork> ReadCrowdNetwork(const bench::crowd::CrowdOptions& options, const std::string& tag) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zolvan_" + tag + "_" + std::to_string(::getpid()));
  const std::filesystem::path file = bench::crowd::WriteCrowdNetwork(folder, options);
  auto net = std::make_unique<CNetwork>();
  ReadNetworkFile(file.string(), *net);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return net;
}

// A concourse with 320 pedestrians let in over the first 10 s, set to run
// `periodS` simulated s on `threads` threads as fast as it can.
inline std::unique_ptr<CNetwork> ReadSmallConcourse(const std::string& tag, int32_t periodS, uint32_t threads) {
  bench::crowd::CrowdOptions options;
  options.layout = bench::crowd::Layout::Concourse;
  options.pedestrians = 320;
  options.fillS = 10;
  std::unique_ptr<CNetwork> net = ReadCrowdNetwork(options, tag);
  CSimulation& simulation = net->GetSimulation();
  simulation.simPeriod = periodS;
  simulation.useMaxSimSpeed = true;
  simulation.useAllCores = false;
  simulation.numCores = threads;
  return net;
}

}  // namespace zolvan::testing
