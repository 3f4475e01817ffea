// The shipped examples where traffic streams cross, merge and branch, run
// whole (900 s) with 1 and with 8 threads: no two vehicle bodies overlap
// anywhere in the world, no pedestrian is inside a vehicle, nobody stands
// for minutes (no deadlock), and eight threads give the states that one
// gives. The junction runs with three seeds, since each draws other
// arrivals into the conflicts; the assignment example too, since each
// draws other departures from its zones' lots in front of passing traffic.
// An hour of simulated time with further seeds follows in the build without
// sanitizers: rare meetings at the conflict areas show only over many runs.
// Under the sanitizers, which slow a run several times over, each example
// runs its first 200 s only, with the least count of vehicles pro rata: by
// then every stream has reached the conflicts (the rarest turns of the
// junction and the priority example first carry a vehicle after 186 s and
// 194 s), so the sanitizers see the same code; the whole 900 s run in the
// build without them.

#include "kernel/step/parallel.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kPeriodS = 900;
constexpr int32_t kSanitizedPeriodS = 200;
constexpr int32_t kRunS = kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
// Vehicles a run sees at the least: 50 in the whole 900 s, as many pro rata
// in a shorter run.
constexpr int kLeastVehicles = 50 * kRunS / kPeriodS;
constexpr uint32_t kExampleSeed = 7;  // the junction's own
// Nobody stands longer than this at a stretch (a deadlock would hold
// vehicles for the rest of the run), s: a cycle and more at the junction, a
// kerbside stay in the transit example.
constexpr double kLongestStandS = 120.0;

struct Example {
  const char* name;  // the folder under examples/ and its network's name
  uint32_t seed;     // 0: the example's own
};

void PrintTo(const Example& e, std::ostream* out) { *out << e.name << " seed " << e.seed; }

// A copy of the example's folder in a temporary folder, its network with
// `seed` (unless 0) and a period of `periodS`; removed at the end of the
// scope.
class ExampleCopy {
 public:
  explicit ExampleCopy(const Example& example, int32_t periodS = kRunS) {
    folder_ = fs::temp_directory_path() /
              ("zolvan_bodies_" + std::string(example.name) + "_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(ZOLVAN_SOURCE_DIR) / "examples" /
                                                                  example.name))
      if (file.is_regular_file())
        fs::copy_file(file.path(), folder_ / file.path().filename(), fs::copy_options::overwrite_existing);
    network_ = folder_ / (std::string(example.name) + ".inpx");
    CNetwork net;
    net.Read(network_.string());
    if (example.seed != 0) net.GetSimulation().randSeed = example.seed;
    net.GetSimulation().simPeriod = periodS;
    net.Write(network_.string());
  }
  ~ExampleCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  ExampleCopy(const ExampleCopy&) = delete;
  ExampleCopy& operator=(const ExampleCopy&) = delete;
  const fs::path& network() const { return network_; }

 private:
  fs::path folder_;
  fs::path network_;
};

struct PedestrianState {
  uint32_t number;
  double x, y;
  friend bool operator==(const PedestrianState&, const PedestrianState&) = default;
};

struct Outcome {
  OverlapTally overlaps;
  std::vector<ScenarioStep> vehicles;
  std::vector<std::vector<PedestrianState>> pedestrians;
  bool parallelEveryStep = true;  // the dispatchers ran on the scheduler's threads
  int vehiclesSeen = 0;
  double longestStandS = 0.0;  // the longest any vehicle stood still at a stretch
  int32_t longestStander = 0;
};

Outcome runExample(const fs::path& network, int threads) {
  Outcome out;
  std::set<int32_t> seen;
  // A network names its matrix file relative to its own folder, which
  // loading it makes the working folder.
  const fs::path previous = fs::current_path();
  fs::current_path(network.parent_path());
  RunNetworkFile(network, threads, kRunS, nullptr, [&](CNetwork& net) {
    if (!kernel::ParallelDispatchActive() || kernel::CurrentThreadCount() != threads)
      out.parallelEveryStep = threads == 1;
    out.overlaps.Add(net, run::SimulationSecond());
    out.vehicles.push_back(SnapshotScenario(net));
    for (const ScenarioVehicleState& v : out.vehicles.back()) seen.insert(v.number);
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel();
             e = e->next)
          if (e->isVehicle() && e->simVehicle && e->simVehicle->standstillTime > out.longestStandS) {
            out.longestStandS = e->simVehicle->standstillTime;
            out.longestStander = e->number;
          }
    std::vector<PedestrianState> walking;
    if (const auto* handler = pedestrians::GetPedestrianHandler(net))
      for (const auto& [n, p] : handler->GetPedestrians())
        walking.push_back({n, p->GetPosition().x, p->GetPosition().y});
    out.pedestrians.push_back(std::move(walking));
  });
  fs::current_path(previous);
  out.vehiclesSeen = static_cast<int>(seen.size());
  return out;
}

