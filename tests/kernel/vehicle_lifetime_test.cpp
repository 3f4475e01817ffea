/*
 * Tests the life of vehicles and other lane elements: creation with a number and a random stream,
 * copying, release into reserves, sampling of type-dependent attributes and a later change of
 * type. An element carries its record in simVehicle, and most checks read that record after one
 * service call. The number map, the live count and the reserves are shared beyond a single
 * vehicle, so the tests release what they create. An element that stands in a lane is unlinked
 * before it is released.
 */
#include "simdata/records/vehicle_lifetime.h"

#include "kernel/drivermodel/driver_model.h"
#include "simdata/records/reserve.h"
#include "simdata/movement_services.h"
#include "kernel/step/vehicle_type_traits.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/vehicle.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/distributions.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

using steptest::StepRun;

// A requested number of 0 lets the run count up from 1, while a nonzero one such as 77 is taken as
// it is. Each vehicle's stream is seeded with the run seed plus its number, so its draws do not
// depend on how many random numbers other vehicles have used.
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
    // A fresh generator with the same seed must give the same first value, which also shows that
    // creation itself has not drawn from the vehicle's stream.
    ZUtils::CSimpleRandomNumberGenerator expected(static_cast<uint32_t>(steptest::kFixtureSeed + v->number));
    EXPECT_EQ(v->simVehicle->randomGenerator.GetRandomDouble(), expected.GetRandomDouble());
    EXPECT_EQ(v->simVehicle->travelTimeRecords, nullptr) << "the first travel-time measurement takes a record";
    EXPECT_EQ(FindVehicleByNumber(v->number), v);
    EXPECT_TRUE(v->simVehicle->passedLanes.exists() && v->simVehicle->expectedTrajectory.exists() &&
                v->simVehicle->accelerationMemos.exists())
        << "a vehicle's blocks exist before the parallel step can read them";
  }
  EXPECT_EQ(LiveVehicleCount(), 3);

  // Elements that are no vehicles get negative numbers, so they cannot collide with the positive
  // vehicle numbers. Conflict points use the even ones; signals and markers share the odd ones, so
  // a marker created right after signal -5 would get -7.
  TFahrzeug* conflictPoint = CreateLaneElement(CNetObjectRef(run.link1), kKindLaneConflict, 0);
  TFahrzeug* signal = CreateLaneElement(CNetObjectRef(run.link1), kKindSignal, 0);
  TFahrzeug* marker = CreateLaneElement(CNetObjectRef(run.link1), kKindMarker, 0);
  EXPECT_EQ(conflictPoint->number % 2, 0);
  EXPECT_LT(conflictPoint->number, 0);
  EXPECT_EQ(marker->number, signal->number - 2);  // odd negatives count down
  EXPECT_NE(signal->simVehicle, nullptr);         // objects that act like vehicles carry a record
  EXPECT_EQ(marker->simVehicle, nullptr);
  for (TFahrzeug* e : {conflictPoint, signal}) {
    EXPECT_FALSE(e->simVehicle->passedLanes.exists() || e->simVehicle->expectedTrajectory.exists() ||
                 e->simVehicle->accelerationMemos.exists())
        << "object elements never use the vehicle blocks";
  }
  EXPECT_EQ(LiveVehicleCount(), 3);  // object elements are no vehicles
  // None of these elements was put into a lane, so they can be released without Unlink.
  for (TFahrzeug* e : {first, second, given, conflictPoint, signal, marker}) VehicleLifetimeManager::Freigeben(e, true);
}

// Release returns both the element and its record to reserves, and the next creation must hand out
// the same memory with nothing of the former vehicle left in it.
TEST(VehicleLifetime, ReleasedRecordsAreTakenAgainByTheNextVehicle) {
  StepRun run;
  TFahrzeug* car = CreateSimulationVehicle(nullptr, kKindCar, 0);
  TSimFahrzeug* record = car->simVehicle;
  // A speed other than the start value makes the later check for 0.0 meaningful.
  record->speed = 13.0;
  VehicleLifetimeManager::Freigeben(car, true);
  EXPECT_EQ(VehicleNumberMapSize(), 0u);
  EXPECT_EQ(LiveVehicleCount(), 0);

  TFahrzeug* next = CreateSimulationVehicle(nullptr, kKindCar, 0);
  EXPECT_EQ(next, car);
  EXPECT_EQ(next->simVehicle, record);
  // Only the memory is reused, not the number: the count goes on to 2 although the map was empty
  // after the release.
  EXPECT_EQ(next->number, 2);
  EXPECT_EQ(next->simVehicle->speed, 0.0);  // start values again
  // The stream must start anew from the new number. A generator left as it was in the reused
  // record would still follow the seed of vehicle 1.
  ZUtils::CSimpleRandomNumberGenerator expected(static_cast<uint32_t>(steptest::kFixtureSeed + 2));
  EXPECT_EQ(next->simVehicle->randomGenerator.GetRandomDouble(), expected.GetRandomDouble());
  VehicleLifetimeManager::Freigeben(next, true);
}

