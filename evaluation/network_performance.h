#pragma once
// Network performance: per time interval and vehicle class, what all
// vehicles of the network did: how many were in it (in the current step)
// and how many left it, the distance they travelled, their travel time,
// delay, standstill delay and stops, with the averages per vehicle and the
// average speed; and, for the whole network, the delay and number of the
// vehicles that wait to enter it.

#include <cstdint>

class CNetwork;

namespace zolvan::evaluation {

// Object number of the network's results in the result store.
inline constexpr uint32_t kNetworkPerformanceObject = 1;

// Result attributes in the result store.
inline constexpr const char* kNetVehiclesActive = "VehiclesActive";    // in the network in the current step
inline constexpr const char* kNetVehiclesArrived = "VehiclesArrived";  // left the network
inline constexpr const char* kNetDistanceTotal = "DistanceTotal";      // m
inline constexpr const char* kNetTravelTimeTotal = "TravelTimeTotal";  // s
inline constexpr const char* kNetDelayTotal = "DelayTotal";            // s
inline constexpr const char* kNetDelayStoppedTotal = "DelayStoppedTotal";  // s
inline constexpr const char* kNetStopsTotal = "StopsTotal";
inline constexpr const char* kNetDelayAverage = "DelayAverage";        // s per vehicle
inline constexpr const char* kNetDelayStoppedAverage = "DelayStoppedAverage";  // s per vehicle
inline constexpr const char* kNetStopsAverage = "StopsAverage";        // per vehicle
inline constexpr const char* kNetSpeedAverage = "SpeedAverage";        // km/h
// Network values, kept under the class of all vehicle types.
inline constexpr const char* kNetDelayLatent = "DelayLatent";  // s
inline constexpr const char* kNetDemandLatent = "DemandLatent";
inline constexpr const char* kNetDemandLatentBase = "DemandLatentBase";

// The step that ends at `now` (simulation s) with length `dt` (s): adds the
// movement of every vehicle in the network, or that left it in this step, to
// the results of run `run`, when the network performance is collected and
// the step lies in an interval of its set.
void UpdateNetworkPerformance(const CNetwork& network, uint32_t run, double now, double dt);

}  // namespace zolvan::evaluation
