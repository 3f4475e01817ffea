/*
 * Checks the transfer of vehicles that have driven past a connector's start or end or into the
 * next path link, and the ring in which a vehicle records the lanes its rear still covers. The
 * transfer tests add a vehicle at its old position, overwrite the position as a movement step
 * would, set up the route and call Umsetzen on the whole network; the ring tests call the
 * Hinterkante functions on one vehicle directly. Warnings are collected through service hooks that
 * stay installed for the length of a test.
 */
#include "kernel/step/lane_transfer.h"

#include "simdata/records/report.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/step/vehicle_movement.h"
#include "simdata/movement_services.h"
#include "platform/opcore/link_chain.h"
#include "tests/kernel/movement_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::MovementNetwork;

// The hook lambda captures nothing and reaches the running test's vector through this pointer,
// which is null outside SetUp to TearDown.
std::vector<std::string>* gWarnings = nullptr;

class UmsetzenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gWarnings = &warnings;
    MovementServiceHooks hooks;
    hooks.writeRuntimeWarningText = [](const std::string& text) { gWarnings->push_back(text); };
    previous = setMovementServiceHooks(hooks);
  }
  void TearDown() override {
    // The hooks go first: while they are installed, a warning would dereference gWarnings.
    setMovementServiceHooks(previous);
    gWarnings = nullptr;
  }

  // Vehicles on `lane` in list order, the copies registered for removal included.
  static std::vector<TFahrzeug*> vehiclesOn(simdata::CLaneSimData* lane) {
    std::vector<TFahrzeug*> found;
    for (TFahrzeug* e = lane->head()->next; e != lane->tail(); e = e->next)
      if (e->isVehicle()) found.push_back(e);
    return found;
  }

  MovementNetwork net;
  std::vector<std::string> warnings;
  MovementServiceHooks previous;
};

TEST_F(UmsetzenTest, VehiclePassingConnectorStartMovesOntoConnectorAndLeavesACopy) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // Moved this step from 79 m: the list is sorted only at the step's end.
  TFahrzeug* v = net.addVehicle(net.a, 1, 79.0, 7);
  v->position = 81.5;
  TSimFahrzeug& r = *v->simVehicle;
  r.route = net.route({net.a, net.c, net.b});
  r.routeEnd = 50.0;
  r.odometer = 120.0;

  Umsetzen(&net.network);

  EXPECT_EQ(v->lane, MovementNetwork::lane(net.c, 1));
  EXPECT_DOUBLE_EQ(v->position, 1.5);
  EXPECT_DOUBLE_EQ(r.linkEntryPosition, 0.0);
  EXPECT_EQ(r.route->link, net.c);
  const std::vector<TFahrzeug*> old = vehiclesOn(MovementNetwork::lane(net.a, 1));
  ASSERT_EQ(old.size(), 1u);
  EXPECT_NE(old[0], v);
  EXPECT_EQ(old[0]->number, 7);
  EXPECT_DOUBLE_EQ(old[0]->position, 81.5);
  EXPECT_DOUBLE_EQ(old[0]->simVehicle->exitPosition, 80.0);
  EXPECT_LT(r.exitPosition, 0.0);
  // The rear (4 m) is still 2.5 m behind the connector start.
  ASSERT_EQ(r.ringCount, 1);
  const PassedLane& entry = r.passedLanes[static_cast<size_t>(r.ringStart)];
  EXPECT_TRUE(entry.lane == MovementNetwork::lane(net.a, 1));
  // The rear is at 81.5 - 4 = 77.5 m, so 2.5 m are left to the connector start at 80 m: 120.0 +
  // 2.5 = 122.5.
  EXPECT_DOUBLE_EQ(entry.releaseOdometer, 122.5);
  EXPECT_DOUBLE_EQ(entry.startOffset, -80.0);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(UmsetzenTest, VehicleWhoseRouteStaysOnTheLinkPassesTheConnector) {
  TFahrzeug* v = net.addVehicle(net.a, 1, 79.0, 7);
  v->position = 85.0;
  // 85 m is past the connector start at 80 m, but the route holds only a, so there is no transfer,
  // no copy and no ring entry.
  v->simVehicle->route = net.route({net.a});
  v->simVehicle->routeEnd = 100.0;
  Umsetzen(&net.network);
  EXPECT_EQ(v->lane, MovementNetwork::lane(net.a, 1));
  EXPECT_DOUBLE_EQ(v->position, 85.0);
  EXPECT_EQ(vehiclesOn(MovementNetwork::lane(net.a, 1)).size(), 1u);
  EXPECT_EQ(v->simVehicle->ringCount, 0);
}

