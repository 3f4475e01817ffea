// Outlines of many corners and drawings of many pieces: the check that a
// pedestrian area's outline does not meet itself, the joining of CAD line
// work into outlines, and the reading of a DXF layer table. Each grows with
// its input in n log n; the items per second stay roughly level as n grows.
#include "exchange/cad_importer.h"
#include "platform/cadreader/dxf_reader.h"
#include "platform/zutils/leda_geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A star of n corners alternating between two radii: simple, every edge
// short, many edges on every vertical line through it.
std::vector<ZUtils::GeometryPoint> star(std::size_t n) {
  std::vector<ZUtils::GeometryPoint> corners;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
    const double r = i % 2 == 0 ? 1000.0 : 990.0;
    corners.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return corners;
}

void BM_PolygonSelfIntersects(benchmark::State& state) {
  const auto corners = star(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ZUtils::PolygonSelfIntersects(corners));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolygonSelfIntersects)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond);

// A ring of two-point lines, the first listed first and the others
// backwards, so that each join's partner is at the far end of the list.
std::vector<zolvan::exchange::CadPolyline> ringListedBackwards(std::size_t n) {
  std::vector<zolvan::exchange::CadPoint> ring;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    ring.push_back({5000.0 * std::cos(a), 5000.0 * std::sin(a), 0.0});
  }
  std::vector<zolvan::exchange::CadPolyline> pieces{{ring[0], ring[1]}};
  for (std::size_t k = n - 1; k > 0; --k) pieces.push_back({ring[k], ring[(k + 1) % n]});
  return pieces;
}

void BM_JoinCadPieces(benchmark::State& state) {
  const auto pieces = ringListedBackwards(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zolvan::exchange::CCADImporter::ClosedPolygons(pieces));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JoinCadPieces)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond);

void BM_ReadDxfLayerTable(benchmark::State& state) {
  std::string text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (int64_t i = 0; i < state.range(0); ++i) text += "0\nLAYER\n2\nL" + std::to_string(i) + "\n70\n0\n";
  text += "0\nENDTAB\n0\nENDSEC\n0\nEOF\n";
  for (auto _ : state) {
    std::istringstream in(text);
    ZOLVANDWG::DxfDrawing drawing;
    std::string error;
    benchmark::DoNotOptimize(ZOLVANDWG::ReadDxf(in, drawing, error));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDxfLayerTable)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

}  // namespace
