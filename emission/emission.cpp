#include "emission/emission.h"

namespace zolvan::emission {

bool IsEmissionCalculationActive() { return false; }
void BerechneEmission() {}
TEmissionData* CreateEmissionData() { return nullptr; }
void FreeEmissionData(TEmissionData*& data) { data = nullptr; }

}  // namespace zolvan::emission
