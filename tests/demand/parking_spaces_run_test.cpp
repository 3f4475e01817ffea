// examples/transit with its lot of ten real spaces on the street and the
// parking routing decision before it for half of the cars: cars reserve a space,
// drive to it, park for their duration, give it back and drive on; 1 and 8
// threads give the same run.

#include "kernel/following/driving_state.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/evaluation/evaluation_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace zolvan::demand {
namespace {

using testing::EvaluationRun;

constexpr int32_t kPeriodS = 600;

// The example as it ships: a lot of ten real spaces on the street and a
// parking routing decision before it for half of the cars.
std::unique_ptr<CNetwork> streetWithLot(uint32_t cores, int32_t periodS) {
  std::unique_ptr<CNetwork> net = testing::LoadTransitExample(periodS, cores);
  return net;
}

struct CarLog {
  bool reserved = false;
  bool parked = false;
  bool left = false;
  int32_t space = -1;
};

struct RunLog {
  std::string states;
  std::map<int32_t, CarLog> cars;
  std::string overbooked;  // a space held by two vehicles, or by a vehicle that does not hold it
};

RunLog runWith(uint32_t cores, int32_t periodS) {
  EvaluationRun run(streetWithLot(cores, periodS));
  RunLog log;
  std::ostringstream states;
  bool going = run.Start();
  EXPECT_TRUE(going);
  EXPECT_EQ(kernel::CurrentThreadCount(), static_cast<int>(cores)) << "threads of the run";
  const CParkingLot* lot = run.network->GetManager<CParkingLot>().GetNoThrow(1);
  const auto steps = static_cast<int64_t>(std::lround(periodS / run::TimeStepLength()));
  for (int64_t step = 1; going && step < steps; ++step) {
    const double now = run::SimulationSecond();
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle || !e->lane) continue;
      const kernel::TSimFahrzeug& r = *e->simVehicle;
      char state[200];
      std::snprintf(state, sizeof state, "%.1f %d %d %.6f %.6f %d %d %.3f\n", now, n, e->laneNumber, e->position,
                    r.speed, r.stopState, r.reservedParkingSpace, r.dwellTimeRemaining);
      states << state;
      CarLog& car = log.cars[n];
      if (r.reservedParkingSpace >= 0 && r.parkingDestination == lot) {
        car.reserved = true;
        car.space = r.reservedParkingSpace;
      }
      if (r.stopState == kernel::kStopStateHalted && kernel::vehicle_in_parking_space(*e, true)) car.parked = true;
      if (car.parked && r.stopState != kernel::kStopStateHalted && r.reservedParkingSpace < 0 && r.speed > 0.0)
        car.left = true;
    }
    if (const auto* record = simdata::GetParkingLotSimData(*lot); record && log.overbooked.empty()) {
      for (std::size_t k = 0; k < record->spaceOccupants.size(); ++k) {
        const kernel::TFahrzeug* holder = record->spaceOccupants[k];
        if (holder && holder->simVehicle && holder->simVehicle->reservedParkingSpace < static_cast<int32_t>(k))
          log.overbooked = "t=" + std::to_string(now) + " space " + std::to_string(k);
      }
    }
    going = run.Step();
  }
  run.Stop();
  log.states = states.str();
  return log;
}

// Under the sanitizers the first five minutes, in which cars already
// reserve, park and leave several spaces, the counts scaled to them; the
// build without them runs the ten minutes.
TEST(ParkingSpacesRun, CarsReserveParkLeaveAndTheThreadCountDoesNotMatter) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  constexpr int32_t kSanitizedPeriodS = 300;
  constexpr int32_t kRunS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  constexpr int kCarsInWholePeriod = 3;  // more than this reserve, park and leave
  constexpr int kCars = kCarsInWholePeriod * kRunS / kPeriodS;
  const RunLog one = runWith(1, kRunS);
  int reserved = 0;
  int parked = 0;
  int left = 0;
  std::set<int32_t> spaces;
  for (const auto& [number, car] : one.cars) {
    reserved += car.reserved;
    parked += car.parked;
    left += car.left;
    if (car.reserved) spaces.insert(car.space);
  }
  EXPECT_GT(reserved, kCars) << "about half of the cars park";
  EXPECT_GT(parked, kCars);
  EXPECT_GT(left, kCars) << "after their stay they drive on";
  EXPECT_GT(spaces.size(), 1u) << "later cars take other spaces while the far ones are taken";
  EXPECT_EQ(one.overbooked, "") << "a space is only held by the vehicle whose run covers it";

  const RunLog eight = runWith(8, kRunS);
  EXPECT_EQ(one.states, eight.states);
}

}  // namespace
}  // namespace zolvan::demand
