/*
 * Checks that the data prepared for a simulation run is derived correctly from the network's
 * vehicle types, driver models and driving behaviors, and is dropped again afterwards. Each test
 * fills a small CNetwork, runs a handler's InitSimData over it, looks up what was attached to the
 * individual objects, then calls ClearSimData. Objects must be in the network before InitSimData
 * runs, and are fetched again by number because inserting them moves the local pointer away. The
 * driver model collection is shared through GetInstance rather than owned by a handler, so the
 * test using it empties it before and after.
 */
#include "simdata/vehicle_type_sim_data.h"

#include "kernel/drivermodel/driver_model.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/driving_behavior_sim_data.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zolvan::simdata {
namespace {

TEST(VehicleTypeSimData, EveryTypeCarriesItsFunctionsForTheRun) {
  CNetwork net;
  auto maxAcc = net.GetManager<CMaxAccelerationFunction>().New(1);
  // The first value of a point is read back below as speedKmh and the last as atQuantile1, so
  // index 1 gives 100.0 and index 0 gives 5.0.
  maxAcc->points = {{0.0, 3.5, 2.0, 5.0}, {100.0, 1.0, 0.5, 1.5}};
  net.InsertObject(std::move(maxAcc), "");
  auto car = net.GetVehicleTypeManager().New(100);
  // The function has to be inserted before this line: maxAcc has been moved from, so the type gets
  // its pointer by looking up number 1.
  car->maxAccelFunc.Set(net.GetManager<CMaxAccelerationFunction>().GetNoThrow(1));
  net.InsertObject(std::move(car), "");
  net.InsertObject(net.GetVehicleTypeManager().New(200), "");
  CVehicleType* withFunction = net.GetVehicleTypeManager().GetNoThrow(100);
  CVehicleType* without = net.GetVehicleTypeManager().GetNoThrow(200);

  CVehicleTypeSimDataHandlerImpl handler(net);
  CProgress progress;
  ZMessaging::MessageContext context;
  ASSERT_TRUE(handler.InitSimData(0, progress, context));
  const CVehicleTypeSimData* record = GetVehicleTypeSimData(withFunction);
  ASSERT_NE(record, nullptr);
  // Stops the test here on a wrong size, since the next checks index elements 0 and 1 directly.
  ASSERT_EQ(record->GetAccelerationFunctions().maxAcceleration.size(), 2u);
  EXPECT_EQ(record->GetAccelerationFunctions().maxAcceleration[1].speedKmh, 100.0);
  EXPECT_EQ(record->GetAccelerationFunctions().maxAcceleration[0].atQuantile1, 5.0);
  // A function that was never set on the type yields an empty list, and InitSimData still
  // succeeds.
  EXPECT_TRUE(record->GetAccelerationFunctions().desiredDeceleration.empty());
  EXPECT_EQ(record->GetDriverModel(), nullptr);
  // Type 200 has no functions at all but still gets a record.
  ASSERT_NE(GetVehicleTypeSimData(without), nullptr);
  handler.ClearSimData();
  // The type itself is still in the network; only its record is gone. The lookup also accepts a
  // null type and answers null.
  EXPECT_EQ(GetVehicleTypeSimData(withFunction), nullptr);
  EXPECT_EQ(GetVehicleTypeSimData(nullptr), nullptr);
}

// A library that is not beside the network keeps its name as given, for
// the module folders to be searched when it is loaded; one that is there is
// named in full.
TEST(VehicleTypeSimData, ExternalDriverTypesGetAnEntryWithTheFullLibraryName) {
  CNetwork net;
  auto external = net.GetVehicleTypeManager().New(7);
  external->extDriverModel = true;
  external->driverModelDll = "models/follow.so";
  net.InsertObject(std::move(external), "");
  net.InsertObject(net.GetVehicleTypeManager().New(8), "");
  CDriverModelCollection& collection = CDriverModelCollection::GetInstance();
  // Entries outlive the handler that made them, so leftovers could otherwise satisfy or spoil the
  // lookups by number below.
  collection.Clear();

  CVehicleTypeSimDataHandlerImpl handler(net);
  CProgress progress;
  ZMessaging::MessageContext context;
  ASSERT_TRUE(handler.InitSimData(0, progress, context));
  const CVehicleTypeSimData* record = GetVehicleTypeSimData(net.GetVehicleTypeManager().GetNoThrow(7));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->GetDriverModel(), nullptr);
  // Compares addresses: the record refers to the collection's own entry, filed under the vehicle
  // type number, and not to a copy.
  EXPECT_EQ(collection.Find(7), record->GetDriverModel());
  EXPECT_EQ(std::filesystem::path(record->GetDriverModel()->GetDllFileName()), "models/follow.so")
      << "nowhere beside the network: left for the module search";
  EXPECT_EQ(collection.Find(8), nullptr) << "a type without the flag has no entry";
  EXPECT_EQ(GetVehicleTypeSimData(net.GetVehicleTypeManager().GetNoThrow(8))->GetDriverModel(), nullptr);

