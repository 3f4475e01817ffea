/*
 * Builds its network completely before the run exists: makeNetwork() fills it, the base class
 * takes it over, and the constructor then looks up the objects that tests need, gives each vehicle
 * type its simulation record and calls Start(). From there a test places vehicles with
 * addVehicle(), which puts them into the same lane list that holds the area's element. The public
 * pointers do not own what they point to, so they must not be used after the run is gone.
 */
#pragma once
// A corridor run with a reduced-speed area, built in code: one 400 m
// single-lane link with a W74 behaviour, a 50 m area from 200 m on that
// slows the class of cars and HGVs to 36 km/h (braking at 2 m/s²), a car
// type (4.5 m model), an HGV type (12 m model) and a second car type in a
// class the area leaves alone. It becomes the global network with its run
// registry, the clock at 10 steps per s and one thread; everything is torn
// down again.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "simdata/reduced_speed_area_sim_data_handler.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/kernel/car_following_fixture.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace zolvan::areatest {

inline constexpr uint32_t kResolution = 10;  // steps per s
inline constexpr int32_t kSeed = 42;
inline constexpr double kLinkLengthM = 400.0;
inline constexpr double kAreaStartM = 200.0;
inline constexpr double kAreaLengthM = 50.0;
inline constexpr double kAreaSpeedKmh = 36.0;
// The same speed as kAreaSpeedKmh in the kernel's unit: 36 / 3.6 = 10. Change both together.
inline constexpr double kAreaSpeedMs = 10.0;
inline constexpr double kAreaDecelerationMs2 = 2.0;
inline constexpr double kCarLengthM = 4.5;
inline constexpr double kHgvLengthM = 12.0;
inline constexpr double kWidthM = 1.8;
inline constexpr double kAlwaysActiveUntilS = 99999.0;

inline constexpr uint32_t kLinkNo = 1;
inline constexpr uint32_t kCarTypeNo = 100;
inline constexpr uint32_t kHgvTypeNo = 200;
inline constexpr uint32_t kUnaffectedCarTypeNo = 300;

class SpeedAreaRun : public zolvan::testing::GlobalKernelRun {
 public:
  // The base class is initialised first, so the network is already in place when the members look
  // up their objects by number.
  SpeedAreaRun()
      : GlobalKernelRun(makeNetwork()),
        link(&network->GetLinkManager().Get(kLinkNo)),
        area(&network->GetManager<CReducedSpeedArea>().Get(1)),
        car(&network->GetVehicleTypeManager().Get(kCarTypeNo)),
        hgv(&network->GetVehicleTypeManager().Get(kHgvTypeNo)),
        unaffectedCar(&network->GetVehicleTypeManager().Get(kUnaffectedCarTypeNo)) {
    // Each type gets a record of its own, and all three are installed before Start() is called.
    for (CVehicleType* type : {car, hgv, unaffectedCar})
      InstallTypeRecord(type, std::make_unique<simdata::CVehicleTypeSimData>(kernel::testing::flatFunctions()));
    Start();
  }

  simdata::CLaneSimData* lane() const { return link->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>(); }

  // The area's element in the lane list.
  kernel::TFahrzeug* areaElement() const {
    return area->GetSimDataAs<simdata::CReducedSpeedAreaSimData>()->GetElement();
  }

  // A vehicle of `type` with the type's model, its front at `position`,
  // driving at `speed` and wanting `desiredSpeed` (m/s).
  kernel::TFahrzeug* addVehicle(CVehicleType* type, double position, double speed, double desiredSpeed) {
    // The new vehicle is filled in completely before it goes into the lane list. Its position in
    // particular has to be set before InsertSorted().
    kernel::TFahrzeug* vehicle = kernel::CreateSimulationVehicle(type, 0);
    kernel::TSimFahrzeug& r = *vehicle->simVehicle;
    kernel::SetModel2D3D(r, type->GetModel2D3DDistribution()->GetFirstModel());
    vehicle->position = position;
    r.speed = speed;
    r.desiredSpeed = desiredSpeed;
    // The current wish, the wish outside areas and the target start out equal, so the vehicle
    // begins as one that no area has slowed yet.
    r.desiredSpeedOutsideAreas = desiredSpeed;
    r.targetSpeed = desiredSpeed;
    // Fixed middle values take the place of random draws, so a test can calculate the expected
    // result.
    r.driverRandomValues = {0.5, 0.5, 0.5, 0.5};
    r.desiredSpeedQuantile = 0.5;
    lane()->InsertSorted(vehicle);
    return vehicle;
  }

