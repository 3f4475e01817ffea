/*
 * Carries out C2X commands directly on a small running network, without a connection or an
 * application, and checks the reply, the error text and the state left behind. SetUp() places
 * vehicles of different kinds, runs one step and fills the registries in which commands find their
 * vehicles. Run() hands a command to ExecuteCommand() and keeps the reply's body or the text of
 * the error; ErrorOf() is for commands that have to fail. A test that adds a vehicle has to call
 * Collect() again before commands can find it.
 */
#include "c2x/commands.h"

#include "c2x/parameter_set.h"
#include "c2x/registries.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netfoundation/delayed_transaction.h"
#include "demand/trip_chain.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/sim_data_handler.h"
#include "tests/common/message_capture.h"
#include "tests/c2x/c2x_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zolvan::c2x {
namespace {

using namespace testing;
using Bytes = std::vector<unsigned char>;

// A number that none of the few vehicles on the road has.
constexpr std::int32_t kMissing = 999;

// The test road with a few vehicles, collected as the step's exchange
// collects them; commands are carried out with their replies kept.
class C2XCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road.Start());
    // `leader` and `follower` share lane 1 with 40 m between them, so each is the other's
    // neighbour. `plain` and `both` drive on lane 2, and `unit` stands still on link 3.
    leader = road.Add(kC2XCarType, 1, 1, 100.0, 10.0);
    follower = road.Add(kC2XCarType, 1, 1, 60.0, 10.0);
    plain = road.Add(kCarType, 1, 2, 80.0, 10.0);
    unit = road.Add(kRoadsideUnitType, 3, 1, 5.0, 0.0, false);
    both = road.Add(kBothType, 1, 2, 200.0, 10.0);
    ASSERT_TRUE(leader && follower && plain && unit && both);
    // One step is run before collecting, so the registries describe vehicles that have been
    // through a time step; the step data test relies on the time being 0.1 s.
    road.Steps(1);
    Collect();
  }

  // The static registries are filled first, then the step's registries are emptied and filled
  // again. The emptying keeps vehicles of an earlier collection from staying in when a test calls
  // this a second time.
  void Collect() {
    FillStaticRegistries(registries, *road.network);
    ResetStepRegistries(registries);
    CollectStepData(registries, *road.network);
  }

  // Carries the command out; the reply's body, or the error's text.
  std::optional<Bytes> Run(const Command& command, std::string* error = nullptr) {
    std::optional<Bytes> reply;
    // The reply goes into a local variable instead of a socket, so a test sees the exact bytes an
    // application would get.
    CommandContext context{registries, *road.network, [&reply](const Bytes& body) { reply = body; }};
    try {
      ExecuteCommand(command, context);
    } catch (const C2XError& e) {
      if (error) *error = e.what();
      // Checks that the command did not answer before it failed; an application would otherwise
      // read a success and never learn of the error.
      EXPECT_FALSE(reply) << "a failing command sends no reply";
      return std::nullopt;
    }
    // Still empty if the command succeeded without sending a reply, so a caller that dereferences
    // the result expects a reply.
    return reply;
  }
  std::string ErrorOf(const Command& command) {
    std::string error;
    // If the command is carried out after all, this fails and the returned text is empty, so the
    // caller's comparison fails too.
    EXPECT_FALSE(Run(command, &error)) << "carried out";
    return error;
  }
  static kernel::TSimFahrzeug& R(kernel::TFahrzeug* v) { return *v->simVehicle; }

  // Declared first and so destroyed last: the registries are gone before the network is taken
  // down.
  NetworkRun road{kRoadFile};
  Registries registries;
  kernel::TFahrzeug* leader = nullptr;
  kernel::TFahrzeug* follower = nullptr;
  kernel::TFahrzeug* plain = nullptr;
  kernel::TFahrzeug* unit = nullptr;
  kernel::TFahrzeug* both = nullptr;
};

