#include "kernel/following/interaction_pending.h"

#include "kernel/records/fahrzeug.h"
#include "kernel/records/task_specific_data.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_type.h"

namespace zolvan::kernel {

void DriverModelExchange(TFahrzeug&, NeighbourLists&, const CDrivingBehavior&, TaskSpecificData&) {
  // Pending: the per-vehicle exchange with driver-model libraries
}

}  // namespace zolvan::kernel
