#include "demand/vehicle_insertion.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/random_number_generator.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/kernel/car_following_fixture.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace zolvan::demand {
namespace {

TEST(InsertionLateral, DesiredLateralPositionAndLaneWidth) {
  struct Row {
    const char* why;
    LateralPosition wish;
    double laneWidth, vehicleWidth;
    double share, onLane;
  } rows[] = {
      {"middle", LateralPositionMiddle, 3.5, 1.8, 0.5, 0.5},
      {"right: (1.7 x 0.1 + 0.9) / 3.5", LateralPositionRight, 3.5, 1.8, 0.1, (1.7 * 0.1 + 0.9) / 3.5},
      {"left", LateralPositionLeft, 3.5, 1.8, 0.9, (1.7 * 0.9 + 0.9) / 3.5},
      {"a vehicle wider than the lane is centred", LateralPositionRight, 2.0, 2.5, 0.1, 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CDrivingBehavior behavior;
    behavior.DesLateralPos = row.wish;
    kernel::TSimFahrzeug vehicle(1);
    vehicle.width = row.vehicleWidth;
    ZUtils::CSimpleRandomNumberGenerator generator(1);
    BestimmeInitialenYAnteilFuerFahrzeug(behavior, generator, vehicle);
    EXPECT_DOUBLE_EQ(vehicle.lateralPosition, row.share);
    ApplyLateralShareToLaneWidth(row.laneWidth, vehicle);
    EXPECT_NEAR(vehicle.lateralPosition, row.onLane, 1e-12);
  }
  // Any: one draw of the lateral generator, and a second lane's conversion
  // starts from what the first one left.
  CDrivingBehavior any;
  any.DesLateralPos = LateralPositionAny;
  kernel::TSimFahrzeug vehicle(1);
  vehicle.width = 1.8;
  ZUtils::CSimpleRandomNumberGenerator generator(5);
  ZUtils::CSimpleRandomNumberGenerator twin(5);
  BestimmeInitialenYAnteilFuerFahrzeug(any, generator, vehicle);
  EXPECT_EQ(vehicle.lateralPosition, twin.GetRandomDouble());
  vehicle.lateralPosition = 0.1;
  ApplyLateralShareToLaneWidth(3.5, vehicle);
  ApplyLateralShareToLaneWidth(3.5, vehicle);
  EXPECT_NEAR(vehicle.lateralPosition, (1.7 * ((1.7 * 0.1 + 0.9) / 3.5) + 0.9) / 3.5, 1e-12);
}

TEST(InsertionDistance, RequiredGapToTheLeader) {
  EXPECT_NEAR(RequiredInsertionDistance(kernel::kKindCar, 11.2, 0.5, 4.5), 18.21, 0.005);
  EXPECT_DOUBLE_EQ(RequiredInsertionDistance(kernel::kKindPedestrian, 11.2, 0.4, 4.5), 0.4);
}

class InsertionLane : public ::testing::Test {
 protected:
  kernel::TFahrzeug* newCar(double desiredSpeed) {
    kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
    car->simVehicle->desiredSpeed = desiredSpeed;
    car->simVehicle->width = 1.8;
    car->simVehicle->driverRandomValues[0] = 0.5;
    return car;
  }
  steptest::StepRun run;
  CDrivingBehavior behavior;
  kernel::TaskSpecificData task;
};

TEST_F(InsertionLane, SlowerLeaderWithinLookAheadLowersTheSpeed) {
  behavior.LookAheadDistMax = 250.0;
  kernel::TFahrzeug* leader = run.addCar(run.link1, 30.0, 10.0);
  kernel::TFahrzeug* car = newCar(20.0);
  kernel::TFahrzeug* found = nullptr;
  double offset = -1.0;
  CLane* lane = DetermineInsertionLane(*car, found, *run.link1, offset, behavior, task);
  ASSERT_EQ(lane, run.link1->GetLane(1));
  EXPECT_EQ(found, leader);
  EXPECT_EQ(offset, 0.0);
  EXPECT_NEAR(car->simVehicle->speed, 11.2, 1e-9) << "20 - (250 - 30) / 250 x (20 - 10)";
  EXPECT_EQ(car->lane, nullptr) << "the element is in no list on return";
  kernel::VehicleLifetimeManager::Freigeben(car, true);
}

TEST_F(InsertionLane, EveryLaneClosedMeansTheLinkIsClosedAndAllLanesCount) {
  auto vehicleClass = run.network->GetVehicleClassManager().New(10);
  auto type = run.network->GetVehicleTypeManager().New(100);
  vehicleClass->vehTypes = {100};
  CVehicleType* rawType = type.get();
  run.network->GetVehicleTypeManager().Insert(std::move(type));
  run.network->GetVehicleClassManager().Insert(std::move(vehicleClass));
  run.link1->GetLane(1)->blockedVehClasses = {10};
  kernel::TFahrzeug* car = newCar(20.0);
  car->simVehicle->vehicleType = rawType;
  kernel::TFahrzeug* found = nullptr;
  double offset = 0.0;
  ASSERT_TRUE(run.link1->IsBlockedForVehicleType(rawType));
  EXPECT_EQ(DetermineInsertionLane(*car, found, *run.link1, offset, behavior, task), run.link1->GetLane(1));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(car->lane, nullptr);
  kernel::VehicleLifetimeManager::Freigeben(car, true);
}

// What lies ahead of a new vehicle is what the leader search of every
// vehicle finds: across the connector at the end of a short link, and
// signals and stop objects judged as they are for a driving vehicle.
TEST_F(InsertionLane, TheLeaderSearchDecidesWhatLiesAhead) {
  constexpr double kDesired = 20.0;     // m/s
  constexpr double kLeaderSpeed = 10.0; // m/s
  behavior.LookAheadDistMax = 250.0;
  constexpr int32_t kRed = 1;
  struct Row {
    const char* why;
    CLink* link;
    double position;  // m on that link
    int32_t kind;
    char code;
    bool relevant;
    double distance;  // m from the start of link 1 to the object
  };
  // Link 1 is 100 m long; the connector leaves it at 90 m and joins link 2
  // at 10 m after 120 m: link 2 at 30 m lies 90 + 120 + 20 = 230 m ahead.
  const Row rows[] = {
      {"a vehicle just past the connector of a short link", run.link2, 30.0, kernel::kKindCar, ' ', true, 230.0},
      {"a stop sign", run.link1, 60.0, kernel::kKindStopObject, ' ', true, 60.0},
      {"a public-transport stop the vehicle does not serve", run.link1, 60.0, kernel::kKindStopObject, 'H', false,
       0.0},
      {"a red signal head", run.link1, 60.0, kernel::kKindSignal, 'S', true, 60.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    kernel::testing::TestVehicle object(row.kind, row.position, row.kind == kernel::kKindCar ? kLeaderSpeed : 0.0);
    object.element.code = row.code;
    object.record.signalState = kRed;
    steptest::StepRun::laneOf(row.link)->InsertSorted(&object.element);
    kernel::TFahrzeug* car = newCar(kDesired);
    kernel::TFahrzeug* found = nullptr;
    double offset = 0.0;
    ASSERT_EQ(DetermineInsertionLane(*car, found, *run.link1, offset, behavior, task), run.link1->GetLane(1));
    if (row.relevant) {
      EXPECT_EQ(found, &object.element);
      if (found) {
        EXPECT_NEAR(found->position - offset, row.distance, 1e-9);
      }
      const double leaderSpeed = object.record.speed;
      EXPECT_NEAR(car->simVehicle->speed, kDesired - (250.0 - row.distance) / 250.0 * (kDesired - leaderSpeed), 1e-9);
    } else {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(car->simVehicle->speed, kDesired);
    }
    object.element.Unlink();
    kernel::VehicleLifetimeManager::Freigeben(car, true);
  }
}

// A bicycle ahead on a 5 m lane that a new car may pass within the lane at
// its desired speed does not limit where and how fast the car starts; one
// in the middle of the lane, which leaves no room to pass, does.
TEST_F(InsertionLane, ALeaderPassedWithinTheLaneDoesNotLimitTheStart) {
  constexpr double kDesired = 14.0;     // m/s
  constexpr double kBikeSpeed = 4.0;    // m/s
  constexpr double kBikeAtM = 30.0;
  struct Row {
    const char* why;
    double bikeY;
    bool limits;
  };
  const Row rows[] = {
      {"at the right edge: passed on its left at the desired speed", 0.1, false},
      {"in the middle: no room on either side", 0.5, true},
  };
  auto type = run.network->GetVehicleTypeManager().New(100);
  CVehicleType* rawType = type.get();
  run.network->GetVehicleTypeManager().Insert(std::move(type));
  run.InstallTypeRecord(rawType, std::make_unique<simdata::CVehicleTypeSimData>(kernel::testing::flatFunctions()));
  run.link1->GetLane(1)->width = 5.0;
  behavior.LookAheadDistMax = 250.0;
  behavior.OvertakingLeftIsPossible = true;
  behavior.lateralMinDist0 = 1.0;
  behavior.lateralMinDist50 = 1.5;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    kernel::testing::TestVehicle bike(kernel::kKindBike, kBikeAtM, kBikeSpeed, 1.9);
    bike.record.width = 0.6;
    bike.record.lateralPosition = row.bikeY;
    steptest::StepRun::laneOf(run.link1)->InsertSorted(&bike.element);
    kernel::TFahrzeug* car = newCar(kDesired);
    car->simVehicle->vehicleType = rawType;
    kernel::TFahrzeug* found = nullptr;
    double offset = 0.0;
    ASSERT_EQ(DetermineInsertionLane(*car, found, *run.link1, offset, behavior, task), run.link1->GetLane(1));
    if (row.limits) {
      EXPECT_EQ(found, &bike.element);
      EXPECT_NEAR(car->simVehicle->speed, kDesired - (250.0 - kBikeAtM) / 250.0 * (kDesired - kBikeSpeed), 1e-9);
    } else {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(car->simVehicle->speed, kDesired);
      EXPECT_GT(car->simVehicle->lateralPosition, row.bikeY) << "placed beside the bicycle, on its left";
    }
    bike.element.Unlink();
    kernel::VehicleLifetimeManager::Freigeben(car, true);
  }
}

// A vehicle moving over from the neighbouring lane stays on that lane's list
// until it crosses the boundary; a new vehicle must keep its distance to it
// all the same, so it is the leader on the lane it moves into.
TEST(InsertionLaneChange, AVehicleMovingOverIsALeaderOnTheLaneItEnters) {
  constexpr double kOtherAtM = 10.0;
  constexpr double kOtherSpeed = 10.0;  // m/s
  constexpr double kDesired = 20.0;     // m/s
  struct Row {
    const char* why;
    int32_t otherTarget;  // relative target lane of the vehicle on lane 2
    bool leads;
  };
  const Row rows[] = {
      {"moving over to the right lane: the leader there", -1, true},
      {"staying on its lane: lane 1 is free", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto net = std::make_unique<CNetwork>();
    net->GetSimulation().simRes = steptest::kFixtureResolution;
    zolvan::testing::AddStraightLink(*net, 1, 0.0, 500.0)->AddLane(zolvan::testing::kTestLaneWidthM);
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();
    CLink* link = &run.network->GetLinkManager().Get(1);
    kernel::testing::TestVehicle other(kernel::kKindCar, kOtherAtM, kOtherSpeed);
    other.record.relativeTargetLane = row.otherTarget;
    other.record.laneChange = row.otherTarget;
    link->GetLane(2)->GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(&other.element);
    kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
    car->simVehicle->desiredSpeed = kDesired;
    car->simVehicle->width = 1.8;
    car->simVehicle->driverRandomValues[0] = 0.5;
    CDrivingBehavior behavior;
    behavior.LookAheadDistMax = 250.0;
    kernel::TaskSpecificData task;
    kernel::TFahrzeug* found = nullptr;
    double offset = -1.0;
    EXPECT_EQ(DetermineInsertionLane(*car, found, *link, offset, behavior, task), link->GetLane(1));
    if (row.leads) {
      EXPECT_EQ(found, &other.element);
      EXPECT_EQ(offset, 0.0);
      EXPECT_LT(car->simVehicle->speed, kDesired) << "it starts slower behind the slower vehicle";
    } else {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(car->simVehicle->speed, kDesired);
    }
    other.element.Unlink();
    kernel::VehicleLifetimeManager::Freigeben(car, true);
  }
}

// The first lane's search caches the vehicle's maximum deceleration and its
// maximum acceleration at its desired speed, which its first steps read.
TEST_F(InsertionLane, TheFirstLanesSearchCachesTheLimits) {
  auto owned = run.network->GetVehicleTypeManager().New(100);
  CVehicleType* type = owned.get();
  run.network->GetVehicleTypeManager().Insert(std::move(owned));
  run.InstallTypeRecord(type, std::make_unique<simdata::CVehicleTypeSimData>(kernel::testing::flatFunctions()));
  kernel::TFahrzeug* car = newCar(20.0);
  car->simVehicle->vehicleType = type;
  car->simVehicle->driverRandomValues = {0.5, 0.5, 0.5, 0.5};
  kernel::TFahrzeug* found = nullptr;
  double offset = 0.0;
  ASSERT_NE(DetermineInsertionLane(*car, found, *run.link1, offset, behavior, task), nullptr);
  EXPECT_EQ(car->simVehicle->maxDecelerationCache, -7.5) << "maximum deceleration, median of the flat function";
  EXPECT_EQ(car->simVehicle->maxAccelerationCache, 2.0) << "the desired acceleration bounds the maximum one";
  kernel::VehicleLifetimeManager::Freigeben(car, true);
}

// Vehicles of the corridor's input get their attributes the way every
// vehicle source draws them: an HGV carries one person and its power-to-
// weight value, a car none. The corridor's HGVs (150 to 450 kW, 8 to 40 t)
// spread over the band of HGV accelerations, 7 to 30 kW/t, instead of all
// accelerating like the strongest.
TEST(InsertionAttributes, InputVehiclesAreSampledLikeEveryNewVehicle) {
  constexpr double kSecondsToWatch = 600.0;
  constexpr std::size_t kHgvsToSee = 8;
  constexpr double kStrongestBandEnd = 30.0;  // kW/t
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", *owned);
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  CNetwork& net = *GetGlobalNetwork();
  CLink* link1 = net.GetLinkManager().GetNoThrow(1);
  ZMessaging::MessageContext context;
  ASSERT_TRUE(run::StartSimulationRun(context));
  std::map<int32_t, double> hgvs;  // power-to-weight by vehicle
  int cars = 0;
  while (run::SimulationSecond() < kSecondsToWatch && (hgvs.size() < kHgvsToSee || cars == 0)) {
    kernel::SimulationTimeStep();
    for (const auto& lane : link1->GetLanes())
      for (auto* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle()) continue;
        const kernel::TSimFahrzeug& r = *e->simVehicle;
        SCOPED_TRACE(e->number);
        if (e->kind == kernel::kKindHgv) {
          EXPECT_EQ(r.occupancy, 1u);
          ASSERT_GT(r.weight, 0.0);
          EXPECT_DOUBLE_EQ(r.powerToWeight, r.power / r.weight) << "kW per tonne";
          hgvs[e->number] = r.powerToWeight;
        } else {
          ++cars;
          EXPECT_EQ(r.powerToWeight, 0.0);
          EXPECT_GE(r.occupancy, 1u);
        }
      }
  }
  ASSERT_GE(hgvs.size(), kHgvsToSee);
  const std::size_t belowTheTop = static_cast<std::size_t>(
      std::count_if(hgvs.begin(), hgvs.end(), [&](const auto& h) { return h.second < kStrongestBandEnd; }));
  EXPECT_GT(belowTheTop, 0u) << "some HGVs accelerate below the strongest";
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  EXPECT_GT(cars, 0);
}

}  // namespace
}  // namespace zolvan::demand
