// Crowds run through the program's run control with every pedestrian
// evaluation on: the listeners that gather results hear the in-order
// pass's events and commits afterwards, on the run's threads, and put off
// their means and extremes to be worked out on many threads; the results
// (interval results and raw files) are those of doing everything in order
// on one thread, bit for bit.

#include "bench/pedestrian_step/crowd_network.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "services/result_file.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scheduler_threads.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

// The crowds and their runs. Under the sanitizers 192 pedestrians instead
// of 400 (still three chunks of 64 for the step to share out) for 15 s
// instead of 30 (they have all entered after 10): the same evaluations and
// files, a quarter of the pedestrian steps.
constexpr uint32_t kCrowd = kSanitizedBuild ? 192 : 400;
constexpr int32_t kCrowdPeriodS = kSanitizedBuild ? 15 : 30;

// `moreMeasurementAreas` more measurement areas over the first section,
// numbered from 101 on.
std::unique_ptr<CNetwork> crowd(bench::crowd::Layout layout, uint32_t pedestrians, uint32_t threads,
                                uint32_t moreMeasurementAreas = 0) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_commit_order_" + std::to_string(::getpid()));
  bench::crowd::CrowdOptions options;
  options.layout = layout;
  options.pedestrians = pedestrians;
  options.fillS = 10;
  options.periodS = kCrowdPeriodS;
  const fs::path file = bench::crowd::WriteCrowdNetwork(folder, options);
  if (moreMeasurementAreas > 0) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::string more;
    for (uint32_t i = 0; i < moreMeasurementAreas; ++i)
      more += "    <areaMeasurement no=\"" + std::to_string(101 + i) + "\" name=\"\" sections=\"1\"/>\n";
    const std::string tag = "<areaMeasurements>\n";
    const std::size_t at = text.find(tag);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.insert(at + tag.size(), more);
    std::ofstream(file, std::ios::trunc) << text;
  }
  auto net = std::make_unique<CNetwork>();
  ReadNetworkFile(file.string(), *net);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  CSimulation& simulation = net->GetSimulation();
  simulation.useMaxSimSpeed = true;
  simulation.useAllCores = false;
  simulation.numCores = threads;
  return net;
}

struct Outcome {
  std::map<std::string, std::optional<double>> results;
  std::map<std::string, std::vector<std::string>> files;  // by extension, without the line naming the folder
  int threads = 0;
  int threadsThatMoved = 0;  // most threads that moved pedestrians in a step
};

// Every attribute of the measurement areas, the areas' speeds and
// densities, per interval and class.
std::map<std::string, std::optional<double>> intervalResults() {
  std::map<std::string, std::optional<double>> results;
  auto read = [&](int32_t kind, uint32_t object, uint32_t interval, uint32_t pedestrianClass, const char* attribute) {
    ReadIntervalResult(results, kind, object, interval, pedestrianClass, attribute);
  };
  const char* measured[] = {
      "DensityAvg",       "DensityMax",        "DensityMin",        "DesiredSpeedAvg",  "DestinationCount",
      "OrientationXAvg",  "OrientationYAvg",   "PedestriansAvg",    "PedestriansMax",   "PedestriansMin",
      "SpeedAvg",         "SpeedDeviationAvg", "SpeedMax",          "SpeedMin",         "SpeedXAvg",
      "SpeedXMax",        "SpeedXMin",         "SpeedYAvg",         "SpeedYMax",        "SpeedYMin",
      "TimeEnteringAvg",  "TimeLeavingAvg",    "TotalDelayAvg",     "TotalDistanceAvg", "TotalDwellTimeAvg",
      "TotalTimeGainAvg", "WalkOutCount",      "WorldXAvg",         "WorldXMax",        "WorldXMin",
      "WorldYAvg",        "WorldYMax",         "WorldYMin",         "WorldZAvg",        "WorldZMax",
      "WorldZMin"};
  for (uint32_t interval = 1; interval <= 2; ++interval)
    for (uint32_t c : {0u, 1u}) {
      for (uint32_t m = 1; m <= 4; ++m)
        for (const char* attribute : measured) read(evaluation::kKindPedestrianAreaMeasurements, m, interval, c, attribute);
      for (uint32_t area = 1; area <= 5; ++area) {
        read(evaluation::kKindPedestrianAreas, area, interval, c, "Speed");
        read(evaluation::kKindPedestrianAreas, area, interval, c, "Density");
      }
    }
  return results;
}

