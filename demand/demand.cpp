/*
 * Answers questions about a network's demand data for other folders and hands the release of a
 * trip record on to the trip chains. The queries walk the vehicle inputs or compositions afresh on
 * each call and store no result here. Where a network, record, flow or type is null, it
 * contributes nothing to the answer.
 */
#include "demand/demand.h"

#include "demand/trip_chain.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/vehicle_input_sim_data.h"
#include "simdata/vehicle_input_sim_data_handler.h"

#include <cstdint>

namespace zolvan::demand {
namespace {

// Equipment flags of a vehicle type.
constexpr uint32_t kEquipmentC2XCar = 32;
constexpr uint32_t kEquipmentC2XRoadSideUnit = 64;

}  // namespace

void releaseTripRecord(TFahrtkette*& trip) { TripChain_Release(trip); }

bool tripContinuesAfterParking(const TFahrtkette* trip) {
  // A set keepParked decides alone, and the next trip is looked up only without it. A null trip
  // gives false.
  return trip && (trip->keepParked || trip->trip(trip->nextTrip) != nullptr);
}

double SumPendingInputVehicles(const CNetwork& network) {
  double sum = 0.0;
  for (const CVehicleInput& input : network.GetManager<CVehicleInput>())
    if (const simdata::VehicleInputSimData* record = simdata::GetVehicleInputSimData(input))
      sum += record->arrivals.pendingCount;
  return sum;
}

bool LinkHasVehicleInput(const CLink& link) {
  const auto* network = dynamic_cast<const CNetwork*>(link.GetNetwork());
  // A link whose network is not a CNetwork counts as having no input.
  if (!network) return false;
  for (const CVehicleInput& input : network->GetManager<CVehicleInput>())
    if (input.GetLink() == &link) return true;
  return false;
}

bool AnyVehicleCompositionHasC2XEquipment() {
  const CNetwork* network = GetGlobalNetwork();
  if (!network) return false;
  for (const CVehicleComposition& composition : network->GetManager<CVehicleComposition>())
    for (const auto& flow : composition.relFlows) {
      // Null flows and flows without a type are passed over; either flag on one type ends the
      // search.
      const CVehicleType* type = flow ? flow->GetVehicleType() : nullptr;
      if (type && (type->EquipmentIsSet(kEquipmentC2XCar) || type->EquipmentIsSet(kEquipmentC2XRoadSideUnit)))
        return true;
    }
  return false;
}

}  // namespace zolvan::demand
