// Whole time steps of pedestrian crowds run headless, through the same
// path as a user's run: the network is written as a network file and read
// back, the run started with the shipped pedestrian-model library and every
// pedestrian evaluation on, the crowd let in, then stepped at 10 steps per
// s on 1, 2, 4 and 8 threads. Two layouts (bottleneck room and concourse,
// see crowd_network.h), each with 2,000 and 10,000 pedestrians; a third,
// the dense room (2,000 at 5 per m², one thread and eight), on request.
//
// One iteration is one time step. Counters:
//   pedestrians                      in the network at the last measured step;
//   pedestrian_updates_per_second    pedestrians moved per step, summed over
//                                    the measured steps, per second of wall time;
//   peak_KiB_per_pedestrian          the process's peak resident memory over
//                                    what it held before the network was
//                                    built, per pedestrian at the busiest
//                                    step (true only for the first case of a
//                                    process: run one case per process);
//   KiB_per_pedestrian               heap in use (the arenas' blocks and the
//                                    separately mapped large blocks) after
//                                    the last measured step
//                                    over the heap once the run had started
//                                    (network, walkable geometry, the model
//                                    instances with their floor fields, no
//                                    pedestrian yet), per pedestrian: what
//                                    each pedestrian costs the program and
//                                    the model library together (true for
//                                    every case);
//   setup_MiB                        that run-start heap over the heap before
//                                    the network was built;
//   us_program, us_model, us_other   wall time per step (us) of the program's
//                                    pedestrian step (moving the pedestrians
//                                    outside the model, removing those who
//                                    left), of the pedestrian-model library's
//                                    advance, and of the rest of the step
//                                    (evaluations, inputs, bookkeeping);
//   share_program, share_model       the first two as shares of the step;
//   us_models_read, us_alongside,    the program's step by its passes (us per
//   us_in_order                      step): listing everybody and reading
//                                    the model instances that answer one
//                                    value per call first (0 without such
//                                    instances: each chunk then lists its
//                                    own pedestrians as it moves them),
//                                    moving the pedestrians alongside one
//                                    another (all threads), finishing in
//                                    order (one thread).
//
// Own flags (besides Google Benchmark's):
//   --crowd_layouts=a,b  bottleneck, concourse, dense (default the first two)
//   --crowd_sizes=a,b    pedestrians (default 2000,10000)
//   --crowd_threads=a,b  thread counts (default 1,2,4,8)
//   --crowd_seconds=S    simulated s measured (default 20)
//   --crowd_evaluations=0  every evaluation off
//   --crowd_substeps=1   us_other by sub-step as well: a counter
//                        us_sub_<sub-step> (us per step) for each sub-step
//                        outside the two above that took 5 us or more
//
// Run from the build folder: ./bench/pedestrian_step_bench

#include "bench/pedestrian_step/crowd_network.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "pedestrians/pedestrians.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/run_init.h"
#include "run/run_control.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
constexpr double kMicrosecondsPerSecond = 1e6;
// The crowd is let in over the first 20 s; 5 s more bring the last ones
// out of their entrance.
constexpr int32_t kFillS = 20;
constexpr int32_t kSettleS = 5;

struct Settings {
  std::vector<bench::crowd::Layout> layouts{bench::crowd::Layout::Bottleneck, bench::crowd::Layout::Concourse};
  std::vector<int> sizes{2000, 10000};
  std::vector<int> threads{1, 2, 4, 8};
  int seconds = 20;
  int evaluations = 1;
  int substeps = 0;
};
Settings gSettings;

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

// The sub-steps' names for --crowd_substeps, by their number in the step.
constexpr std::array<const char*, kernel::kTimeStepSubStepCount + 1> kSubStepNames = {
    "",
    "StepBegins",
    "ProfilerFrameBegins",
    "RealTimeBookkeeping",
    "AdvanceClock",
    "SetRunEnd",
    "EvaluationIntervals",
    "ManagedLanesPricing",
    "StepInitializedBroadcast",
    "OpenScopes",
    "VehicleInputsAndUnparking",
    "PedestrianInputs",
    "InteractionPass",
    "PedestrianSimulation",
    "Movement",
    "PedestrianModel",
    "Transfer",
    "RearEndCoordinates",
    "DrivingSimulator",
    "DynamicAssignment",
    "Emissions",
    "MeasurementsAndDetectors",
    "ExitRegistration",
    "Evaluations",
    "RoutingDecisions",
    "SignalControllers",
    "StatusLine",
    "BeforeStructureUpdate",
    "StructureUpdate",
    "QueueCounters",
    "ModelStates3D",
    "Commit",
    "StepEnds",
};
static_assert(static_cast<int32_t>(kernel::TimeStepSubStep::StepEnds) == kernel::kTimeStepSubStepCount,
              "one name per sub-step");