// A vehicle in a lane is a vehicle of the network model, named by its
// element; its release takes it out of the network again. The copy a
// transfer leaves behind is none, and a second vehicle of one number is
// refused.
TEST(VehicleLifetime, AVehicleIsANetworkVehicleUntilItsRelease) {
  StepRun run;
  TFahrzeug* car = run.addCar(run.link1, 20.0);
  ASSERT_TRUE(car->AddVehicleToNetwork(*run.network, true));
  const CVehicle* vehicle = car->object.Get<CVehicle>();
  ASSERT_NE(vehicle, nullptr);
  EXPECT_EQ(vehicle->GetNo(), static_cast<uint32_t>(car->number));
  EXPECT_EQ(run.network->GetVehicleManager().Find(vehicle->GetNo()), vehicle);
  // The copy has the same number but no reference to a network vehicle. That is why its release
  // further down leaves the manager's count at 1, while the release of the car brings it to 0.
  TFahrzeug* copy = DuplicateLaneElement(car);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->object.IsValid());
  EXPECT_FALSE(copy->AddVehicleToNetwork(*run.network, true)) << "its number is taken";
  EXPECT_FALSE(copy->object.IsValid());
  VehicleLifetimeManager::Freigeben(copy, true);
  EXPECT_EQ(run.network->GetVehicleManager().Count(), 1u) << "the copy's release leaves the vehicle";
  // The car is still in its lane's list here. Releasing it without unlinking would leave the lane
  // pointing at an element that can be handed out again.
  car->Unlink();
  VehicleLifetimeManager::Freigeben(car, true);
  EXPECT_EQ(run.network->GetVehicleManager().Count(), 0u);
  EXPECT_EQ(run.network->GetVehicleManager().Find(1), nullptr);
}

// The abort flag must not shorten a release: the signal, the number map, the live count and the
// reserves are all expected to end up as after a normal one.
TEST(VehicleLifetime, ReleaseWhileTheRunAbortsReleasesFully) {
  StepRun run;
  TFahrzeug* car = run.addCar(run.link1, 20.0);
  RouteContinuation* continuation = TakeRouteContinuation();
  // The chain's end is marked by hand, because the test does not rely on what a continuation taken
  // from the reserve holds in next.
  continuation->next = nullptr;
  car->simVehicle->routeContinuation = continuation;
  car->simVehicle->createPlaybackRecord();
  int released = 0;
  VehicleReleasedSignal::ConnectionHandle handle;
  // Only signals for this very element are counted, so the expected 1 means that the release was
  // announced exactly once.
  VehicleReleasedSignal::attach([&](TFahrzeug*& e) { released += e == car; }, handle);

  run::SetAbortFlag(run::kAbortRun);
  car->Unlink();
  VehicleLifetimeManager::Freigeben(car, true);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(VehicleNumberMapSize(), 0u);
  EXPECT_EQ(FindVehicleByNumber(1), nullptr);
  EXPECT_EQ(LiveVehicleCount(), 0);
  // The element may still be read after its release because its memory goes to the reserve, from
  // which it is taken again below.
  EXPECT_EQ(car->simVehicle, nullptr);
  // Element, record and chains are back in the reserves.
  EXPECT_EQ(TakeRouteContinuation(), continuation);
  EXPECT_EQ(TakeLaneElement(CNetObjectRef::GetInvalidRef()), car);
  // Both objects were taken out only to identify them, so they go back to their reserves. The
  // continuation is handed over as a chain of one.
  continuation->next = nullptr;
  ReleaseRouteContinuations(continuation);
  PutLaneElement(car);
}

