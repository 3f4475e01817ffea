#include "kernel/vehicle_lifetime.h"

#include "kernel/reserve.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

using steptest::StepRun;

TEST(VehicleLifetime, NewVehiclesAreNumberedAndSeededFromTheRunSeed) {
  StepRun run;
  TFahrzeug* first = CreateSimulationVehicle(nullptr, kKindCar, 0);
  TFahrzeug* second = CreateSimulationVehicle(nullptr, kKindHgv, 0);
  TFahrzeug* given = CreateSimulationVehicle(nullptr, 9, 77);  // unknown category: a car
  ASSERT_TRUE(first && second && given);
  EXPECT_EQ(first->number, 1);
  EXPECT_EQ(second->number, 2);
  EXPECT_EQ(given->number, 77);
  EXPECT_EQ(second->kind, kKindHgv);
  EXPECT_EQ(given->kind, kKindCar);
  for (TFahrzeug* v : {first, second, given}) {
    ZUtils::CSimpleRandomNumberGenerator expected(static_cast<uint32_t>(steptest::kFixtureSeed + v->number));
    EXPECT_EQ(v->simVehicle->randomGenerator.GetRandomDouble(), expected.GetRandomDouble());
    EXPECT_NE(v->simVehicle->travelTimeRecords, nullptr);
    EXPECT_EQ(FindVehicleByNumber(v->number), v);
  }
  EXPECT_EQ(LiveVehicleCount(), 3);

  TFahrzeug* conflictPoint = CreateLaneElement(CNetObjectRef(run.link1), kKindLaneConflict, 0);
  TFahrzeug* signal = CreateLaneElement(CNetObjectRef(run.link1), kKindSignal, 0);
  TFahrzeug* marker = CreateLaneElement(CNetObjectRef(run.link1), kKindMarker, 0);
  EXPECT_EQ(conflictPoint->number % 2, 0);
  EXPECT_LT(conflictPoint->number, 0);
  EXPECT_EQ(marker->number, signal->number - 2);  // odd negatives count down
  EXPECT_NE(signal->simVehicle, nullptr);         // objects that act like vehicles carry a record
  EXPECT_EQ(marker->simVehicle, nullptr);
  EXPECT_EQ(LiveVehicleCount(), 3);  // object elements are no vehicles
  for (TFahrzeug* e : {first, second, given, conflictPoint, signal, marker}) VehicleLifetimeManager::Freigeben(e, true);
}

TEST(VehicleLifetime, ReleasedRecordsAreTakenAgainByTheNextVehicle) {
  StepRun run;
  TFahrzeug* car = CreateSimulationVehicle(nullptr, kKindCar, 0);
  TSimFahrzeug* record = car->simVehicle;
  record->speed = 13.0;
  VehicleLifetimeManager::Freigeben(car, true);
  EXPECT_EQ(VehicleNumberMapSize(), 0u);
  EXPECT_EQ(LiveVehicleCount(), 0);

  TFahrzeug* next = CreateSimulationVehicle(nullptr, kKindCar, 0);
  EXPECT_EQ(next, car);
  EXPECT_EQ(next->simVehicle, record);
  EXPECT_EQ(next->number, 2);
  EXPECT_EQ(next->simVehicle->speed, 0.0);  // start values again
  ZUtils::CSimpleRandomNumberGenerator expected(static_cast<uint32_t>(steptest::kFixtureSeed + 2));
  EXPECT_EQ(next->simVehicle->randomGenerator.GetRandomDouble(), expected.GetRandomDouble());
  VehicleLifetimeManager::Freigeben(next, true);
}

TEST(VehicleLifetime, ReleaseWhileTheRunAbortsReleasesFully) {
  StepRun run;
  TFahrzeug* car = run.addCar(run.link1, 20.0);
  RouteContinuation* continuation = TakeRouteContinuation();
  continuation->next = nullptr;
  car->simVehicle->routeContinuation = continuation;
  car->simVehicle->createPlaybackRecord();
  int released = 0;
  VehicleReleasedSignal::ConnectionHandle handle;
  VehicleReleasedSignal::attach([&](TFahrzeug*& e) { released += e == car; }, handle);

  run::SetAbortFlag(run::kAbortRun);
  car->Unlink();
  VehicleLifetimeManager::Freigeben(car, true);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(VehicleNumberMapSize(), 0u);
  EXPECT_EQ(FindVehicleByNumber(1), nullptr);
  EXPECT_EQ(LiveVehicleCount(), 0);
  EXPECT_EQ(car->simVehicle, nullptr);
  // Element, record and chains are back in the reserves.
  EXPECT_EQ(TakeRouteContinuation(), continuation);
  EXPECT_EQ(TakeLaneElement(CNetObjectRef::GetInvalidRef()), car);
  PutLaneElement(car);
}

TEST(VehicleLifetime, DuplicateOwnsNothingOfItsOriginal) {
  StepRun run;
  TFahrzeug* original = run.addCar(run.link1, 20.0, 8.5);
  TSimFahrzeug& record = *original->simVehicle;
  record.routeContinuation = TakeRouteContinuation();
  record.routeContinuation->next = nullptr;
  record.createPlaybackRecord();
  record.exitPosition = 100.0;
  record.randomGenerator.GetRandomDouble();

  TFahrzeug* copy = DuplicateLaneElement(original);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->simVehicle, nullptr);
  EXPECT_NE(copy->simVehicle, original->simVehicle);
  EXPECT_EQ(copy->number, original->number);
  EXPECT_FALSE(copy->object.IsValid());
  EXPECT_EQ(copy->simVehicle->speed, 8.5);
  EXPECT_EQ(copy->simVehicle->exitPosition, -1.0);
  EXPECT_EQ(copy->simVehicle->travelTimeRecords, nullptr);
  EXPECT_EQ(copy->simVehicle->routeContinuation, nullptr);
  EXPECT_FALSE(copy->simVehicle->hasPlaybackRecord());
  EXPECT_EQ(copy->simVehicle->randomGenerator.GetRandomDouble(), record.randomGenerator.GetRandomDouble());
  EXPECT_EQ(LiveVehicleCount(), 2);

  // Releasing the copy leaves the map naming the original; releasing both
  // pools each record once.
  VehicleLifetimeManager::Freigeben(copy, true);
  EXPECT_EQ(FindVehicleByNumber(original->number), original);
  TSimFahrzeug* originalRecord = original->simVehicle;
  original->Unlink();
  VehicleLifetimeManager::Freigeben(original, true);
  TSimFahrzeug* a = TakeSimFahrzeug(1);
  TSimFahrzeug* b = TakeSimFahrzeug(2);
  TSimFahrzeug* c = TakeSimFahrzeug(3);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a == originalRecord || b == originalRecord);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  for (TSimFahrzeug* r : {a, b, c}) PutSimFahrzeug(r);
  EXPECT_EQ(VehicleNumberMapSize(), 0u);
  EXPECT_EQ(LiveVehicleCount(), 0);
}

}  // namespace
}  // namespace zolvan::kernel
