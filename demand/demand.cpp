#include "demand/demand.h"

namespace zolvan::demand {

void FahrzeugeUnparkenAll() {}

void releaseTripRecord(TFahrtkette*& trip) { trip = nullptr; }

bool tripContinuesAfterParking(const TFahrtkette*) { return false; }

}  // namespace zolvan::demand
