// The minimum walking speed of a group of pedestrian crossings: the speed a
// pedestrian starting now at the first waiting line needs to reach the far
// end of every crossing before the vehicles there arrive, their margins early.

#include "simdata/crossing_speed.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::kernel {
namespace {

constexpr CrossingClock kClock{.now = 0.0, .period = 3600.0};
constexpr double kTolerance = 1e-9;

CrossingForSpeed crossing(double x0, double x1, double margin, std::vector<CrossingVehicle> vehicles) {
  return {.x0 = x0, .x1 = x1, .margin = margin, .vehicles = std::move(vehicles), .hasMembrane = true};
}

TEST(CrossingSpeed, GroupMinimumSpeeds) {
  struct Row {
    const char* why;
    std::vector<CrossingForSpeed> group;
    double first;   // m/s, the first crossing's minimum speed
    double second;  // m/s, the second crossing's membrane; negative: no second crossing
  };
  const Row rows[] = {
      {"single crossing, 6 m, first vehicle due in 7 s with a margin of 3 s: 6 / 4",
       {crossing(0.0, 6.0, 3.0, {{.frontIn = 7.0, .out = 8.0, .speed = 10.0}})}, 1.5, -1.0},
      {"a further, free crossing in the group: 0.1 m/s more",
       {crossing(0.0, 6.0, 3.0, {{.frontIn = 7.0, .out = 8.0, .speed = 10.0}}), crossing(8.0, 14.0, 3.0, {})},
       1.6, 0.0},
      {"the first vehicle due now: no speed will do",
       {crossing(0.0, 6.0, 3.0, {{.frontIn = 3.0, .out = 4.0, .speed = 10.0}})}, kNoSpeedToPass, -1.0},
      {"due now, the first crossing of several",
       {crossing(0.0, 6.0, 3.0, {{.frontIn = 2.0, .out = 4.0, .speed = 10.0}}), crossing(8.0, 14.0, 3.0, {})},
       kNoSpeedToPass + kGroupSpeedSurcharge, 0.0},
      {"no vehicle and no further crossing", {crossing(0.0, 6.0, 3.0, {})}, 0.0, -1.0},
      {"the second crossing's vehicle comes first: reach its far end (14 m) in 3 s",
       {crossing(0.0, 6.0, 1.0, {{.frontIn = 20.0, .out = 21.0, .speed = 10.0}}),
        crossing(8.0, 14.0, 1.0,
                 {{.frontIn = 4.0, .out = 5.0, .speed = 10.0}, {.frontIn = 5.0, .out = 6.0, .speed = 10.0},
                  {.frontIn = 6.0, .out = 7.0, .speed = 10.0}})},
       14.0 / 3.0 + kGroupSpeedSurcharge, 2.0},
      // The second crossing lists one vehicle, so nothing else is within 75 m:
      // the next one, at 10 m/s, comes no earlier than 7.5 s from now. Waiting
      // behind the listed one (out at 4 s) and crossing its 6 m by 7.5 s is
      // slower than crossing them in the 2 s before it.
      {"after the second crossing's only vehicle, the window until an unlisted one could come",
       {crossing(0.0, 6.0, 0.0, {}),
        crossing(8.0, 14.0, 0.0, {{.frontIn = 2.0, .out = 4.0, .speed = 10.0}})},
       6.0 / 3.5 + kGroupSpeedSurcharge, 3.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<CrossingForSpeed> group = r.group;
    const double v = CrossingGroupMinimumSpeed(group, kClock);
    EXPECT_NEAR(v, r.first, kTolerance);
    EXPECT_NEAR(group[0].minimumSpeed, r.first, kTolerance);
    if (r.second >= 0.0) {
      EXPECT_NEAR(group[1].minimumSpeed, r.second, kTolerance);
    }
  }
}

// Where pedestrians have the right of way they step on only while every
// vehicle can still stop, braking at 3 m/s² (or its own hardest, if gentler)
// with a metre to spare: at 50 km/h (13.9 m/s) that is 33.2 m, a lead of
// 2.4 s; at 30 km/h (8.33 m/s) 12.6 m, 1.5 s.
TEST(CrossingSpeed, PedestriansStepOntoAPriorityCrossingOnlyWhileEveryVehicleCanStop) {
  using V = PriorityCrossingVehicle;
  constexpr double kFifty = 50.0 / 3.6;
  constexpr double kThirty = 30.0 / 3.6;
  struct Row {
    const char* why;
    std::vector<V> vehicles;
    bool mayStepOn;
  };
  const Row rows[] = {
      {"no vehicle", {}, true},
      {"50 km/h, 34 m away: stops",
       {{.toZone = 34.0, .rearPastZone = -41.5, .speed = kFifty, .maxDeceleration = -7.5}},
       true},
      {"50 km/h, 32 m away: could not stop gently",
       {{.toZone = 32.0, .rearPastZone = -39.5, .speed = kFifty, .maxDeceleration = -7.5}},
       false},
      {"30 km/h, 13 m away: stops",
       {{.toZone = 13.0, .rearPastZone = -20.5, .speed = kThirty, .maxDeceleration = -7.5}},
       true},
      {"30 km/h, 12 m away: could not",
       {{.toZone = 12.0, .rearPastZone = -19.5, .speed = kThirty, .maxDeceleration = -7.5}},
       false},
      {"a vehicle that brakes no harder than 2 m/s² needs longer",
       {{.toZone = 18.0, .rearPastZone = -25.5, .speed = kThirty, .maxDeceleration = -2.0}},
       false},
      {"standing before the crossing",
       {{.toZone = 0.2, .rearPastZone = -7.3, .speed = 0.0, .maxDeceleration = -7.5}},
       true},
      {"standing in the zone", {{.toZone = -1.0, .rearPastZone = -6.0, .speed = 0.0, .maxDeceleration = -7.5}}, false},
      {"passing through the zone",
       {{.toZone = -5.0, .rearPastZone = -1.0, .speed = kFifty, .maxDeceleration = -7.5}},
       false},
      {"passed", {{.toZone = -9.0, .rearPastZone = 0.5, .speed = kFifty, .maxDeceleration = -7.5}}, true},
      {"one passed, the next too close",
       {{.toZone = -9.0, .rearPastZone = 0.5, .speed = kFifty, .maxDeceleration = -7.5},
        {.toZone = 20.0, .rearPastZone = -27.5, .speed = kFifty, .maxDeceleration = -7.5}},
       false},
      {"a braking car counts with the braking it would need, not where it would stop",
       {{.toZone = 10.0, .rearPastZone = -17.5, .speed = kThirty, .maxDeceleration = -7.5}},
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(PedestriansMayStepOn(r.vehicles), r.mayStepOn);
  }
}

}  // namespace
}  // namespace zolvan::kernel
