#pragma once
// The acceleration limits of a vehicle: what its vehicle type and driver allow
// at a speed. A vehicle type has four functions of speed (maximum and desired
// acceleration, maximum and desired deceleration), each a table of data points
// keyed by speed in km/h with a median value and a spread; the driver's random
// values pick the vehicle's own curve within the spread. Decelerations are
// negative numbers. All results are m/s².
//
// The limits read nothing from the network model themselves: the caller looks
// up a vehicle's `DriverLimits` once per vehicle and step (driverLimitsOf) and
// passes it to every limit it asks for.

#include "simdata/acceleration_functions.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;

// The data point at or below `speedMps` and the one above it; a speed below
// the first point gives (null, first), above the last (last, null), an empty
// function (null, null).
std::pair<const AccelerationDataPoint*, const AccelerationDataPoint*> FindAccelerationDataPoints(
    std::span<const AccelerationDataPoint> points, double speedMps);

// The function's value (m/s²) at `speedMps` for the driver quantile `q` in
// [0, 1]: the three values are interpolated linearly in speed between the
// bracketing points (the end point holds outside the range), then
// median + (value at 0 - median) x 2 (0.5 - q) for q < 0.5, else
// median + (value at 1 - median) x 2 (q - 0.5). An empty function gives 0.
double AccelerationFunctionValue(std::span<const AccelerationDataPoint> points, double speedMps, double q);

// What the limits of one vehicle read outside its record, looked up once per
// vehicle and step.
struct DriverLimits {
  const AccelerationFunctions* functions = nullptr;  // of the vehicle's type; null is an internal error
  double grade = 0.0;  // gradient under the vehicle as a fraction (0.05 = 5 % uphill)
  bool w99 = false;    // the behaviour of its link for its type uses W99
};

// The limits of `vehicle` in this step: its type's functions (from the type's
// run-time record), the gradient at its position and whether `behavior` (the
// behaviour of its link for its type; null counts as W74) is W99.
DriverLimits driverLimitsOf(const TFahrzeug& vehicle, const CDrivingBehavior* behavior);

// Speed value that stands for the vehicle's current speed in bMaximal.
inline constexpr double kCurrentSpeed = -42.0;

// Each operation reports an internal error when the vehicle has no record or
// `limits` has no functions, and then goes on (an empty function gives 0).

// Maximum acceleration at `speed` (m/s, or kCurrentSpeed): the smaller of the
// maximum acceleration less the gradient part and the desired acceleration,
// both for the driver quantile (for an HGV from its power-to-weight value).
// With `force` false and kCurrentSpeed the record's cache is returned as it
// is; with `force` true the result is stored in the cache.
double bMaximal(TFahrzeug& vehicle, const DriverLimits& limits, double speed, bool force);
// Normal acceleration at the current speed; refreshes the bMaximal cache.
double bNormal(TFahrzeug& vehicle, const DriverLimits& limits);
// Maximum deceleration (negative); with `force` recomputed into the record's
// cache, else the cache.
double bMinimal(TFahrzeug& vehicle, const DriverLimits& limits, bool force);
// Desired deceleration (negative, at most -0.001, at least the cached maximum deceleration).
double wunsch_verzoegerung(const TFahrzeug& vehicle, const DriverLimits& limits);
// Deceleration accepted for a lane change towards an emergency stop.
double max_verz_spw_nothalt(const TFahrzeug& vehicle, const DriverLimits& limits);
// Deceleration accepted for cooperative braking.
double max_verz_koop(const TFahrzeug& vehicle, const DriverLimits& limits);
// The same for a vehicle that another vehicle's task asks about: the value
// is worked out without the vehicle's memo, which only its own task may use.
double CooperativeDecelerationOfOther(const TFahrzeug& vehicle, const DriverLimits& limits);
// Acceleration of free driving from `speed` towards `targetSpeed` (m/s).
double B_Frei(TFahrzeug& vehicle, const DriverLimits& limits, double speed, double targetSpeed);
// Tolerance (m/s) around the desired speed: min(1.4 - 0.75 z2, 0.5 v).
double VWunschToleranz(const TFahrzeug& vehicle);

}  // namespace zolvan::kernel
