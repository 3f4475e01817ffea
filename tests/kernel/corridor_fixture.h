#pragma once
// A run on one long single-lane link, built in code, for car-following tests
// through the real time step: one driving behaviour (W74 or W99 with its
// defaults) for every vehicle, one vehicle type with flat acceleration
// functions, the global network with its run registry, the clock at 10
// steps per s and one thread. Everything is torn down again.

#include "kernel/acceleration.h"
#include "kernel/fahrzeug.h"
#include "kernel/parallel.h"
#include "kernel/reserve.h"
#include "kernel/time_step.h"
#include "kernel/vehicle_lifetime.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/abort_flag.h"
#include "run/clock.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/kernel/car_following_fixture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::corridortest {

inline constexpr uint32_t kResolution = 10;  // steps per s
inline constexpr int32_t kSeed = 42;
inline constexpr double kLaneWidthM = 3.5;
inline constexpr double kCarLengthM = 4.5;
inline constexpr double kCarWidthM = 1.8;

class CorridorRun {
 public:
  CorridorRun(CarFollowingModelTypeValue model, double linkLengthM) {
    kernel::FreeReservePools();
    kernel::ResetVehicleLifetimeState();
    run::SetAbortFlag(run::kAbortNone);
    auto owned = std::make_unique<CNetwork>();
    CNetwork& net = *owned;
    CSimulation& simulation = net.GetSimulation();
    simulation.simRes = kResolution;
    simulation.randSeed = kSeed;
    simulation.useAllCores = false;
    simulation.numCores = 1;
    simulation.SetState(SimulationState::Started);

    auto behaviorOwned = net.GetDrivingBehaviorManager().New(1);
    behavior = behaviorOwned.get();
    behavior->CarFollowingModelType = model;
    net.GetDrivingBehaviorManager().Insert(std::move(behaviorOwned));
    auto linkType = net.GetLinkBehaviorTypeManager().New(1);
    linkType->drivingBehaviorDef.Set(behavior);
    CLinkBehaviorType* linkTypeRaw = linkType.get();
    net.GetLinkBehaviorTypeManager().Insert(std::move(linkType));
    auto typeOwned = net.GetVehicleTypeManager().New(100);
    type = typeOwned.get();
    net.GetVehicleTypeManager().Insert(std::move(typeOwned));

    auto linkOwned = net.GetLinkManager().New(1);
    linkOwned->polyline.points = {{0.0, 0.0, 0.0}, {linkLengthM, 0.0, 0.0}};
    linkOwned->AddLane(kLaneWidthM);
    linkOwned->linkBehavType.Set(linkTypeRaw);
    link = linkOwned.get();
    net.GetLinkManager().Insert(std::move(linkOwned));

    previous_ = SetGlobalNetwork(std::move(owned));
    network = GetGlobalNetwork();
    registry = std::make_unique<simdata::CNetworkSimDataHandlerImpl>(*network);
    network->SetNetworkSimDataHandler(registry.get());
    ZMessaging::MessageContext context;
    CProgress progress;
    built = registry->BuildSimData(progress, context);
    typeRecord_ = std::make_unique<simdata::CVehicleTypeSimData>(kernel::testing::flatFunctions());
    type->SetSimData(typeRecord_.get());
    run::InitSimulationClock();
    kernel::PrepareParallelWorkLists(*network);
    kernel::EnsureTaskScheduler();
  }

  ~CorridorRun() {
    kernel::ReleaseParallelResources();
    registry.reset();
    type->SetSimData(nullptr);
    network->ClearNetworkSimDataHandler();
    SetGlobalNetwork(std::move(previous_));
    kernel::FreeReservePools();
    kernel::ResetVehicleLifetimeState();
    run::SetAbortFlag(run::kAbortNone);
    run::SetSimulationSecond(0.0);
  }

  CorridorRun(const CorridorRun&) = delete;
  CorridorRun& operator=(const CorridorRun&) = delete;

  simdata::CLaneSimData* lane() const { return link->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>(); }

  // A car of the fixture's type at `position` (front, m) driving at `speed`
  // and wanting `desiredSpeed` (m/s); a desired speed of 0 makes a standing
  // obstacle.
  kernel::TFahrzeug* addCar(double position, double speed, double desiredSpeed) {
    kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(type, kernel::kKindCar, 0);
    kernel::TSimFahrzeug& r = *car->simVehicle;
    car->position = position;
    r.speed = speed;
    r.desiredSpeed = desiredSpeed;
    r.desiredSpeedOutsideAreas = desiredSpeed;
    r.targetSpeed = desiredSpeed;
    r.length = kCarLengthM;
    r.width = kCarWidthM;
    r.driverRandomValues = {0.5, 0.5, 0.5, 0.5};
    r.desiredSpeedQuantile = 0.5;
    lane()->InsertSorted(car);
    return car;
  }

  // The vehicles of the lane from upstream to downstream.
  std::vector<kernel::TFahrzeug*> vehicles() const {
    std::vector<kernel::TFahrzeug*> result;
    for (kernel::TFahrzeug* e = lane()->head()->next; !e->isSentinel(); e = e->next)
      if (e->isVehicle()) result.push_back(e);
    return result;
  }

  void steps(int count) {
    for (int i = 0; i < count; ++i) kernel::SimulationTimeStep();
  }

  CNetwork* network = nullptr;
  CLink* link = nullptr;
  CDrivingBehavior* behavior = nullptr;
  CVehicleType* type = nullptr;
  std::unique_ptr<simdata::CNetworkSimDataHandlerImpl> registry;
  bool built = false;

 private:
  std::unique_ptr<simdata::CVehicleTypeSimData> typeRecord_;
  std::unique_ptr<CNetwork> previous_;
};

// The net gap (m) from `follower`'s front to `leader`'s rear.
inline double netGap(const kernel::TFahrzeug& follower, const kernel::TFahrzeug& leader) {
  return leader.position - leader.simVehicle->length - follower.position;
}

}  // namespace zolvan::corridortest
