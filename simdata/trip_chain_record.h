#pragma once
// The trip chain of a vehicle of the demand ("Fahrtkette"): the trips it
// drives one after the other, parking in a lot between two of them. The
// vehicle's run-time record points at it and the run-time data read it;
// demand/ makes, fills and pools the chains (demand/trip_chain.h).
//
// A chain starts with one empty trip (all fields 0) standing for the lot the
// vehicle starts in; the trips it drives follow. The trips are held in the
// chain's own vector, so a pooled chain keeps its room for the next vehicle.

#include <cstddef>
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

}  // namespace zolvan::demand
