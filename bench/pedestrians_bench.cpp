// The pedestrian-model library under load: pedestrians crossing a 100 m
// square in four directions (a quarter each from every side to the opposite
// one), driven through the library's C interface as the simulator drives it
// (advance to the next 0.1 s step, then read the pedestrians' states in
// chunks of 64 on as many threads as the instance has, one call per chunk;
// one that arrived is erased and starts again from its side).
//
// One iteration is one time step. Counters:
//   pedestrian_updates_per_second  pedestrians advanced by one time step
//                                  per second of wall time;
//   KiB_per_pedestrian             heap memory the pedestrians added (over
//                                  the static set-up with its floor
//                                  fields) per pedestrian, after warm-up;
//   setup_MiB                      heap memory of the static set-up and
//                                  the four floor fields.
//
// BM_Start: the start of an instance over the same square with many
// destination areas (a grid of 2 m squares) of which one pedestrian walks to
// one: set-up, START, the pedestrian and its first step, per iteration.
//
// Run from the build folder: ./bench/pedestrians_bench

#include "interfaces/pedestrian_model_interface.h"
#include "platform/os/dynamic_library.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kSideM = 100.0;
constexpr double kStripM = 2.0;  // the destination strip along each side
constexpr double kStepS = 0.1;
constexpr int kWarmupSteps = 100;
constexpr double kBytesPerKiB = 1024.0;

// Heap memory in use, KiB: unlike the resident size it shows what the
// library holds, not what the allocator kept from earlier benchmarks. Large
// blocks (the pedestrians' arrays, the floor fields) are mapped on their
// own and counted apart from the arena's.
double heapKiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / kBytesPerKiB;
}

// One loaded copy of the library with the entry points the benchmark uses.
class Instance {
 public:
  Instance() {
    static int copies = 0;
    const fs::path source = fs::path(ZOLVAN_BINARY_DIR) / "modules" / "libzolvan_pedestrian_model.so";
    copy_ = fs::temp_directory_path() /
            ("zolvan_pedestrians_bench_" + std::to_string(getpid()) + "_" + std::to_string(++copies) + ".so");
    fs::copy_file(source, copy_, fs::copy_options::overwrite_existing);
    if (!library_.Open(copy_)) throw std::runtime_error(library_.ErrorText());
    set = reinterpret_cast<PedestrianModelSetValueFn>(library_.Symbol("PedestrianModelSetValue"));
    get = reinterpret_cast<PedestrianModelGetValueFn>(library_.Symbol("PedestrianModelGetValue"));
    execute = reinterpret_cast<PedestrianModelExecuteCommandFn>(library_.Symbol("PedestrianModelExecuteCommand"));
    erase = reinterpret_cast<PedestrianModelDoErasePedestrianFn>(library_.Symbol("PedestrianModelDoErasePedestrian"));
    walls = reinterpret_cast<PedestrianModelAddWallsFn>(library_.Symbol("PedestrianModelAddWalls"));
    behavior =
        reinterpret_cast<PedestrianModelAddWalkingBehaviorFn>(library_.Symbol("PedestrianModelAddWalkingBehavior"));
    route = reinterpret_cast<PedestrianModelSendRouteParametersFn>(
        library_.Symbol("PedestrianModelSendRouteParameters"));
    states = reinterpret_cast<PedestrianModelGetPedestrianStatesFn>(
        library_.Symbol("PedestrianModelGetPedestrianStates"));
    if (states == nullptr) throw std::runtime_error("the library lacks PedestrianModelGetPedestrianStates");
  }
  ~Instance() {
    library_.Close();
    std::error_code ignored;
    fs::remove(copy_, ignored);
  }

  PedestrianModelSetValueFn set = nullptr;
  PedestrianModelGetValueFn get = nullptr;
  PedestrianModelExecuteCommandFn execute = nullptr;
  PedestrianModelDoErasePedestrianFn erase = nullptr;
  PedestrianModelAddWallsFn walls = nullptr;
  PedestrianModelAddWalkingBehaviorFn behavior = nullptr;
  PedestrianModelSendRouteParametersFn route = nullptr;
  PedestrianModelGetPedestrianStatesFn states = nullptr;

 private:
  fs::path copy_;
  ZOs::DynamicLibrary library_;
};