TEST_F(UmsetzenTest, VehicleEnteringTheNextPathLinkIsMeasuredOnTheOneItLeft) {
  TFahrzeug* v = net.addVehicle(net.a, 1, 79.0, 7);
  v->position = 85.0;
  TSimFahrzeug& r = *v->simVehicle;
  r.route = net.route({net.a});
  r.routeEnd = 100.0;
  TLink left;
  TLink entered;
  entered.linkSequence = net.route({net.a});
  entered.startPosition = 50.0;
  TListeLinks next{&entered};
  TListeLinks position{&left, 0, &next};
  r.routePosition = &position;
  r.routeChoice.edit().pathEdgeEntryTime = 10.0;
  setSimulationTime(30.0);

  Umsetzen(&net.network);

  EXPECT_EQ(r.routePosition, &next);
  // Entering at 30 restarts the clock for the new path link, while the one left gets the time
  // since its own entry: 30 - 10 = 20.
  EXPECT_DOUBLE_EQ(r.routeChoice.view().pathEdgeEntryTime, 30.0);
  EXPECT_EQ(left.vehicleCount, 1);
  EXPECT_DOUBLE_EQ(left.travelTimeSum, 20.0);
  EXPECT_DOUBLE_EQ(left.latestEntryTime, 10.0);
  for (int system = 0; system < 2; ++system) {
    EXPECT_EQ(left.routeGuidanceCount[system], 1u);
    EXPECT_DOUBLE_EQ(left.routeGuidanceSum[system], 20.0);
  }
  EXPECT_EQ(entered.vehicleCount, 0);
  // The simulation time is global, and the warning text expected in another test contains 0.0.
  setSimulationTime(0.0);
}

TEST_F(UmsetzenTest, VehiclePassingAShortConnectorAndItsEndMovesTwiceInOneCall) {
  MovementNetwork shortNet(2.0);
  TFahrzeug* v = shortNet.addVehicle(shortNet.a, 1, 79.0, 7);
  v->position = 83.0;
  TSimFahrzeug& r = *v->simVehicle;
  r.route = shortNet.route({shortNet.a, shortNet.c, shortNet.b});
  r.routeEnd = 50.0;
  Umsetzen(&shortNet.network);
  EXPECT_EQ(v->lane, MovementNetwork::lane(shortNet.b, 1));
  EXPECT_DOUBLE_EQ(v->position, 11.0);  // 3 m past the start: 2 m of connector, 1 m onto B at 10 m
  EXPECT_EQ(r.route->link, shortNet.b);
  // Both lanes behind the front are still under the 4 m body.
  EXPECT_EQ(r.ringCount, 2);
}

TEST_F(UmsetzenTest, LeftLaneChangeArrivingOnTheLeftmostLaneStops) {
  MovementNetwork oneLaneB(15.0, 2, 1);
  TFahrzeug* v = oneLaneB.addVehicle(oneLaneB.c, 1, 14.0, 7);
  v->position = 16.0;
  TSimFahrzeug& r = *v->simVehicle;
  r.route = oneLaneB.route({oneLaneB.c, oneLaneB.b});
  r.routeEnd = 50.0;
  // Lane 1 is the only lane of b, so a change to the left has nowhere to go. Current and pending
  // values are all set here because each has to be cleared on arrival.
  r.laneChange = 1;
  r.relativeTargetLane = 1;
  r.pendingLaneChange = 1;
  r.pendingRelativeTargetLane = 1;
  Umsetzen(&oneLaneB.network);
  ASSERT_EQ(v->lane, MovementNetwork::lane(oneLaneB.b, 1));
  EXPECT_EQ(r.laneChange, 0);
  EXPECT_EQ(r.relativeTargetLane, 0);
  EXPECT_EQ(r.pendingLaneChange, 0);
  EXPECT_EQ(r.pendingRelativeTargetLane, 0);
}

