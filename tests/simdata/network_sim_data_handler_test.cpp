/*
 * Checks the records that a registry of simulation data handlers builds on a network for one run
 * and takes away again. Two tests give the registry handlers that only log their calls, so a
 * shared list of strings shows the order of init, finish and clear. The others build a step run or
 * a small network and look at lane lists, vehicle counts, object records and the clock. Destroying
 * the registry is what triggers the clearing, so tests of the cleanup close its scope or reset it
 * before they look at what is left.
 */
#include "simdata/network_sim_data_handler.h"

#include "simdata/driving_behavior_sim_data.h"
#include "simdata/lane_sim_data_handler.h"
#include "simdata/vehicle_type_sim_data.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/subsystem_registration.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::simdata {
namespace {

using steptest::StepRun;

TEST(LaneSimDataHandler, GivesEveryLaneItsRecordAndPairsConnectorMarkers) {
  StepRun run;
  ASSERT_TRUE(run.built);
  CLaneSimData* from = StepRun::laneOf(run.link1);
  CLaneSimData* connector = StepRun::laneOf(run.connector);
  CLaneSimData* to = StepRun::laneOf(run.link2);
  ASSERT_TRUE(from && connector && to);
  EXPECT_EQ(from->head()->object.GetObject(), run.link1->GetLane(1));

  // The lists are followed along the path of a vehicle: exit A at 90 m of link 1 pairs with entry
  // B at 0 m of the connector, and exit C at the connector's far end pairs with entry D at 10 m of
  // link 2. For the first pair the partner pointers are checked in both directions.
  kernel::TFahrzeug* exitA = from->head()->next;
  ASSERT_EQ(exitA->kind, kernel::kKindExitPoint);
  EXPECT_EQ(exitA->position, 90.0);
  kernel::TFahrzeug* entryB = connector->head()->next;
  EXPECT_EQ(entryB->kind, kernel::kKindMarker);
  EXPECT_EQ(entryB->code, kernel::kCodeConnectorEntry);
  EXPECT_EQ(entryB->position, 0.0);
  EXPECT_EQ(exitA->partner, entryB);
  EXPECT_EQ(entryB->partner, exitA);

  kernel::TFahrzeug* exitC = entryB->next;
  EXPECT_EQ(exitC->kind, kernel::kKindExitPoint);
  EXPECT_DOUBLE_EQ(exitC->position, run.connector->GetLength());
  kernel::TFahrzeug* entryD = to->head()->next;
  EXPECT_EQ(entryD->position, 10.0);
  EXPECT_EQ(entryD->code, kernel::kCodeConnectorEntry);
  EXPECT_EQ(exitC->partner, entryD);
  // The remainder of a negative odd number is -1 in C++ (-3 % 2 is -1), so the check compares with
  // != 0 and not with == 1. Markers do not count as live vehicles, which is why a built network
  // without cars gives 0 below.
  EXPECT_TRUE(exitA->number < 0 && exitA->number % 2 != 0);
  EXPECT_EQ(kernel::LiveVehicleCount(), 0);
}

// Writes its name and the call into a shared log.
class LoggingHandler : public ISimDataHandler {
 public:
  // CreateHandler puts the network in front of the arguments it is given, so the constructor has
  // to accept it first although it does not use it.
  LoggingHandler(CNetwork&, std::vector<std::string>& log, std::string name, bool fails = false)
      : log_(log), name_(std::move(name)), fails_(fails) {}
  bool InitSimData(unsigned run, CProgress&, ZMessaging::MessageContext&) override {
    // Logged before the result is returned, so a handler that fails still leaves its init entry.
    log_.push_back("init " + name_ + " " + std::to_string(run));
    return !fails_;
  }
  void ClearSimData() override { log_.push_back("clear " + name_); }
  void FinishSimulation(bool completed) override { log_.push_back("finish " + name_ + (completed ? " 1" : " 0")); }

