/*
 * Decides whether a stop element standing for a real parking space holds a vehicle back. The first
 * check that fails ends the decision with false, so both records and a destination lot are certain
 * before the two spaces are compared.
 */
#include "kernel/following/parking_stop.h"

#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "simdata/internal_parking_space_decision.h"

namespace zolvan::kernel {
namespace {
// Signal states in which a stop object holds vehicles back.
constexpr int32_t kStateRed = 1;
constexpr int32_t kStateAmber = 4;
}  // namespace

bool ParkingSpaceStopApplies(const TFahrzeug& space, const TFahrzeug& vehicle) {
  const TSimFahrzeug* spaceRecord = space.simVehicle;
  const TSimFahrzeug* record = vehicle.simVehicle;
  if (!spaceRecord || !record) return false;
  if (spaceRecord->signalState != kStateRed && spaceRecord->signalState != kStateAmber) return false;
  if (record->parking.view().parkingDuration <= 0.0 || !record->routeObject.IsValid()) return false;
  const CParkingLot* destination = nullptr;
  // The two route kinds give their lot through different calls; a route object of neither kind
  // leaves the destination null.
  if (const auto* route = record->routeObject.Get<CVehicleRouteParking>())
    destination = route->GetDestinationParkingLot();
  else if (const auto* internalRoute = record->routeObject.Get<simdata::CVehicleInternalRouteRealParkingSpace>())
    destination = internalRoute->GetParkingLot();
  // Without the null test, a missing destination would equal the missing lot of an element that
  // has none.
  if (!destination || destination != space.object.Get<CParkingLot>()) return false;
  return record->reservedParkingSpace == spaceRecord->reservedParkingSpace;
}

}  // namespace zolvan::kernel
