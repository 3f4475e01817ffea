/*
 * Fills the caller's printf pattern with the clock time and the vehicle's data in a fixed local
 * buffer, which truncates longer texts, and hands the result to the runtime-warning writer.
 */
#include "kernel/following/car_following_warning.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_sim_data.h"

#include <cstdio>

namespace zolvan::kernel {

void writeVehicleWarning(const char* format, const TFahrzeug& vehicle) {
  constexpr std::size_t kTextSize = 512;
  // Stays 0 when the vehicle has no lane or its lane leads to no link, so the warning is still
  // written.
  unsigned long linkNumber = 0;
  if (vehicle.lane && vehicle.lane->GetLane() && vehicle.lane->GetLane()->GetLink()) {
    linkNumber = vehicle.lane->GetLane()->GetLink()->GetNo();
  }
  char text[kTextSize];
  std::snprintf(text, sizeof text, format, run::SimulationSecond(), static_cast<long>(vehicle.number), linkNumber,
                vehicle.position);
  writeRuntimeWarningText(text);
}

}  // namespace zolvan::kernel
