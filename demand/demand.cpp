#include "demand/demand.h"

class CVehicleInput;

namespace zolvan::demand {

template <>
void calculateTimeGaps<CVehicleInput>() {}

void FahrzeugeUnparkenAll() {}

void releaseTripRecord(TFahrtkette*& trip) { trip = nullptr; }

bool tripContinuesAfterParking(const TFahrtkette*) { return false; }

}  // namespace zolvan::demand
