#pragma once
// Small builders for the car-following tests: a lane element with its
// vehicle record, standalone (no lane list), and acceleration functions that
// are flat in speed.

#include "kernel/acceleration.h"
#include "kernel/fahrzeug.h"

#include <cstdint>

namespace zolvan::kernel::testing {

// A vehicle (or object) element with its own record. Not copyable: the
// element points to the record.
struct TestVehicle {
  explicit TestVehicle(int32_t kind = kKindCar, double position = 0.0, double speed = 0.0, double length = 4.5)
      : record(1) {
    element.kind = kind;
    element.position = position;
    element.simVehicle = &record;
    element.number = ++counter();
    record.speed = speed;
    record.length = length;
    record.width = 1.8;
    record.driverRandomValues = {0.5, 0.5, 0.5, 0.5};
  }
  TestVehicle(const TestVehicle&) = delete;
  TestVehicle& operator=(const TestVehicle&) = delete;

  static int32_t& counter() {
    static int32_t n = 0;
    return n;
  }

  TSimFahrzeug record;
  TFahrzeug element;
};

// A function of one data point: the same values at every speed.
inline AccelerationFunction flatFunction(double median, double atQ0, double atQ1) {
  return {{0.0, median, atQ0, atQ1}};
}

// Flat functions: maximum acceleration 3.5 (2..5), desired acceleration 2.0
// (1..3), maximum deceleration -7.5 (-7..-8), desired deceleration -2.75 (-2.5..-3).
inline AccelerationFunctions flatFunctions() {
  return {flatFunction(3.5, 2.0, 5.0), flatFunction(2.0, 1.0, 3.0), flatFunction(-7.5, -7.0, -8.0),
          flatFunction(-2.75, -2.5, -3.0)};
}

}  // namespace zolvan::kernel::testing
