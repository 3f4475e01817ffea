// Inserting the path objects of a path file: every path read gets the first
// free key of the network's path list. Items processed = paths inserted; the
// rate must not fall with the number of paths (it once walked every key per
// insertion, so 60,000 paths took minutes to read).

#include "platform/netmodel/path_manager.h"

#include <benchmark/benchmark.h>

namespace {

void BM_InsertPaths(benchmark::State& state) {
  const auto paths = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    CPathManagerBase manager;
    for (uint32_t i = 0; i < paths; ++i) benchmark::DoNotOptimize(manager.Insert());
  }
  state.SetItemsProcessed(state.iterations() * paths);
}
BENCHMARK(BM_InsertPaths)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond);

}  // namespace