TEST_F(C2XCommands, EveryVehicleCommandChangesItsVehicleAndNamesAMissingOne) {
  const double quantile = R(follower).desiredSpeedQuantile;
  // The speed that distribution 80 gives at the vehicle's own quantile. A change of distribution
  // keeps the quantile, so this is the exact value expected below.
  const double at80 = road.network->GetDesSpeedDistributionManager().Get(80).QuantileFunction_in_mps(quantile);
  struct Row {
    Command command;
    std::function<bool()> changed;
    Command missing;
    const char* missingText;
  };
  const std::int32_t v = follower->number;
  // The colour 255, 0, 1 is packed as red * 65536 + green * 256 + blue = 16711680 + 0 + 1 =
  // 16711681. The missing vehicle -1 is printed unsigned, as 4294967295. In the row with
  // distribution 4711 the vehicle is missing too, and the error names the vehicle, so that is
  // looked up first.
  const Row rows[] = {
      {SetAccelerationCommand{v, -1.5}, [&] { return R(follower).acceleration == -1.5; },
       SetAccelerationCommand{kMissing, 1.0}, "SetAcceleration: Vehicle with ID 999 not present."},
      {SetColorCommand{v, 255, 0, 1}, [&] { return R(follower).colours[0] == 16711681; },
       SetColorCommand{kMissing, 1, 2, 3}, "SetColor: Vehicle with ID 999 not present."},
      {SetDesiredLaneIndexCommand{v, 2}, [&] { return R(follower).desiredLane == 2; },
       SetDesiredLaneIndexCommand{-1, 2}, "SetDesiredLaneIndex: Vehicle with ID 4294967295 not present."},
      {SetDesiredSafetyDistanceCommand{v, 7.5}, [&] { return R(follower).desiredLeaderDistance == 7.5; },
       SetDesiredSafetyDistanceCommand{kMissing, 1.0}, "SetDesiredSafetyDistance: Vehicle with ID 999 not present."},
      {SetDesiredSpeedCommand{v, 8.0}, [&] { return R(follower).desiredSpeed == 8.0; },
       SetDesiredSpeedCommand{kMissing, 1.0}, "SetDesiredSpeed: Vehicle with ID 999 not present."},
      {SetSpeedCommand{v, 3.0}, [&] { return R(follower).speed == 3.0; }, SetSpeedCommand{kMissing, 1.0},
       "SetSpeed: Vehicle with ID 999 not present."},
      {SetSpeedDistributionCommand{v, 80}, [&] { return R(follower).desiredSpeed == at80; },
       SetSpeedDistributionCommand{kMissing, 4711}, "SetSpeedDistribution: Vehicle with ID 999 not present."},
      {SetVehicleTypeCommand{v, static_cast<std::int32_t>(kHgvType)},
       [&] { return R(follower).vehicleType->GetNo() == kHgvType; }, SetVehicleTypeCommand{kMissing, 100},
       "SetVehicleTypeCommand: Vehicle with ID 999 not present."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(ExportKey(r.command)));
    // The value must not be there beforehand, or the check after the command would prove nothing.
    // The rows work on the same vehicle one after the other, so the distribution row starts from
    // the desired speed 8.0 set earlier.
    EXPECT_FALSE(r.changed());
    EXPECT_EQ(Run(r.command), Bytes{1}) << "answered true";
    EXPECT_TRUE(r.changed());
    EXPECT_EQ(ErrorOf(r.missing), r.missingText);
  }
}

TEST_F(C2XCommands, QueriesAnswerLaneLeaderAndFollower) {
  EXPECT_EQ(DecodeIntReply(*Run(GetLaneIndexCommand{both->number})), 2);
  // Both vehicles were placed on lane 1 of link 1, at 60 m and 100 m, so the one ahead of
  // `follower` is `leader`.
  EXPECT_EQ(DecodeIntReply(*Run(GetLeadingVehicleIDCommand{follower->number})), leader->number);
  // The follower as the interaction pass recorded it; an object element
  // (a negative number) is no vehicle.
  R(leader).followerNumber = follower->number;
  EXPECT_EQ(DecodeIntReply(*Run(GetTrailingVehicleIDCommand{leader->number})), follower->number);
  // Set by hand, as is the number above, so the answer does not depend on what the interaction
  // pass found. The reply for "no vehicle" is 0.
  R(leader).followerNumber = -3;
  EXPECT_EQ(DecodeIntReply(*Run(GetTrailingVehicleIDCommand{leader->number})), 0);
  EXPECT_EQ(ErrorOf(GetLaneIndexCommand{kMissing}), "GetLaneIndex: Vehicle with ID 999 not present.");
  // The two neighbour queries print the number signed.
  EXPECT_EQ(ErrorOf(GetLeadingVehicleIDCommand{-1}), "GetLeadingVehicleID: Vehicle with ID -1 not present.");
  EXPECT_EQ(ErrorOf(GetTrailingVehicleIDCommand{-2}), "GetTrailingVehicleID: Vehicle with ID -2 not present.");
}