// A duplicate shares the number and the plain values of its original, but anything owned through a
// pointer is either left empty or copied into blocks of its own. Otherwise releasing both would
// give back the same object twice.
TEST(VehicleLifetime, DuplicateOwnsNothingOfItsOriginal) {
  StepRun run;
  TFahrzeug* original = run.addCar(run.link1, 20.0, 8.5);
  TSimFahrzeug& record = *original->simVehicle;
  record.routeContinuation = TakeRouteContinuation();
  record.routeContinuation->next = nullptr;
  record.createPlaybackRecord();
  record.exitPosition = 100.0;
  // Moves the stream on by one draw. A copy that was merely seeded again from the number would
  // then repeat the first value and fail the comparison below, which needs the generator's current
  // state.
  record.randomGenerator.GetRandomDouble();
  // Only compared, never read: the trip record's content is the demand's.
  int tripStandIn = 0;
  auto* trip = reinterpret_cast<demand::TFahrtkette*>(&tripStandIn);
  original->tripData = trip;

  TFahrzeug* copy = DuplicateLaneElement(original);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->simVehicle, nullptr);
  EXPECT_NE(copy->simVehicle, original->simVehicle);
  EXPECT_EQ(copy->number, original->number);
  EXPECT_FALSE(copy->object.IsValid());
  EXPECT_EQ(copy->simVehicle->speed, 8.5);
  // The original was registered for exit at 100.0, but the copy starts unregistered, with -1.0.
  EXPECT_EQ(copy->simVehicle->exitPosition, -1.0);
  EXPECT_EQ(copy->simVehicle->travelTimeRecords, nullptr);
  EXPECT_EQ(copy->simVehicle->routeContinuation, nullptr);
  EXPECT_FALSE(copy->simVehicle->hasPlaybackRecord());
  // Each side draws once from its own generator, so the order in which the two arguments are
  // evaluated does not matter.
  EXPECT_EQ(copy->simVehicle->randomGenerator.GetRandomDouble(), record.randomGenerator.GetRandomDouble());
  ASSERT_TRUE(copy->simVehicle->passedLanes.exists());
  copy->simVehicle->passedLanes[0].startOffset = 3.0;
  EXPECT_DOUBLE_EQ(record.passedLanes[0].startOffset, 0.0) << "the passed lanes are the copy's own";
  // The live count goes by elements, not by numbers: original and copy share one number and still
  // count as two.
  EXPECT_EQ(LiveVehicleCount(), 2);

  // Releasing the copy leaves the map naming the original; releasing both
  // pools each record once.
  EXPECT_EQ(copy->tripData, nullptr) << "the trip stays the original's";
  VehicleLifetimeManager::Freigeben(copy, true);
  EXPECT_EQ(FindVehicleByNumber(original->number), original);
  EXPECT_EQ(original->tripData, trip);
  // The pointer names no real trip record, so it is cleared before the original is released.
  original->tripData = nullptr;
  TSimFahrzeug* originalRecord = original->simVehicle;
  original->Unlink();
  VehicleLifetimeManager::Freigeben(original, true);
  // Had a release put one record into the reserve twice, two of these three takes would return the
  // same pointer. The original's record may come first or second, since the order within the
  // reserve is left open.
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


// Vehicle types, distributions and classes in the fixture's network, built in code.
class VehicleTypeFixture : public ::testing::Test {
 protected:
  // The manager becomes the owner, so the raw pointer is fetched before the move. It stays usable
  // as long as the fixture's network keeps the object.
  template <class T>
  T* add(CNetObjectManager<T>& manager, uint32_t number) {
    auto object = manager.New(number);
    T* raw = object.get();
    manager.Insert(std::move(object));
    return raw;
  }
  // The two points put low at probability 0 and high at 1, so draws lie between them. Equal bounds
  // give a fixed value, which the occupancy test uses.
  template <class D>
  D* distribution(uint32_t number, double low, double high) {
    D* d = add(run.network->GetManager<D>(), number);
    d->SetDataPoints({{low, 0.0}, {high, 1.0}});
    return d;
  }
  // With a single element the result of a draw is certain, whatever the generator returns.
  CColorDistribution* colours(uint32_t number, uint32_t colour) {
    CColorDistribution* d = add(run.network->GetManager<CColorDistribution>(), number);
    d->elements = {CColorDistributionElement(colour, 1.0)};
    return d;
  }
  CVehicleType* type(uint32_t number, VehicleCategory category) {
    CVehicleType* t = add<CVehicleType>(run.network->GetVehicleTypeManager(), number);
    t->category = category;
    return t;
  }
  CVehicleClass* vehicleClass(uint32_t number, std::vector<uint32_t> types, uint32_t colour) {
    CVehicleClass* c = add<CVehicleClass>(run.network->GetVehicleClassManager(), number);
    c->vehTypes = std::move(types);
    c->color = colour;
    c->useColor = true;
    return c;
  }

