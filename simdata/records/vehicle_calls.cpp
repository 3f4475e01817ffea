/*
 * Keeps one process-wide table of calls, replaced as a whole by the setter.
 */
#include "simdata/records/vehicle_calls.h"

namespace zolvan::kernel {
namespace {

VehicleCalls gCalls;

}  // namespace

void SetVehicleCalls(const VehicleCalls& calls) { gCalls = calls; }

const VehicleCalls& GetVehicleCalls() { return gCalls; }

}  // namespace zolvan::kernel