TEST_F(UmsetzenTest, FullRingDropsTheOldestEntryAndListsTwelveLinks) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TFahrzeug* v = net.addVehicle(net.a, 1, 79.0, 7);
  v->position = 81.0;
  TSimFahrzeug& r = *v->simVehicle;
  r.route = net.route({net.a, net.c, net.b});
  r.routeEnd = 50.0;
  // At 81 m a 100 m body reaches 99 m behind the connector start, so a needs a ring entry although
  // the ring is full.
  r.length = 100.0;
  for (int i = 0; i < kPassedLanesRingSize; ++i)
    r.passedLanes[static_cast<size_t>(i)] = PassedLane{MovementNetwork::lane(net.b, 2), 0.0, 1000.0 + i, 0};
  r.ringCount = kPassedLanesRingSize;
  Umsetzen(&net.network);
  ASSERT_EQ(warnings.size(), 1u);
  // Eleven entries for link 2 fill the ring. The oldest is dropped to make room for link 1,
  // leaving ten 2s and the 1, and the link the vehicle is on now, 3, ends the list.
  EXPECT_EQ(warnings[0],
            "Simulationszeit 0.0: Fahrzeug 7 befand sich gleichzeitig über mehr\n  als 11 Strecken: 2, 2, 2, 2, 2, 2, 2, "
            "2, 2, 2, 1, 3.");
  EXPECT_EQ(r.ringCount, kPassedLanesRingSize);
  EXPECT_DOUBLE_EQ(r.passedLanes[static_cast<size_t>(r.ringStart)].releaseOdometer, 1001.0);
}

TEST_F(UmsetzenTest, RingKeepsEntriesUntilTheRearHasPassed) {
  TFahrzeug* v = net.addVehicle(net.b, 1, 20.0, 7);
  TSimFahrzeug& r = *v->simVehicle;
  simdata::CLaneSimData* lanes[] = {MovementNetwork::lane(net.a, 1), MovementNetwork::lane(net.c, 1)};
  Hinterkante_PosEinfuegen(-80.0, 12.0, 0.0, *v, lanes[0]);
  Hinterkante_PosEinfuegen(5.0, 14.0, 0.0, *v, lanes[1]);
  EXPECT_DOUBLE_EQ(r.passedLanes[0].startOffset, -75.0);  // the later transfer's offset is added

  struct Row {
    const char* why;
    double odometer;
    int32_t ringCount;
  };
  // The rows build on each other and must stay in this order, since the ring loses entries and
  // does not regain them. Reaching the release odometer exactly, 12.0, is enough to drop an entry.
  const Row rows[] = {
      {"rear still on both lanes", 11.9, 2},
      {"rear reaches the first release odometer", 12.0, 1},
      {"rear beyond both", 20.0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    r.odometer = row.odometer;
    Hinterkante_PosZuruecksetzen(*v);
    EXPECT_EQ(r.ringCount, row.ringCount);
  }
  EXPECT_EQ(r.ringStart, 2);

  simdata::CLaneSimData* left = MovementNetwork::lane(net.a, 2);
  // With no live entry left, the lane goes into slot 2 and the start moves on to 3, so the slot
  // lies behind the start as history, with a release odometer of -1.
  Hinterkante_StreckeEinfuegen(*v, left);
  EXPECT_EQ(r.ringStart, 3);
  EXPECT_TRUE(r.passedLanes[2].lane == left);
  EXPECT_DOUBLE_EQ(r.passedLanes[2].releaseOdometer, -1.0);
  // Inserting the same lane again over the history entry is repaired with a warning.
  Hinterkante_PosEinfuegen(0.0, 30.0, 0.0, *v, left);
  // The start steps back from 3 to 2, so the history slot of the same lane becomes the single live
  // entry and the lane is not listed twice.
  EXPECT_EQ(r.ringStart, 2);
  EXPECT_EQ(r.ringCount, 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("overwriting rear end position on link 1 in list!"), std::string::npos);
}

TEST_F(UmsetzenTest, RemovingFromAnEmptyRingIsReportedAndChangesNothing) {
  TFahrzeug* v = net.addVehicle(net.b, 1, 20.0, 7);
  int reports = 0;
  static int* counter = nullptr;
  counter = &reports;
  KernelReportHandler handler;
  handler.assertion = [](const char*, int, const char*, const char*) { ++*counter; };
  const KernelReportHandler old = setKernelReportHandler(handler);
  // With nothing to remove, the count must not fall below zero and the start must not move.
  Hinterkante_AeltestePosEntfernen(*v);
  setKernelReportHandler(old);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(v->simVehicle->ringCount, 0);
  EXPECT_EQ(v->simVehicle->ringStart, 0);
}

}  // namespace
}  // namespace zolvan::kernel