  StepRun run;
  // Each purpose has its own seed, so a test can replay one stream without knowing how often the
  // others were used.
  ZUtils::CSimpleRandomNumberGenerator main{11};
  ZUtils::CSimpleRandomNumberGenerator model{12};
  ZUtils::CSimpleRandomNumberGenerator weight{13};
  ZUtils::CSimpleRandomNumberGenerator power{14};
  ZUtils::CSimpleRandomNumberGenerator occupancy{15};
  ZUtils::CNormalDistribution driver{0.5, 0.15, 0.0, 1.0};
  // Differs from the other driver distribution in one argument, so a third driver value drawn from
  // the wrong one can show up.
  ZUtils::CNormalDistribution driverThird{0.5, 0.15, 0.1, 1.0};

  // The context only points at the fixture's generators and must not outlive it. A second call
  // does not restart the streams: draws go on where the last ones stopped.
  VehicleSamplingContext context() {
    VehicleSamplingContext c;
    c.mainGenerator = &main;
    c.driverDistributions = {&driver, &driver, &driverThird, &driver};
    c.modelGenerator = &model;
    c.weightGenerator = &weight;
    c.powerGenerator = &power;
    c.occupancyGenerator = &occupancy;
    return c;
  }
};

TEST_F(VehicleTypeFixture, NewVehicleTakesItsKindFromTheTypeAndDrawsItsAttributesInOrder) {
  CVehicleType* hgv = type(20, VehicleCategoryHGV);
  hgv->powerDistr.Set(distribution<CPowerDistribution>(1, 150.0, 350.0));
  hgv->weightDistr.Set(distribution<CWeightDistribution>(2, 10.0, 40.0));
  const CDesSpeedDistribution* speeds = distribution<CDesSpeedDistribution>(3, 72.0, 90.0);

  TFahrzeug* truck = CreateSimulationVehicle(hgv, 0);
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(truck->kind, kKindHgv);
  VehicleSamplingContext c = context();
  SampleVehicleAttributes(*truck, c, speeds);

  // The same streams drawn by hand in the documented order: quantile, four
  // driver values (main stream), power, weight, second quantile.
  ZUtils::CSimpleRandomNumberGenerator m(11), w(13), p(14);
  // Seeds 11, 13 and 14 are those of the main, weight and power generators, so these locals replay
  // the fixture's streams from their start.
  const double quantile = m.GetRandomDouble();
  // The declarators are evaluated from left to right, which keeps the four draws in order. Passing
  // them as function arguments would not guarantee that.
  const double d1 = driver.Sample(m), d2 = driver.Sample(m), d3 = driverThird.Sample(m), d4 = driver.Sample(m);
  const double expectedPower = hgv->powerDistr.get()->Sample(p);
  const double expectedWeight = hgv->weightDistr.get()->Sample(w);
  const TSimFahrzeug& r = *truck->simVehicle;
  EXPECT_EQ(r.desiredSpeedQuantile, quantile);
  EXPECT_EQ(r.driverRandomValues, (std::array<double, kDriverRandomValues>{d1, d2, d3, d4}));
  EXPECT_EQ(r.power, expectedPower);
  EXPECT_EQ(r.weight, expectedWeight);
  // This draw has to come after the five values above, because it continues the same main stream.
  EXPECT_EQ(r.secondQuantile, m.GetRandomDouble());
  EXPECT_DOUBLE_EQ(r.powerToWeight, expectedPower / expectedWeight);  // kW per tonne
  EXPECT_DOUBLE_EQ(r.desiredSpeed, speeds->QuantileFunction_in_mps(quantile));
  EXPECT_EQ(r.desiredSpeedOutsideAreas, r.desiredSpeed);
  EXPECT_EQ(r.targetSpeed, r.desiredSpeed);
  VehicleLifetimeManager::Freigeben(truck, true);
}

