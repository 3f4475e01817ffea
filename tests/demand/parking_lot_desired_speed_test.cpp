// A vehicle that a parking lot sends off for its first trip takes its
// desired speed from the lot's distribution for its vehicle type.

#include "assignment/parking.h"

#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/vehicle_class.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zolvan::demand {
namespace {

// The random draw need not be known: the vehicle keeps the quantile it drew, and the test
// evaluates the lot's distribution at that same quantile and compares the speeds. The second row
// gives the lot speeds for a class without the vehicle's type, which must leave the desired speed
// unset.
TEST(ParkingLotDesiredSpeeds, AVehicleCreatedInALotDrawsFromTheLotsSpeedsForItsType) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  constexpr double kSlowestKmh = 30.0;
  constexpr double kFastestKmh = 60.0;
  struct Row {
    const char* why;
    std::vector<uint32_t> classTypes;  // types of the class the lot names speeds for
    bool drawsFromTheLot;
  };
  const Row rows[] = {
      {"a class of the vehicle's type", {testing::kParkingVehicleType}, true},
      {"a class of other types only", {testing::kParkingVehicleType + 1}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testing::ParkingRun run;
    auto speeds = run.network->GetDesSpeedDistributionManager().New(50);
    // The distribution runs in a straight line from 30 km/h at quantile 0 to 60 km/h at quantile
    // 1, so a quantile of 0.5 gives 45 km/h, or 12.5 m/s.
    speeds->SetDataPoints({{kSlowestKmh, 0.0}, {kFastestKmh, 1.0}});
    // The raw pointer is taken before the manager receives the distribution, since the local owner
    // is empty after the move.
    CDesSpeedDistribution* rawSpeeds = speeds.get();
    run.network->GetDesSpeedDistributionManager().Insert(std::move(speeds));
    auto vehicleClass = run.network->GetVehicleClassManager().New(1);
    vehicleClass->vehTypes = r.classTypes;
    CVehicleClass* rawClass = vehicleClass.get();
    run.network->GetVehicleClassManager().Insert(std::move(vehicleClass));
    run.lots.connector->AddVehClassDesSpeed(rawClass, rawSpeeds);

    TFahrtkette* chain = TripChain_Create(0, 0, 0, false);
    chain->trips = {{0.0, 1, 0}, {500.0, 1, 0}};
    // The current trip is set by hand to the first entry, because the trips were assigned directly
    // to the new chain.
    chain->currentTrip = 0;
    kernel::TFahrzeug* vehicle = NeuerFahrzeugInParkplatzSetzen(*run.lots.connector, 0, run.lots.type, chain);
    ASSERT_NE(vehicle, nullptr);
    const kernel::TSimFahrzeug& record = *vehicle->simVehicle;
    const double fromTheLot = rawSpeeds->QuantileFunction_in_mps(record.desiredSpeedQuantile);
    // A speed above 0 here is what separates the two rows: the 0 expected in the second cannot
    // then come from the lot's distribution.
    ASSERT_GT(fromTheLot, 0.0);
    if (r.drawsFromTheLot) {
      EXPECT_DOUBLE_EQ(record.desiredSpeed, fromTheLot);
      EXPECT_DOUBLE_EQ(record.desiredSpeedOutsideAreas, fromTheLot);
    } else {
      EXPECT_EQ(record.desiredSpeed, 0.0) << "a new record has none";
    }
  }
}

}  // namespace
}  // namespace zolvan::demand
