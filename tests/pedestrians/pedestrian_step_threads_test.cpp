// Whole runs through the program's run control on 1, 2, 4 and 8 threads:
// a concourse whose four streams cross and turn back at intermediate
// points, a room emptying through a door, and the two-level example with
// stairs, an escalator and a kiosk, each with every pedestrian evaluation
// on. Every pedestrian's state after every step, the result files and the
// interval results are the same whatever the thread count, and the runs
// with more threads really moved pedestrians on more than one thread.

#include "bench/pedestrian_step/crowd_network.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "kernel/step/parallel.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "services/result_file.h"
#include "tests/common/sanitized_build.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;

struct PedestrianState {
  uint32_t number;
  double x, y, z, headingX, headingY, speed, distance, delay, gain;
  int32_t walkingType;
  uint32_t walkingKey;
  std::vector<std::pair<int32_t, uint32_t>> objects;  // type, first key part
  uint32_t color;
  bool operator==(const PedestrianState&) const = default;
};

std::vector<PedestrianState> statesOf(const CNetwork& network) {
  std::vector<PedestrianState> states;
  const pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(network);
  if (!handler) return states;
  for (const auto& [n, p] : handler->GetPedestrians()) {
    PedestrianState s{n,
                      p->GetPosition().x,
                      p->GetPosition().y,
                      p->GetPosition().z,
                      p->GetHeading().x,
                      p->GetHeading().y,
                      p->GetSpeed(),
                      p->GetDistanceTravelled(),
                      p->GetTimeDelay(),
                      p->GetTimeGain(),
                      p->GetWalkingObject().GetTypeNumber(),
                      p->GetWalkingObject().IsValid() ? p->GetWalkingObject().GetObject()->GetCombinedKey().GetPart(0)
                                                      : 0u,
                      {},
                      p->GetColor1()};
    for (const CNetObjectRef& o : p->GetNetObjects())
      s.objects.push_back({o.GetTypeNumber(), o.GetObject()->GetCombinedKey().GetPart(0)});
    states.push_back(std::move(s));
  }
  return states;
}

// The results of the pedestrian evaluations a run kept per interval.
std::map<std::string, std::optional<double>> intervalResults() {
  std::map<std::string, std::optional<double>> results;
  auto read = [&](int32_t kind, uint32_t object, uint32_t interval, uint32_t pedestrianClass, const char* attribute) {
    ReadIntervalResult(results, kind, object, interval, pedestrianClass, attribute);
  };
  for (uint32_t interval : {1u, 2u})
    for (uint32_t c : {0u, 1u}) {
      for (uint32_t m = 1; m <= 4; ++m)
        for (const char* attribute : {"SpeedAvg", "SpeedMin", "SpeedMax", "WorldXAvg", "OrientationYAvg",
                                      "SpeedDeviationAvg", "DensityMax", "DensityAvg", "PedestriansAvg",
                                      "PedestriansMax", "TimeLeavingAvg", "TotalDwellTimeAvg", "DestinationCount"})
          read(evaluation::kKindPedestrianAreaMeasurements, m, interval, c, attribute);
      for (uint32_t area = 1; area <= 13; ++area) {
        read(evaluation::kKindPedestrianAreas, area, interval, c, "Speed");
        read(evaluation::kKindPedestrianAreas, area, interval, c, "Density");
      }
      for (uint32_t ramp = 1; ramp <= 2; ++ramp) read(evaluation::kKindRamps, ramp, interval, c, "Speed");
      for (uint32_t t = 1; t <= 2; ++t) read(evaluation::kKindPedestrianTravelTimes, t, interval, c, "TravelTime");
    }
  return results;
}

struct Outcome {
  std::vector<std::vector<PedestrianState>> steps;
  std::map<std::string, std::vector<std::string>> files;  // by extension, without the line naming the folder
  std::map<std::string, std::optional<double>> results;
  int threadsOfRun = 0;
  int threadsThatMoved = 0;
};

Outcome runOn(const std::function<std::unique_ptr<CNetwork>()>& load, uint32_t threads, int32_t periodS) {
  Outcome outcome;
  std::unique_ptr<CNetwork> net = load();
  CSimulation& simulation = net->GetSimulation();
  simulation.simPeriod = periodS;
  simulation.useMaxSimSpeed = true;
  simulation.useAllCores = false;
  simulation.numCores = threads;
  EvaluationRun run(std::move(net));
  evaluation::Results().Clear();
  EXPECT_TRUE(run.Start());
  const int64_t steps = static_cast<int64_t>(periodS) * run.network->GetSimulation().simRes;
  outcome.steps.push_back(statesOf(*run.network));
  for (int64_t n = 1; n < steps - 1 && run.Step(); ++n) outcome.steps.push_back(statesOf(*run.network));
  outcome.threadsOfRun = kernel::CurrentThreadCount();
  outcome.threadsThatMoved = pedestrians::GetPedestrianStepTimes(*run.network).mostThreads;
  run.Stop();
  outcome.results = intervalResults();
  for (const char* extension : {"merp", "rsrp"}) outcome.files[extension] = run.ResultLines(extension);
  return outcome;
}