TEST_F(VehicleTypeFixture, OccupancyIsOneForSinglePersonCategoriesAndAtLeastOneWhenDrawn) {
  struct Row {
    const char* why;
    VehicleCategory category;
    double occupancyDrawn;  // < 0: the type has no occupancy distribution
    uint32_t expected;
  };
  // The category decides before the distribution does: the HGV has one that would give 3 and still
  // gets 1. Only the drawn values are raised to at least 1, so the bus without a distribution
  // stays at 0.
  const Row rows[] = {
      {"an HGV carries its driver only", VehicleCategoryHGV, 3.0, 1},
      {"a bike carries its rider", VehicleCategoryBike, -1.0, 1},
      {"a draw of 0.3 rounds to 0 and is raised to 1", VehicleCategoryCar, 0.3, 1},
      {"a draw of 2.6 rounds to 3", VehicleCategoryCar, 2.6, 3},
      {"a bus without distribution carries nobody", VehicleCategoryBus, -1.0, 0},
  };
  // The network lives through all rows, so each row needs an unused number for its type and
  // distribution.
  uint32_t number = 30;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CVehicleType* t = type(number, row.category);
    if (row.occupancyDrawn >= 0.0)
      t->occupDistr.Set(distribution<COccupancyDistribution>(number, row.occupancyDrawn, row.occupancyDrawn));
    ++number;
    TFahrzeug* vehicle = CreateSimulationVehicle(t, 0);
    VehicleSamplingContext c = context();
    SampleOccupancy(*vehicle, c);
    EXPECT_EQ(vehicle->simVehicle->occupancy, row.expected);
    VehicleLifetimeManager::Freigeben(vehicle, true);
  }
}

// A class that lists the type and has useColor set colours all four entries. Without one, the
// type's own distributions apply, and a colour without a distribution takes the first colour.
TEST_F(VehicleTypeFixture, ColoursComeFromAColouredClassElseFromTheTypesDistributions) {
  constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;
  CVehicleType* plain = type(40, VehicleCategoryCar);
  plain->color1Distr.Set(colours(1, kRed));
  plain->color3Distr.Set(colours(2, kBlue));
  CVehicleType* classed = type(41, VehicleCategoryCar);
  classed->color1Distr.Set(colours(3, kRed));
  vehicleClass(1, {41}, kGreen);
  CVehicleClass* uncoloured = vehicleClass(2, {40}, kBlue);
  uncoloured->useColor = false;  // skipped: it leaves its vehicles' colours alone

  TFahrzeug* a = CreateSimulationVehicle(plain, 0);
  TFahrzeug* b = CreateSimulationVehicle(classed, 0);
  SampleVehicleColors(*a, main);
  SampleVehicleColors(*b, main);
  // The record stores colours as signed values. With the top byte at 0xFF they turn negative, for
  // example 0xFFFF0000 becomes -65536, so the expected values need the same cast.
  const auto red = static_cast<int32_t>(kRed), blue = static_cast<int32_t>(kBlue);
  const auto green = static_cast<int32_t>(kGreen);
  EXPECT_EQ(a->simVehicle->colours, (std::array<int32_t, kVehicleColours>{red, red, blue, red}));
  EXPECT_EQ(b->simVehicle->colours, (std::array<int32_t, kVehicleColours>{green, green, green, green}));
  VehicleLifetimeManager::Freigeben(a, true);
  VehicleLifetimeManager::Freigeben(b, true);
}

