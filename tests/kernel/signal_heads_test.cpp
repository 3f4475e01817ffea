/*
 * Switches all signal heads once on a small network and compares the states they show. Each row
 * builds its own scene, places cars and sets group states, then calls switchHeads and reads the
 * result; anything set after that call would not count. Block signals take their state from the
 * cars and the signal ahead, the other heads and the stop sign from their signal groups.
 */
#include "kernel/step/signal_heads.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/stop_sign.h"
#include "simdata/lane_sim_data.h"
#include "simdata/signal_group_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "simdata/stop_sign_sim_data_handler.h"
#include "tests/common/global_run.h"
#include "tests/common/signal_network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

using zolvan::testing::AddSignalController;
using zolvan::testing::AddSignalHead;
using zolvan::testing::AddStraightLink;
using zolvan::testing::GlobalKernelRun;

constexpr double kTrackLengthM = 1000.0;
constexpr double kCarLengthM = 4.0;
constexpr int32_t kRed = kSignalStateRed;
constexpr int32_t kAmber = kSignalStateAmber;
constexpr int32_t kGreen = kSignalStateGreen;
constexpr int32_t kOff = kSignalStateOff;

// Track 1 (1000 m) with block signals 1 to 4 at 100, 300, 500 and 700 m.
// Track 2 with block signal 5 at 100 m and head 6 of group 1-1 at 300 m.
// Road 3 with head 7 of group 1-1 (second group 1-2) at 150 m, head 8 of
// inactive controller 2 at 180 m and a stop sign of group 1-2 at 50 m.
struct SignalScene {
  SignalScene() {
    auto net = std::make_unique<CNetwork>();
    CLink* track1 = AddStraightLink(*net, 1, 0.0, kTrackLengthM);
    CLink* track2 = AddStraightLink(*net, 2, 50.0, kTrackLengthM);
    CLink* road = AddStraightLink(*net, 3, 100.0, kTrackLengthM);
    CSignalController* controller = AddSignalController(*net, 1);
    controller->AddSignalGroup(1);
    controller->AddSignalGroup(2);
    CSignalController* inactive = AddSignalController(*net, 2, false);
    inactive->AddSignalGroup(1);
    // Heads are numbered in the order they are added, and the tests address them by these numbers.
    // A head inserted in the middle would shift the later ones, so that state(6) would read a
    // different head.
    uint32_t number = 0;
    for (double position : {100.0, 300.0, 500.0, 700.0}) AddSignalHead(*net, ++number, track1, position);
    AddSignalHead(*net, ++number, track2, 100.0);
    AddSignalHead(*net, ++number, track2, 300.0, controller, 1);
    groupHead = AddSignalHead(*net, ++number, road, 150.0, controller, 1);
    groupHead->sg2 = 2;
    AddSignalHead(*net, ++number, road, 180.0, inactive, 1);
    auto sign = net->GetManager<CStopSign>().New(1);
    sign->link.Set(road);
    sign->lane = 1;
    sign->pos = 50.0;
    sign->sc.Set(controller);
    sign->sg = 2;
    net->GetManager<CStopSign>().Insert(std::move(sign));
    net->GetSimulation().SetState(SimulationState::Initializing);
    // The network passes to the run here and `net` is empty afterwards. The tests still write
    // through groupHead, so the run has to keep this same network object.
    run = std::make_unique<GlobalKernelRun>(std::move(net));
  }

  CNetwork& network() const { return *run->network; }
  // A head's state lives in a lane element of its own, with a simVehicle record like that of a
  // car, and not in the CSignalHead of the network.
  TFahrzeug& head(uint32_t number) const {
    return *network().GetManager<CSignalHead>().Get(number).GetSimDataAs<simdata::CSignalHeadSimData>()->GetElement();
  }
  int32_t state(uint32_t headNumber) const { return head(headNumber).simVehicle->signalState; }
  simdata::CSignalGroupSimData& group(uint32_t controller, uint32_t number) const {
    return *network().GetManager<CSignalController>().Get(controller).GetSignalGroup(number)->GetSimDataAs<
        simdata::CSignalGroupSimData>();
  }
  // A car with its front at `front` on lane 1 of `link`.
  void addCar(uint32_t link, double front) {
    TFahrzeug* car = CreateLaneElement(CNetObjectRef(), kKindCar, ++cars);
    car->simVehicle = CreateSimFahrzeug(nullptr, false, car->number);
    // With the front at 302 m, this length puts the rear at 298 m, so the car still reaches back
    // over the signal at 300 m.
    car->simVehicle->length = kCarLengthM;
    car->position = front;
    // The position must be set before this call, which is given nothing but the car to sort by.
    network().GetLinkManager().Get(link).GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(car);
  }
  void switchHeads() {
    TaskSpecificData task;
    SchalteAlleSignalgeber(task);
  }

  std::unique_ptr<GlobalKernelRun> run;
  CSignalHead* groupHead = nullptr;
  int32_t cars = 0;
};

