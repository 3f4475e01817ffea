// Scenario: one lane with the default W99 behaviour, vehicles inserted at the
// upstream end whenever the insertion distance allows it (saturation). The
// flow measured at a cross-section downstream is printed; it is the capacity
// of a lane under these settings, not a value the test holds it to.

#include "tests/kernel/corridor_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace zolvan::kernel {
namespace {

using corridortest::CorridorRun;

constexpr double kLinkM = 1500.0;
constexpr double kDesiredSpeed = 50.0 / 3.6;  // m/s
constexpr double kCrossSectionM = 1000.0;
constexpr int kStepsPerSecond = 10;
constexpr int kWarmUpS = 180;
constexpr int kMeasureS = 900;
constexpr double kSecondsPerHour = 3600.0;

// The room a new vehicle needs to its leader: 3.5 sqrt(v) + 2 z1 + the
// leader's length + 1 m.
double insertionRoom(double speed, const TFahrzeug& leader) {
  return 3.5 * std::sqrt(speed) + 2.0 * 0.5 + leader.simVehicle->length + 1.0;
}

void insertAtSaturation(CorridorRun& run) {
  const auto cars = run.vehicles();
  if (cars.empty()) {
    run.addCar(0.0, kDesiredSpeed, kDesiredSpeed);
    return;
  }
  const TFahrzeug& last = *cars.front();
  const double speed = std::min(kDesiredSpeed, last.simVehicle->speed);
  if (last.position >= insertionRoom(speed, last)) run.addCar(0.0, speed, kDesiredSpeed);
}

TEST(CarFollowingScenario, SaturationFlowOfOneLaneW99) {
  CorridorRun run(CarFollowingModelTypeW99, kLinkM);
  ASSERT_TRUE(run.built);
  std::unordered_map<int32_t, double> lastPosition;
  int crossed = 0;
  int collisions = 0;
  for (int step = 0; step < (kWarmUpS + kMeasureS) * kStepsPerSecond; ++step) {
    insertAtSaturation(run);
    run.steps(1);
    const bool measuring = step >= kWarmUpS * kStepsPerSecond;
    const auto cars = run.vehicles();
    for (std::size_t i = 0; i < cars.size(); ++i) {
      const TFahrzeug* car = cars[i];
      auto it = lastPosition.find(car->number);
      if (measuring && it != lastPosition.end() && it->second < kCrossSectionM && car->position >= kCrossSectionM)
        ++crossed;
      lastPosition[car->number] = car->position;
      if (i + 1 < cars.size() && corridortest::netGap(*car, *cars[i + 1]) < 0.0) ++collisions;
    }
  }
  const double flow = crossed * kSecondsPerHour / kMeasureS;
  std::printf("[ SCENARIO ] one lane, W99 defaults, 50 km/h, saturation: %d vehicles in %d s = %.0f veh/h\n", crossed,
              kMeasureS, flow);
  EXPECT_EQ(collisions, 0);
  EXPECT_GT(crossed, 0);
}

}  // namespace
}  // namespace zolvan::kernel
