#pragma once
// Small builders for the car-following tests: a lane element with its
// vehicle record, standalone (no lane list), acceleration functions that
// are flat in speed, and the model parameters the worked examples use.

#include "kernel/following/acceleration.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/driving_behavior.h"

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

// W74: ax 2 m, bx additive 2 and multiplicative 3; look-ahead 250 m.
inline void setW74Example(CDrivingBehavior& b) {
  b.W74ax = 2.0;
  b.W74bxAdd = 2.0;
  b.W74bxMult = 3.0;
  b.LookAheadDistMax = 250.0;
}

// W99 cc0 to cc7 as in the worked examples; look-ahead 250 m.
inline void setW99Example(CDrivingBehavior& b) {
  b.W99cc0 = 1.5;
  b.W99cc1 = 0.9;
  b.W99cc2 = 4.0;
  b.W99cc3 = -8.0;
  b.W99cc4 = -0.35;
  b.W99cc5 = 0.35;
  b.W99cc6 = 11.44;
  b.W99cc7 = 0.25;
  b.LookAheadDistMax = 250.0;
}

}  // namespace zolvan::kernel::testing
