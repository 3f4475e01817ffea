/*
 * Checks three read-only demand queries on small networks built in memory, without starting a run.
 * The first two take the network or link as an argument, so their networks stay local to the test.
 * The composition query takes no argument, so its test installs each network as the global one and
 * puts the former one back afterwards.
 */
#include "demand/demand.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/vehicle_input_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::demand {
namespace {

// The reference is taken before the move empties the pointer. The network owns the input from then
// on, so the reference must not outlive it.
CVehicleInput& addInput(CNetwork& net, uint32_t number, CLink* link) {
  auto input = net.GetManager<CVehicleInput>().New(number);
  input->link.Set(link);
  CVehicleInput& raw = *input;
  net.GetManager<CVehicleInput>().Insert(std::move(input));
  return raw;
}

TEST(DemandQueries, PendingVehiclesOfEveryInputAreSummed) {
  CNetwork net;
  CLink* link = zolvan::testing::AddStraightLink(net, 1, 0.0);
  CVehicleInput& first = addInput(net, 1, link);
  CVehicleInput& second = addInput(net, 2, link);
  addInput(net, 3, link);  // no run-time record: nothing waits there
  EXPECT_EQ(SumPendingInputVehicles(net), 0.0) << "outside a run";

  ZUtils::CSimpleRandomNumberGenerator seeds(1);
  simdata::VehicleInputSimData firstRecord(seeds);
  simdata::VehicleInputSimData secondRecord(seeds);
  // The inputs get the addresses of local records, which are destroyed before the network declared
  // above them. Both are therefore detached again at the end of the test.
  first.SetSimData(&firstRecord);
  second.SetSimData(&secondRecord);
  EXPECT_EQ(SumPendingInputVehicles(net), 0.0) << "no input holds waiting vehicles";
  firstRecord.arrivals.pendingCount = 3;
  secondRecord.arrivals.pendingCount = 4;
  // 3 + 4 = 7: the third input, without a record, adds nothing.
  EXPECT_EQ(SumPendingInputVehicles(net), 7.0);
  first.SetSimData(nullptr);
  second.SetSimData(nullptr);
}

TEST(DemandQueries, OnlyALinkWithAnInputHasOne) {
  CNetwork net;
  CLink* withInput = zolvan::testing::AddStraightLink(net, 1, 0.0);
  CLink* without = zolvan::testing::AddStraightLink(net, 2, 50.0);
  addInput(net, 1, withInput);
  EXPECT_TRUE(LinkHasVehicleInput(*withInput));
  EXPECT_FALSE(LinkHasVehicleInput(*without));
}

TEST(DemandQueries, CarToXEquipmentInAnyComposition) {
  constexpr uint32_t kC2XCar = 32;
  constexpr uint32_t kC2XRoadSideUnit = 64;
  constexpr uint32_t kOtherEquipment = 16;
  struct Row {
    const char* why;
    uint32_t equipment;
    // Expected is true when bit 32 or 64 is set, whatever else is: 64 | 16 = 80 counts, 16 alone
    // does not.
    bool expected;
  } rows[] = {
      {"no equipment", 0, false},
      {"another equipment only", kOtherEquipment, false},
      {"a car-to-X car", kC2XCar, true},
      {"a road-side unit among other equipment", kC2XRoadSideUnit | kOtherEquipment, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto owned = std::make_unique<CNetwork>();
    CNetwork& net = *owned;
    auto plain = net.GetVehicleTypeManager().New(100);
    auto equipped = net.GetVehicleTypeManager().New(200);
    equipped->equipment = row.equipment;
    // Taken before the moves below, because the flows refer to the types after the manager owns
    // them.
    CVehicleType* plainType = plain.get();
    CVehicleType* equippedType = equipped.get();
    net.GetVehicleTypeManager().Insert(std::move(plain));
    net.GetVehicleTypeManager().Insert(std::move(equipped));
    auto first = net.GetManager<CVehicleComposition>().New(1);
    first->AddRelFlow(plainType, nullptr, 1.0);
    auto second = net.GetManager<CVehicleComposition>().New(2);
    second->AddRelFlow(plainType, nullptr, 1.0);
    second->AddRelFlow(equippedType, nullptr, 1.0);  // the last flow of the last composition
    net.GetManager<CVehicleComposition>().Insert(std::move(first));
    net.GetManager<CVehicleComposition>().Insert(std::move(second));
    std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
    // EXPECT rather than ASSERT lets a failing row still reach the restore below.
    EXPECT_EQ(AnyVehicleCompositionHasC2XEquipment(), row.expected);
    SetGlobalNetwork(std::move(previous));
  }
}

}  // namespace
}  // namespace zolvan::demand
