// Writing a large network file, at growing sizes of the network of
// bench/chain_network.h, built once outside the timed loop; items processed
// = links written. Links per second should stay the same at every size
// (writing takes time in proportion to the network) and be no lower than
// reading's (network_read_bench).

#include "bench/chain_network.h"
#include "platform/netmodel/network.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void BM_WriteNetwork(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  CNetworkBase net;
  bench::BuildChainNetwork(net, links);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zolvan_write_bench_" + std::to_string(::getpid()) + ".inpx"))
                               .string();
  for (auto _ : state) net.Write(path);
  state.SetItemsProcessed(state.iterations() * links);
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteNetwork)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMillisecond);

}  // namespace
