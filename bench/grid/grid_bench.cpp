// Whole time steps of a city grid run headless: the grid is written as a
// network file, read back, warmed up until it has filled, then stepped at
// 10 steps per s for a given simulated time on 1, 2, 4 and 8 threads.
// Reports the vehicles in the network, vehicle updates per second of wall
// time, the peak memory per vehicle (over the process before the network and
// over the run's start) and each sub-step's share of the step.
//
// Own flags (besides Google Benchmark's):
//   --grid_size=N       junctions per side (default 10)
//   --grid_lanes=L      lanes each way, 1 or 2 (default 2)
//   --grid_warmup=S     simulated s before the measurement (default 300)
//   --grid_seconds=S    simulated s measured (default 60)
//   --grid_threads=a,b  thread counts (default 1,2,4,8)
//   --grid_volume=Q     veh/h of every input (default 500)
//   --grid_detail=1     also every sub-step's wall time per step, us
//   --grid_emissions=1  every vehicle computed with the shipped engine maps
//                       (the cars' layer of build/emission/zolvan_example.sch)

#include "bench/grid/grid_network.h"
#include "emission/emission.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_init.h"
#include "run/run_control.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zolvan;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kStepsPerSecond = 10;
constexpr double kBytesPerKiB = 1024.0;

struct Settings {
  int size = 10;
  int lanes = 2;
  int warmupS = 300;
  int seconds = 60;
  std::vector<int> threads{1, 2, 4, 8};
  int volume = static_cast<int>(bench::grid::kInputVehPerHour);
  int detail = 0;
  int emissions = 0;
};
Settings gSettings;

// The sub-steps reported on their own; the rest are summed as "other".
struct Reported {
  kernel::TimeStepSubStep subStep;
  const char* name;
};
constexpr std::array<Reported, 10> kReported{{
    {kernel::TimeStepSubStep::VehicleInputsAndUnparking, "share_inputs"},
    {kernel::TimeStepSubStep::InteractionPass, "share_interaction"},
    {kernel::TimeStepSubStep::Movement, "share_movement"},
    {kernel::TimeStepSubStep::Transfer, "share_transfer"},
    {kernel::TimeStepSubStep::RearEndCoordinates, "share_rear_ends"},
    {kernel::TimeStepSubStep::RoutingDecisions, "share_routing"},
    {kernel::TimeStepSubStep::SignalControllers, "share_signals"},
    {kernel::TimeStepSubStep::StructureUpdate, "share_structure"},
    {kernel::TimeStepSubStep::ModelStates3D, "share_3d_states"},
    {kernel::TimeStepSubStep::Emissions, "share_emissions"},
}};

// Every sub-step by its number, for the detailed figures; the parallel
// regions hide in a few of them, so a change to one shows up on its own.
constexpr std::array<const char*, kernel::kTimeStepSubStepCount> kSubStepNames{{
    "step_begins", "profiler_frame", "real_time_bookkeeping", "advance_clock", "set_run_end",
    "evaluation_intervals", "managed_lanes_pricing", "step_initialized_broadcast", "open_scopes", "inputs",
    "pedestrian_inputs", "interaction", "pedestrian_simulation", "movement", "pedestrian_model", "transfer",
    "rear_ends", "driving_simulator", "dynamic_assignment", "emissions", "measurements", "exit_registration",
    "evaluations", "routing", "signals", "status_line", "before_structure_update", "structure",
    "queue_counters", "3d_states", "commit", "step_ends",
}};

// Wall time per sub-step: each trace call closes the sub-step before it.
class SubStepTimes {
 public:
  void start() {
    last_ = Clock::now();
    current_ = -1;
    kernel::SetTimeStepTraceHook([this](kernel::TimeStepSubStep s) { mark(static_cast<int>(s)); });
  }
  void stop() {
    mark(-1);
    kernel::SetTimeStepTraceHook({});
  }
  double seconds(kernel::TimeStepSubStep s) const { return totals_[static_cast<std::size_t>(s)]; }
  double total() const {
    double sum = 0.0;
    for (double t : totals_) sum += t;
    return sum;
  }

 private:
  void mark(int next) {
    const Clock::time_point now = Clock::now();
    if (current_ >= 0) totals_[static_cast<std::size_t>(current_)] += std::chrono::duration<double>(now - last_).count();
    last_ = now;
    current_ = next;
  }
  std::array<double, kernel::kTimeStepSubStepCount + 1> totals_{};
  Clock::time_point last_;
  int current_ = -1;
};

// Resident memory now, KiB.
double residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kBytesPerKiB;
}

// Peak resident memory of the process, KiB.
double peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