// For the signal at 100 m the first block runs to 300 m and the second to 500 m. A car counts with
// its whole body: a front at 502 m leaves the rear at 498 m, still in the second block, hence
// amber; a front at 600 m puts the rear at 596 m, clear of both, hence green.
TEST(SignalHeads, BlockSignalsShowTheOccupancyOfTheTwoBlocksAhead) {
  struct Row {
    const char* why;
    std::vector<double> carFronts;  // m on track 1
    int32_t first;                  // the block signal at 100 m
    double nextBlockAt = 0.0;       // m, written with amber
  };
  const Row rows[] = {
      {"free up to the third signal: green", {}, kGreen},
      {"a car in the first block: red", {200.0}, kRed},
      {"a car straddling the second signal still holds the first block: red", {302.0}, kRed},
      {"a car in the second block: amber, the next block at 300 m", {400.0}, kAmber, 300.0},
      {"a car straddling the third signal: amber", {502.0}, kAmber},
      {"a car beyond the third signal: green", {600.0}, kGreen},
      {"a car behind the signal does not count", {90.0}, kGreen},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A fresh scene for each row keeps cars and signal states of one row out of the next.
    SignalScene scene;
    for (double front : r.carFronts) scene.addCar(1, front);
    scene.switchHeads();
    EXPECT_EQ(scene.state(1), r.first);
    // Rows that leave nextBlockAt at 0.0 skip this comparison, among them the amber one with the
    // car at 502 m.
    if (r.nextBlockAt > 0.0) {
      EXPECT_DOUBLE_EQ(scene.head(1).simVehicle->speedArea.view().reducedSpeedEndOdometer, r.nextBlockAt);
    }
  }
}

// On track 2 the signal ahead of block signal 5 is a group head, and it outweighs the occupancy of
// the second block: a car at 400 m would mean amber between block signals, as on track 1, yet with
// the head at 300 m green the block signal shows green.
TEST(SignalHeads, ABlockSignalWarnsOfTheSignalAhead) {
  struct Row {
    const char* why;
    int32_t groupState;   // of the head at 300 m on track 2
    double carFront;      // m on track 2; 0: none
    int32_t block;
  };
  const Row rows[] = {
      {"head ahead red: amber", kRed, 0.0, kAmber},
      {"head ahead amber: amber", kAmber, 0.0, kAmber},
      {"head ahead green: green", kGreen, 0.0, kGreen},
      {"occupied second block, head ahead green: back to green", kGreen, 400.0, kGreen},
      {"occupied second block, head ahead red: amber", kRed, 400.0, kAmber},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SignalScene scene;
    if (r.carFront > 0.0) scene.addCar(2, r.carFront);
    simdata::SetSignalGroupState(scene.group(1, 1), r.groupState);
    scene.switchHeads();
    // Head 6 is compared first, so that a wrong group state is told apart from a wrong warning at
    // signal 5.
    EXPECT_EQ(scene.state(6), r.groupState);
    EXPECT_EQ(scene.state(5), r.block);
  }
}

// The second group is shown in the rows where the first is red or off, and the head's type then
// turns from 2 to 1. A head with kNoSignalHeadType shows the second group as well but keeps its
// type.
TEST(SignalHeads, HeadsShowTheirGroupOrTheSecondGroup) {
  struct Row {
    const char* why;
    int32_t first, second;
    int32_t headType;
    int32_t shown, shownType;
  };
  const Row rows[] = {
      {"first group green", kGreen, kRed, 2, kGreen, 2},
      {"first group red, second green: green with type 1", kRed, kGreen, 2, kGreen, 1},
      {"first group off, second amber", kOff, kAmber, 2, kAmber, 1},
      {"a head of type 4 keeps its type", kRed, kGreen, kNoSignalHeadType, kGreen, kNoSignalHeadType},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SignalScene scene;
    scene.groupHead->type = r.headType;
    simdata::SetSignalGroupState(scene.group(1, 1), r.first);
    simdata::SetSignalGroupState(scene.group(1, 2), r.second);
    // Green on purpose: head 8 belongs to this group, so if the switch copied the state of an
    // inactive controller's group, the head would no longer be off.
    simdata::SetSignalGroupState(scene.group(2, 1), kGreen);
    scene.switchHeads();
    EXPECT_EQ(scene.state(7), r.shown);
    EXPECT_EQ(scene.head(7).simVehicle->signalHeadType, r.shownType);
    EXPECT_EQ(scene.state(8), kOff) << "the head of an inactive controller is left as it is";
    // This follows the group and not the head: in the second row head 7 shows green from group 2,
    // while the previous state of group 1 is red.
    EXPECT_EQ(scene.group(1, 1).previousState, r.first) << "the switch is taken as the groups' previous state";
    // The sign is tied to group 2 alone, so in the first row it is red although head 7 shows
    // green.
    const auto* sign = scene.network().GetManager<CStopSign>().Get(1).GetSimDataAs<simdata::CStopSignSimData>();
    EXPECT_EQ(sign->GetElement()->simVehicle->signalState, r.second) << "the stop sign follows its group";
  }
}

}  // namespace
}  // namespace zolvan::kernel
