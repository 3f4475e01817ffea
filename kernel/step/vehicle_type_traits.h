#pragma once
// What movement and transfer read of a vehicle type: its own values and the
// answer its driver-model library gave at run start.

class CVehicleType;

namespace zolvan::kernel {

struct VehicleTypeTraits {
  bool externalDriverModel = false;  // driven by an external driver-model library
  bool simpleLaneChange = false;     // that library uses the simple lane change
  double costPerSecond = 0.0;        // cost coefficient per s of travel
  double costPerMetre = 0.0;         // cost coefficient per m of travel
  double costPerLinkCost = 0.0;      // cost coefficient per unit of link cost
};
// The traits of `type`, read from the type; a null type gives the built-in
// model and no costs. Whether an external model uses the simple lane change
// is the answer its library gave at run start, kept with the type's run-time
// record (false outside a run).
VehicleTypeTraits vehicleTypeTraits(const CVehicleType* type);

}  // namespace zolvan::kernel
