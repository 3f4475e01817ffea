#pragma once
// The acceleration and deceleration functions of a vehicle type as its
// run-time record keeps them (CVehicleTypeSimData): four tables of data
// points keyed by speed, with a median value and a spread. Reading a
// vehicle's limits from them is the kernel's (kernel/following/acceleration.h).

#include <vector>

namespace zolvan::kernel {

// One data point of an acceleration or deceleration function.
struct AccelerationDataPoint {
  double speedKmh = 0.0;    // km/h; the points of a function are sorted by it
  double median = 0.0;      // m/s², value for the driver quantile 0.5
  double atQuantile0 = 0.0; // m/s², value for quantile 0
  double atQuantile1 = 0.0; // m/s², value for quantile 1
};

using AccelerationFunction = std::vector<AccelerationDataPoint>;

// The four functions of one vehicle type.
struct AccelerationFunctions {
  AccelerationFunction maxAcceleration;
  AccelerationFunction desiredAcceleration;
  AccelerationFunction maxDeceleration;
  AccelerationFunction desiredDeceleration;
};

}  // namespace zolvan::kernel