// Threads that read the states between the steps, as the simulator's own
// do: body(chunk) for every chunk, on the calling thread and the others,
// each chunk once; returns when all are done.
class Readers {
 public:
  explicit Readers(int threads) {
    for (int k = 1; k < threads; ++k) pool_.emplace_back([this] { work(); });
  }
  ~Readers() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
  }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  void forChunks(std::size_t chunks, const std::function<void(std::size_t)>& body) {
    if (pool_.empty()) {
      for (std::size_t c = 0; c < chunks; ++c) body(c);
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      body_ = &body;
      chunks_ = chunks;
      next_.store(0);
      busy_ = pool_.size();
      ++round_;
    }
    wake_.notify_all();
    take();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
  }

 private:
  void take() {
    for (std::size_t c = next_.fetch_add(1); c < chunks_; c = next_.fetch_add(1)) (*body_)(c);
  }
  void work() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
      }
      take();
      const std::lock_guard lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> pool_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stop_ = false;
  uint64_t round_ = 0;
  std::size_t busy_ = 0;
  const std::function<void(std::size_t)>* body_ = nullptr;
  std::size_t chunks_ = 0;
  std::atomic<std::size_t> next_{0};
};

// Pedestrians per call when the states are read (the simulator's chunk).
constexpr std::size_t kReadChunk = 64;

struct Strip {
  double x0, y0, x1, y1;
};
// Areas 1 to 4: west, east, south and north strips; direction d starts on
// strip d and walks to its opposite.
constexpr Strip kStrips[4] = {{0, 0, kStripM, kSideM},
                              {kSideM - kStripM, 0, kSideM, kSideM},
                              {0, 0, kSideM, kStripM},
                              {0, kSideM - kStripM, kSideM, kSideM}};
constexpr int kOpposite[4] = {2, 1, 4, 3};

void sendArea(Instance& m, int number, const Strip& s) {
  const double xs[4] = {s.x0, s.x1, s.x1, s.x0};
  const double ys[4] = {s.y0, s.y0, s.y1, s.y1};
  m.set(PEDESTRIAN_DATA_AREA_NAME, 0, number, 0, 0, 0.0, "strip");
  m.set(PEDESTRIAN_DATA_AREA_DESTINATION, 0, number, 0, 1, 0.0, nullptr);
  for (int k = 0; k < 4; ++k) {
    m.set(PEDESTRIAN_DATA_AREA_X, 0, number, k, 0, xs[k], nullptr);
    m.set(PEDESTRIAN_DATA_AREA_Y, 0, number, k, 0, ys[k], nullptr);
    m.set(PEDESTRIAN_DATA_AREA_Z, 0, number, k, 0, 0.0, nullptr);
  }
}

void setUp(Instance& m, int threads) {
  m.behavior(1, 0.4, 8, 2.72, 0.2, 0.176, 0.4, 2.8, 3.0, 1.2, 0);
  const PedestrianModelPoint ring[5] = {{0, 0}, {kSideM, 0}, {kSideM, kSideM}, {0, kSideM}, {0, 0}};
  const PedestrianModelPointSequence seq{ring, ring + 5, ring + 5};
  m.walls(&seq);
  m.set(PEDESTRIAN_DATA_TYPE, 0, 0, 0, 1, 0.0, nullptr);
  m.set(PEDESTRIAN_DATA_BEHAVIOR_FILE, 0, 0, 0, 1, 0.0, nullptr);
  m.set(PEDESTRIAN_DATA_TIMESTEP, 0, 0, 0, 0, kStepS, nullptr);
  m.set(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, 0.0, nullptr);
  m.set(PEDESTRIAN_DATA_SEED, 0, 0, 0, 42, 0.0, nullptr);
  m.set(PEDESTRIAN_DATA_THREADS, 0, 0, 0, threads, 0.0, nullptr);
  for (int d = 0; d < 4; ++d) sendArea(m, d + 1, kStrips[d]);
  m.execute(PEDESTRIAN_COMMAND_START, 0);
}