TEST_F(C2XCommands, OnlyC2XVehiclesOfThisStepAreFound) {
  // A roadside unit alone, an unequipped car.
  EXPECT_EQ(ErrorOf(SetSpeedCommand{unit->number, 1.0}),
            "SetSpeed: Vehicle with ID " + std::to_string(unit->number) + " not present.");
  // The car is on the road and has a number, yet the text is the same as for a number that does
  // not exist: commands look only among the equipped vehicles.
  EXPECT_EQ(ErrorOf(SetSpeedCommand{plain->number, 1.0}),
            "SetSpeed: Vehicle with ID " + std::to_string(plain->number) + " not present.");
  EXPECT_TRUE(Run(SetSpeedCommand{both->number, 1.0})) << "a vehicle of both kinds is a C2X vehicle";
}

TEST_F(C2XCommands, ValuesTheVehicleCannotTakeAreRefusedAndChangeNothing) {
  // The values are kept before the refused commands and compared exactly afterwards, so even a
  // value that was set and then corrected would show.
  const double speed = R(follower).speed;
  const std::int32_t v = follower->number;
  const double acceleration = R(follower).acceleration;
  const double desiredSpeed = R(follower).desiredSpeed;
  // For each quantity the rows go past its limits or use a number that is not finite. Lane 0 is
  // refused because lanes count from 1, and 4711 is the number of no vehicle type and no
  // distribution.
  const Command rows[] = {
      SetSpeedCommand{v, std::numeric_limits<double>::quiet_NaN()},
      SetSpeedCommand{v, -1.0},
      SetSpeedCommand{v, std::numeric_limits<double>::infinity()},
      SetSpeedCommand{v, 150.001},  // faster than any vehicle of the traffic may drive
      SetSpeedCommand{v, 1e9},
      SetDesiredSpeedCommand{v, -0.1},
      SetDesiredSpeedCommand{v, 1e9},
      SetAccelerationCommand{v, std::numeric_limits<double>::quiet_NaN()},
      SetAccelerationCommand{v, 1e12},
      SetAccelerationCommand{v, -10.5},
      SetDesiredSafetyDistanceCommand{v, -3.0},
      SetDesiredSafetyDistanceCommand{v, 1e300},
      SetDesiredLaneIndexCommand{v, 0},
      SetVehicleTypeCommand{v, 4711},
      SetSpeedDistributionCommand{v, 4711},
  };
  for (const Command& command : rows) {
    SCOPED_TRACE(std::string(ExportKey(command)));
    const std::string error = ErrorOf(command);
    // Only the first 8 characters of the key are compared, because some errors name the command
    // with "Command" at the end, as in "SetVehicleTypeCommand:", and others without it, as in
    // "SetSpeed:".
    EXPECT_EQ(error.rfind(std::string(ExportKey(command)).substr(0, 8), 0), 0u) << error;
  }
  EXPECT_EQ(R(follower).speed, speed);
  EXPECT_EQ(R(follower).acceleration, acceleration);
  EXPECT_EQ(R(follower).desiredSpeed, desiredSpeed);
  // The full text is checked once for speed and once for acceleration: it names the range and the
  // refused value.
  EXPECT_EQ(ErrorOf(SetSpeedCommand{v, 1e9}), "SetSpeed: the speed must be a finite number from 0 to 150 m/s, not 1e+09.");
  EXPECT_EQ(ErrorOf(SetAccelerationCommand{v, 1e12}),
            "SetAcceleration: the acceleration must be a finite number from -10 to 10 m/s², not 1e+12.");
  // The bounds themselves are values a vehicle can take.
  EXPECT_EQ(Run(SetSpeedCommand{v, 150.0}), Bytes{1});
  // The lower bound is accepted here, while -10.5 was refused above; likewise 150.0 passes for the
  // speed and 150.001 does not.
  EXPECT_EQ(Run(SetAccelerationCommand{v, -10.0}), Bytes{1});
  EXPECT_EQ(Run(SetDesiredSafetyDistanceCommand{v, 1000.0}), Bytes{1});
  EXPECT_EQ(ErrorOf(SetVehicleTypeCommand{v, 4711}), "SetVehicleTypeCommand: Vehicle type with ID 4711 does not exist.");
  EXPECT_EQ(ErrorOf(SetSpeedDistributionCommand{v, 4711}),
            "SetSpeedDistribution: Speed Distribution with ID 4711 does not exist.");
  // The vehicle's own type again: true, nothing changes.
  EXPECT_EQ(Run(SetVehicleTypeCommand{leader->number, static_cast<std::int32_t>(kC2XCarType)}), Bytes{1});
}

