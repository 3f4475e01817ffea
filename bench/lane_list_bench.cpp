// Lane-list operations on lists of growing size: sorted insertion, unlink, and
// the insertion-sort pass of the structure update after every vehicle moved.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/reserve.h"
#include "simdata/lane_sim_data.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using zolvan::kernel::TFahrzeug;
using zolvan::simdata::CLaneSimData;

constexpr uint32_t kSeed = 42;
constexpr double kLaneLengthM = 10000.0;
constexpr double kMaxStepM = 3.0;  // m moved per step at most (about 108 km/h at 0.1 s)

std::vector<TFahrzeug*> makeVehicles(int count, std::mt19937& rng) {
  std::uniform_real_distribution<double> position(0.0, kLaneLengthM);
  std::vector<TFahrzeug*> vehicles;
  for (int i = 0; i < count; ++i) {
    TFahrzeug* e = zolvan::kernel::TakeLaneElement({});
    zolvan::kernel::initLaneElement(*e, zolvan::kernel::kKindCar, i + 1);
    e->position = position(rng);
    vehicles.push_back(e);
  }
  return vehicles;
}

// Fills a lane by sorted insertion, then unlinks every vehicle.
void BM_InsertSortedAndUnlink(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 rng(kSeed);
  CLaneSimData lane(nullptr, 1, {});
  std::vector<TFahrzeug*> vehicles = makeVehicles(count, rng);
  for (auto _ : state) {
    for (TFahrzeug* v : vehicles) lane.InsertSorted(v);
    for (TFahrzeug* v : vehicles) v->Unlink();
  }
  state.SetItemsProcessed(state.iterations() * count * 2);
  for (TFahrzeug* v : vehicles) zolvan::kernel::ReleaseElementToReserves(v);
}

// One insertion-sort pass after every vehicle moved forward by a random step,
// as the structure update re-sorts each active lane.
void BM_Resort(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> step(0.0, kMaxStepM);
  CLaneSimData lane(nullptr, 1, {});
  for (TFahrzeug* v : makeVehicles(count, rng)) lane.InsertSorted(v);
  for (auto _ : state) {
    state.PauseTiming();
    for (TFahrzeug* e = lane.head()->next; e != lane.tail(); e = e->next) e->position += step(rng);
    state.ResumeTiming();
    for (TFahrzeug* e = lane.head()->next; e != lane.tail();) {
      TFahrzeug* next = e->next;
      TFahrzeug* at = e->previous;
      while (at != lane.head() && e->position < at->position) at = at->previous;
      if (at != e->previous) {
        e->Unlink();
        at->InsertAfter(e);
      }
      e = next;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_InsertSortedAndUnlink)->RangeMultiplier(4)->Range(1 << 4, 1 << 10);
BENCHMARK(BM_Resort)->RangeMultiplier(4)->Range(1 << 4, 1 << 14);

}  // namespace