// A pedestrian of direction d at a random point of the square (first fill)
// or of its starting strip (after arriving), heading for the opposite strip.
void addPedestrian(Instance& m, int number, int d, bool onStrip, std::mt19937& random) {
  std::uniform_real_distribution<double> along(1.0, kSideM - 1.0);
  std::uniform_real_distribution<double> across(onStrip ? 0.5 : 1.0, onStrip ? kStripM - 0.5 : kSideM - 1.0);
  std::normal_distribution<double> speed(1.34, 0.26);
  const double a = along(random);
  double c = across(random);
  if (onStrip && (d == 1 || d == 3)) c = kSideM - c;
  const double x = d < 2 ? c : a;
  const double y = d < 2 ? a : c;
  m.set(PEDESTRIAN_DATA_SELECT, 0, 0, 0, number, 0.0, nullptr);
  m.set(PEDESTRIAN_DATA_LENGTH, 0, number, 0, 0, 0.3, nullptr);
  m.set(PEDESTRIAN_DATA_WIDTH, 0, number, 0, 0, 0.45, nullptr);
  m.set(PEDESTRIAN_DATA_HEIGHT, 0, number, 0, 0, 1.75, nullptr);
  m.set(PEDESTRIAN_DATA_FRONT_X, 0, number, 0, 0, x, nullptr);
  m.set(PEDESTRIAN_DATA_FRONT_Y, 0, number, 0, 0, y, nullptr);
  m.set(PEDESTRIAN_DATA_POS_X, 0, number, 0, 0, x, nullptr);
  m.set(PEDESTRIAN_DATA_POS_Y, 0, number, 0, 0, y, nullptr);
  m.set(PEDESTRIAN_DATA_POS_Z, 0, number, 0, 0, 0.0, nullptr);
  m.set(PEDESTRIAN_DATA_INITIAL_SPEED, 0, number, 0, 0, 0.0, nullptr);
  m.set(PEDESTRIAN_DATA_DESIRED_SPEED, 0, number, 0, 0, std::clamp(speed(random), 0.8, 2.0) * 3.6, nullptr);
  m.set(PEDESTRIAN_DATA_TYPE, 0, number, 0, 1, 0.0, nullptr);
  m.route(d + 1, kOpposite[d], 0.0, 0.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0);
  m.set(PEDESTRIAN_DATA_STEERING, 0, number, 0, 0, 0.0, nullptr);
  m.execute(PEDESTRIAN_COMMAND_CREATE, 0);
}

void BM_Pedestrians(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  // As the simulator reads them: in chunks on its threads after the
  // advance (the benchmark's own arrays, not counted below).
  std::vector<int32_t> numbers(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) numbers[static_cast<std::size_t>(n - 1)] = n;
  std::vector<PedestrianModelPedestrianState> read(numbers.size());
  const double before = heapKiB();
  Instance m;
  setUp(m, threads);
  // A floor field is computed when the first pedestrian walks to its area:
  // one of each direction walks a step and is erased (their numbers come
  // back below), so the set-up holds the four fields.
  std::mt19937 random(1);
  double time = 0.0;
  for (int d = 0; d < 4; ++d) addPedestrian(m, d + 1, d, false, random);
  time += kStepS;
  m.set(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, time, nullptr);
  for (int d = 0; d < 4; ++d) m.erase(d + 1, 0);
  const double afterSetUp = heapKiB();
  for (int n = 1; n <= count; ++n) addPedestrian(m, n, (n - 1) % 4, false, random);

  Readers readers(threads);
  const std::size_t chunks = (numbers.size() + kReadChunk - 1) / kReadChunk;
  const std::function<void(std::size_t)> readChunk = [&](std::size_t c) {
    const std::size_t first = c * kReadChunk;
    const std::size_t size = std::min(kReadChunk, numbers.size() - first);
    m.states(numbers.data() + first, static_cast<uint32_t>(size), read.data() + first);
  };
  std::size_t updates = 0;
  const auto step = [&] {
    time += kStepS;
    m.set(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, time, nullptr);
    updates += static_cast<std::size_t>(count);
    readers.forChunks(chunks, readChunk);
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      if (read[k].leaves) {
        m.erase(numbers[k], 0);
        addPedestrian(m, numbers[k], (numbers[k] - 1) % 4, true, random);
      }
    }
  };
  for (int k = 0; k < kWarmupSteps; ++k) step();
  const double afterWarmup = heapKiB();
  updates = 0;
  for (auto _ : state) step();
  state.counters["pedestrian_updates_per_second"] =
      benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
  state.counters["KiB_per_pedestrian"] = (afterWarmup - afterSetUp) / count;
  state.counters["setup_MiB"] = (afterSetUp - before) / kBytesPerKiB;
}

BENCHMARK(BM_Pedestrians)
    ->ArgNames({"pedestrians", "threads"})
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 4})
    ->Args({10000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Start(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Instance> m(std::in_place);  // copying the library file is not measured
    state.ResumeTiming();
    // Squares of 2 m on a grid over the square, numbered after the strips.
    for (int k = 0; k < areas; ++k) {
      const double x = 10.0 + 8.0 * (k % 10);
      const double y = 10.0 + 8.0 * static_cast<double>(k / 10);
      sendArea(*m, 5 + k, Strip{x, y, x + 2.0, y + 2.0});
    }
    setUp(*m, 1);
    std::mt19937 random(1);
    addPedestrian(*m, 1, 0, false, random);
    m->set(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, kStepS, nullptr);
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Start)->ArgNames({"areas"})->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
