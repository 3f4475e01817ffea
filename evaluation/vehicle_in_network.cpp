#include "evaluation/vehicle_in_network.h"

#include "kernel/records/fahrzeug.h"
#include "kernel/records/vehicle_lifetime.h"
#include "platform/zutils/post_assert.h"

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "Evaluations";
constexpr int kLineInNetworkWithoutRecord = 1;
constexpr int kLineLeftWithoutRecord = 2;

// The run-time record of a vehicle element; null for other kinds, and for a
// vehicle without record after the report.
const kernel::TSimFahrzeug* vehicleRecord(const kernel::TFahrzeug& element, int line, const char* signature) {
  if (!element.isVehicle()) return nullptr;
  if (!element.simVehicle) ZUtils::PostAssert(kSource, line, signature);
  return element.simVehicle;
}

bool registeredForRemoval(const kernel::TSimFahrzeug& record) { return record.exitPosition >= 0.0; }

}  // namespace

bool Evaluations_VehicleInNetwork(const kernel::TFahrzeug& element) {
  const kernel::TSimFahrzeug* record = vehicleRecord(element, kLineInNetworkWithoutRecord,
                                                     "bool Evaluations_VehicleInNetwork(const TFahrzeug*)");
  if (!record) return false;
  // Pending: trip chains (a vehicle on a trip chain is out of the network while in a parking lot)
  return !registeredForRemoval(*record);
}

bool Evaluations_VehicleLeftNetworkThisTimestep(const kernel::TFahrzeug& element) {
  const kernel::TSimFahrzeug* record = vehicleRecord(
      element, kLineLeftWithoutRecord, "bool Evaluations_VehicleLeftNetworkThisTimestep(const TFahrzeug*)");
  if (!record) return false;
  // Pending: trip chains (a vehicle on a trip chain leaves on arriving at its destination parking lot)
  return registeredForRemoval(*record) && kernel::FindVehicleByNumber(element.number) == &element;
}

}  // namespace zolvan::evaluation