// Sub-steps shorter than this (us per step) get no counter of their own.
constexpr double kSubStepShownUs = 5.0;

double residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kBytesPerKiB;
}

double peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

// Heap in use over every arena: the blocks taken from the arenas
// (uordblks) and the large ones malloc maps on their own (hblkhd), which
// uordblks leaves out: the pedestrian-model library's and the evaluations'
// big arrays are of these.
double heapKiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / kBytesPerKiB;
}

void BM_PedestrianStep(benchmark::State& state) {
  const auto layout = static_cast<bench::crowd::Layout>(state.range(0));
  const auto size = static_cast<uint32_t>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const double residentBefore = residentKiB();
  const double heapBefore = heapKiB();
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("bench-crowd-" + std::to_string(::getpid()));
  bench::crowd::CrowdOptions options;
  options.layout = layout;
  options.pedestrians = size;
  options.fillS = kFillS;
  options.periodS = kFillS + kSettleS + gSettings.seconds + 1;
  options.evaluations = gSettings.evaluations != 0;
  const fs::path file = bench::crowd::WriteCrowdNetwork(folder, options);

  auto owned = std::make_unique<CNetwork>();
  try {
    owned->Read(file.string());
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return;
  }
  owned->GetEvaluation().outputDir = folder.string();
  owned->GetSimulation().useAllCores = false;
  owned->GetSimulation().numCores = static_cast<uint32_t>(threads);
  CNetwork& network = *owned;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  auto cleanUp = [&] {
    ResetGlobalNetwork();
    if (previous) SetGlobalNetwork(std::move(previous));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  };
  ZMessaging::MessageContext context;
  if (!run::StartSimulationRun(context)) {
    state.SkipWithError("the pedestrian run did not start");
    cleanUp();
    return;
  }
  const double heapAtRunStart = heapKiB();
  for (int step = 0; step < (kFillS + kSettleS) * static_cast<int>(kStepsPerSecond); ++step)
    kernel::SimulationTimeStep();

  double updates = 0.0;
  double mostPedestrians = 0.0;
  SubStepTimes times;
  const pedestrians::PedestrianStepTimes passesBefore = pedestrians::GetPedestrianStepTimes(network);
  times.start();
  for (auto _ : state) {
    const double moved = pedestrians::GetPedestrianCount(network);
    kernel::SimulationTimeStep();
    updates += moved;
    mostPedestrians = std::max(mostPedestrians, moved);
  }
  times.stop();
  const pedestrians::PedestrianStepTimes passes = pedestrians::GetPedestrianStepTimes(network);
  const double pedestrianCount = pedestrians::GetPedestrianCount(network);
  const double heap = heapKiB();
  const double peak = peakKiB();
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  cleanUp();

  const double steps = static_cast<double>(state.iterations());
  const double program = times.seconds(kernel::TimeStepSubStep::PedestrianSimulation);
  const double model = times.seconds(kernel::TimeStepSubStep::PedestrianModel);
  const double total = times.total();
  state.counters["threads"] = threads;
  state.counters["pedestrians"] = pedestrianCount;
  state.counters["pedestrian_updates_per_second"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.counters["peak_KiB_per_pedestrian"] =
      mostPedestrians > 0.0 ? (peak - residentBefore) / mostPedestrians : 0.0;
  state.counters["KiB_per_pedestrian"] = pedestrianCount > 0.0 ? (heap - heapAtRunStart) / pedestrianCount : 0.0;
  state.counters["setup_MiB"] = (heapAtRunStart - heapBefore) / kBytesPerKiB;
  state.counters["us_program"] = kMicrosecondsPerSecond * program / steps;
  state.counters["us_model"] = kMicrosecondsPerSecond * model / steps;
  state.counters["us_other"] = kMicrosecondsPerSecond * (total - program - model) / steps;
  state.counters["share_program"] = total > 0.0 ? program / total : 0.0;
  state.counters["us_models_read"] = kMicrosecondsPerSecond * (passes.models - passesBefore.models) / steps;
  state.counters["us_alongside"] = kMicrosecondsPerSecond * (passes.alongside - passesBefore.alongside) / steps;
  state.counters["us_in_order"] = kMicrosecondsPerSecond * (passes.inOrder - passesBefore.inOrder) / steps;
  state.counters["share_model"] = total > 0.0 ? model / total : 0.0;
  if (gSettings.substeps != 0)
    for (int32_t n = 1; n <= kernel::kTimeStepSubStepCount; ++n) {
      const auto subStep = static_cast<kernel::TimeStepSubStep>(n);
      if (subStep == kernel::TimeStepSubStep::PedestrianSimulation || subStep == kernel::TimeStepSubStep::PedestrianModel)
        continue;
      const double us = kMicrosecondsPerSecond * times.seconds(subStep) / steps;
      if (us >= kSubStepShownUs) state.counters[std::string("us_sub_") + kSubStepNames[static_cast<std::size_t>(n)]] = us;
    }
}

std::vector<std::string> listOf(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream list(text);
  for (std::string item; std::getline(list, item, ',');) items.push_back(item);
  return items;
}

std::vector<int> numbersOf(const std::string& text) {
  std::vector<int> numbers;
  for (const std::string& item : listOf(text)) numbers.push_back(std::atoi(item.c_str()));
  return numbers;
}

// The text after `--name=` when `arg` is that flag.
bool flag(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string("--") + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (flag(arg, "crowd_layouts", value)) {
      gSettings.layouts.clear();
      for (const std::string& name : listOf(value)) {
        if (name == "bottleneck") {
          gSettings.layouts.push_back(bench::crowd::Layout::Bottleneck);
        } else if (name == "concourse") {
          gSettings.layouts.push_back(bench::crowd::Layout::Concourse);
        } else if (name == "dense") {
          gSettings.layouts.push_back(bench::crowd::Layout::Dense);
        } else {
          std::fprintf(stderr, "unknown layout %s (bottleneck, concourse, dense)\n", name.c_str());
          return 1;
        }
      }
    } else if (flag(arg, "crowd_sizes", value)) {
      gSettings.sizes = numbersOf(value);
    } else if (flag(arg, "crowd_threads", value)) {
      gSettings.threads = numbersOf(value);
    } else if (flag(arg, "crowd_seconds", value)) {
      gSettings.seconds = std::atoi(value.c_str());
    } else if (flag(arg, "crowd_evaluations", value)) {
      gSettings.evaluations = std::atoi(value.c_str());
    } else if (flag(arg, "crowd_substeps", value)) {
      gSettings.substeps = std::atoi(value.c_str());
    } else {
      std::fprintf(stderr, "unknown flag %s\n", arg.c_str());
      return 1;
    }
  }
  const bool sizesOk = std::all_of(gSettings.sizes.begin(), gSettings.sizes.end(), [](int n) { return n >= 1; });
  const bool threadsOk = std::all_of(gSettings.threads.begin(), gSettings.threads.end(), [](int n) { return n >= 1; });
  if (!sizesOk || !threadsOk || gSettings.seconds < 1 || gSettings.layouts.empty()) {
    std::fprintf(stderr, "crowd flags out of range: sizes >= 1, threads >= 1, seconds >= 1, a layout\n");
    return 1;
  }
  for (bench::crowd::Layout layout : gSettings.layouts)
    for (int size : gSettings.sizes)
      for (int threads : gSettings.threads) {
        const char* layoutName = layout == bench::crowd::Layout::Concourse  ? "concourse"
                                 : layout == bench::crowd::Layout::Dense ? "dense"
                                                                         : "bottleneck";
        const std::string name = std::string("BM_PedestrianStep/") + layoutName;
        benchmark::RegisterBenchmark(name.c_str(), BM_PedestrianStep)
            ->Args({static_cast<int64_t>(layout), size, threads})
            ->ArgNames({"layout", "pedestrians", "threads"})
            ->Iterations(static_cast<int64_t>(gSettings.seconds) * kStepsPerSecond)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