class ExampleBodies : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleBodies, NoTwoBodiesOverlapAndEightThreadsRunAsOne) {
  if (kSanitizedBuild && GetParam().seed != 0 && GetParam().seed != kExampleSeed)
    GTEST_SKIP() << "seeds other than an example's own run in the build without sanitizers";
  // Each run on a copy of its own: a run of the assignment leaves its path
  // and cost files beside the network for the next run to start from.
  const Outcome one = runExample(ExampleCopy(GetParam()).network(), 1);
  std::cout << GetParam().name << " seed " << GetParam().seed << ": " << one.vehiclesSeen << " vehicles, longest stand "
            << one.longestStandS << " s (vehicle " << one.longestStander << "), overlaps " << one.overlaps.Summary()
            << "\n";
  EXPECT_GT(one.vehiclesSeen, kLeastVehicles);
  EXPECT_TRUE(one.overlaps.Empty()) << one.overlaps.Summary();
  EXPECT_LT(one.longestStandS, kLongestStandS) << "vehicle " << one.longestStander << " stood that long";

  const Outcome eight = runExample(ExampleCopy(GetParam()).network(), 8);
  EXPECT_TRUE(eight.parallelEveryStep) << "every step ran on the scheduler's eight threads";
  EXPECT_TRUE(eight.overlaps.Empty()) << eight.overlaps.Summary();
  EXPECT_EQ(FirstDifference(one.vehicles, eight.vehicles), "") << "8 threads against 1";
  ASSERT_EQ(one.pedestrians.size(), eight.pedestrians.size());
  for (std::size_t step = 0; step < one.pedestrians.size(); ++step)
    ASSERT_EQ(one.pedestrians[step], eight.pedestrians[step]) << "pedestrians, step " << step + 1;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleBodies,
                         ::testing::Values(Example{"junction", 1}, Example{"junction", kExampleSeed},
                                           Example{"junction", 42},
                                           Example{"priority", 0}, Example{"crossing", 0}, Example{"transit", 0},
                                           Example{"assignment", 0}, Example{"assignment", 1},
                                           Example{"assignment", 3}, Example{"assignment", 4},
                                           Example{"assignment", 42}),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.name) +
                                  (info.param.seed ? "Seed" + std::to_string(info.param.seed) : "");
                         });

std::string exampleName(const ::testing::TestParamInfo<Example>& info) {
  return std::string(info.param.name) + "Seed" + std::to_string(info.param.seed);
}

// An hour of simulated time, one thread: no two bodies overlap and nobody
// stands for minutes. The seeds are some that once drew two vehicles into
// one conflict zone at the same time.
class ExampleBodiesOverAnHour : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleBodiesOverAnHour, NoTwoBodiesOverlap) {
  if (kSanitizedBuild) GTEST_SKIP() << "an hour of simulated time runs in the build without sanitizers";
  constexpr int32_t kHourS = 3600;
  const ExampleCopy copy(GetParam(), kHourS);
  OverlapTally overlaps;
  double longestStandS = 0.0;
  int32_t longestStander = 0;
  const fs::path previous = fs::current_path();
  fs::current_path(copy.network().parent_path());
  RunNetworkFile(copy.network(), 1, kHourS, nullptr, [&](CNetwork& net) {
    overlaps.Add(net, run::SimulationSecond(), false);
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel();
             e = e->next)
          if (e->isVehicle() && e->simVehicle && e->simVehicle->standstillTime > longestStandS) {
            longestStandS = e->simVehicle->standstillTime;
            longestStander = e->number;
          }
  });
  fs::current_path(previous);
  EXPECT_TRUE(overlaps.Empty()) << overlaps.Summary();
  EXPECT_LT(longestStandS, kLongestStandS) << "vehicle " << longestStander << " stood that long";
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleBodiesOverAnHour,
                         ::testing::Values(Example{"junction", 3}, Example{"priority", 2},
                                           Example{"assignment", 2}, Example{"assignment", 6},
                                           Example{"assignment", 8}, Example{"assignment", 10}),
                         exampleName);

}  // namespace
}  // namespace zolvan::testing