TEST_F(C2XCommands, DrivingBehaviourOfALinkForAVehicleClass) {
  EXPECT_EQ(DecodeIntReply(*Run(GetDrivingBehaviorCommand{1, 10})), 1) << "the link type's default";
  // The same link answers differently for class 30 than for class 10, so the class's entry goes
  // before the default.
  EXPECT_EQ(DecodeIntReply(*Run(GetDrivingBehaviorCommand{1, 30})), 2) << "the class's own entry";
  EXPECT_EQ(ErrorOf(GetDrivingBehaviorCommand{77, 10}), "GetDrivingBehavior: Link with ID 77 does not exist.");
  EXPECT_EQ(ErrorOf(GetDrivingBehaviorCommand{1, 77}), "GetDrivingBehavior: Vehicle class with ID 77 does not exist.");
}

TEST_F(C2XCommands, DesiredSpeedDecisionTakesTheDistributionForTheClass) {
  // The reference is taken once and read again after the command, so the change has to be made in
  // the network's own decision object.
  const CDesSpeedDecision& decision = road.network->GetManager<CDesSpeedDecision>().Get(1);
  EXPECT_EQ(Run(SetDesiredSpeedDistributionForSpeedDecisionCommand{1, 10, 85}), Bytes{1});
  // The command's numbers are decision, vehicle class and distribution, in this order: class 10
  // has the first entry, which now refers to distribution 85.
  EXPECT_EQ(decision.vehClassDesSpeeds[0]->desSpeedDistr.key, 85u);
  EXPECT_EQ(decision.vehClassDesSpeeds[1]->desSpeedDistr.key, 80u) << "the other class keeps its own";
  const std::string prefix = "SetDesiredSpeedDistributionForSpeedDecision: ";
  EXPECT_EQ(ErrorOf(SetDesiredSpeedDistributionForSpeedDecisionCommand{9, 10, 85}),
            prefix + "Desired speed decision with ID 9 does not exist.");
  EXPECT_EQ(ErrorOf(SetDesiredSpeedDistributionForSpeedDecisionCommand{1, 10, 9}),
            prefix + "Desired speed distribution with ID 9 does not exist.");
  EXPECT_EQ(ErrorOf(SetDesiredSpeedDistributionForSpeedDecisionCommand{1, 77, 85}),
            prefix + "Vehicle class with ID 77 does not exist.");
  // Class 30 is known to the network, as the driving behaviour test shows, and distribution 85
  // exists, so none of the lookups fails. It is the change of the decision itself that is refused,
  // with a text of its own.
  EXPECT_EQ(ErrorOf(SetDesiredSpeedDistributionForSpeedDecisionCommand{1, 30, 85}),
            prefix + "Changing desired speed decision with ID 1 failed.");
}

TEST_F(C2XCommands, DecisionChangesOfAnApplicationKeepNoUndoHistory) {
  // As in a time step: the step's changes join the run's delayed
  // transaction, which a run keeps until it ends.
  CCommandProcessor& processor = road.network->GetCommandProcessor();
  CDelayedTransaction& run = road.network->GetNetworkSimDataHandler()->GetDelayedTransaction();
  // Both sizes are taken before the first command. The test is about growth: a long run with an
  // application that sends such commands in each step must not pile up entries in either place.
  const std::size_t undoBefore = processor.GetUndoCount();
  const std::size_t runBefore = run.Size();
  constexpr int kCommands = 200;
  for (int step = 0; step < 2; ++step) {
    // A new inner transaction for each of the two steps, opened on the run's transaction and
    // committed at the step's end.
    CDelayedScopedTransaction inStep(run);
    // Even counts set distribution 85 and odd ones 80, so neighbouring commands differ and each is
    // a real change. The last count is 199, which is odd, so 80 has to remain.
    for (int i = 0; i < kCommands; ++i)
      ASSERT_EQ(Run(SetDesiredSpeedDistributionForSpeedDecisionCommand{1, 10, i % 2 ? 80 : 85}), Bytes{1});
    inStep.Commit();
  }
  EXPECT_EQ(road.network->GetManager<CDesSpeedDecision>().Get(1).vehClassDesSpeeds[0]->desSpeedDistr.key, 80u)
      << "the last change holds";
  // After 2 x 200 committed changes the run's transaction is as large as before.
  EXPECT_EQ(run.Size(), runBefore);
  EXPECT_EQ(processor.GetUndoCount(), undoBefore);
  // The same command with no step's transaction open takes the other path and must leave no undo
  // entry either.
  Run(SetDesiredSpeedDistributionForSpeedDecisionCommand{1, 10, 85});
  EXPECT_EQ(processor.GetUndoCount(), undoBefore) << "outside a step neither";
}

