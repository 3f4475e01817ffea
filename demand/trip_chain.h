#pragma once
// The trip chains of the demand's vehicles: how a chain is made, filled and
// given back to the reserve of chains. The chain itself is a vehicle's
// run-time data (simdata/trip_chain_record.h).

#include "simdata/trip_chain_record.h"

#include <cstddef>
#include <cstdint>

namespace zolvan::demand {

// A chain from the reserve (or a new one) for vehicle `vehicleNumber` (0: an
// automatic number) of type `vehicleType` starting in `originZone`, holding
// only its empty first trip, with every cursor on that trip. Null after an
// out-of-memory report.
TFahrtkette* TripChain_Create(int32_t vehicleNumber, uint32_t vehicleType, uint32_t originZone, bool keepParked);

// Appends a trip; returns it (valid until the next append to the chain).
// Null for a null chain or after an out-of-memory report.
TFahrt* TripChain_AppendTrip(TFahrtkette* chain, double departureTime, uint32_t destinationZone, bool hasCoordinates,
                             double destinationX, double destinationY, uint32_t furtherNumber,
                             uint32_t minimumDwellTime);

// Gives the chain back to the reserve and sets `chain` to null; nothing for
// null. Only chains of TripChain_Create may be given back.
void TripChain_Release(TFahrtkette*& chain);

// Frees every chain of the reserve (the network's memory is released).
void TripChain_FreePools();
// Chains waiting in the reserve.
std::size_t TripChain_PooledCount();

// x to the integer power n by repeated squaring; 1/x^-n for negative n.
double IntegerPower(double x, int32_t n);

}  // namespace zolvan::demand
