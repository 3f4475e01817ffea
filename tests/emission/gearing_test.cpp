#include "emission/gearing.h"

#include "emission/emission_data.h"
#include "emission/emission_layers.h"
#include "tests/emission/emission_fixture.h"

#include <gtest/gtest.h>

namespace zolvan::emission {
namespace {

constexpr double kRatedKw = 200.0;

TFzSchicht truckLayer(uint32_t transmission, double dragFactor = 1.0) {
  TFzSchicht layer = testing::MakeLayer(LayerCategory::SNF);
  layer.column(8) = transmission;
  layer.column(16) = dragFactor;  // k = 1: drag area 1.6589 m^2 at any weight (e = 0)
  layer.column(17) = 0.0;
  layer.column(47) = 0.01;   // c0
  layer.column(48) = 0.001;  // c1
  return layer;
}

struct PowerRow {
  const char* why;
  uint32_t transmission;
  DrivingState state;
  double power;          // kW
  double relativePower;
  double dragFactor = 1.0;
};

// Hand-worked values of the force balance at the default air density.
TEST(RequiredPower, ForceBalanceAndItsEdges) {
  SetAirDensity(kDefaultAirDensity);
  const PowerRow rows[] = {
      // F_s = F_r = 1962 N, F_a = 99.70 N, P_aux = 1.886 kW: P_wheel 42.123 kW,
      // J = 0.2106 -> eta = 0.8731.
      {"uphill at constant speed", 1, {10.0, 0.0, 10000.0, kRatedKw, 0.02}, 48.2450, 0.241225},
      // At 18 km/h the efficiency polynomial of type 2 has passed its peak
      // (0.6868 at 8.06 km/h) and would fall below zero: it keeps the peak.
      {"accelerating through the converter range", 2, {5.0, 0.5, 10000.0, kRatedKw, 0.0}, 78.4442, 0.392221},
      // Standing: only the auxiliary power 0.01 x 200 x 0.8, no transmission loss.
      {"standing", 1, {0.0, 0.0, 10000.0, kRatedKw, 0.0}, 1.6, 0.008},
      // Braking: no loss; the power goes far below zero, the relative power stops at -0.2.
      {"braking", 1, {10.0, -3.0, 10000.0, kRatedKw, 0.0}, -400.4498, -0.2},
      // Auxiliary power at and above 14 m/s (no mass, no drag, braking: no loss).
      {"auxiliary power at 14 m/s", 1, {14.0, -0.001, 0.0, kRatedKw, 0.0}, 2.0004, 0.010002, 0.0},
      {"auxiliary power above 14 m/s", 1, {14.5, -0.001, 0.0, kRatedKw, 0.0}, 2.0, 0.01, 0.0},
      // No power distribution: load ratio 0 (eta 0.57), relative power 0.
      {"no rated power", 1, {10.0, 0.0, 10000.0, 0.0, 0.0}, 36.1701, 0.0},
  };
  for (const PowerRow& row : rows) {
    SCOPED_TRACE(row.why);
    TEmissionData data;
    const double power = RequiredPower(row.state, truckLayer(row.transmission, row.dragFactor), data);
    EXPECT_NEAR(power, row.power, 1e-3);
    EXPECT_NEAR(data.requiredPower, row.power, 1e-3);
    EXPECT_NEAR(data.relativePower, row.relativePower, 1e-5);
  }
}

TEST(RequiredPower, AboveTheRatedPowerTheRelativePowerIsOneAndThePowerStaysWhole) {
  TEmissionData data;
  const double power = RequiredPower({20.0, 1.0, 20000.0, kRatedKw, 0.0}, truckLayer(1), data);
  EXPECT_GT(power, 2.0 * kRatedKw);
  EXPECT_DOUBLE_EQ(data.relativePower, 1.0);
}

TEST(RequiredPower, OnlyHeavyGoodsLayersHaveAPowerBalance) {
  TEmissionData data;
  data.requiredPower = 7.0;
  data.relativePower = 0.7;
  EXPECT_EQ(RequiredPower({10.0, 1.0, 1500.0, 100.0, 0.0}, testing::MakeLayer(LayerCategory::PKW), data), 0.0);
  EXPECT_EQ(data.requiredPower, 7.0);
  EXPECT_EQ(data.relativePower, 0.7);
}

struct GearRow {
  const char* why;
  double kmh;
  double relativePower;
  bool withRatios;
  int32_t gear;
  double relativeEngineSpeed;
};

TEST(GearAndRevs, LowestGearBelowTheShiftThreshold) {
  TFzSchicht layer = testing::MakeLayer(LayerCategory::PKW, {0.03, 0.017, 0.0115, 0.0085, 0.0068, 0.0058});
  layer.column(40) = 800;   // idle rpm
  layer.column(41) = 6000;  // rated rpm
  SetEmissionLayers({layer});
  const TFzSchicht& sixGears = *GetEmissionLayer(1);
  TFzSchicht noGears = testing::MakeLayer(LayerCategory::PKW);
  noGears.column(41) = 6000;
  const GearRow rows[] = {
      {"20 km/h in first gear", 20.0, 0.0, true, 1, 0.6},
      {"60 km/h: first two gears rev too high", 60.0, 0.0, true, 3, 0.69},
      {"55 km/h at no load shifts to third", 55.0, 0.0, true, 3, 0.6325},
      {"55 km/h at full load stays in second (threshold 1.0)", 55.0, 1.0, true, 2, 0.935},
      {"too fast for every gear: the top gear, revs capped", 200.0, 0.0, true, 6, 1.0},
      {"no gear ratio at all", 50.0, 0.0, false, 0, 0.0},
      {"standing: idle", 0.0, 0.0, true, 0, 800.0 / 6000.0},
  };
  for (const GearRow& row : rows) {
    SCOPED_TRACE(row.why);
    TEmissionData data;
    data.relativePower = row.relativePower;
    GearAndRevs({row.kmh / 3.6, 0.0, 1400.0, 100.0, 0.0}, row.withRatios ? sixGears : noGears, data);
    EXPECT_EQ(data.gear, row.gear);
    EXPECT_NEAR(data.relativeEngineSpeed, row.relativeEngineSpeed, 1e-9);
    const double expectedRevs = row.kmh == 0.0 ? 0.8 : row.relativeEngineSpeed * 6.0;  // thousands of rpm
    EXPECT_NEAR(data.engineSpeed, expectedRevs, 1e-9);
  }
  FreeEmissionLayers();
}

TEST(GearAndRevs, StandingWithoutRatedSpeedHasNoRelativeSpeed) {
  TFzSchicht layer = testing::MakeLayer(LayerCategory::SNF, {0.1});
  layer.column(40) = 600;
  TEmissionData data;
  GearAndRevs({0.0, 0.0, 10000.0, 100.0, 0.0}, layer, data);
  EXPECT_EQ(data.relativeEngineSpeed, 0.0);
  EXPECT_DOUBLE_EQ(data.engineSpeed, 0.6);
}

}  // namespace
}  // namespace zolvan::emission
