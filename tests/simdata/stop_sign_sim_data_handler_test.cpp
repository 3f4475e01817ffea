/*
 * Checks that a stop sign becomes a red element in its lane's list, and that a vehicle standing
 * before it halts for the dwell time of its vehicle class. StopSignRun extends the step fixture's
 * network by a vehicle type, a class, a time distribution and the sign, and only then lets the
 * handler build the records. The dwell test passes the sign's element to the driving-state step as
 * a leader and counts the calls until the car is no longer halted.
 */
#include "simdata/stop_sign_sim_data_handler.h"

#include "kernel/following/driving_state.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zolvan::simdata {
namespace {

constexpr double kSignPosition = 50.0;  // m

// A stop sign on lane 1 of link 1 whose dwell comes from a normal time
// distribution (mean `dwellS`, no spread) for vehicle class 10 (type 100).
struct StopSignRun {
  // Objects are filled while their unique_ptr is still at hand, and a plain pointer is kept before
  // each move into a manager, as later objects refer to earlier ones: the dwell entry needs both
  // the class and the distribution.
  explicit StopSignRun(double dwellS, bool classHasType) {
    CNetwork& net = *run.network;
    auto type = net.GetVehicleTypeManager().New(100);
    vehicleType = type.get();
    net.GetVehicleTypeManager().Insert(std::move(type));
    auto vehicleClass = net.GetVehicleClassManager().New(10);
    // Leaving the list empty makes a class that does not contain type 100, so its dwell time does
    // not apply to the car.
    if (classHasType) vehicleClass->vehTypes = {100};
    CVehicleClass* rawClass = vehicleClass.get();
    net.GetVehicleClassManager().Insert(std::move(vehicleClass));
    auto distribution = net.GetManager<CTimeDistribution>().New(1);
    distribution->type = TimeDistributionTypeNormal;
    distribution->mean = dwellS;
    // With no spread each draw equals the mean, which makes the number of halted steps
    // predictable.
    distribution->stdDev = 0.0;
    CTimeDistribution* rawDistribution = distribution.get();
    net.GetManager<CTimeDistribution>().Insert(std::move(distribution));
    auto sign = net.GetManager<CStopSign>().New(1);
    sign->link.Set(run.link1);
    sign->lane = 1;
    sign->pos = kSignPosition;
    auto dwell = std::make_unique<CVehClassDwellTime>();
    dwell->SetOwner(sign.get());
    dwell->vehClass.Set(rawClass);
    dwell->timeDistr.Set(rawDistribution);
    sign->vehClassDwellTimes.push_back(std::move(dwell));
    stopSign = sign.get();
    net.GetManager<CStopSign>().Insert(std::move(sign));
    // Comes last, since the records are built from the signs that are in the network at this
    // point.
    CStopSignSimDataHandlerImpl* handler = run.registry->CreateHandler<CStopSignSimDataHandlerImpl>();
    CProgress progress;
    ZMessaging::MessageContext context;
    handler->InitSimData(1, progress, context);
  }
  // The members below point into this run's network and must not be used after it is gone.
  steptest::StepRun run;
  CVehicleType* vehicleType = nullptr;
  CStopSign* stopSign = nullptr;
};

TEST(StopSignRunTime, ElementStandsRedInTheLaneList) {
  StopSignRun sign(0.0, true);
  const auto* record = sign.stopSign->GetSimDataAs<CStopSignSimData>();
  ASSERT_NE(record, nullptr);
  const kernel::TFahrzeug* element = record->GetElement();
  EXPECT_EQ(element->kind, kernel::kKindStopObject);
  EXPECT_EQ(element->code, ' ');
  EXPECT_EQ(element->position, kSignPosition);
  EXPECT_EQ(element->simVehicle->signalState, kSignalStateRed);
  EXPECT_EQ(element->lane, steptest::StepRun::laneOf(sign.run.link1));
  EXPECT_EQ(element->object.Get<CStopSign>(), sign.stopSign);
}

TEST(StopSignRunTime, DwellOfAStandingVehicle) {
  struct Row {
    const char* why;
    double dwellS;
    bool classHasType;
    int haltedSteps;  // steps spent halted before it drives on (dt 0.1 s)
  } rows[] = {
      {"no dwell: halts for one step", 0.0, true, 1},
      {"3 s dwell: about 30 steps of 0.1 s", 3.0, true, 30},
      {"class without the vehicle's type: no dwell", 3.0, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    StopSignRun sign(row.dwellS, row.classHasType);
    // The car stands at 49 m with speed 0, 1 m before the sign.
    kernel::TFahrzeug* car = sign.run.addCar(sign.run.link1, kSignPosition - 1.0, 0.0);
    car->simVehicle->vehicleType = sign.vehicleType;
    car->simVehicle->odometer = 100.0;
    CDrivingBehavior behavior;
    kernel::TaskSpecificData task;
    kernel::NeighbourNodePool pool;
    // The list is built on the pool, so the pool is declared first and thereby destroyed after it.
    kernel::Vordermaenner leaders(pool);
    leaders.Append(sign.stopSign->GetSimDataAs<CStopSignSimData>()->GetElement(), 0.0);
    int halted = 0;
    // The limit ends the loop even if the car never drives on; 100 halted steps then fail against
    // the expected 30.
    for (int step = 0; step < 100; ++step) {
      // The loop itself neither advances the clock nor moves the car; the dwell runs down by one
      // time step per call, so 3 s take 3 / 0.1 = 30 calls.
      kernel::Fahrzustand(*car, leaders, behavior, task);
      if (car->simVehicle->stopState != kernel::kStopStateHalted) break;
      ++halted;
    }
    // The countdown subtracts 0.1 s steps, so rounding may cost one step.
    EXPECT_NEAR(halted, row.haltedSteps, 1);
  }
}

}  // namespace
}  // namespace zolvan::simdata