  handler.ClearSimData();
  EXPECT_NE(collection.Find(7), nullptr) << "the entry stays with the collection";
  // Comes after ClearSimData, so the records that pointed to these entries are dropped first.
  collection.Clear();
}

// The classes overlap on purpose: type 20 is in both, type 10 only in class 1, and type 30 in
// neither.
TEST(DrivingBehaviorSimData, FirstMatchingClassEntryPerType) {
  CNetwork net;
  for (uint32_t no : {10u, 20u, 30u}) net.InsertObject(net.GetVehicleTypeManager().New(no), "");
  auto cars = net.GetVehicleClassManager().New(1);
  cars->vehTypes = {10, 20};
  net.InsertObject(std::move(cars), "");
  auto lorries = net.GetVehicleClassManager().New(2);
  lorries->vehTypes = {20};
  net.InsertObject(std::move(lorries), "");
  net.InsertObject(net.GetDrivingBehaviorManager().New(1), "");
  net.InsertObject(net.GetDrivingBehaviorManager().New(2), "");
  CDrivingBehavior& withClasses = *net.GetDrivingBehaviorManager().GetNoThrow(1);
  CDrivingBehavior& plain = *net.GetDrivingBehaviorManager().GetNoThrow(2);
  // The entry for class 2 is added before the one for class 1, so type 20 resolving to forLorries
  // shows that entry order decides, not class number. Both references are compared by address
  // later, so adding the second entry must leave the first where it is.
  CVehClassLateralBehavior& forLorries = withClasses.AddVehClassLateralBehavior(net.GetVehicleClassManager().GetNoThrow(2));
  CVehClassLateralBehavior& forCars = withClasses.AddVehClassLateralBehavior(net.GetVehicleClassManager().GetNoThrow(1));

  CDrivingBehaviorSimDataHandlerImpl handler(net);
  CProgress progress;
  ZMessaging::MessageContext context;
  ASSERT_TRUE(handler.InitSimData(0, progress, context));
  const CVehicleType* t10 = net.GetVehicleTypeManager().GetNoThrow(10);
  const CVehicleType* t20 = net.GetVehicleTypeManager().GetNoThrow(20);
  const CVehicleType* t30 = net.GetVehicleTypeManager().GetNoThrow(30);
  EXPECT_EQ(handler.GetVehClassLateralBehavior(withClasses, t20), &forLorries) << "in two classes: the first entry";
  EXPECT_EQ(handler.GetVehClassLateralBehavior(withClasses, t10), &forCars);
  EXPECT_EQ(handler.GetVehClassLateralBehavior(withClasses, t30), nullptr) << "in no class named";
  EXPECT_EQ(handler.GetVehClassLateralBehavior(plain, t10), nullptr) << "no class-specific entries";
  handler.ClearSimData();
  EXPECT_EQ(withClasses.GetSimData(), nullptr);
}

}  // namespace
}  // namespace zolvan::simdata
