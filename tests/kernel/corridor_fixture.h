#pragma once
// A run on one long single-lane link, built in code, for car-following tests
// through the real time step: one driving behaviour (W74 or W99 with its
// defaults) for every vehicle, one vehicle type with flat acceleration
// functions, the global network with its run registry, the clock at 10
// steps per s and one thread. Everything is torn down again.

#include "kernel/following/acceleration.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/kernel/car_following_fixture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::corridortest {

inline constexpr uint32_t kResolution = 10;  // steps per s
inline constexpr int32_t kSeed = 42;
inline constexpr double kCarLengthM = 4.5;
inline constexpr double kCarWidthM = 1.8;
inline constexpr uint32_t kBehaviorNo = 1;
inline constexpr uint32_t kLinkNo = 1;
inline constexpr uint32_t kTypeNo = 100;

class CorridorRun : public zolvan::testing::GlobalKernelRun {
 public:
  CorridorRun(CarFollowingModelTypeValue model, double linkLengthM)
      : GlobalKernelRun(makeNetwork(model, linkLengthM)),
        link(&network->GetLinkManager().Get(kLinkNo)),
        behavior(&network->GetDrivingBehaviorManager().Get(kBehaviorNo)),
        type(&network->GetVehicleTypeManager().Get(kTypeNo)) {
    InstallTypeRecord(type, std::make_unique<simdata::CVehicleTypeSimData>(kernel::testing::flatFunctions()));
    Start();
  }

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
  std::vector<kernel::TFahrzeug*> vehicles() const { return zolvan::testing::LaneVehicles(lane()); }

  void steps(int count) {
    for (int i = 0; i < count; ++i) kernel::SimulationTimeStep();
  }

  CLink* link = nullptr;
  CDrivingBehavior* behavior = nullptr;
  CVehicleType* type = nullptr;

 private:
  static std::unique_ptr<CNetwork> makeNetwork(CarFollowingModelTypeValue model, double linkLengthM) {
    auto net = std::make_unique<CNetwork>();
    CSimulation& simulation = net->GetSimulation();
    simulation.simRes = kResolution;
    simulation.randSeed = kSeed;
    simulation.useAllCores = false;
    simulation.numCores = 1;
    simulation.SetState(SimulationState::Started);

    auto behaviorOwned = net->GetDrivingBehaviorManager().New(kBehaviorNo);
    CDrivingBehavior* behavior = behaviorOwned.get();
    behavior->CarFollowingModelType = model;
    net->GetDrivingBehaviorManager().Insert(std::move(behaviorOwned));
    auto linkType = net->GetLinkBehaviorTypeManager().New(1);
    linkType->drivingBehaviorDef.Set(behavior);
    CLinkBehaviorType* linkTypeRaw = linkType.get();
    net->GetLinkBehaviorTypeManager().Insert(std::move(linkType));
    net->GetVehicleTypeManager().Insert(net->GetVehicleTypeManager().New(kTypeNo));
    zolvan::testing::AddStraightLink(*net, kLinkNo, 0.0, linkLengthM)->linkBehavType.Set(linkTypeRaw);
    return net;
  }
};

// The net gap (m) from `follower`'s front to `leader`'s rear.
inline double netGap(const kernel::TFahrzeug& follower, const kernel::TFahrzeug& leader) {
  return leader.position - leader.simVehicle->length - follower.position;
}

}  // namespace zolvan::corridortest