 private:
  // A reference, so the log must outlive the registry: the clear entries are written while the
  // registry is being destroyed.
  std::vector<std::string>& log_;
  std::string name_;
  bool fails_;
};

TEST(NetworkSimDataHandler, InitialisesInCreationOrderAndClearsInReverse) {
  StepRun run;
  std::vector<std::string> log;
  {
    CNetworkSimDataHandlerImpl registry(*run.network);
    registry.CreateHandler<LoggingHandler>(log, "a");
    registry.CreateHandler<LoggingHandler>(log, "b");
    registry.CreateHandler<LoggingHandler>(log, "c");
    CProgress progress;
    ZMessaging::MessageContext context;
    EXPECT_TRUE(registry.InitAllSimData(progress, context, 4));
    // Three handlers leave the progress at position 2 of 4, so neither number can be read as the
    // count of handlers.
    EXPECT_EQ(progress.GetTotal(), 4u);
    EXPECT_EQ(progress.GetPosition(), 2u);
    registry.FinishAll(true);
  }
  // Finishing runs forward like the init, and only the clearing runs backwards. A handler can
  // therefore still use the records of those created before it while it clears its own.
  const std::vector<std::string> expected{"init a 4", "init b 4", "init c 4", "finish a 1", "finish b 1",
                                          "finish c 1", "clear c",  "clear b",  "clear a"};
  EXPECT_EQ(log, expected);
}

TEST(NetworkSimDataHandler, FailureOrCancelStopsTheBuildAndDestructionStillClearsAll) {
  StepRun run;
  struct Row {
    const char* why;
    bool cancel;
    bool secondFails;
    std::vector<std::string> expected;
  };
  // In the first row c is never initialised and is cleared all the same, so ClearSimData has to
  // cope with a handler that has built nothing. In the second row not even a gets an init entry,
  // because the cancel is seen before the first handler is called.
  const Row rows[] = {
      {"second handler fails", false, true, {"init a 1", "init b 1", "clear c", "clear b", "clear a"}},
      {"cancelled before the first", true, false, {"clear c", "clear b", "clear a"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<std::string> log;
    {
      CNetworkSimDataHandlerImpl registry(*run.network);
      registry.CreateHandler<LoggingHandler>(log, "a");
      registry.CreateHandler<LoggingHandler>(log, "b", r.secondFails);
      registry.CreateHandler<LoggingHandler>(log, "c");
      CProgress progress;
      if (r.cancel) progress.Cancel();
      ZMessaging::MessageContext context;
      EXPECT_FALSE(registry.InitAllSimData(progress, context, 1));
    }
    EXPECT_EQ(log, r.expected);
  }
}

TEST(NetworkSimDataHandler, DestructionReleasesTheVehiclesLeftInTheLanes) {
  StepRun run;
  run.addCar(run.link1, 10.0);
  run.addCar(run.link2, 20.0);
  kernel::TFahrzeug* parked = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);  // in no lane
  ASSERT_NE(parked, nullptr);
  // Two cars in lanes and the parked one make 3. A release that only walked the lanes would miss
  // the parked vehicle and leave 1 in the map below.
  EXPECT_EQ(kernel::VehicleNumberMapSize(), 3u);
  run.registry.reset();
  run.network->ClearNetworkSimDataHandler();
  EXPECT_EQ(kernel::VehicleNumberMapSize(), 0u);
  EXPECT_EQ(kernel::LiveVehicleCount(), 0);
  // The list of active lanes is global and outlives the registry, so an entry left in it would
  // point to a lane record that is gone.
  EXPECT_EQ(kernel::activeLanesHead(), nullptr);
  EXPECT_EQ(run.link1->GetLane(1)->GetSimData(), nullptr);
}

TEST(NetworkSimDataHandler, BuildGivesVehicleTypesAndDrivingBehavioursTheirRecords) {
  CNetwork net;
  net.InsertObject(net.GetVehicleTypeManager().New(100), "");
  net.InsertObject(net.GetDrivingBehaviorManager().New(1), "");
  const CVehicleType* type = net.GetVehicleTypeManager().GetNoThrow(100);
  const CDrivingBehavior* behavior = net.GetDrivingBehaviorManager().GetNoThrow(1);
  {
    // The subsystems' part of the build, as a run has it.
    run::RegisterSubsystems();
    CNetworkSimDataHandlerImpl registry(net);
    CProgress progress;
    ZMessaging::MessageContext context;
    ASSERT_TRUE(registry.BuildSimData(progress, context));
    EXPECT_NE(GetVehicleTypeSimData(type), nullptr);
    EXPECT_NE(behavior->GetSimDataAs<CDrivingBehaviorSimData>(), nullptr);
    EXPECT_NE(registry.GetDrivingBehaviorSimDataHandler(), nullptr);
  }
  // The type and the behaviour belong to the network and outlive the registry, so their record
  // pointers must be reset to null and not be left dangling.
  EXPECT_EQ(GetVehicleTypeSimData(type), nullptr);
  EXPECT_EQ(behavior->GetSimData(), nullptr);
}

TEST(NetworkSimDataHandler, WholeSecondTestUsesTheClock) {
  StepRun run;
  // 3.0005 s is 0.0005 s past the full second and still counts as whole, while 3.002 s does not,
  // so the tolerance lies between these two distances. The time itself is returned unrounded.
  run::SetSimulationSecond(3.0005);
  EXPECT_TRUE(run.registry->IsWholeSecond());
  run::SetSimulationSecond(3.002);
  EXPECT_FALSE(run.registry->IsWholeSecond());
  EXPECT_DOUBLE_EQ(run.registry->GetSimulationSecond(), 3.002);
}

}  // namespace
}  // namespace zolvan::simdata
