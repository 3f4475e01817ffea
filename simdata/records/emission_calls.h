#pragma once
// The emission calculation as the kernel sees it: the few calls by which a
// vehicle's life and the time step reach it. The kernel owns this seam, so it
// includes nothing of emission/; the emission calculation fills it in
// (emission::RegisterWithKernel) as soon as it can have anything to compute:
// a layer table read or set, an external model bound, or a run's emission
// start. Until then every call is null and the calculation counts as off,
// as it is without layers and without a model.

#include <cstdint>

namespace zolvan::emission {
struct TEmissionData;
}

namespace zolvan::kernel {

struct EmissionCalls {
  bool (*isActive)() = nullptr;                                  // whether the calculation runs
  void (*computeStep)() = nullptr;                               // the emission sub-step of a time step
  emission::TEmissionData* (*createData)() = nullptr;            // a vehicle's block; null when out of memory
  void (*deleteData)(emission::TEmissionData*& data) = nullptr;  // frees a block and sets it null
  void (*releaseVehicle)(int32_t vehicleNumber, uint32_t vehicleTypeNumber) = nullptr;  // the model forgets it
};

// Set once the calculation can be on; the same calls every time.
void SetEmissionCalls(const EmissionCalls& calls);
// All null until set.
const EmissionCalls& GetEmissionCalls();

// Whether the emission calculation runs: false until the calls are set.
inline bool IsEmissionCalculationActive() {
  const EmissionCalls& calls = GetEmissionCalls();
  return calls.isActive != nullptr && calls.isActive();
}

// Frees a vehicle's emission block, if it has one.
inline void DeleteEmissionData(emission::TEmissionData*& data) {
  if (data != nullptr && GetEmissionCalls().deleteData != nullptr) GetEmissionCalls().deleteData(data);
}

}  // namespace zolvan::kernel