TEST_F(VehicleTypeFixture, ChangeVehicleTypeDrawsOnlyWhatTheTypesGiveDifferently) {
  constexpr uint32_t kGrey = 0xFF808080, kYellow = 0xFFFFFF00;
  // Both types refer to this same object, which is what lets a change of type keep the weight.
  CWeightDistribution* sharedWeights = distribution<CWeightDistribution>(1, 1.0, 2.0);
  CVehicleType* car = type(50, VehicleCategoryCar);
  car->weightDistr.Set(sharedWeights);
  car->powerDistr.Set(distribution<CPowerDistribution>(2, 50.0, 60.0));
  car->color1Distr.Set(colours(1, kGrey));
  CVehicleType* truck = type(51, VehicleCategoryHGV);
  truck->weightDistr.Set(sharedWeights);
  // The range does not overlap the car's 50 to 60, so a power of at least 300 can only come from a
  // new draw.
  truck->powerDistr.Set(distribution<CPowerDistribution>(3, 300.0, 400.0));
  truck->color1Distr.Set(colours(2, kYellow));

  TFahrzeug* vehicle = CreateSimulationVehicle(car, 0);
  // The reference is used across the type changes, which alter the record in place.
  TSimFahrzeug& r = *vehicle->simVehicle;
  VehicleSamplingContext c = context();
  SampleVehicleAttributes(*vehicle, c, nullptr);
  SampleOccupancy(*vehicle, c);
  SampleVehicleColors(*vehicle, main);
  // Set by hand to a value the HGV cannot have, so that the 1 below shows the occupancy was
  // determined again.
  r.occupancy = 4;
  const double weightBefore = r.weight;
  const double powerBefore = r.power;

  // An unknown type number is refused and reported with false, whereas changing to the current
  // type succeeds without effect on the power.
  EXPECT_FALSE(ChangeVehicleType(vehicle, 99));  // no such type
  EXPECT_TRUE(ChangeVehicleType(vehicle, 50));   // its own type: nothing drawn
  EXPECT_EQ(r.power, powerBefore);

  ASSERT_TRUE(ChangeVehicleType(vehicle, 51));
  EXPECT_EQ(r.vehicleType, truck);
  EXPECT_EQ(vehicle->kind, kKindHgv);
  EXPECT_EQ(r.weight, weightBefore);  // same weight distribution: kept
  EXPECT_GE(r.power, 300.0);
  EXPECT_LE(r.power, 400.0);
  // The power is new and the weight is kept, so the ratio has to be worked out again from both.
  EXPECT_DOUBLE_EQ(r.powerToWeight, r.power / r.weight);
  EXPECT_EQ(r.occupancy, 1u);
  EXPECT_EQ(r.colours[0], static_cast<int32_t>(kYellow));
  // Neither type has a second colour distribution: colour 2 is not drawn again.
  EXPECT_EQ(r.colours[1], static_cast<int32_t>(kGrey));

  // A vehicle that has no type to compare with is refused, even though type 50 exists.
  TFahrzeug* typeless = CreateSimulationVehicle(nullptr, kKindCar, 0);
  EXPECT_FALSE(ChangeVehicleType(typeless, 50));
  VehicleLifetimeManager::Freigeben(vehicle, true);
  VehicleLifetimeManager::Freigeben(typeless, true);
}

