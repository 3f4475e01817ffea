// Shortest-path searches per second on an N x N grid of assignment nodes:
// an edge each way between neighbours, every turn at every node, integer
// costs drawn from a fixed seed. Each iteration searches from one edge to
// one other edge, pairs taken in turn from a fixed list; the block and its
// graph are built outside the timed loop.

#include "assignment/shortest_paths.h"
#include "platform/opcore/node_graph.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using zolvan::assignment::KurzwegControlBlockT;

constexpr uint32_t kSeed = 7;
constexpr int32_t kMaxEdgeCost = 120;  // s
constexpr int32_t kMaxTurnCost = 15;   // s
constexpr int kPairs = 1024;

struct GridGraph {
  explicit GridGraph(uint32_t side) {
    std::mt19937 random(kSeed);
    auto draw = [&](int32_t high) { return std::uniform_int_distribution<int32_t>(1, high)(random); };
    auto node = [side](uint32_t x, uint32_t y) { return y * side + x + 1; };
    for (uint32_t i = 1; i <= side * side; ++i) graph.AddNode(i);
    std::vector<TLink*> edges;
    auto add = [&](uint32_t from, uint32_t to) {
      TLink* e = graph.AddEdge(from, to, {});
      values[e] = draw(kMaxEdgeCost);
      edges.push_back(e);
    };
    for (uint32_t y = 0; y < side; ++y) {
      for (uint32_t x = 0; x < side; ++x) {
        if (x + 1 < side) {
          add(node(x, y), node(x + 1, y));
          add(node(x + 1, y), node(x, y));
        }
        if (y + 1 < side) {
          add(node(x, y), node(x, y + 1));
          add(node(x, y + 1), node(x, y));
        }
      }
    }
    std::unordered_map<uint32_t, std::vector<TLink*>> leaving;
    for (TLink* e : edges) leaving[e->fromNode].push_back(e);
    for (TLink* from : edges) {
      for (TLink* to : leaving[from->toNode]) values[graph.AddTurn(from, to, {})] = draw(kMaxTurnCost);
    }
  }
  NodeGraph graph;
  std::unordered_map<const TLink*, double> values;
};

void BM_KurzWegRechnen(benchmark::State& state) {
  const auto side = static_cast<uint32_t>(state.range(0));
  GridGraph grid(side);
  KurzwegControlBlockT block;
  if (!zolvan::assignment::KurzwegInit(block, grid.graph,
                                       [&grid](const TLink& link) { return grid.values.at(&link); })) {
    state.SkipWithError("no edges");
    return;
  }
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<uint32_t> anyEdge(1, grid.graph.GetEdgeCount());
  std::vector<std::pair<uint32_t, uint32_t>> pairs(kPairs);
  for (auto& [start, target] : pairs) {
    start = anyEdge(random);
    target = anyEdge(random);
  }
  size_t next = 0;
  for (auto _ : state) {
    const auto [start, target] = pairs[next++ % pairs.size()];
    zolvan::assignment::ZieleBelegen(block, std::vector<uint32_t>{target});
    zolvan::assignment::KurzWegRechnen(block, start);
    benchmark::DoNotOptimize(block.distance[target]);
  }
  state.counters["edges"] = static_cast<double>(grid.graph.GetEdgeCount());
  state.counters["searches_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_KurzWegRechnen)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
