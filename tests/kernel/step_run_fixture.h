#pragma once
// A small run for kernel tests, built in code: link 1 (100 m, one lane),
// link 2 (100 m, one lane) and connector 3 from link 1 at 90 m to link 2 at
// 10 m. It becomes the global network with a run registry (lane records,
// connector markers), the clock at 10 steps per s, the link work list and a
// task scheduler of the asked thread count. Everything is torn down again.

#include "kernel/fahrzeug.h"
#include "kernel/lane_list.h"
#include "kernel/parallel.h"
#include "kernel/reserve.h"
#include "kernel/time_step.h"
#include "kernel/vehicle_lifetime.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/abort_flag.h"
#include "run/clock.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::steptest {

inline constexpr uint32_t kFixtureResolution = 10;  // steps per s
inline constexpr int32_t kFixtureSeed = 42;
inline constexpr double kFixtureLinkLengthM = 100.0;
inline constexpr double kFixtureLaneWidthM = 3.5;

class StepRun {
 public:
  explicit StepRun(int threads = 1) {
    kernel::FreeReservePools();
    kernel::ResetVehicleLifetimeState();
    run::SetAbortFlag(run::kAbortNone);
    auto owned = std::make_unique<CNetwork>();
    CNetwork& net = *owned;
    CSimulation& simulation = net.GetSimulation();
    simulation.simRes = kFixtureResolution;
    simulation.randSeed = kFixtureSeed;
    simulation.useAllCores = false;
    simulation.numCores = static_cast<uint32_t>(threads);
    simulation.SetState(SimulationState::Started);
    link1 = addLink(net, 1, 0.0);
    link2 = addLink(net, 2, 200.0);
    auto connector = net.GetLinkManager().New(3);
    connector->isConn = true;
    connector->polyline.points = {{90.0, 0.0, 0.0}, {210.0, 0.0, 0.0}};
    connector->AddLane(kFixtureLaneWidthM);
    connector->fromLink.Set(link1);
    connector->fromLane = 1;
    connector->fromPos = 90.0;
    connector->toLink.Set(link2);
    connector->toLane = 1;
    connector->toPos = 10.0;
    this->connector = connector.get();
    net.GetLinkManager().Insert(std::move(connector));
    previous_ = SetGlobalNetwork(std::move(owned));
    network = GetGlobalNetwork();
    registry = std::make_unique<simdata::CNetworkSimDataHandlerImpl>(*network);
    network->SetNetworkSimDataHandler(registry.get());
    ZMessaging::MessageContext context;
    CProgress progress;
    built = registry->BuildSimData(progress, context);
    run::InitSimulationClock();
    kernel::PrepareParallelWorkLists(*network);
    kernel::EnsureTaskScheduler();
  }

  ~StepRun() {
    kernel::ReleaseParallelResources();
    registry.reset();
    network->ClearNetworkSimDataHandler();
    SetGlobalNetwork(std::move(previous_));
    kernel::FreeReservePools();
    kernel::ResetVehicleLifetimeState();
    run::SetAbortFlag(run::kAbortNone);
    run::SetSimulationSecond(0.0);
  }

  StepRun(const StepRun&) = delete;
  StepRun& operator=(const StepRun&) = delete;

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
    std::vector<kernel::TFahrzeug*> result;
    for (kernel::TFahrzeug* e = lane->head()->next; !e->isSentinel(); e = e->next)
      if (e->isVehicle()) result.push_back(e);
    return result;
  }

  CNetwork* network = nullptr;
  CLink* link1 = nullptr;
  CLink* link2 = nullptr;
  CLink* connector = nullptr;
  std::unique_ptr<simdata::CNetworkSimDataHandlerImpl> registry;
  bool built = false;

 private:
  static CLink* addLink(CNetwork& net, uint32_t number, double y) {
    auto link = net.GetLinkManager().New(number);
    link->polyline.points = {{0.0, y, 0.0}, {kFixtureLinkLengthM, y, 0.0}};
    link->AddLane(kFixtureLaneWidthM);
    CLink* raw = link.get();
    net.GetLinkManager().Insert(std::move(link));
    return raw;
  }

  std::unique_ptr<CNetwork> previous_;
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
  populate(run);
  for (int i = 0; i < steps; ++i) kernel::SimulationTimeStep();
  return snapshotVehicles(*run.network);
}

}  // namespace zolvan::steptest
