/*
 * Gathers a vehicle type's cost coefficients and its driver-model choices, which sit partly in a
 * separate run-time record, into one plain value returned by copy.
 */
#include "kernel/step/vehicle_type_traits.h"

#include "kernel/drivermodel/driver_model.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/vehicle_type_sim_data.h"

namespace zolvan::kernel {

VehicleTypeTraits vehicleTypeTraits(const CVehicleType* type) {
  if (!type) return {};
  VehicleTypeTraits traits;
  traits.externalDriverModel = type->UsesExternalDriverModel();
  if (traits.externalDriverModel) {
    const simdata::CVehicleTypeSimData* record = simdata::GetVehicleTypeSimData(type);
    // A missing record or a missing entry both end as false here, and the costs below are still
    // filled in.
    const CDriverModelEntry* entry = record ? record->GetDriverModel() : nullptr;
    traits.simpleLaneChange = entry && entry->UsesSimpleLaneChange();
  }
  traits.costPerSecond = type->costCoeffTime;
  traits.costPerMetre = type->costCoeffDist;
  traits.costPerLinkCost = type->costCoeffLinkCost;
  return traits;
}

}  // namespace zolvan::kernel
