// Laying out a detector macro for its replay: the requests of a macro of
// 4,096 to 262,144 lines turned into the time-ordered switching events, with
// the lines in time order, in reverse and shuffled (a fixed seed). Half the
// requests are single pulses, half standing requests of 2 s, on four
// detectors. Reading the macro's text is measured
// on its own. Requests per second are reported.

#include "signalcontrol/detector_macro_file.h"
#include "run/test_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zolvan::signalcontrol;

constexpr uint32_t kSeed = 11;
constexpr uint32_t kDetectors = 4;
constexpr double kSpacingS = 0.1;   // s between the requests of one detector
constexpr double kStandingS = 2.0;  // s, the length of a standing request

enum Order : int64_t { kInOrder, kReversed, kShuffled };

std::vector<MakroAnf> requests(std::size_t n, int64_t order) {
  std::vector<MakroAnf> made(n);
  for (std::size_t i = 0; i < n; ++i) {
    MakroAnf& r = made[i];
    r.controller = 1;
    r.detector = static_cast<uint32_t>(i % kDetectors) + 1;
    // Each detector's requests lie far enough apart that a standing request
    // ends before the detector's next one starts.
    const double start = 1.0 + static_cast<double>(i / kDetectors) * (kStandingS + kSpacingS);
    // No network is loaded, so no controller has a fixed cycle: every time
    // is a second of cycle 1.
    r.fromSecond = start;
    r.toSecond = start + (i % 2 == 0 ? 0.0 : kStandingS);
    r.kind = i % 2 == 0 ? zolvan::simdata::kTplAnfSinglePulse : zolvan::simdata::kTplAnfStanding;
  }
  if (order == kReversed) std::reverse(made.begin(), made.end());
  if (order == kShuffled) std::shuffle(made.begin(), made.end(), std::mt19937(kSeed));
  return made;
}

void BM_MacroLayout(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  MakroState& macro = GetMakroState();
  macro.macro.requests = requests(n, state.range(1));
  for (auto _ : state) {
    if (!berechne_makro_schaltungen()) state.SkipWithError("the macro was refused");
    benchmark::DoNotOptimize(macro.events.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  macro.macro.requests.clear();
  loesche_makro_schaltungen(macro.events);
}
BENCHMARK(BM_MacroLayout)
    ->ArgsProduct({benchmark::CreateRange(1 << 12, 1 << 18, 4), {kInOrder, kReversed, kShuffled}})
    ->Unit(benchmark::kMillisecond);

void BM_MacroRead(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = MakroDateiText(requests(n, kInOrder), L"bench", 1.0e6);
  MakroNetLookup lookup;
  lookup.controllerExists = [](uint32_t sc) { return sc == 1; };
  lookup.detectorExists = [](uint32_t det, uint32_t sc) { return sc == 1 && det >= 1 && det <= kDetectors; };
  for (auto _ : state) {
    Makro read;
    if (!LiesMakroText(text, read, lookup)) state.SkipWithError("the macro was refused");
    benchmark::DoNotOptimize(read.requests.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_MacroRead)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Unit(benchmark::kMillisecond);

}  // namespace
