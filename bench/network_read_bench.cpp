// Reading a large network file: 10,000 links in chains of a few links joined
// by connectors, each chain with a vehicle input (bench/chain_network.h). The
// file is generated once, outside the timed loop; items processed = links
// read.

#include "bench/chain_network.h"
#include "platform/netmodel/network.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLinks = 10000;

std::string generateNetworkFile(int links) {
  CNetworkBase net;
  bench::BuildChainNetwork(net, links);
  std::string path = (std::filesystem::temp_directory_path() /
                      ("zolvan_read_bench_" + std::to_string(::getpid()) + ".inpx"))
                         .string();
  net.Write(path);
  return path;
}

void BM_ReadNetwork10kLinks(benchmark::State& state) {
  const std::string path = generateNetworkFile(kLinks);
  for (auto _ : state) {
    CNetworkBase net;
    net.Read(path);
    benchmark::DoNotOptimize(net.GetLinkManager().Size());
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadNetwork10kLinks)->Unit(benchmark::kMillisecond);

// The same network at growing sizes, to compare with writing
// (network_write_bench): links per second should not fall with size.
void BM_ReadNetwork(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  const std::string path = generateNetworkFile(links);
  for (auto _ : state) {
    CNetworkBase net;
    net.Read(path);
    benchmark::DoNotOptimize(net.GetLinkManager().Size());
  }
  state.SetItemsProcessed(state.iterations() * links);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadNetwork)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMillisecond);

}  // namespace
