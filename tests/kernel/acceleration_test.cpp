/*
 * Checks the accelerations and decelerations a driver may use, from the tabulated functions up to
 * the limits built on them. AccelerationFunctionValue is the base: it reads a function at a speed
 * and a quantile, and bMaximal, bMinimal and the others choose the function and the quantile and
 * then bound the result. Speeds are handed over in m/s while the functions' points are in km/h,
 * hence the divisions by 3.6. The vehicle's record carries state between calls: bMaximal and
 * bMinimal store their results in its caches, and wunsch_verzoegerung takes its bound from the one
 * bMinimal fills, so some tests set that cache by hand.
 */
#include "kernel/following/acceleration.h"

#include "car_following_fixture.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zolvan::kernel {
namespace {

using testing::flatFunction;
using testing::flatFunctions;
using testing::TestVehicle;

// Points at 0, 50 and 100 km/h.
const AccelerationFunction kRising = {{0.0, 1.0, 0.0, 2.0}, {50.0, 2.0, 1.0, 4.0}, {100.0, 4.0, 2.0, 8.0}};

TEST(AccelerationFunctionValue, InterpolatesInKmhAndSpreadsByQuantile) {
  struct Row {
    const char* why;
    double speedMps, q, expected;
  };
  // The last row mixes both steps: 75 km/h lies midway between the points at 50 and 100, which
  // gives a median of 3 and an upper value of 6, and quantile 0.75 lies midway between those two,
  // so 4.5.
  const Row rows[] = {
      {"below the first point: the first point's values", -1.0, 0.5, 1.0},
      {"exactly on a point: weight 0 from that point", 50.0 / 3.6, 0.5, 2.0},
      {"half-way in km/h", 25.0 / 3.6, 0.5, 1.5},
      {"above the last point: no extrapolation", 200.0 / 3.6, 0.5, 4.0},
      {"quantile 0 takes the lower value", 50.0 / 3.6, 0.0, 1.0},
      {"quantile 1 takes the upper value", 50.0 / 3.6, 1.0, 4.0},
      {"quantile 0.25 half-way to the lower value", 50.0 / 3.6, 0.25, 1.5},
      {"quantile 0.75 half-way to the upper value", 75.0 / 3.6, 0.75, (3.0 + 6.0) / 2.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_NEAR(AccelerationFunctionValue(kRising, r.speedMps, r.q), r.expected, 1e-9);
  }
  EXPECT_EQ(AccelerationFunctionValue({}, 10.0, 0.5), 0.0);
}

// The results are addresses within the function passed in, so they are good only as long as it
// lives. Above the last point there is no upper neighbour, and an empty function has neither.
TEST(AccelerationFunctionValue, FindsTheBracketingPoints) {
  auto [below, above] = FindAccelerationDataPoints(kRising, 70.0 / 3.6);
  EXPECT_EQ(below, &kRising[1]);
  EXPECT_EQ(above, &kRising[2]);
  std::tie(below, above) = FindAccelerationDataPoints(kRising, 150.0 / 3.6);
  EXPECT_EQ(below, &kRising[2]);
  EXPECT_EQ(above, nullptr);
  std::tie(below, above) = FindAccelerationDataPoints({}, 1.0);
  EXPECT_EQ(below, nullptr);
  EXPECT_EQ(above, nullptr);
}

// The functions are flat over speed, so in these tests the results depend on quantile, slope and
// caches alone. `limits` points at the fixture's own functions, on level road and with W74; a test
// that needs others builds its own DriverLimits.
class AccelerationLimits : public ::testing::Test {
 protected:
  AccelerationFunctions functions = flatFunctions();
  DriverLimits limits{&functions, 0.0, false};
};

// For an HGV the quantile comes from the power-to-weight ratio, linear between 7 and 30 and held
// at 0 and 1 outside: (18.5 - 7) / (30 - 7) = 0.5.
TEST_F(AccelerationLimits, MaximumAccelerationUsesTheHgvPowerToWeightQuantile) {
  struct Row {
    const char* why;
    double powerToWeight, expected;
  };
  // min(desired, maximum): desired 1..2..3 is the smaller everywhere.
  const Row rows[] = {
      {"7 and below: quantile 0", 5.0, 1.0},
      {"30 and above: quantile 1", 40.0, 3.0},
      {"18.5: quantile 0.5", 18.5, 2.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle hgv(kKindHgv, 0.0, 10.0);
    hgv.record.powerToWeight = r.powerToWeight;
    // With quantile 0 each row would give 1.0, so the results 2.0 and 3.0 show that this value is
    // left out.
    hgv.record.driverRandomValues[2] = 0.0;  // z3 is not used for an HGV
    EXPECT_NEAR(bMaximal(hgv.element, limits, kCurrentSpeed, true), r.expected, 1e-9);
  }
}

// At kCurrentSpeed without force the stored value is returned unchecked; an explicit speed is
// worked out anew. Only force makes an explicit speed overwrite the cache, so a caller can ask
// about another speed without spoiling the value for the current one.
TEST_F(AccelerationLimits, MaximumAccelerationCacheAndGradient) {
  TestVehicle car(kKindCar, 0.0, 10.0);
  car.record.maxAccelerationCache = 0.123;
  EXPECT_EQ(bMaximal(car.element, limits, kCurrentSpeed, false), 0.123) << "the cache, even if stale";
  EXPECT_NEAR(bMaximal(car.element, limits, 5.0, false), 2.0, 1e-9);
  EXPECT_EQ(car.record.maxAccelerationCache, 0.123) << "an explicit speed without force leaves the cache";

  AccelerationFunctions steep{flatFunction(1.0, 1.0, 1.0), flatFunction(9.0, 9.0, 9.0), flatFunction(-7.0, -7.0, -7.0),
                              flatFunction(-2.0, -2.0, -2.0)};
  DriverLimits uphill{&steep, 0.05, false};
  EXPECT_NEAR(bMaximal(car.element, uphill, 5.0, true), 0.5, 1e-9) << "5 % uphill takes 0.5 m/s²";
  EXPECT_NEAR(car.record.maxAccelerationCache, 0.5, 1e-9) << "force stores also for an explicit speed";
  // The slope helps braking as it hinders accelerating: -7.0 becomes -7.5.
  EXPECT_NEAR(bMinimal(car.element, uphill, true), -7.5, 1e-9);
  car.record.maxDecelerationCache = -1.0;
  EXPECT_EQ(bMinimal(car.element, uphill, false), -1.0);
}

TEST_F(AccelerationLimits, DesiredDecelerationIsNegativeAndBoundedByTheMaximum) {
  TestVehicle car(kKindCar, 0.0, 10.0);
  // Stands in for an earlier bMinimal call, which would have filled this cache.
  car.record.maxDecelerationCache = -7.5;
  EXPECT_NEAR(wunsch_verzoegerung(car.element, limits), -2.75, 1e-9);
  AccelerationFunctions positive = functions;
  // A positive desired deceleration would make a braking driver speed up, so the value is held at
  // -0.001 or below. The bound by the maximum comes after that, which is why a cache of 0.0 still
  // gives 0.0 further down.
  positive.desiredDeceleration = testing::flatFunction(0.5, 0.5, 0.5);
  DriverLimits odd{&positive, 0.0, false};
  EXPECT_EQ(wunsch_verzoegerung(car.element, odd), -0.001);
  car.record.maxDecelerationCache = 0.0;
  EXPECT_EQ(wunsch_verzoegerung(car.element, odd), 0.0) << "a larger maximum deceleration wins";
  // The cache is still 0.0 here, yet both give braking values: unlike wunsch_verzoegerung they are
  // not bounded by it. The cooperative one is half the desired deceleration.
  EXPECT_NEAR(max_verz_spw_nothalt(car.element, limits), -2.75, 1e-9);
  EXPECT_NEAR(max_verz_koop(car.element, limits), -1.375, 1e-9);
}

TEST_F(AccelerationLimits, FreeAccelerationTowardsATargetSpeed) {
  TestVehicle car(kKindCar, 0.0, 10.0);
  // Harder than the desired -2.75, so that the W99 row shows the desired deceleration and not this
  // bound.
  car.record.maxDecelerationCache = -7.5;
  struct Row {
    const char* why;
    bool w99;
    double speed, target, expected;
  };
  // For W74 above the target, with z3 = 0.5 and 1 m/s too fast: 0.4 * 0.5 + 0.5 + 0.1 * 1 = 0.8,
  // taken as braking. Below the target the difference counts as an acceleration over one second:
  // 0.5 m/s gives 0.5, while 10 m/s is cut to bMaximal's 2.0.
  const Row rows[] = {
      {"below the target: bounded by the remaining difference", false, 10.0, 10.5, 0.5},
      {"below the target: bounded by bMaximal", false, 10.0, 20.0, 2.0},
      {"at the target: zero", false, 10.0, 10.0, 0.0},
      {"at the target, W99: zero", true, 10.0, 10.0, 0.0},
      {"above, W74: -(0.4 z3 + 0.5 + 0.1 excess)", false, 11.0, 10.0, -0.8},
      {"above, W99: down to the desired deceleration", true, 15.0, 10.0, -2.75},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    DriverLimits l{&functions, 0.0, r.w99};
    EXPECT_NEAR(B_Frei(car.element, l, r.speed, r.target), r.expected, 1e-9);
  }
}

// The limits are remembered in the vehicle's record between questions; each
// input they depend on makes them new: the speed, the driver's quantiles and
// the functions of the vehicle's type.
TEST(AccelerationLimitsRemembered, FollowTheSpeedTheQuantilesAndTheFunctions) {
  const AccelerationFunction falling = {{0.0, -3.0, -4.0, -2.0}, {100.0, -1.0, -2.0, -0.5}};
  AccelerationFunctions first{kRising, kRising, falling, falling};
  AccelerationFunctions second = first;
  // Only the medians move, so the two sets differ little. Quantile 0.8 lies 0.6 of the way from
  // the median to the upper value, so a shift of 0.5 still changes the result by 0.4 * 0.5 = 0.2,
  // enough to show a value kept from the first set.
  for (AccelerationFunction* f : {&second.maxAcceleration, &second.desiredAcceleration})
    for (AccelerationDataPoint& p : *f) p.median += 0.5;
  for (AccelerationFunction* f : {&second.maxDeceleration, &second.desiredDeceleration})
    for (AccelerationDataPoint& p : *f) p.median -= 0.5;
  struct Row {
    const char* why;
    double speed, z3, z4;
    const AccelerationFunctions* functions;
  };
  // The order matters: after the repeated question each row changes a single input, so a failure
  // names the input that a remembered value ignored.
  const Row rows[] = {
      {"first question", 5.0, 0.3, 0.6, &first},
      {"same inputs again", 5.0, 0.3, 0.6, &first},
      {"faster", 12.0, 0.3, 0.6, &first},
      {"other acceleration quantile", 12.0, 0.8, 0.6, &first},
      {"other deceleration quantile", 12.0, 0.8, 0.1, &first},
      {"other functions", 12.0, 0.8, 0.1, &second},
      {"standing", 0.0, 0.8, 0.1, &second},
  };
  // One car for all rows, so that what an earlier row left in its record is there to be wrongly
  // reused.
  TestVehicle car(kKindCar, 0.0, 0.0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    car.record.speed = r.speed;
    car.record.driverRandomValues[2] = r.z3;
    car.record.driverRandomValues[3] = r.z4;
    const DriverLimits limits{r.functions, 0.0, false};
    const AccelerationFunctions& f = *r.functions;
    // The expected values come straight from the functions, past anything the record remembers.
    const double maximum = std::min(AccelerationFunctionValue(f.desiredAcceleration, r.speed, r.z3),
                                    AccelerationFunctionValue(f.maxAcceleration, r.speed, r.z3));
    EXPECT_DOUBLE_EQ(bMaximal(car.element, limits, kCurrentSpeed, true), maximum);
    EXPECT_DOUBLE_EQ(bNormal(car.element, limits),
                     std::min(maximum, AccelerationFunctionValue(f.desiredAcceleration, r.speed, 1.0 - r.z4)));
    const double hardest = AccelerationFunctionValue(f.maxDeceleration, r.speed, 1.0 - r.z4);
    // Forced, and before wunsch_verzoegerung, because this call stores the bound that the next one
    // uses.
    EXPECT_DOUBLE_EQ(bMinimal(car.element, limits, true), hardest);
    EXPECT_DOUBLE_EQ(wunsch_verzoegerung(car.element, limits),
                     std::max(AccelerationFunctionValue(f.desiredDeceleration, r.speed, 1.0 - r.z4), hardest));
    // This one takes the quantile z3, where the other decelerations here take 1 - z4.
    EXPECT_DOUBLE_EQ(max_verz_spw_nothalt(car.element, limits),
                     AccelerationFunctionValue(f.desiredDeceleration, r.speed, r.z3));
  }
}

// Another vehicle's task asks for a leader's cooperative deceleration while
// the leader's own task may be using its memos: the question gives the
// memo-backed value and leaves the leader's memos as they were.
TEST_F(AccelerationLimits, CooperativeDecelerationOfAnotherVehicleLeavesItsMemosAlone) {
  TestVehicle leader(kKindCar, 0.0, 10.0);
  // Fills the leader's memos at 10 m/s, so there is something to disturb.
  const double atOwnSpeed = max_verz_koop(leader.element, limits);
  std::vector<AccelerationMemo> before;
  for (std::size_t i = 0; i < kAccelerationMemos; ++i) before.push_back(leader.record.accelerationMemos[i]);
  // The memos no longer fit the speed, so the answer cannot simply be read from them, and a
  // version that stored its result would change them.
  leader.record.speed = 4.0;
  const double asked = CooperativeDecelerationOfOther(leader.element, limits);
  for (std::size_t i = 0; i < kAccelerationMemos; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(leader.record.accelerationMemos[i].function, before[i].function);
    EXPECT_EQ(leader.record.accelerationMemos[i].speed, before[i].speed);
    EXPECT_EQ(leader.record.accelerationMemos[i].quantile, before[i].quantile);
    EXPECT_EQ(leader.record.accelerationMemos[i].value, before[i].value);
  }
  // Comes after the memo comparison, since the leader's own question may renew them.
  EXPECT_EQ(asked, max_verz_koop(leader.element, limits)) << "the value the leader's own task would get";
  leader.record.speed = 10.0;
  EXPECT_EQ(CooperativeDecelerationOfOther(leader.element, limits), atOwnSpeed);
}

TEST(DesiredSpeedTolerance, ShrinksWithLowSpeed) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TestVehicle standing(kKindCar, 0.0, 0.0);
  EXPECT_EQ(VWunschToleranz(standing.element), 0.0);
  TestVehicle moving(kKindCar, 0.0, 10.0);
  // The tolerance depends on this driver value as well as on the speed, so it is fixed for the
  // exact check.
  moving.record.driverRandomValues[1] = 0.4;
  EXPECT_NEAR(VWunschToleranz(moving.element), 1.1, 1e-12);
}

TEST(DriverLimitsOf, ReadsTheTypeRecordOnce) {
  TestVehicle car;
  CVehicleType type;
  simdata::CVehicleTypeSimData record(flatFunctions());
  type.SetSimData(&record);
  // Linked by hand: the driver limits reach the functions through the vehicle's type and the
  // record set on it.
  car.record.vehicleType = &type;
  CDrivingBehavior w99;
  w99.CarFollowingModelType = CarFollowingModelTypeW99;
  const DriverLimits limits = driverLimitsOf(car.element, &w99);
  ASSERT_NE(limits.functions, nullptr);
  EXPECT_EQ(limits.functions->maxAcceleration.front().median, 3.5);
  EXPECT_TRUE(limits.w99);
  EXPECT_EQ(limits.grade, 0.0) << "an element on no lane lies flat";

  type.SetSimData(nullptr);
  // The count keeps running through the program, so it is taken before both calls and only its
  // growth is checked.
  const auto reports = ZUtils::GetAssertReportCount();
  const DriverLimits none = driverLimitsOf(car.element, nullptr);
  EXPECT_EQ(none.functions, nullptr);
  EXPECT_FALSE(none.w99);
  // Without functions the limit is 0.0: the vehicle does not accelerate, and the step goes on.
  EXPECT_EQ(bMaximal(car.element, none, 5.0, false), 0.0);
  EXPECT_GT(ZUtils::GetAssertReportCount(), reports) << "a type without functions is reported";
}

}  // namespace
}  // namespace zolvan::kernel
