#include "app/com_simulation_handler.h"

#include "app/com_exception.h"
#include "assignment/parking.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/execution.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zolvan::app {
namespace {

constexpr double kLinkLengthM = 100.0;

// Two 100 m links (link 1 with one lane, link 2 with two), 10 steps per s, a
// period of 2 s; the global network, named by its file unless `named` is false.
class SimulationScope {
 public:
  explicit SimulationScope(bool named = true) {
    zolvan::testing::ResetRunState();
    auto net = std::make_unique<CNetwork>();
    zolvan::testing::SetShortRun(net->GetSimulation());
    for (uint32_t number : {1u, 2u}) {
      auto link = net->GetLinkManager().New(number);
      link->polyline.points = {{0.0, 100.0 * number, 0.0}, {kLinkLengthM, 100.0 * number, 0.0}};
      for (uint32_t lane = 0; lane < number; ++lane) link->AddLane(3.5);
      net->GetLinkManager().Insert(std::move(link));
    }
    if (named) net->Write(folder / "net.inpx");
    previous_ = SetGlobalNetwork(std::move(net));
    network = GetGlobalNetwork();
  }
  ~SimulationScope() {
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    zolvan::testing::ResetRunState();
  }
  CLink& Link(uint32_t number) const { return network->GetLinkManager().Get(number); }

  testing::TempFolder folder;
  CNetwork* network = nullptr;

