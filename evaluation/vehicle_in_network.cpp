#include "evaluation/vehicle_in_network.h"

#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "Evaluations";
constexpr int kLineInNetworkWithoutRecord = 1;
constexpr int kLineLeftWithoutRecord = 2;
// An arrival counts for the step whose second is this close to it, s.
constexpr double kArrivalToleranceS = 0.01;

// The run-time record of a vehicle element; null for other kinds, and for a
// vehicle without record after the report.
const kernel::TSimFahrzeug* vehicleRecord(const kernel::TFahrzeug& element, int line, const char* signature) {
  if (!element.isVehicle()) return nullptr;
  if (!element.simVehicle) ZUtils::PostAssert(kSource, line, signature);
  return element.simVehicle;
}

bool registeredForRemoval(const kernel::TSimFahrzeug& record) { return record.exitPosition >= 0.0; }

// A vehicle of a trip chain leaves the network when it parks in its
// destination lot, in the step it arrives there. One that stays parked for
// the rest of its chain leaves only before its last trip.
bool arrivedAtDestinationLotNow(const kernel::TSimFahrzeug& record, const demand::TFahrtkette& chain) {
  if (!record.parkingLot || record.parkingLot != record.parkingDestination ||
      !ZUtils::equalsNear(chain.arrivalTime, run::SimulationSecond(), kArrivalToleranceS))
    return false;
  if (chain.keepParked && chain.trip(chain.nextTrip)) return !chain.trip(chain.nextTrip + 1);
  return true;
}

}  // namespace

bool Evaluations_VehicleInNetwork(const kernel::TFahrzeug& element) {
  const kernel::TSimFahrzeug* record = vehicleRecord(element, kLineInNetworkWithoutRecord,
                                                     "bool Evaluations_VehicleInNetwork(const TFahrzeug*)");
  if (!record) return false;
  // A vehicle of a trip chain is out of the network while it waits in a lot.
  if (element.tripData && record->parkingLot) return false;
  return !registeredForRemoval(*record);
}

bool Evaluations_VehicleLeftNetworkThisTimestep(const kernel::TFahrzeug& element) {
  const kernel::TSimFahrzeug* record = vehicleRecord(
      element, kLineLeftWithoutRecord, "bool Evaluations_VehicleLeftNetworkThisTimestep(const TFahrzeug*)");
  if (!record) return false;
  if (const demand::TFahrtkette* chain = element.tripData) return arrivedAtDestinationLotNow(*record, *chain);
  // A vehicle removed where it stood leaves without arriving.
  return registeredForRemoval(*record) && !record->removedWithoutArriving &&
         kernel::FindVehicleByNumber(element.number) == &element;
}

}  // namespace zolvan::evaluation
