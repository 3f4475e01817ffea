#pragma once
// The trip chain of a vehicle of the demand ("Fahrtkette"): the trips it
// drives one after the other, parking in a lot between two of them, and the
// reserve of chains that vehicles take and give back.
//
// A chain starts with one empty trip (all fields 0) standing for the lot the
// vehicle starts in; the trips it drives follow. The trips are held in the
// chain's own vector, so a pooled chain keeps its room for the next vehicle.

#include <cstdint>
#include <vector>

namespace zolvan::demand {

// One trip ("Fahrt").
struct TFahrt {
  double departureTime = 0.0;      // simulation s
  uint32_t destinationZone = 0;    // 0: none
  uint32_t minimumDwellTime = 0;   // s the vehicle stays parked at least after arriving with this trip
  // The destination point, where the trip names one (world coordinates, m).
  bool hasCoordinates = false;
  double destinationX = 0.0;
  double destinationY = 0.0;
  uint32_t furtherNumber = 0;      // carried with the trip as given
};

inline constexpr int32_t kNoTrip = -1;

struct TFahrtkette {
  int32_t vehicleNumber = 0;  // 0: an automatic number
  std::vector<TFahrt> trips;
  double arrivalTime = 0.0;            // simulation s, at the current lot
  double accumulatedParkingTime = 0.0; // s
  bool keepParked = false;             // the vehicle stays in its last lot at the chain's end
  // Indices into `trips`; kNoTrip: none.
  int32_t lastTrip = kNoTrip;     // brought the vehicle to its lot
  int32_t currentTrip = kNoTrip;  // being driven; none while parked
  int32_t nextTrip = kNoTrip;
  uint32_t vehicleType = 0;  // number
  uint32_t originZone = 0;   // the zone the vehicle starts in

  TFahrt* trip(int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < trips.size() ? &trips[static_cast<std::size_t>(index)] : nullptr;
  }
  const TFahrt* trip(int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < trips.size() ? &trips[static_cast<std::size_t>(index)] : nullptr;
  }
};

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
