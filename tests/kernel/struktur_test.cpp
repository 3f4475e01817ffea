#include "kernel/struktur.h"

#include "kernel/task_specific_data.h"
#include "kernel/vehicle_list.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::kernel {
namespace {

using steptest::StepRun;

TEST(StructureUpdate, ReleasesVehiclesBeyondTheLinkAndResortsTheLane) {
  StepRun run;
  TFahrzeug* a = run.addCar(run.link1, 10.0);
  TFahrzeug* b = run.addCar(run.link1, 30.0);
  TFahrzeug* c = run.addCar(run.link1, 50.0);
  TFahrzeug* d = run.addCar(run.link1, 70.0);
  TFahrzeug* leaving = run.addCar(run.link1, 80.0);
  // Movement in place: c overtakes b, a reaches b's position, the last one
  // passes the link's end.
  c->position = 20.0;
  a->position = 30.0;
  leaving->position = 105.0;

  RegisterExitingVehicles();
  EXPECT_EQ(leaving->simVehicle->exitPosition, steptest::kFixtureLinkLengthM);
  AktualisiereStruktur(*run.network);

  // a and b, both at 30 m, keep their list order.
  EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link1)), (std::vector<TFahrzeug*>{c, a, b, d}));
  EXPECT_EQ(FindVehicleByNumber(5), nullptr);
  EXPECT_EQ(LiveVehicleCount(), 4);
  EXPECT_EQ(StepRun::laneOf(run.link1)->exitList(), nullptr);
  // Object elements are sorted like vehicles: the connector's exit point
  // at 90 m stays between d and the tail.
  TFahrzeug* last = StepRun::laneOf(run.link1)->tail()->previous;
  EXPECT_EQ(last->kind, kKindExitPoint);
  EXPECT_EQ(last->previous, d);
}

TEST(StructureUpdate, RegistrationTwiceKeepsTheFirstExitPosition) {
  StepRun run;
  TFahrzeug* car = run.addCar(run.link1, 101.0);
  TaskSpecificData task;
  AussetzAnmeldung(car, 100.5, task.spareChain());
  AussetzAnmeldung(car, 100.0, task.spareChain());
  EXPECT_EQ(car->simVehicle->exitPosition, 100.5);
  EXPECT_EQ(VehicleList_Count(StepRun::laneOf(run.link1)->exitList()), 1u);
}

TEST(StructureUpdate, LaneWhoseVehiclesAllLeaveBecomesInactive) {
  StepRun run;
  run.addCar(run.link1, 101.0);
  run.addCar(run.link1, 102.0);
  TFahrzeug* stays = run.addCar(run.link2, 5.0);
  RegisterExitingVehicles();
  AktualisiereStruktur(*run.network);
  EXPECT_EQ(StepRun::laneOf(run.link1)->vehicleCount(), 0);
  EXPECT_EQ(StepRun::laneOf(run.link1)->activeLaneNode(), nullptr);
  ASSERT_NE(activeLanesHead(), nullptr);
  EXPECT_EQ(activeLanesHead()->lane, StepRun::laneOf(run.link2));
  EXPECT_EQ(activeLanesHead()->next, nullptr);
  EXPECT_EQ(FindVehicleByNumber(stays->number), stays);
}

TEST(StructureUpdate, AbortDuringReleaseLeavesNoVehicleHalfReleased) {
  StepRun run;
  run.addCar(run.link1, 101.0);
  run.addCar(run.link1, 102.0);
  RegisterExitingVehicles();
  int releases = 0;
  VehicleReleasedSignal::ConnectionHandle handle;
  VehicleReleasedSignal::attach(
      [&](TFahrzeug*&) {
        ++releases;
        run::SetAbortFlag(run::kAbortRun);
      },
      handle);
  AktualisiereStruktur(*run.network);
  // The first vehicle was unlinked and released in full; the second stays
  // listed and registered for a later update.
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(VehicleNumberMapSize(), 1u);
  EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link1)).size(), 1u);
}

}  // namespace
}  // namespace zolvan::kernel
