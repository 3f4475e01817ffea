#pragma once
// A small run for kernel tests, built in code: link 1 (100 m, one lane),
// link 2 (100 m, one lane) and connector 3 from link 1 at 90 m to link 2 at
// 10 m. It becomes the global network with a run registry (lane records,
// connector markers), the clock at 10 steps per s, the link work list and a
// task scheduler of the asked thread count. Everything is torn down again.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::steptest {

inline constexpr uint32_t kFixtureResolution = 10;  // steps per s
inline constexpr int32_t kFixtureSeed = 42;
inline constexpr double kFixtureLinkLengthM = zolvan::testing::kTestLinkLengthM;

class StepRun : public zolvan::testing::GlobalKernelRun {
 public:
  explicit StepRun(int threads = 1) : StepRun(makeNetwork(threads)) {}

  static simdata::CLaneSimData* laneOf(CLink* link, std::size_t lane = 1) {
    return link->GetLane(lane)->GetSimDataAs<simdata::CLaneSimData>();
  }

  // A new car (number 0: the next number) at `position` on lane 1 of `link`.
  kernel::TFahrzeug* addCar(CLink* link, double position, double speed = 0.0, int32_t number = 0) {
    kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, number);
    car->position = position;
    car->simVehicle->speed = speed;
    laneOf(link)->InsertSorted(car);
    return car;
  }

  // The vehicles of a lane from upstream to downstream.
  static std::vector<kernel::TFahrzeug*> vehiclesOf(simdata::CLaneSimData* lane) {
    return zolvan::testing::LaneVehicles(lane);
  }

  CLink* link1 = nullptr;
  CLink* link2 = nullptr;
  CLink* connector = nullptr;

 private:
  struct Built {
    std::unique_ptr<CNetwork> network;
    zolvan::testing::TwoLinks links;
  };

  explicit StepRun(Built built)
      : GlobalKernelRun(std::move(built.network)),
        link1(built.links.link1),
        link2(built.links.link2),
        connector(built.links.connector) {
    Start();
  }

  static Built makeNetwork(int threads) {
    Built built{std::make_unique<CNetwork>(), {}};
    CSimulation& simulation = built.network->GetSimulation();
    simulation.simRes = kFixtureResolution;
    simulation.randSeed = kFixtureSeed;
    simulation.useAllCores = false;
    simulation.numCores = static_cast<uint32_t>(threads);
    simulation.SetState(SimulationState::Started);
    built.links = zolvan::testing::AddTwoLinksWithConnector(*built.network);
    return built;
  }
};

// What a vehicle's state is, for comparing runs.
struct VehicleState {
  int32_t number = 0;
  uint32_t link = 0;
  double position = 0.0;
  double speed = 0.0;
  double acceleration = 0.0;
  double lateralPosition = 0.0;
  int32_t laneNumber = 0;
  friend bool operator==(const VehicleState&, const VehicleState&) = default;
};

// The states of every vehicle in the lanes of the global network, by link,
// lane and list order.
inline std::vector<VehicleState> snapshotVehicles(const CNetwork& network) {
  std::vector<VehicleState> states;
  for (CLink& link : network.GetLinkManager())
    for (const auto& lane : link.GetLanes())
      if (auto* record = lane->GetSimDataAs<simdata::CLaneSimData>())
        for (kernel::TFahrzeug* e : StepRun::vehiclesOf(record))
          states.push_back({e->number, link.GetNo(), e->position, e->simVehicle->speed,
                            e->simVehicle->acceleration, e->simVehicle->lateralPosition, e->laneNumber});
  return states;
}

// Determinism: builds the fixture with `threads` threads, lets `populate`
// place vehicles, runs `steps` time steps and returns the vehicle states.
// Runs with 1 and with 8 threads must give the same states.
template <class Populate>
std::vector<VehicleState> runStepsAndSnapshot(int threads, int steps, Populate populate) {
  StepRun run(threads);
  EXPECT_EQ(kernel::CurrentThreadCount(), threads) << "threads of the run";
  populate(run);
  for (int i = 0; i < steps; ++i) kernel::SimulationTimeStep();
  return snapshotVehicles(*run.network);
}

}  // namespace zolvan::steptest
