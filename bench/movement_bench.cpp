// Movement phase throughput: 100,000 vehicles on generated two-lane links,
// each with the same fixed decided acceleration, moved by the movement phase
// on 1, 2, 4 and 8 threads. Reports vehicle updates per second.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/vehicle_movement.h"
#include "simdata/movement_services.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zolvan;

constexpr int kVehicles = 100000;
constexpr int kLinks = 1000;
constexpr int kLanesPerLink = 2;
constexpr double kLinkLength = 2000.0;     // m
constexpr double kLaneWidth = 3.5;         // m
// With 50 vehicles on a lane the positions run from 0 to 49 * 30 = 1470 m, so all of them start
// inside the 2000 m link. Raising the vehicle count or this spacing has to keep that last position
// below kLinkLength.
constexpr double kSpacing = 30.0;          // m between vehicles on a lane
constexpr double kStartSpeed = 12.0;       // m/s
constexpr double kDecidedAcceleration = 0.3;  // m/s²
constexpr double kStepLength = 0.1;        // s
constexpr double kCarLength = 4.5;         // m
constexpr double kCarWidth = 1.8;          // m

// Owns the benchmark's setup for its lifetime: it installs a generated network as the global one,
// fills the lanes with vehicles, prepares the parallel work lists, and puts the earlier network
// back on destruction. Because it replaces global state, two instances must not overlap unless
// they are destroyed in reverse order.
class MovementWorld {
 public:
  explicit MovementWorld(int threads) {
    auto network = std::make_unique<CNetwork>();
    network->GetSimulation().useAllCores = false;
    network->GetSimulation().numCores = static_cast<uint32_t>(threads);
    for (int i = 1; i <= kLinks; ++i) {
      auto link = network->GetLinkManager().New(static_cast<uint32_t>(i));
      link->polyline.points = {CWorldPoint(0.0, 20.0 * i), CWorldPoint(kLinkLength, 20.0 * i)};
      for (int l = 0; l < kLanesPerLink; ++l) link->AddLane(kLaneWidth);
      network->GetLinkManager().Insert(std::move(link));
    }
    // The local pointer is empty after the move, so the network is reached through the global
    // accessor from here on.
    previous_ = SetGlobalNetwork(std::move(network));
    CNetwork& net = *GetGlobalNetwork();
    // 100000 / (1000 * 2) = 50. The division is integral, so a total that does not divide evenly
    // loses its remainder; vehicleCount() reports what was really created.
    const int perLane = kVehicles / (kLinks * kLanesPerLink);
    int32_t number = 1;
    for (CLink& link : net.GetLinkManager()) {
      for (const auto& lane : link.GetLanes()) {
        auto* data = new simdata::CLaneSimData(lane.get(), static_cast<int32_t>(lane->GetNumber()), CNetObjectRef(lane.get()));
        lane->SetSimData(data);
        lanes_.push_back(data);
        for (int v = 0; v < perLane; ++v) {
          kernel::TFahrzeug* e = kernel::CreateLaneElement(CNetObjectRef(), kernel::kKindCar, number);
          // The increment comes here, after the lane element took the same number, so element and
          // vehicle share it.
          e->simVehicle = kernel::CreateSimFahrzeug(nullptr, false, number++);
          e->simVehicle->createVehicleBlocks();
          e->position = kSpacing * v;
          e->simVehicle->speed = kStartSpeed;
          e->simVehicle->desiredSpeed = kStartSpeed;
          e->simVehicle->targetSpeed = kStartSpeed;
          e->simVehicle->decidedAcceleration = kDecidedAcceleration;
          e->simVehicle->length = kCarLength;
          e->simVehicle->width = kCarWidth;
          // Insertion orders by position, so the position must be set before this call.
          data->InsertSorted(e);
          vehicles_.push_back(e);
        }
      }
    }
    kernel::setStepLength(kStepLength);
    kernel::PrepareParallelWorkLists(net);
    // The vehicle counts the interaction pass leaves on the link work list,
    // so the ranges split by vehicles as in a real step.
    for (kernel::ParallelLink& entry : kernel::ParallelLinkList())
      if (entry.link) entry.count = static_cast<uint32_t>(perLane * kLanesPerLink);
    // The cumulative counts derive from the per-link counts, here 2 * 50 = 100 each, and must be
    // recomputed after these are overwritten.
    kernel::RecomputeCumulativeCounts(kernel::ParallelLinkList());
    kernel::EnsureTaskScheduler();
  }

  ~MovementWorld() {
    kernel::ReleaseParallelResources();
    for (auto* data : lanes_) {
      // Detaches the data before deleting it, so the lane keeps no dangling pointer. This needs
      // the lanes alive and therefore precedes the network reset.
      data->GetLane()->SetSimData(nullptr);
      delete data;
    }
    ResetGlobalNetwork();
    if (previous_) SetGlobalNetwork(std::move(previous_));
  }

  // What the interaction pass does for the movement phase each step.
  void clearStepFlags() {
    for (kernel::TFahrzeug* e : vehicles_) {
      e->simVehicle->movementDone = false;
      e->simVehicle->laneChangeStageDone = false;
    }
  }

  std::size_t vehicleCount() const { return vehicles_.size(); }

 private:
  std::unique_ptr<CNetwork> previous_;
  std::vector<simdata::CLaneSimData*> lanes_;
  std::vector<kernel::TFahrzeug*> vehicles_;
};

void BM_MovementPhase(benchmark::State& state) {
  // Built once, outside the timed loop. Between iterations only the step flags are reset, so
  // vehicle state carries over from one step to the next.
  MovementWorld world(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    world.clearStepFlags();
    state.ResumeTiming();
    kernel::Fahren();
  }
  // For example, 50 iterations over 100,000 vehicles give 5,000,000 updates, which kIsRate divides
  // by the elapsed time.
  const double updates = static_cast<double>(world.vehicleCount()) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(updates));
  state.counters["vehicle_updates_per_second"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.counters["threads"] = static_cast<double>(state.range(0));
}

// Wall-clock time is needed because the main thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_MovementPhase)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