struct Case {
  const char* why;
  std::function<std::unique_ptr<CNetwork>()> load;
  int32_t periodS;
  std::size_t fewestPedestrianSteps;
  // Enough pedestrians at once for the step to share them out (it moves
  // them in chunks of 64).
  bool crowded;
};

std::unique_ptr<CNetwork> readNetwork(const fs::path& file) {
  auto net = std::make_unique<CNetwork>();
  ReadNetworkFile(file.string(), *net);
  return net;
}

std::unique_ptr<CNetwork> crowd(bench::crowd::Layout layout, uint32_t pedestrians) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_crowd_" + std::to_string(::getpid()));
  bench::crowd::CrowdOptions options;
  options.layout = layout;
  options.pedestrians = pedestrians;
  options.fillS = 10;
  const fs::path file = bench::crowd::WriteCrowdNetwork(folder, options);
  std::unique_ptr<CNetwork> net = readNetwork(file);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return net;
}

// Under the sanitizers the crowds are 192 strong instead of 320 (three
// chunks of 64 still, so the step shares them out), the example runs 45 s
// instead of 75, and one run on eight threads is compared with the run on
// one: the same shared step, in a third of the time. Two and four threads
// run in the build without them.
constexpr bool kShortened = kSanitizedBuild;
constexpr uint32_t kCrowd = kShortened ? 192 : 320;
constexpr std::size_t kFewestCrowdSteps = kShortened ? 30000 : 50000;

TEST(PedestrianStepThreads, OneTwoFourAndEightThreadsGiveTheSameRun) {
  const auto previous = evaluation::SetDateTimeTextSource([] { return std::wstring(L"2026-01-01 00:00:00"); });
  const std::vector<Case> cases = {
      {"a concourse: four streams cross, reach intermediate points and turn back",
       [] { return crowd(bench::crowd::Layout::Concourse, kCrowd); }, 30, kFewestCrowdSteps, true},
      {"a room emptying through a door: a crowd at the door, pedestrians leaving",
       [] { return crowd(bench::crowd::Layout::Bottleneck, kCrowd); }, 30, kFewestCrowdSteps, true},
      {"the two-level example: stairs, an escalator, a kiosk, a door",
       [] { return readNetwork(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx"); },
       kShortened ? 45 : 75, 1500, false},
  };
  // Over all crowded runs with more than one thread: on a busy machine a
  // single short run may find its pedestrians all taken by one thread.
  int mostThreadsThatMoved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome one = runOn(c.load, 1, c.periodS);
    std::size_t pedestrianSteps = 0;
    for (const auto& step : one.steps) pedestrianSteps += step.size();
    EXPECT_GE(pedestrianSteps, c.fewestPedestrianSteps) << "the network must carry a crowd";
    EXPECT_GT(one.files.at("merp").size(), 30u) << "pedestrians cross sections";
    EXPECT_GT(std::count_if(one.results.begin(), one.results.end(), [](const auto& r) { return r.second.has_value(); }),
              40)
        << "the evaluations have results";
    const std::vector<uint32_t> threadCounts =
        kShortened ? std::vector<uint32_t>{8u} : std::vector<uint32_t>{2u, 4u, 8u};
    for (uint32_t threads : threadCounts) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Outcome more = runOn(c.load, threads, c.periodS);
      EXPECT_EQ(more.threadsOfRun, static_cast<int>(threads));
      if (c.crowded) mostThreadsThatMoved = std::max(mostThreadsThatMoved, more.threadsThatMoved);
      ASSERT_EQ(more.steps.size(), one.steps.size());
      for (std::size_t i = 0; i < one.steps.size(); ++i) ASSERT_EQ(more.steps[i], one.steps[i]) << "step " << i;
      EXPECT_EQ(more.files, one.files);
      EXPECT_EQ(more.results, one.results);
    }
  }
  EXPECT_GE(mostThreadsThatMoved, 2) << "pedestrians were moved on more than one thread";
  evaluation::SetDateTimeTextSource(previous);
}

}  // namespace
}  // namespace zolvan::testing
