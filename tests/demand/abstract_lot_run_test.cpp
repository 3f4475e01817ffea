// The assignment example's town with its lots made abstract: a vehicle that
// reaches the lot of its trip's destination parks there and leaves the
// network at the lot's element, instead of standing at it and blocking the
// street behind it.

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
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace zolvan::demand {
namespace {

namespace fs = std::filesystem;

// The sanitizers run a shorter stretch of the same run.
constexpr double kPeriodS = testing::kSanitizedBuild ? 300.0 : 900.0;
constexpr double kTolerance = 1e-6;
// A vehicle standing this close before its lot's element has reached it, m.
constexpr double kAtLotM = 5.0;

struct Town {
  uint32_t arrivals = 0;             // counted out at the end of their path
  uint32_t parkedAtTheirLot = 0;     // released after parking in their destination lot
  uint32_t parkedToStay = 0;         // parked at their lot with a further trip
  int longestStandAtLot = 0;         // steps, the longest any vehicle stood at its destination lot
  std::string overlap;               // the first overlap of bodies, if any
};

// The element position of the lot on the lane, or a negative value.
double elementOnLane(const CParkingLot& lot, const simdata::CLaneSimData& lane) {
  const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  for (const kernel::TFahrzeug* e : record ? record->laneMarkers : std::vector<kernel::TFahrzeug*>{})
    if (e && e->lane == &lane) return e->position;
  return -1.0;
}

Town runTown(const fs::path& folder) {
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile((folder / "assignment.inpx").string(), *owned);
  CNetwork& net = *owned;
  for (CParkingLot& lot : net.GetManager<CParkingLot>()) lot.type = ParkingLotTypeAbstractParkingLot;
  net.GetSimulation().simPeriod = static_cast<int32_t>(kPeriodS);
  net.GetSimulation().numRuns = 1;
  net.GetEvaluation().convergenceWriteFile = false;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  Town town;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  // Vehicles that end their chain in a lot are released right after parking;
  // the clean-up releases the others.
  bool stepping = true;
  kernel::VehicleReleasedSignal::ConnectionHandle handle;
  kernel::VehicleReleasedSignal::attach(
      [&town, &stepping](kernel::TFahrzeug*& v) {
        const kernel::TSimFahrzeug* r = v->simVehicle;
        const TFahrt* driven = v->tripData ? v->tripData->trip(v->tripData->lastTrip) : nullptr;
        if (stepping && r && r->parkingLot && driven && r->parkingLot->GetZoneKey() == driven->destinationZone)
          ++town.parkedAtTheirLot;
      },
      handle);
  std::map<int32_t, int> standing;  // vehicle number: steps it has stood at its lot so far
  while (run::SimulationSecond() < kPeriodS - kTolerance) {
    kernel::SimulationTimeStep();
    std::map<int32_t, int> still;
    for (kernel::ActiveLaneNode* node = kernel::activeLanesHead(); node; node = node->next) {
      if (!node->lane) continue;
      for (kernel::TFahrzeug* e = node->lane->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle() || !e->simVehicle) continue;
        const kernel::TSimFahrzeug& r = *e->simVehicle;
        const CParkingLot* lot = r.parkingDestination;
        const double element = lot ? elementOnLane(*lot, *node->lane) : -1.0;
        if (r.speed == 0.0 && element >= 0.0 && element - e->position >= 0.0 && element - e->position < kAtLotM) {
          const int steps = standing[e->number] + 1;
          still[e->number] = steps;
          town.longestStandAtLot = std::max(town.longestStandAtLot, steps);
        }
      }
    }
    standing = std::move(still);
    if (town.overlap.empty()) town.overlap = testing::FirstOverlap(net, false);
  }
  stepping = false;
  for (CParkingLot& lot : net.GetManager<CParkingLot>())
    if (const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot)) {
      for (const kernel::TFahrzeug* v : record->parked)
        if (v->tripData && v->tripData->lastTrip != kNoTrip && v->tripData->trip(v->tripData->lastTrip) &&
            v->tripData->arrivalTime > 0.0)
          ++town.parkedToStay;
    }
  for (const auto& set : assignment::RunPathSets().lots)
    for (const assignment::TParkpZiel& destination : set->destinations)
      for (const auto& path : destination.paths) town.arrivals += path->vehiclesOut;
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return town;
}

TEST(AbstractLotRun, VehiclesParkAtTheirLotAndLeaveTheStreet) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_abstract_lot_run_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* extension : {".inpx", ".fma"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment" / (std::string("assignment") + extension),
                  folder / (std::string("assignment") + extension));
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  const Town town = runTown(folder);
  fs::current_path(previous);
  fs::remove_all(folder);

  EXPECT_GT(town.arrivals, 50u) << "vehicles reached their lots";
  EXPECT_LE(town.longestStandAtLot, 2) << "a vehicle at its lot parks at once";
  EXPECT_EQ(town.parkedAtTheirLot + town.parkedToStay, town.arrivals) << "every arrival parked";
  EXPECT_EQ(town.overlap, "");
}

}  // namespace
}  // namespace zolvan::demand