TEST_F(C2XCommands, ParameterSetIsAppliedWholeOrNotAtAll) {
  const CDrivingBehavior& behavior = road.network->GetDrivingBehaviorManager().Get(2);
  // A copy in the form the application gets. Changing it does not touch `behavior` until the
  // command is carried out.
  ZOLVANStructs::DrivingBehaviorParSet set = ParameterSetOf(behavior);
  EXPECT_EQ(set.number, 2);
  EXPECT_EQ(set.name, "Roadside");
  EXPECT_EQ(set.w99cc[1], behavior.W99cc1);
  EXPECT_EQ(set.carFollowingModelType, 3);
  EXPECT_EQ(set.laneChangeRule, 2);
  set.w99cc[1] = 1.25;
  set.name = "Cautious";
  set.observedVehicles = 2;
  // The command carries the whole set, so the fields not changed above are written back with the
  // values they had.
  EXPECT_EQ(Run(SetDrivingBehaviorParSetCommand{set}), Bytes{1});
  EXPECT_EQ(behavior.W99cc1, 1.25);
  EXPECT_EQ(behavior.name, "Cautious");
  EXPECT_EQ(behavior.ObservedVehicles, 2u);

  struct Row {
    const char* why;
    std::function<void(ZOLVANStructs::DrivingBehaviorParSet&)> spoil;
    const char* error;
  };
  // Each row spoils one field of a set that is valid otherwise, and the error has to name that
  // field.
  const Row rows[] = {
      {"a probability of 2", [](auto& s) { s.sleepProbability = 2.0; }, "SleepProbability"},
      {"NaN", [](auto& s) { s.w74ax = std::numeric_limits<double>::quiet_NaN(); }, "W74ax"},
      {"no such car-following model", [](auto& s) { s.carFollowingModelType = 9; }, "CarFollowingModelType"},
      {"a negative count", [](auto& s) { s.observedVehicles = -1; }, "ObservedVehicles"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Starts from the set that was accepted above, where W99cc1 is 1.25.
    ZOLVANStructs::DrivingBehaviorParSet bad = set;
    bad.w99cc[1] = 2.5;  // applied first, and taken back
    r.spoil(bad);
    const std::string error = ErrorOf(SetDrivingBehaviorParSetCommand{bad});
    EXPECT_EQ(error.rfind("SetDrivingBehaviorParSet: Driving Behavior Parameter Set with ID 2: ", 0), 0u) << error;
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
    // Still 1.25 and not 2.5: the valid field of a refused set must not stay changed.
    EXPECT_EQ(behavior.W99cc1, 1.25);
  }
  // The set's own number chooses the behaviour to change, so 77 finds none.
  set.number = 77;
  EXPECT_EQ(ErrorOf(SetDrivingBehaviorParSetCommand{set}),
            "SetSpeedDistribution: Driving Behavior Parameter Set with ID 77 not present.");
}

TEST_F(C2XCommands, CurrentRouteIsAnotherRouteOfTheVehiclesDecision) {
  // Placed at 5 m, before the decision at 10 m, because a vehicle gets its route when it passes
  // the decision.
  kernel::TFahrzeug* routed = road.Add(kC2XCarType, 1, 1, 5.0, 10.0);
  ASSERT_TRUE(routed);
  // At about 10 m/s and 0.1 s per step, 10 steps are some 10 m, which takes the vehicle from 5 m
  // to about 15 m.
  road.Steps(10);  // past the decision at 10 m
  // Onto link 2, where every route of the decision goes; the route stays.
  app::CCOMSimulationHandlerImpl().MoveToLinkCoordinate(*routed, road.network->GetLinkManager().Get(2), 1, 100.0);
  // The vehicle was added after SetUp() had collected, so without this the commands below would
  // not find it.
  Collect();
  const auto* current = R(routed).routeObject.Get<CVehicleRouteStatic>();
  ASSERT_TRUE(current);
  // Shows the starting point: the vehicle has route 1, so route 2 below is a real change.
  EXPECT_EQ(current->GetNo(), 1u);
  EXPECT_EQ(Run(SetCurrentRouteCommand{routed->number, 2}), Bytes{1});
  const auto* now = R(routed).routeObject.Get<CVehicleRouteStatic>();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->GetNo(), 2u);
  // The end of the route has to change together with the route object, or the vehicle would follow
  // the new route to the old route's end.
  EXPECT_EQ(R(routed).routeEnd, 450.0);
  const std::string prefix = "SetCurrentRoute: Route with ID ";
  // Route 3 exists but does not pass the vehicle's place, while route 9 does not exist at all; the
  // two cases have their own texts.
  EXPECT_EQ(ErrorOf(SetCurrentRouteCommand{routed->number, 3}),
            prefix + "3 of routing decision 1 does not pass where vehicle " + std::to_string(routed->number) + " is.");
  EXPECT_EQ(ErrorOf(SetCurrentRouteCommand{routed->number, 9}), prefix + "9 of routing decision 1 does not exist.");
  EXPECT_EQ(now->GetNo(), 2u) << "a refused route changes nothing";
  // This vehicle started at 200 m, beyond the decision at 10 m, and so never got a route from it.
  EXPECT_EQ(ErrorOf(SetCurrentRouteCommand{both->number, 1}),
            "SetCurrentRoute: Vehicle with ID " + std::to_string(both->number) +
                " does not follow a route of a static routing decision.");
  // A vehicle that is not there (gone in this step) stops no application:
  // true, nothing changed, and the reason in the messages.
  const zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Warning);
  EXPECT_EQ(Run(SetCurrentRouteCommand{kMissing, 1}), Bytes{1});
  EXPECT_EQ(messages.Count(L"SetCurrentRoute: Vehicle with ID 999 not present."), 1) << messages.All();
  EXPECT_EQ(now->GetNo(), 2u);
}