 private:
  std::unique_ptr<CNetwork> previous_;
};

TEST(COMSimulationHandler, SingleStepsAdvanceTheClockByOneStepEach) {
  SimulationScope scope;
  CCOMSimulationHandlerImpl handler;
  EXPECT_TRUE(handler.RunSingleStep());
  EXPECT_NEAR(handler.SimulationSecond(), 0.1, 1e-9);
  EXPECT_TRUE(run::AutomationRunFlag());  // stays set while the client steps
  EXPECT_TRUE(handler.RunSingleStep());
  EXPECT_NEAR(handler.SimulationSecond(), 0.2, 1e-9);
  // Continuing continuously runs the same run to its end.
  EXPECT_TRUE(handler.RunContinuous());
  EXPECT_FALSE(run::IsSimulationRunning());
  EXPECT_FALSE(run::AutomationRunFlag());
  // After the run, how far it got: its whole period.
  EXPECT_DOUBLE_EQ(handler.SimulationSecond(), static_cast<double>(GetGlobalNetwork()->GetSimulation().simPeriod));
}

TEST(COMSimulationHandler, StopEndsAPausedRunAndClearsTheFlagAlways) {
  SimulationScope scope;
  CCOMSimulationHandlerImpl handler;
  run::SetAutomationRunFlag(true);
  handler.Stop();  // no run: only the flag changes
  EXPECT_FALSE(run::AutomationRunFlag());
  ASSERT_TRUE(handler.RunSingleStep());
  handler.Stop();
  EXPECT_FALSE(run::IsSimulationRunning());
  EXPECT_FALSE(run::AutomationRunFlag());
  EXPECT_EQ(run::GetExecutionMode(), run::ModeIdle);
}

TEST(COMSimulationHandler, AFailedStartThrowsAndLeavesNoAutomationFlag) {
  struct Row {
    const char* why;
    bool singleStep;
  };
  const Row rows[] = {{"RunContinuous", false}, {"RunSingleStep", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SimulationScope scope(false);  // a network without file name cannot start
    CCOMSimulationHandlerImpl handler;
    const std::string text =
        testing::ComErrorText([&] { r.singleStep ? handler.RunSingleStep() : handler.RunContinuous(); });
    EXPECT_EQ(text, "The simulation could not be initialized.");
    EXPECT_FALSE(run::IsSimulationRunning());
    if (!r.singleStep) {
      EXPECT_FALSE(run::AutomationRunFlag());
    }
  }
}

TEST(COMSimulationHandler, AStepThatAbortsTheRunIsAnError) {
  SimulationScope scope;
  CCOMSimulationHandlerImpl handler;
  ASSERT_TRUE(handler.RunSingleStep());
  kernel::SetTimeStepTraceHook([](kernel::TimeStepSubStep s) {
    if (s == kernel::TimeStepSubStep::StepBegins) run::SetAbortFlag(run::kAbortRun);
  });
  const std::string text = testing::ComErrorText([&] { handler.RunSingleStep(); });
  kernel::SetTimeStepTraceHook({});
  EXPECT_EQ(text, "An unspecific error has occurred in ZOLVAN.");
  EXPECT_FALSE(run::IsSimulationRunning());
}

TEST(COMSimulationHandler, MoveToLinkCoordinateClampsAndRefusesForeignLanes) {
  struct Row {
    const char* why;
    uint32_t link;
    uint32_t lane;
    double x;
    uint32_t expectedLink;
    uint32_t expectedLane;
    double expectedPosition;
  };
  const Row rows[] = {
      {"a coordinate on the link", 2, 2, 40.0, 2, 2, 40.0},
      {"before the start: placed at 0", 2, 1, -5.0, 2, 1, 0.0},
      {"beyond the end: placed at the end", 2, 1, 250.0, 2, 1, kLinkLengthM},
      {"lane 2 is not on link 1: nothing moves", 1, 2, 40.0, 1, 1, 10.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SimulationScope scope;
    CCOMSimulationHandlerImpl handler;
    ASSERT_TRUE(handler.RunSingleStep());
    kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
    car->position = 10.0;
    scope.Link(1).GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(car);

    handler.MoveToLinkCoordinate(*car, scope.Link(r.link), r.lane, r.x);
    EXPECT_EQ(car->lane, scope.Link(r.expectedLink).GetLane(r.expectedLane)->GetSimDataAs<simdata::CLaneSimData>());
    EXPECT_DOUBLE_EQ(car->position, r.expectedPosition);
  }
}

TEST(COMSimulationHandler, MoveOutsideARunDoesNothing) {
  SimulationScope scope;
  CCOMSimulationHandlerImpl handler;
  kernel::TFahrzeug vehicle{};
  vehicle.position = 5.0;
  handler.MoveToLinkCoordinate(vehicle, scope.Link(1), 1, 50.0);
  EXPECT_EQ(vehicle.position, 5.0);
}


// examples/corridor as the global network: link 1 (1500 m, two lanes),
// vehicle type 100 (car), driving behaviour 1 looking 250 m ahead.
class CorridorScope {
 public:
  CorridorScope() {
    zolvan::testing::ResetRunState();
    const std::string copy = folder / "corridor.inpx";
    std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", copy);
    auto net = std::make_unique<CNetwork>();
    net->Read(copy);
    net->GetSimulation().useMaxSimSpeed = true;
    previous_ = SetGlobalNetwork(std::move(net));
    network = GetGlobalNetwork();
  }
  ~CorridorScope() {
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    zolvan::testing::ResetRunState();
  }
  CLink& Link1() const { return network->GetLinkManager().Get(1); }

  testing::TempFolder folder;
  CNetwork* network = nullptr;

 private:
  std::unique_ptr<CNetwork> previous_;
};

constexpr uint32_t kCar = 100;

TEST(COMSimulationHandler, AVehicleAddedInAZoneOrLotWaitsThereForItsTripNow) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  zolvan::testing::ParkingRun run;
  run::SetSimulationSecond(30.0);
  CCOMSimulationHandlerImpl handler;
  struct Row {
    const char* why;
    bool inZone;
    uint32_t number;  // zone or lot
    CParkingLot* expected;  // null: no vehicle
  };
  const Row rows[] = {
      {"in zone 1: its first lot, all relative flows being 0", true, 1, run.lots.spaces},
      {"in a zone without lots", true, 5, nullptr},
      {"in the abstract lot", false, 4, run.lots.abstract},
      {"in a lot the network lacks", false, 99, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    kernel::TFahrzeug* vehicle = r.inZone ? handler.AddVehicleInZone(*run.network, run.lots.type->GetNo(), r.number)
                                          : handler.AddVehicleInParkingLot(*run.network, run.lots.type->GetNo(), r.number);
    if (!r.expected) {
      EXPECT_EQ(vehicle, nullptr);
      continue;
    }
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(demand::AktuellerParkplatz(*vehicle, *run.network), r.expected);
    const demand::TFahrtkette* chain = vehicle->tripData;
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->vehicleNumber, vehicle->number);
    EXPECT_EQ(chain->originZone, 1u);
    EXPECT_FALSE(chain->keepParked);
    ASSERT_EQ(chain->trips.size(), 2u);
    EXPECT_EQ(chain->trips[1].departureTime, 30.0);
    EXPECT_EQ(chain->trips[1].destinationZone, 0u);
    EXPECT_EQ(chain->nextTrip, 1);
  }
  run::SetSimulationSecond(0.0);
}

TEST(COMSimulationHandler, AddVehicleWithoutInteractionDrivesAtItsDesiredSpeedForTheClient) {
  CorridorScope scope;
  CCOMSimulationHandlerImpl handler;
  EXPECT_EQ(handler.AddVehicleAtLinkCoordinate(*scope.network, kCar, 15.0, scope.Link1(), 2, 700.0, false), nullptr)
      << "no run, no lanes to place it on";
  ASSERT_TRUE(handler.RunSingleStep());
  constexpr double kDesiredMs = 15.0;
  kernel::TFahrzeug* vehicle =
      handler.AddVehicleAtLinkCoordinate(*scope.network, kCar, kDesiredMs, scope.Link1(), 2, 700.0, false);
  ASSERT_NE(vehicle, nullptr);
  EXPECT_EQ(kernel::FindVehicleByNumber(vehicle->number), vehicle);
  ASSERT_NE(vehicle->lane, nullptr);
  EXPECT_EQ(vehicle->lane->GetLane(), scope.Link1().GetLane(2));
  EXPECT_DOUBLE_EQ(vehicle->position, 700.0);
  const kernel::TSimFahrzeug& record = *vehicle->simVehicle;
  EXPECT_EQ(record.vehicleType->GetNo(), kCar);
  EXPECT_DOUBLE_EQ(record.desiredSpeed, kDesiredMs);
  EXPECT_DOUBLE_EQ(record.speed, kDesiredMs);
  EXPECT_DOUBLE_EQ(record.acceleration, 0.0);
  EXPECT_EQ(record.externalControl, 3) << "controlled through automation";
  EXPECT_DOUBLE_EQ(record.previousPosition, 700.0 - kDesiredMs * run::TimeStepLength());
  EXPECT_DOUBLE_EQ(record.creationTime, run::SimulationSecond());

  EXPECT_EQ(handler.AddVehicleAtLinkCoordinate(*scope.network, 7, kDesiredMs, scope.Link1(), 1, 10.0, false), nullptr)
      << "no vehicle type 7";
  EXPECT_EQ(handler.AddVehicleAtLinkCoordinate(*scope.network, kCar, kDesiredMs, scope.Link1(), 3, 10.0, false),
            nullptr)
      << "no lane 3";
  // The run goes on with it.
  ASSERT_TRUE(handler.RunSingleStep());
  EXPECT_GT(vehicle->position, 700.0);
}

TEST(COMSimulationHandler, AddVehicleWithInteractionTakesASpeedThatSuitsItsLeader) {
  constexpr double kLookAheadM = 250.0;  // behaviour 1 of the corridor
  constexpr double kLeaderMs = 5.0;
  constexpr double kLeaderAtM = 900.0;
  constexpr double kDesiredMs = 20.0;
  struct Row {
    const char* why;
    double x;      // m on lane 1 of link 1
    double speed;  // m/s it starts with
  };
  const Row rows[] = {
      {"100 m behind the slower leader", kLeaderAtM - 100.0,
       kDesiredMs - (kLookAheadM - 100.0) / kLookAheadM * (kDesiredMs - kLeaderMs)},
      {"just behind it: nearly its speed", kLeaderAtM - 1.0,
       kDesiredMs - (kLookAheadM - 1.0) / kLookAheadM * (kDesiredMs - kLeaderMs)},
      {"beyond the look-ahead distance", kLeaderAtM - 300.0, kDesiredMs},
      {"ahead of the leader, the way free", kLeaderAtM + 100.0, kDesiredMs},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CorridorScope scope;
    CCOMSimulationHandlerImpl handler;
    ASSERT_TRUE(handler.RunSingleStep());
    ASSERT_NE(handler.AddVehicleAtLinkCoordinate(*scope.network, kCar, kLeaderMs, scope.Link1(), 1, kLeaderAtM, false),
              nullptr);
    kernel::TFahrzeug* vehicle =
        handler.AddVehicleAtLinkCoordinate(*scope.network, kCar, kDesiredMs, scope.Link1(), 1, r.x, true);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_NEAR(vehicle->simVehicle->speed, r.speed, 1e-9);
    EXPECT_DOUBLE_EQ(vehicle->simVehicle->desiredSpeed, kDesiredMs);
    EXPECT_EQ(vehicle->simVehicle->externalControl, 0) << "driven by its behaviour";
    EXPECT_DOUBLE_EQ(vehicle->position, r.x);
    EXPECT_EQ(vehicle->lane->GetLane(), scope.Link1().GetLane(1));
    EXPECT_TRUE(handler.RunSingleStep());
  }
}

}  // namespace
}  // namespace zolvan::app