void BM_GridStep(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const double residentBefore = residentKiB();
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("bench-grid-" + std::to_string(::getpid()));
  bench::grid::GridOptions options;
  options.size = gSettings.size;
  options.lanes = gSettings.lanes;
  options.periodS = gSettings.warmupS + gSettings.seconds + 1;
  options.inputVehPerHour = gSettings.volume;
  const fs::path file = bench::grid::WriteGridNetwork(folder, options);

  auto owned = std::make_unique<CNetwork>();
  owned->Read(file.string());
  owned->GetSimulation().simRes = kStepsPerSecond;
  owned->GetSimulation().useAllCores = false;
  owned->GetSimulation().numCores = static_cast<uint32_t>(threads);
  if (gSettings.emissions) {
    emission::SetEmissionDirectory(fs::path(ZOLVAN_BINARY_DIR) / "emission");
    owned->GetSimulation().emissionLayerFile = "zolvan_example.sch";
    for (CVehicleType& type : owned->GetVehicleTypeManager()) type.emissionLayer = 1;
  }
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  ZMessaging::MessageContext context;
  if (!run::StartSimulationRun(context)) {
    state.SkipWithError("the grid run did not start");
    ResetGlobalNetwork();
    if (previous) SetGlobalNetwork(std::move(previous));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return;
  }
  // Everything the run needs before its first vehicle: network, run records
  // of lanes, signal heads and conflict areas, spare nodes.
  const double residentAtRunStart = residentKiB();
  for (int step = 0; step < gSettings.warmupS * static_cast<int>(kStepsPerSecond); ++step)
    kernel::SimulationTimeStep();

  double updates = 0.0;
  double peakVehicles = 0.0;
  SubStepTimes times;
  times.start();
  for (auto _ : state) {
    kernel::SimulationTimeStep();
    const double moved = kernel::VehiclesMovedLastStep();
    updates += moved;
    peakVehicles = std::max(peakVehicles, moved);
  }
  times.stop();
  const double vehicles = kernel::VehiclesMovedLastStep();
  const double peak = peakKiB();
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  ResetGlobalNetwork();
  if (previous) SetGlobalNetwork(std::move(previous));
  std::error_code ignored;
  fs::remove_all(folder, ignored);

  state.counters["threads"] = threads;
  state.counters["vehicles"] = vehicles;
  state.counters["vehicle_updates_per_second"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  // The process's peak over what it held before the network was built: the
  // first benchmark of a process gives the true figure, later ones at most
  // the increase over the earlier peak.
  state.counters["peak_KiB_per_vehicle"] = peakVehicles > 0.0 ? (peak - residentBefore) / peakVehicles : 0.0;
  // What each vehicle adds: the peak over the memory held once the run's
  // records were built, per vehicle at the busiest step.
  state.counters["growth_KiB_per_vehicle"] = peakVehicles > 0.0 ? (peak - residentAtRunStart) / peakVehicles : 0.0;
  state.counters["run_start_MiB"] = (residentAtRunStart - residentBefore) / kBytesPerKiB;
  const double total = times.total();
  double reported = 0.0;
  for (const Reported& r : kReported) {
    const double share = total > 0.0 ? times.seconds(r.subStep) / total : 0.0;
    state.counters[r.name] = share;
    reported += share;
  }
  state.counters["share_other"] = 1.0 - reported;
  if (!gSettings.detail) return;
  // Sub-steps under a microsecond a step are left out of the list.
  constexpr double kMicrosecondsPerSecond = 1e6;
  constexpr double kShownFrom = 1.0;
  for (std::size_t i = 0; i < kSubStepNames.size(); ++i) {
    const double us = kMicrosecondsPerSecond * times.seconds(static_cast<kernel::TimeStepSubStep>(i + 1)) /
                      static_cast<double>(state.iterations());
    if (us >= kShownFrom) state.counters[std::string("us_") + kSubStepNames[i]] = us;
  }
}

// Reads `--name=value` into `value`; true when `arg` was this flag.
bool flag(const std::string& arg, const char* name, int& value) {
  const std::string prefix = std::string("--") + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = std::atoi(arg.c_str() + prefix.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int ignored = 0;
    if (flag(arg, "grid_size", gSettings.size) || flag(arg, "grid_lanes", gSettings.lanes) ||
        flag(arg, "grid_warmup", gSettings.warmupS) || flag(arg, "grid_seconds", gSettings.seconds) ||
        flag(arg, "grid_volume", gSettings.volume) || flag(arg, "grid_detail", gSettings.detail) ||
        flag(arg, "grid_emissions", gSettings.emissions))
      continue;
    if (arg.rfind("--grid_threads=", 0) == 0) {
      gSettings.threads.clear();
      std::istringstream list(arg.substr(std::string("--grid_threads=").size()));
      for (std::string item; std::getline(list, item, ',');) gSettings.threads.push_back(std::atoi(item.c_str()));
      continue;
    }
    (void)ignored;
    std::fprintf(stderr, "unknown flag %s\n", arg.c_str());
    return 1;
  }
  if (gSettings.size < 1 || gSettings.lanes < 1 || gSettings.lanes > 2 || gSettings.warmupS < 0 ||
      gSettings.seconds < 1 || gSettings.volume < 1) {
    std::fprintf(stderr, "grid flags out of range: size >= 1, lanes 1 or 2, warmup >= 0, seconds >= 1, volume >= 1\n");
    return 1;
  }
  const std::string name = "BM_GridStep/size:" + std::to_string(gSettings.size) +
                           "/lanes:" + std::to_string(gSettings.lanes);
  for (int threads : gSettings.threads)
    benchmark::RegisterBenchmark(name.c_str(), BM_GridStep)
        ->Arg(threads)
        ->ArgName("threads")
        ->Iterations(static_cast<int64_t>(gSettings.seconds) * kStepsPerSecond)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
