/*
 * Checks the sideways distance a driver needs at a given speed and, the other way round, the
 * highest speed a given gap allows. Both tests walk a table of rows and build the behavior from
 * its distances at 0 and 50 km/h.
 */
#include "kernel/following/behavior.h"

#include "car_following_fixture.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/driving_behavior.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

CDrivingBehavior lateral(double at0, double at50) {
  CDrivingBehavior b;
  b.lateralMinDist0 = at0;
  b.lateralMinDist50 = at50;
  return b;
}

TEST(LateralMinimumDistance, InterpolatedInSpeedAndScaledByTheDriver) {
  const CDrivingBehavior b = lateral(0.5, 1.0);
  struct Row {
    const char* why;
    double speedKmh, z1, expected;
  };
  const Row rows[] = {
      {"standing, z1 0.5: the distance at 0 km/h", 0.0, 0.5, 0.5},
      {"50 km/h: the second distance", 50.0, 0.5, 1.0},
      {"100 km/h continues beyond: d0 + 2 (d50 - d0)", 100.0, 0.5, 1.5},
      {"100 km/h, z1 1.0: x 1.5", 100.0, 1.0, 2.25},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle a(kKindCar, 0.0, r.speedKmh / 3.6);
    // The driver's random value scales the distance: 0.5 leaves it as it is, 1.0 makes 1.5 m into
    // 2.25 m.
    a.record.driverRandomValues[0] = r.z1;
    TestVehicle other(kKindBike, 0.0, 0.0);
    EXPECT_NEAR(GetYMinDistance(a.element, other.element, b), r.expected, 1e-9);
  }
}

TEST(LateralMinimumDistance, HighestPassingSpeed) {
  struct Row {
    const char* why;
    double at0, at50, gap, z, expected;
  };
  // The first two rows bracket the tolerance: a gap 0.5 mm short of 1 m still passes, one 2 mm
  // short does not. In the last, 1.125 / 1.5 = 0.75 m, half-way from 0.5 to 1.0, hence 25 km/h.
  const Row rows[] = {
      {"distance not growing, gap just enough", 1.0, 1.0, 0.9995, 0.5, kAnySpeed},
      {"distance not growing, gap short", 1.0, 1.0, 0.998, 0.5, 0.0},
      {"gap below the standing distance", 0.5, 1.0, 0.4, 0.5, 0.0},
      {"gap half-way: 25 km/h", 0.5, 1.0, 0.75, 0.5, 25.0 / 3.6},
      {"a careful driver (z 1) needs more", 0.5, 1.0, 1.125, 1.0, 25.0 / 3.6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_NEAR(GetMaxPassingSpeed(r.gap, nullptr, lateral(r.at0, r.at50), r.z), r.expected, 1e-9);
  }
}

}  // namespace
}  // namespace zolvan::kernel