// Only a vehicle that a lot's parked list holds is left out of the step's
// vehicles: one on its way to the lot a parking decision chose still drives
// and is there for the application.
TEST_F(C2XCommands, OnlyAVehicleParkedInALotIsLeftOut) {
  auto newLot = road.network->GetManager<CParkingLot>().New(7);
  // The reference is taken before `newLot` is moved into the manager, since `newLot` must not be
  // used after that. The lot itself stays in use through the reference.
  CParkingLot& lot = *newLot;
  road.network->GetManager<CParkingLot>().Insert(std::move(newLot));
  ZUtils::CSimpleRandomNumberGenerator seeds(1);
  // A local record that the lot only points to. It has to be detached at the end of the test,
  // before it goes out of scope while the network still holds the lot.
  simdata::CParkingLotSimData lotRecord(seeds);
  lot.SetSimData(&lotRecord);
  // The network's vehicle object, as a vehicle of a run has one.
  if (!follower->object.IsValid()) {
    ASSERT_TRUE(follower->AddVehicleToNetwork(*road.network, false));
  }
  // The vehicle now refers to the lot but is not in its parked list, the state of a vehicle on its
  // way there.
  R(follower).parkingLot = &lot;
  EXPECT_TRUE(IsC2XRegisteredVehicle(*follower, *road.network)) << "driving to the lot";
  // A parked vehicle has a trip chain, so one is made by hand. It belongs to the test, which
  // releases it below.
  demand::TFahrtkette* chain = demand::TripChain_Create(follower->number, kC2XCarType, 1, false);
  chain->currentTrip = demand::kNoTrip;  // between two trips
  follower->tripData = chain;
  lotRecord.parked.push_back(follower);
  EXPECT_FALSE(IsC2XRegisteredVehicle(*follower, *road.network)) << "parked in it";
  // Everything is undone before the road is taken down: the vehicle leaves the list and loses its
  // chain before the chain is released, so no pointer to a released chain remains.
  lotRecord.parked.clear();
  follower->tripData = nullptr;
  demand::TripChain_Release(chain);
  R(follower).parkingLot = nullptr;
  lot.SetSimData(nullptr);
}

