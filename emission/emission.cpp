#include "emission/emission.h"

namespace zolvan::emission {

bool IsEmissionCalculationActive() {
  // Pending: emission layers and the external emission model
  return false;
}

void BerechneEmission() {
  // Pending: the emission calculation
}

TEmissionData* CreateEmissionData() {
  // Pending: the emission block of a vehicle
  return nullptr;
}

void FreeEmissionData(TEmissionData*& data) { data = nullptr; }

}  // namespace zolvan::emission
