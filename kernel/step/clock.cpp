/*
 * Starts the clock of a run by setting the step length, then time zero, then the kernel's
 * vehicle-time accumulator.
 */
#include "kernel/step/clock.h"

#include "simdata/movement_services.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

namespace zolvan::run {
namespace {

constexpr double kVehicleSecondsUnset = -1.0;  // the accumulator before the first step of a run

}  // namespace

uint32_t InitSimulationClock(uint32_t resolution) {
  const uint32_t used = UpdateTimeStepLength(resolution);
  SetSimulationSecond(0.0);
  kernel::setVehicleSeconds(kVehicleSecondsUnset);
  return used;
}

uint32_t InitSimulationClock() {
  const CNetwork* network = GetGlobalNetwork();
  const uint32_t resolution = network ? network->GetSimulation().simRes : 0;
  InitSimulationClock(resolution);
  // Hands back the resolution as read, so 0 still reaches the caller although the clock runs with
  // a usable step.
  return resolution;
}

}  // namespace zolvan::run