TEST_F(C2XCommands, StaticDataHoldEveryBehaviourLinkAndController) {
  // The reply is decoded the way an application does it, so the encoding is tested along with the
  // collected data.
  const ZOLVANData data = DecodeZOLVANData(*Run(InitFromZolvanCommand{}));
  ASSERT_EQ(data.drivingBehaviors.size(), 2u);
  // Compares the whole parameter set with one made directly from the network, so a field lost on
  // the way would show.
  EXPECT_EQ(data.drivingBehaviors[0], ParameterSetOf(road.network->GetDrivingBehaviorManager().Get(1)));
  EXPECT_EQ(data.drivingBehaviors[1].name, "Roadside");
  std::vector<std::int32_t> links;
  for (const auto& link : data.links) links.push_back(link.number);
  // Compared as a list, so the order by number is checked as well as completeness.
  EXPECT_EQ(links, (std::vector<std::int32_t>{1, 2, 3, 10000}));
  ASSERT_EQ(data.signalControllers.size(), 1u);
  EXPECT_EQ(data.signalControllers[0].number, 1);
}

TEST_F(C2XCommands, StepDataHoldTheEquippedVehiclesByNumber) {
  const ZOLVANTimestepData data = DecodeZOLVANTimestepData(*Run(InitTimestepFromZolvanCommand{}));
  // SetUp() ran one step of 0.1 s, so the time is 0.1 and the next step is at 0.2. The tolerance
  // allows for the rounding of 0.1.
  EXPECT_NEAR(data.simulationSecond, 0.1, 1e-9);
  EXPECT_NEAR(data.timeStepLength, 0.1, 1e-9);
  EXPECT_NEAR(data.nextSimulationSecond, 0.2, 1e-9);
  std::vector<std::int32_t> vehicles;
  for (const auto& v : data.vehicles) vehicles.push_back(v.number);
  // `both` appears here and among the roadside units below, as it is of both kinds.
  EXPECT_EQ(vehicles, (std::vector<std::int32_t>{leader->number, follower->number, both->number}))
      << "ascending, the unequipped car and the roadside unit alone left out";
  std::vector<std::int32_t> units;
  for (const auto& u : data.roadsideUnits) units.push_back(u.vehicle);
  EXPECT_EQ(units, (std::vector<std::int32_t>{unit->number, both->number}));
  // The unit stands on the roadside link, 995 to 1005 m at y = 8.
  EXPECT_NEAR(data.roadsideUnits[0].x, 1000.0, 0.5);
  // The unit was placed 5 m along a link that starts at x = 995, hence x = 1000. The tolerance
  // across the road is wider than the one along it.
  EXPECT_NEAR(data.roadsideUnits[0].y, 8.0, 2.0);
  // By the order checked above, index 1 is `follower`.
  const ZOLVANStructs::Vehicle& v = data.vehicles[1];
  EXPECT_EQ(v.link, 1);
  EXPECT_EQ(v.vehicleType, static_cast<std::int32_t>(kC2XCarType));
  EXPECT_EQ(v.vehicleClass, 10);
  EXPECT_EQ(v.category, "Car") << "the short name in the user's language";
  // No command has asked for a lane change, so the value that stands for "none" is sent.
  EXPECT_EQ(v.desiredLane, kernel::kNoDesiredLane);
  EXPECT_EQ(v.speed, R(follower).speed);
  EXPECT_EQ(v.position, follower->position);
  // Link 1 runs along the x axis from 0, so the world x is about the position on the link.
  EXPECT_NEAR(v.x, follower->position, 1.0);
  ASSERT_EQ(data.detectors.size(), 1u);
  EXPECT_EQ(data.detectors[0], (ZOLVANStructs::Detector{5, 1, 0}));
  // The size is asserted first, because index 1 is read right after.
  ASSERT_EQ(data.signalGroups.size(), 2u);
  EXPECT_EQ(data.signalGroups[1].number, 2);
  EXPECT_EQ(data.signalGroups[1].signalController, 1);
}

}  // namespace
}  // namespace zolvan::c2x