Outcome runOf(std::unique_ptr<CNetwork> net, bool putsOff) {
  Outcome outcome;
  EvaluationRun run(std::move(net));
  evaluation::Results().Clear();
  const SchedulerThreadsSeen seen;
  EXPECT_TRUE(run.Start());
  pedestrians::CPedestrianObserverSimDataHandlerImpl* hub = pedestrians::GetObserverHandler(*run.network);
  EXPECT_NE(hub, nullptr);
  if (hub) hub->SetPutsOffCommits(putsOff);
  const CSimulation& simulation = run.network->GetSimulation();
  const int64_t steps = static_cast<int64_t>(simulation.simPeriod) * simulation.simRes;
  for (int64_t n = 1; n < steps - 1 && run.Step(); ++n) {
  }
  outcome.threads = seen.Last();
  outcome.threadsThatMoved = pedestrians::GetPedestrianStepTimes(*run.network).mostThreads;
  run.Stop();
  outcome.results = intervalResults();
  for (const char* extension : {"merp", "rsrp"}) outcome.files[extension] = run.ResultLines(extension);
  return outcome;
}

TEST(PedestrianCommitOrder, PuttingOffCommitsOnEightThreadsGivesTheResultsOfCommittingInOrder) {
  const auto previous = evaluation::SetDateTimeTextSource([] { return std::wstring(L"2026-01-01 00:00:00"); });
  // Over both runs: on a busy machine one short run may find all its
  // pedestrians taken by one thread.
  int mostThreadsThatMoved = 0;
  for (bench::crowd::Layout layout : {bench::crowd::Layout::Bottleneck, bench::crowd::Layout::Concourse}) {
    SCOPED_TRACE(layout == bench::crowd::Layout::Bottleneck ? "bottleneck" : "concourse");
    const Outcome inOrder = runOf(crowd(layout, kCrowd, 1), false);
    const Outcome putOff = runOf(crowd(layout, kCrowd, 8), true);
    EXPECT_EQ(putOff.threads, 8) << "threads of the run";
    mostThreadsThatMoved = std::max(mostThreadsThatMoved, putOff.threadsThatMoved);
    const auto held = std::count_if(inOrder.results.begin(), inOrder.results.end(),
                                    [](const auto& r) { return r.second.has_value(); });
    EXPECT_GT(held, 150) << "the evaluations have results";
    EXPECT_GT(inOrder.files.at("merp").size(), 30u) << "pedestrians cross sections";
    for (const auto& [key, value] : inOrder.results) {
      const auto other = putOff.results.find(key);
      ASSERT_NE(other, putOff.results.end()) << key;
      // Bit for bit: == on doubles, and both empty or both held.
      EXPECT_EQ(other->second, value) << key;
    }
    EXPECT_EQ(putOff.files, inOrder.files);
  }
  EXPECT_GE(mostThreadsThatMoved, 2) << "pedestrians were moved on more than one thread";
  evaluation::SetDateTimeTextSource(previous);
}

// A sample keeps a pedestrian's measurement areas as the bits of one word
// while there are at most 32, else in a list beside it: both give the same
// results of the areas both networks have.
TEST(PedestrianCommitOrder, MoreMeasurementAreasThanBitsOfASampleGiveTheSameResults) {
  const auto previous = evaluation::SetDateTimeTextSource([] { return std::wstring(L"2026-01-01 00:00:00"); });
  const Outcome bits = runOf(crowd(bench::crowd::Layout::Concourse, kCrowd, 8), true);
  const Outcome listed = runOf(crowd(bench::crowd::Layout::Concourse, kCrowd, 8, 29), true);
  const auto held =
      std::count_if(bits.results.begin(), bits.results.end(), [](const auto& r) { return r.second.has_value(); });
  EXPECT_GT(held, 150) << "the evaluations have results";
  for (const auto& [key, value] : bits.results) {
    const auto other = listed.results.find(key);
    ASSERT_NE(other, listed.results.end()) << key;
    EXPECT_EQ(other->second, value) << key;
  }
  EXPECT_EQ(listed.files, bits.files);
  evaluation::SetDateTimeTextSource(previous);
}

}  // namespace
}  // namespace zolvan::testing
