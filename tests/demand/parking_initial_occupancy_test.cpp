/*
 * These tests check how parking lots are filled before a run starts. Each table row builds a fresh
 * network, sets an initial occupancy of 3 on a lot of real spaces and on an abstract lot, and
 * calls the fill once while a recorder collects its messages. The results are then read from the
 * lots' simulation records and the vehicles linked to them. The rows differ only in whether the
 * lot has a vehicle composition, which decides the vehicles' type and whether a message appears.
 */
#include "assignment/parking_lot_paths.h"

#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/vehicle_composition.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

using testing::ParkingRun;

bool anyContains(const std::vector<std::wstring>& texts, const std::wstring& part) {
  for (const std::wstring& t : texts)
    if (t.find(part) != std::wstring::npos) return true;
  return false;
}

// At the assignment's start a lot of real spaces is filled with vehicles
// that stay all run; an abstract lot only counts its initial occupancy.
TEST(ParkingLotsInitialOccupancy, RealSpacesGetParkedVehiclesOfTheCompositionsTypes) {
  struct Row {
    const char* why;
    bool composition;
    uint32_t expectedType;
    bool message;
  };
  const Row rows[] = {
      {"without a composition: the type with the smallest number, and a message", false, testing::kParkingVehicleType,
       true},
      {"with a composition: its type, no message", true, 200, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ParkingRun run;
    CNetwork& net = *run.network;
    // Type 200 is added in both rows. Without a composition the fill then has two types to choose
    // from, and the expected one shows that the smallest number wins, not the type added last.
    auto bigger = net.GetVehicleTypeManager().New(200);
    CVehicleType* type200 = bigger.get();
    net.GetVehicleTypeManager().Insert(std::move(bigger));
    if (r.composition) {
      auto composition = net.GetManager<CVehicleComposition>().New(7);
      composition->AddRelFlow(type200, nullptr, 1.0);
      // The lot takes the raw pointer before the next line moves the composition into its manager;
      // after the move the local pointer is empty.
      run.lots.spaces->initOccVehComp.Set(composition.get());
      net.GetManager<CVehicleComposition>().Insert(std::move(composition));
    }
    run.lots.spaces->initOcc = 3;
    run.lots.abstract->initOcc = 3;
    ZMessaging::ScopedRecordingWriter log;
    ZMessaging::MessageContext context;
    ASSERT_TRUE(FillParkingLotsInitialOccupancy(net, context));

    const simdata::CParkingLotSimData* spaces = simdata::GetParkingLotSimData(*run.lots.spaces);
    ASSERT_EQ(spaces->parked.size(), 3u);
    for (const kernel::TFahrzeug* vehicle : spaces->parked) {
      ASSERT_NE(vehicle->simVehicle, nullptr);
      EXPECT_EQ(vehicle->simVehicle->vehicleType->GetNo(), r.expectedType);
      // Space numbers start at 0, so a negative value means that no space is reserved.
      EXPECT_GE(vehicle->simVehicle->reservedParkingSpace, 0) << "each stands in a space of its own";
    }
    EXPECT_EQ(anyContains(log->Texts(ZMessaging::MessagePriority::System),
                          L"Parking lot 1 has no vehicle composition, vehicle type with smallest number is used"),
              r.message);
    const simdata::CParkingLotSimData* abstract = simdata::GetParkingLotSimData(*run.lots.abstract);
    EXPECT_EQ(abstract->occupiedCount, 3);
    EXPECT_TRUE(abstract->parked.empty()) << "an abstract lot counts, it creates no vehicles";
    // The total counts the vehicles of both lots: 3 from the real spaces and 0 from the abstract
    // lot. If the abstract lot created vehicles too, it would be 6.
    EXPECT_EQ(kernel::LiveVehicleCount(), 3);
  }
}

}  // namespace
}  // namespace zolvan::demand
