#include "app/com_simulation_handler.h"

#include "app/com_exception.h"
#include "assignment/parking.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/rear_end.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/driving_behavior.h"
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
#include "tests/kernel/speed_area_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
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
      {"not a number: nothing moves", 2, 1, std::nan(""), 1, 1, 10.0},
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

// A moved vehicle stands at its new place at once: its segments are laid
// out there (a client asking for its coordinates gets the new place, not
// the old one until the next step), the lanes its body covered at the old
// place are forgotten (else the next layout trails its rear back over
// them), and the last step's position moves with it (else the step's
// readers see a jump of hundreds of metres as the distance just driven).
TEST(COMSimulationHandler, AMovedVehicleStandsAtItsNewPlaceAtOnce) {
  constexpr double kSpeedMs = 15.0;
  constexpr double kStartM = 1480.0;  // just before the connector that leaves link 1 at 1495 m
  constexpr double kMovedToM = 400.0;
  constexpr int kStepsOntoTheConnector = 20;
  CorridorScope scope;
  CCOMSimulationHandlerImpl handler;
  ASSERT_TRUE(handler.RunSingleStep());
  kernel::TFahrzeug* vehicle =
      handler.AddVehicleAtLinkCoordinate(*scope.network, kCar, kSpeedMs, scope.Link1(), 1, kStartM, false);
  ASSERT_NE(vehicle, nullptr);
  for (int i = 0; i < kStepsOntoTheConnector && vehicle->lane->GetLane()->GetLink() == &scope.Link1(); ++i)
    ASSERT_TRUE(handler.RunSingleStep());
  kernel::TSimFahrzeug& record = *vehicle->simVehicle;
  ASSERT_NE(vehicle->lane->GetLane()->GetLink(), &scope.Link1()) << "on the connector";
  ASSERT_GT(record.ringCount, 0) << "its rear still on link 1";
  const double lastStep = vehicle->position - record.previousPosition;

  handler.MoveToLinkCoordinate(*vehicle, scope.Link1(), 1, kMovedToM);
  EXPECT_EQ(vehicle->lane->GetLane(), scope.Link1().GetLane(1));
  EXPECT_DOUBLE_EQ(vehicle->position, kMovedToM);
  EXPECT_NEAR(vehicle->position - record.previousPosition, lastStep, 1e-9);
  EXPECT_DOUBLE_EQ(record.linkEntryPosition, kMovedToM);
  EXPECT_EQ(record.ringCount, 0);
  // Link 1 runs along x from 0, so a point's x is its link position.
  const auto front = [&] { return kernel::CurrentSegmentPositions(*vehicle).front().points[3]; };
  const auto rear = [&] { return kernel::CurrentSegmentPositions(*vehicle).back().points[4]; };
  EXPECT_NEAR(front()[0], kMovedToM, 1e-6);
  EXPECT_NEAR(rear()[0], kMovedToM - record.length, 1e-6);

  ASSERT_TRUE(handler.RunSingleStep());
  EXPECT_NEAR(front()[0], vehicle->position, 1e-6);
  EXPECT_NEAR(rear()[0], vehicle->position - record.length, 1e-6) << "the rear trails on link 1, not on the connector";
  EXPECT_NEAR(rear()[1], front()[1], 1e-6);
}

// What lies ahead of a vehicle placed with interaction is the whole list of
// its leaders, as a vehicle input sees it: a reduced-speed area before a
// slower vehicle does not hide that vehicle, a bicycle it may pass within a
// wide lane neither limits its speed nor shares its lateral room, and one it
// cannot pass does. The area lies at 200 m of the 400 m lane.
TEST(COMSimulationHandler, AddVehicleWithInteractionLooksAtEveryLeaderItCannotPass) {
  constexpr double kLookAheadM = 250.0;
  constexpr double kDesiredMs = 14.0;
  constexpr double kLaneWidthM = 5.0;
  constexpr double kBikeWidthM = 0.6;
  struct Row {
    const char* why;
    double x;             // m, where the car is placed
    double leaderAtM;     // m
    double leaderSpeed;   // m/s
    double leaderY;       // lateral share of the leader
    double leaderWidthM;
    bool limits;          // whether the leader sets the car's speed
  };
  const Row rows[] = {
      {"a slower car beyond the reduced-speed area", 150.0, 300.0, 5.0, 0.5, areatest::kWidthM, true},
      {"a bicycle at the right edge, passed on its left", 260.0, 300.0, 4.0, 0.1, kBikeWidthM, false},
      {"a bicycle in the middle, no room on either side", 260.0, 300.0, 4.0, 0.5, kBikeWidthM, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    areatest::SpeedAreaRun run;
    CDrivingBehavior& behavior = run.network->GetDrivingBehaviorManager().Get(1);
    behavior.LookAheadDistMax = kLookAheadM;
    behavior.OvertakingLeftIsPossible = true;
    behavior.lateralMinDist0 = 1.0;
    behavior.lateralMinDist50 = 1.5;
    run.link->GetLane(1)->width = kLaneWidthM;
    kernel::TFahrzeug* leader = run.addVehicle(run.car, r.leaderAtM, r.leaderSpeed, r.leaderSpeed);
    leader->simVehicle->width = r.leaderWidthM;
    leader->simVehicle->lateralPosition = r.leaderY;

    kernel::TFahrzeug* car = AddVehicleWithInteraction(*run.car, kDesiredMs, *run.link, *run.link->GetLane(1), r.x);
    ASSERT_NE(car, nullptr);
    const kernel::TSimFahrzeug& record = *car->simVehicle;
    EXPECT_EQ(car->lane, run.lane());
    EXPECT_DOUBLE_EQ(car->position, r.x);
    const double gap = r.leaderAtM - r.x;
    if (r.limits) {
      EXPECT_NEAR(record.speed, kDesiredMs - (kLookAheadM - gap) / kLookAheadM * (kDesiredMs - r.leaderSpeed), 1e-9);
    } else {
      EXPECT_DOUBLE_EQ(record.speed, kDesiredMs);
      // Beside the bicycle: the bodies do not overlap sideways.
      const double carRight = record.lateralPosition * kLaneWidthM - record.width / 2.0;
      const double bikeLeft = r.leaderY * kLaneWidthM + kBikeWidthM / 2.0;
      EXPECT_GT(carRight, bikeLeft);
    }
  }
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
