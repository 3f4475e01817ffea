// The assignment example's town run for a few simulated minutes: the matrix
// vehicles wait parked in the zone-connector lots of their origin zones,
// leave them at their departure along one of the lot's paths and park in a
// lot of their destination zone.

#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/link_sequence.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace zolvan::demand {
namespace {

namespace fs = std::filesystem;

constexpr double kPeriodS = 300.0;
constexpr double kTolerance = 1e-6;

struct Departure {
  uint32_t vehicles = 0;         // seen on a lane for the first time
  uint32_t offTheirPath = 0;     // not on the link of their path's start, or without path
  uint32_t onLaneZero = 0;
  uint32_t arrivals = 0;         // counted out at the end of their path
  uint32_t parkedInZone = 0;     // parked in a lot of their trip's destination zone
};

Departure runTown(const fs::path& folder) {
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile((folder / "assignment.inpx").string(), *owned);
  CNetwork& net = *owned;
  net.GetSimulation().simPeriod = static_cast<int32_t>(kPeriodS);
  net.GetSimulation().numRuns = 1;
  net.GetEvaluation().convergenceWriteFile = false;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  Departure result;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  std::map<int32_t, bool> seen;
  // A vehicle that ends its chain in a lot is released right after parking.
  kernel::VehicleReleasedSignal::ConnectionHandle handle;
  kernel::VehicleReleasedSignal::attach(
      [&result](kernel::TFahrzeug*& v) {
        const CParkingLot* lot = v->simVehicle ? v->simVehicle->parkingLot : nullptr;
        const TFahrt* driven = v->tripData ? v->tripData->trip(v->tripData->lastTrip) : nullptr;
        if (lot && driven && driven->destinationZone != 0 && lot->GetZoneKey() == driven->destinationZone)
          ++result.parkedInZone;
      },
      handle);
  while (run::SimulationSecond() < kPeriodS - kTolerance) {
    kernel::SimulationTimeStep();
    for (kernel::ActiveLaneNode* node = kernel::activeLanesHead(); node; node = node->next) {
      if (!node->lane) continue;
      for (kernel::TFahrzeug* e = node->lane->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle() || !e->tripData || seen.contains(e->number)) continue;
        seen[e->number] = true;
        ++result.vehicles;
        const kernel::TSimFahrzeug& r = *e->simVehicle;
        if (e->laneNumber < 1) ++result.onLaneZero;
        const CLink* link = node->lane->GetLane() ? node->lane->GetLane()->GetLink() : nullptr;
        if (!r.routeChoice.view().parkingPath || !r.route || r.route->link != link) ++result.offTheirPath;
      }
    }
  }
  for (const auto& set : assignment::RunPathSets().lots)
    for (const assignment::TParkpZiel& destination : set->destinations)
      for (const auto& path : destination.paths) result.arrivals += path->vehiclesOut;
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return result;
}

TEST(ParkingDepartureRun, MatrixVehiclesDriveTheirPathsToALotOfTheirDestinationZone) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_departure_run_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* extension : {".inpx", ".fma"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment" / (std::string("assignment") + extension),
                  folder / (std::string("assignment") + extension));
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  const Departure d = runTown(folder);
  fs::current_path(previous);
  fs::remove_all(folder);

  EXPECT_GT(d.vehicles, 50u) << "the matrix's first minutes leave their lots";
  EXPECT_EQ(d.onLaneZero, 0u);
  EXPECT_EQ(d.offTheirPath, 0u) << "every vehicle starts on the first link of a path";
  EXPECT_GT(d.arrivals, 0u) << "vehicles reached the end of their paths";
  EXPECT_EQ(d.parkedInZone, d.arrivals) << "each parked in a lot of its destination zone";
}

}  // namespace
}  // namespace zolvan::demand