  CLink* link = nullptr;
  CReducedSpeedArea* area = nullptr;
  CVehicleType* car = nullptr;
  CVehicleType* hgv = nullptr;
  CVehicleType* unaffectedCar = nullptr;

 private:
  // Creates an object under `number` and hands it to its manager. The raw pointer is taken before
  // the move, because the unique pointer is empty afterwards; the caller gets it without
  // ownership.
  template <class T>
  static T* add(CNetObjectManager<T>& manager, uint32_t number) {
    auto object = manager.New(number);
    T* raw = object.get();
    manager.Insert(std::move(object));
    return raw;
  }

  // The model has a single segment, so that segment's length is the whole vehicle length. It is
  // also the distribution's single element, so GetFirstModel() in addVehicle() finds exactly this
  // model. Model and distribution share the number, which works because they sit in different
  // managers.
  static CModel2D3DDistribution* models(CNetwork& net, uint32_t number, double lengthM) {
    CModel2D3D* model = add(net.GetManager<CModel2D3D>(), number);
    CModel2D3DSegment segment;
    segment.length = lengthM;
    segment.width = kWidthM;
    model->segments.push_back(segment);
    CModel2D3DDistribution* distribution = add(net.GetManager<CModel2D3DDistribution>(), number);
    distribution->AddElement(model, 1.0);
    return distribution;
  }

  static CVehicleType* type(CNetwork& net, uint32_t number, VehicleCategory category, CModel2D3DDistribution* shape) {
    CVehicleType* t = add<CVehicleType>(net.GetVehicleTypeManager(), number);
    t->category = category;
    t->model2D3DDistr.Set(shape);
    return t;
  }

  // Static because it runs as the argument of the base constructor, before any member of this
  // object exists. Objects are created before others refer to them: behaviour before link type,
  // shapes before vehicle types, classes and speeds before the area.
  static std::unique_ptr<CNetwork> makeNetwork() {
    auto net = std::make_unique<CNetwork>();
    CSimulation& simulation = net->GetSimulation();
    simulation.simRes = kResolution;
    simulation.randSeed = kSeed;
    simulation.useAllCores = false;
    simulation.numCores = 1;
    simulation.SetState(SimulationState::Started);

    CDrivingBehavior* behavior = add(net->GetDrivingBehaviorManager(), 1);
    behavior->CarFollowingModelType = CarFollowingModelTypeW74;
    CLinkBehaviorType* linkType = add(net->GetLinkBehaviorTypeManager(), 1);
    linkType->drivingBehaviorDef.Set(behavior);
    CLink* link = zolvan::testing::AddStraightLink(*net, kLinkNo, 0.0, kLinkLengthM);
    link->linkBehavType.Set(linkType);

    type(*net, kCarTypeNo, VehicleCategoryCar, models(*net, 1, kCarLengthM));
    type(*net, kHgvTypeNo, VehicleCategoryHGV, models(*net, 2, kHgvLengthM));
    type(*net, kUnaffectedCarTypeNo, VehicleCategoryCar, models(*net, 3, kCarLengthM));
    CVehicleClass* slowed = add<CVehicleClass>(net->GetVehicleClassManager(), 10);
    slowed->vehTypes = {kCarTypeNo, kHgvTypeNo};
    CVehicleClass* others = add<CVehicleClass>(net->GetVehicleClassManager(), 20);
    others->vehTypes = {kUnaffectedCarTypeNo};

    CDesSpeedDistribution* areaSpeeds = add(net->GetDesSpeedDistributionManager(), 1);
    // Both ends of the distribution lie at 36 km/h, so the quantile a driver has makes no
    // difference to the speed.
    areaSpeeds->SetDataPoints({{kAreaSpeedKmh, 0.0}, {kAreaSpeedKmh, 1.0}});
    CReducedSpeedArea* area = add(net->GetManager<CReducedSpeedArea>(), 1);
    area->link.Set(link);
    area->lane = 1;
    // The area covers 200 m to 250 m, which leaves 200 m of free road before it and 150 m after
    // it.
    area->pos = kAreaStartM;
    area->length = kAreaLengthM;
    area->timeTo = kAlwaysActiveUntilS;
    // Class 20 gets no entry here, and that is why type 300 keeps its speed.
    area->AddVehClassSpeedReduction(slowed, areaSpeeds, kAreaDecelerationMs2);
    return net;
  }
};

}  // namespace zolvan::areatest