// On a link whose behaviour type gives HGVs their own behaviour (keep to the
// right), a car that becomes an HGV takes the HGV's lateral position as a
// new vehicle would: 0.1 of the free room, as a share of the 3.5 m lane. A
// type that keeps the link's behaviour keeps its lateral position. A new
// model is laid out in the lane at once.
TEST_F(VehicleTypeFixture, ChangeVehicleTypeRedrawsTheLateralPositionAndPlacesTheNewModel) {
  constexpr double kWidthM = 2.5;
  constexpr double kLaneWidthM = zolvan::testing::kTestLaneWidthM;
  constexpr double kKeptLateral = 0.37;
  constexpr double kRightShare = 0.1;  // of the free room, for "right"
  constexpr double kPositionM = 50.0;
  CDrivingBehavior* middle = add(run.network->GetDrivingBehaviorManager(), 1);
  CDrivingBehavior* right = add(run.network->GetDrivingBehaviorManager(), 2);
  right->DesLateralPos = LateralPositionRight;
  CLinkBehaviorType* linkType = add(run.network->GetLinkBehaviorTypeManager(), 1);
  linkType->drivingBehaviorDef.Set(middle);
  run.link1->linkBehavType.Set(linkType);

  CModel2D3D* trailerTruck = add(run.network->GetManager<CModel2D3D>(), 1);
  CModel2D3DSegment segment;
  segment.length = 8.0;
  segment.width = kWidthM;
  segment.distE = segment.length;  // the coupling at its rear
  trailerTruck->segments = {segment, segment};
  CModel2D3DDistribution* truckModels = add(run.network->GetManager<CModel2D3DDistribution>(), 1);
  truckModels->AddElement(trailerTruck, 1.0);

  CVehicleType* car = type(60, VehicleCategoryCar);
  CVehicleType* truck = type(61, VehicleCategoryHGV);
  truck->model2D3DDistr.Set(truckModels);
  type(62, VehicleCategoryCar);  // in no class: the link's default behaviour
  // Class 1 contains only type 61, so types 60 and 62 both fall back to the link's default
  // behaviour.
  linkType->AddVehClassDrivingBehavior(vehicleClass(1, {61}, 0xFF000000), right);

  struct Row {
    const char* why;
    uint32_t newType;
    double expectedLateral;
    std::size_t segments;
  };
  // For the HGV the free room is 3.5 - 2.5 = 1.0 m. A tenth of it plus half the width is 0.1 +
  // 1.25 = 1.35 m, and 1.35 / 3.5 gives about 0.3857, which the tolerance of 1e-12 clearly
  // separates from the kept 0.37.
  const Row rows[] = {
      {"the HGV's behaviour keeps right", 61, ((kLaneWidthM - kWidthM) * kRightShare + kWidthM * 0.5) / kLaneWidthM,
       2},
      {"the same behaviour for both types", 62, kKeptLateral, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TFahrzeug* vehicle = CreateSimulationVehicle(car, 0);
    vehicle->position = kPositionM;
    // The position has to be set before this call, because the lane keeps its elements sorted by
    // it.
    StepRun::laneOf(run.link1)->InsertSorted(vehicle);
    TSimFahrzeug& r = *vehicle->simVehicle;
    // Type 60 has no model to supply a width, so it is set here to the same value as the truck
    // model's segments.
    r.width = kWidthM;
    r.lateralPosition = kKeptLateral;

    ASSERT_TRUE(ChangeVehicleType(vehicle, row.newType));
    EXPECT_NEAR(r.lateralPosition, row.expectedLateral, 1e-12);
    // A mismatch has to stop the test here, since the lines below index the segments. Type 62 has
    // no model and leaves the list empty.
    ASSERT_EQ(r.segmentPositions.size(), row.segments);
    if (row.segments > 0) {
      // The first segment's front lies at the vehicle's front, the second
      // one's at the first one's rear coupling.
      EXPECT_NEAR(r.segmentPositions[0].points[3][0], kPositionM, 1e-9);
      EXPECT_NEAR(r.segmentPositions[1].points[3][0], kPositionM - segment.length, 1e-9);
    }
    // Empties the lane for the next row, which puts its own vehicle at the same position.
    vehicle->Unlink();
    VehicleLifetimeManager::Freigeben(vehicle, true);
  }
}

TEST(VehicleTypeTraits, ReadTheTypesDriverModelAndCostCoefficients) {
  CVehicleType type;
  type.costCoeffTime = 0.5;
  type.costCoeffDist = 0.25;
  type.costCoeffLinkCost = 2.0;
  // The traits are returned by value, so a later change to the type shows only after another call.
  VehicleTypeTraits traits = vehicleTypeTraits(&type);
  EXPECT_FALSE(traits.externalDriverModel);
  EXPECT_EQ(traits.costPerSecond, 0.5);
  EXPECT_EQ(traits.costPerMetre, 0.25);
  EXPECT_EQ(traits.costPerLinkCost, 2.0);

  type.extDriverModel = true;
  EXPECT_TRUE(vehicleTypeTraits(&type).externalDriverModel);
  EXPECT_FALSE(vehicleTypeTraits(&type).simpleLaneChange);  // outside a run: no library answered
  CDriverModelEntry entry;
  entry.SetUsesSimpleLaneChange(true);
  simdata::CVehicleTypeSimData record;
  record.SetDriverModel(&entry);
  type.SetSimData(&record);
  EXPECT_TRUE(vehicleTypeTraits(&type).simpleLaneChange);
  // The type was declared first and is destroyed last, so it must let go of the local record
  // before that goes out of scope.
  type.SetSimData(nullptr);
  // A null type is allowed and yields traits without an external driver model.
  EXPECT_FALSE(vehicleTypeTraits(nullptr).externalDriverModel);
}

}  // namespace
}  // namespace zolvan::kernel
