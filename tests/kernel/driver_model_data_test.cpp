#include "kernel/drivermodel/driver_model_data.h"

#include "car_following_fixture.h"
#include "kernel/drivermodel/driver_model_exchange.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/step/signal_heads.h"
#include "platform/netmodel/poly_line_segment_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace zolvan::kernel {
namespace {

TEST(DriverModelData, SignalStatesAreSentInTheLibrarysNumbering) {
  struct Row {
    const char* why;
    int32_t state;
    int32_t code;
  };
  const Row rows[] = {
      {"red", kSignalStateRed, 1},
      {"amber", kSignalStateAmber, 2},
      {"green", kSignalStateGreen, 3},
      {"red-amber is 4, not 2", kSignalStateRedAmber, 4},
      {"flashing amber is 5", kSignalStateFlashingAmber, 5},
      {"off is 6", kSignalStateOff, 6},
      {"undefined is unknown to the library", kSignalStateUndefined, 0},
      {"flashing green is unknown to the library", kSignalStateFlashingGreen, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(SignalStateCode(r.state), r.code);
  }
}

TEST(DriverModelData, VehicleKindsAreTheirCategories) {
  for (int32_t kind = kKindCar; kind <= kKindBike; ++kind) EXPECT_EQ(driver_model_category(kind), kind);
}

CPolyLineSegmentList line(const std::vector<CWorldPoint>& points) {
  CPolyLineSegmentList l;
  l.points = points;
  return l;
}

// Without a route to follow, a vehicle bound for a stop or a parking lot is
// steered towards its desired lane one lane at a time.
TEST(DriverModelPreferredLane, TowardsTheDesiredLaneWithoutARoute) {
  struct Row {
    const char* why;
    int32_t desiredLane;
    int32_t relative, use;
  };
  const Row rows[] = {
      {"desired lane two to the left", 4, 1, 1},
      {"desired lane to the right", 1, -1, 1},
      {"on the desired lane", 2, 0, 1},
      {"no desired lane", kNoDesiredLane, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testing::TestVehicle v{kKindBus, 100.0};
    v.element.laneNumber = 2;
    v.record.desiredLane = r.desiredLane;
    const PreferredLane preferred = PreferredLaneOf(v.element, 4);
    EXPECT_EQ(preferred.relative, r.relative);
    EXPECT_EQ(preferred.use, r.use);
  }
}

TEST(RoadGeometry, VertexRadiusRoundsTheCornerBetweenBothLegs) {
  struct Row {
    const char* why;
    std::vector<CWorldPoint> points;
    std::size_t vertex;
    double radius;  // m
    double touch;   // m from the vertex
  };
  const Row rows[] = {
      // A right angle with legs of 20 and 40 m: the arc touches both at
      // 10 m (half the shorter) and has the radius 10 / tan(45°) = 10 m.
      {"right angle", {{0, 0}, {20, 0}, {20, 40}}, 1, 10.0, 10.0},
      // Turning by 60°: radius 10 / tan(30°).
      {"gentler bend, larger radius", {{0, 0}, {20, 0}, {40, 34.641016151377544}}, 1, 17.320508075688775, 10.0},
      {"straight on", {{0, 0}, {20, 0}, {60, 0}}, 1, kNoCurveRadiusM, 10.0},
      {"a first vertex has no corner", {{0, 0}, {20, 0}, {20, 40}}, 0, kNoCurveRadiusM, 0.0},
      {"a very short leg lets the longer one decide", {{0, 0}, {0.05, 0}, {0.05, 40}}, 1, 20.0, 20.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    double touch = -1.0;
    EXPECT_NEAR(VertexRadius(line(r.points), r.vertex, touch), r.radius, 1e-9);
    EXPECT_NEAR(touch, r.touch, 1e-9);
  }
}

}  // namespace
}  // namespace zolvan::kernel
