/*
 * Turns the tables of a vehicle type into the acceleration limits of a single vehicle, and those
 * limits into an acceleration for free driving. A limit picks a table through DriverLimits, takes
 * a quantile from the driver's random values or the power-to-weight value, and interpolates by
 * speed, in most cases through a memo in the vehicle's record. Two caches in the record carry
 * results between calls: bMaximal and bMinimal write them when forced. wunsch_verzoegerung reads
 * the deceleration cache without refreshing it, so bMinimal with force has to run first whenever
 * speed or gradient has changed.
 */
#include "kernel/following/acceleration.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/step/kernel_helpers.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/units.h"
#include "simdata/vehicle_type_sim_data.h"

#include <algorithm>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr double kGradeAcceleration = 10.0;  // m/s² per unit of grade (rounded gravity)
constexpr double kPercent = 100.0;
// HGV quantile from power-to-weight: 7 and below the weakest, 30 and above the strongest.
constexpr double kHgvPowerToWeightLow = 7.0;
// A width, not an upper bound: 7 + 23 = 30 is where the quantile reaches 1.
constexpr double kHgvPowerToWeightSpan = 23.0;
constexpr double kWeakestDesiredDecel = -0.001;  // m/s²
// Free driving above the target speed.
constexpr double kW99ReductionDecel = -9.99;     // m/s²
constexpr double kW74ReductionPerZ3 = 0.4;        // m/s²
constexpr double kW74ReductionBase = 0.5;         // m/s²
constexpr double kW74ReductionPerExcess = 0.1;    // 1/s
// Desired-speed tolerance.
constexpr double kToleranceBase = 1.4;    // m/s
constexpr double kTolerancePerZ2 = 0.75;  // m/s
constexpr double kToleranceSpeedShare = 0.5;
constexpr double kCooperativeShare = 0.5;  // of the deceleration accepted towards an emergency stop

constexpr int kZ2 = 1;
constexpr int kZ3 = 2;
constexpr int kZ4 = 3;

// Static, because pick hands out a reference that has to outlive the call.
const AccelerationFunction& emptyFunction() {
  static const AccelerationFunction empty;
  return empty;
}

// The record, reporting its absence; the functions, reporting their absence.
const TSimFahrzeug* recordOf(const TFahrzeug& vehicle, const DriverLimits& limits, const char* signature) {
  // Reports only; the returned record can still be null, so callers test it before reading from
  // it.
  if (vehicle.simVehicle == nullptr || limits.functions == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, signature);
  }
  return vehicle.simVehicle;
}

// Returns the table by reference, not as a copy: memoValue uses the address of the table's data as
// its identity, and a copy would make each lookup miss.
const AccelerationFunction& pick(const DriverLimits& limits, AccelerationFunction AccelerationFunctions::*member) {
  return limits.functions ? limits.functions->*member : emptyFunction();
}

// The uses of the functions, one memo each in the vehicle's record.
enum MemoSlot {
  // The values index accelerationMemos, so that array needs six entries. Two uses can read the
  // same table with different quantiles, as the desired and normal acceleration do; with a shared
  // slot they would overwrite each other's value in turn.
  kMaxAccelerationMemo = 0,
  kDesiredAccelerationMemo,
  kNormalAccelerationMemo,
  kMaxDecelerationMemo,
  kDesiredDecelerationMemo,
  kStopDecelerationMemo,
};

// The function's value at `speed` for quantile `q`, remembered in the
// record's memo `slot`: the interpolation is done again only when the
// function, the speed or the quantile differs from the memo's. A standing
// or cruising vehicle and the repeated questions of one step reuse it.
double memoValue(TSimFahrzeug* record, MemoSlot slot, const AccelerationFunction& function, double speed,
                 double q) {
  if (!record) return AccelerationFunctionValue(function, speed, q);
  // Only the vehicle's own task may use the memo: it is written like the
  // other caches of the record, by the thread handling the vehicle. Another
  // vehicle's task asks through CooperativeDecelerationOfOther.
  AccelerationMemo& memo = record->accelerationMemos[slot];
  // Only the address of the points is remembered, so a table must not change in place while memos
  // refer to it. An empty table is keyed as null because its data pointer carries no meaning.
  const void* data = function.empty() ? nullptr : function.data();
  if (memo.function != data || memo.speed != speed || memo.quantile != q)
    memo = {data, speed, q, AccelerationFunctionValue(function, speed, q)};
  return memo.value;
}

double currentSpeed(const TFahrzeug& vehicle) { return vehicle.simVehicle ? vehicle.simVehicle->speed : 0.0; }
double z(const TFahrzeug& vehicle, int index) {
  return vehicle.simVehicle ? vehicle.simVehicle->driverRandomValues[index] : 0.0;
}

}  // namespace

std::pair<const AccelerationDataPoint*, const AccelerationDataPoint*> FindAccelerationDataPoints(
    std::span<const AccelerationDataPoint> points, double speedMps) {
  if (points.empty()) return {nullptr, nullptr};
  // The tables are keyed in km/h while the kernel works in m/s.
  const double a = speedMps * ZUtils::kMpsToKmh;
  if (a < points.front().speedKmh) return {nullptr, &points.front()};
  if (a > points.back().speedKmh) return {&points.back(), nullptr};
  std::size_t low = 0;
  std::size_t high = points.size() - 1;
  // Keeps points[low] <= a <= points[high] and halves the range until both are neighbours. With
  // points at 0, 50, 100 and 150 km/h and a = 60, low moves to 1, then high to 2, giving 50 and
  // 100. In a table with one point low equals high at once, which the first condition catches.
  while (low != high && high - low != 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (a < points[middle].speedKmh) {
      high = middle;
    } else {
      low = middle;
    }
  }
  // A speed exactly on the last of several points yields the last two points, and the
  // interpolation weight is then 1. A single point comes back without an upper neighbour.
  return {&points[low], low + 1 < points.size() ? &points[low + 1] : nullptr};
}

double AccelerationFunctionValue(std::span<const AccelerationDataPoint> points, double speedMps, double q) {
  const auto [lower, upper] = FindAccelerationDataPoints(points, speedMps);
  AccelerationDataPoint p;
  // Two points with the same speed would divide by zero below; the strict comparison sends them to
  // the branch that takes the lower point as it is.
  if (lower && upper && upper->speedKmh > lower->speedKmh) {
    // The weight is the share of the way to the upper point: 60 km/h between 50 and 100 gives 0.2.
    const double w = (speedMps * ZUtils::kMpsToKmh - lower->speedKmh) / (upper->speedKmh - lower->speedKmh);
    p.median = lower->median + w * (upper->median - lower->median);
    p.atQuantile0 = lower->atQuantile0 + w * (upper->atQuantile0 - lower->atQuantile0);
    p.atQuantile1 = lower->atQuantile1 + w * (upper->atQuantile1 - lower->atQuantile1);
  } else if (lower) {
    p = *lower;
  } else if (upper) {
    p = *upper;
  } else {
    return 0.0;
  }
  // Two straight lines meet at the median. With 1, 2 and 4 as values at quantile 0, median and
  // quantile 1, q = 0.25 gives 2 - 1 x 2 x 0.25 = 1.5 and q = 0.75 gives 2 + 2 x 2 x 0.25 = 3.
  if (q < 0.5) return p.median + (p.atQuantile0 - p.median) * 2.0 * (0.5 - q);
  return p.median + (p.atQuantile1 - p.median) * 2.0 * (q - 0.5);
}

DriverLimits driverLimitsOf(const TFahrzeug& vehicle, const CDrivingBehavior* behavior) {
  DriverLimits limits;
  if (vehicle.simVehicle) {
    // Without a record or a type the functions stay null, which the limits report when they are
    // asked.
    if (const simdata::CVehicleTypeSimData* type = simdata::GetVehicleTypeSimData(vehicle.simVehicle->vehicleType)) {
      limits.functions = &type->GetAccelerationFunctions();
    }
  }
  limits.grade = GetGradientAtVehicle(vehicle) / kPercent;
  limits.w99 = behavior && behavior->CarFollowingModelType == CarFollowingModelTypeW99;
  return limits;
}

double bMaximal(TFahrzeug& vehicle, const DriverLimits& limits, double speed, bool force) {
  TSimFahrzeug* record = vehicle.simVehicle;
  recordOf(vehicle, limits, __PRETTY_FUNCTION__);
  if (!record) return 0.0;
  // kCurrentSpeed is a marker compared exactly, never a speed to calculate with; the next line
  // replaces it before any table is read.
  if (!force && speed == kCurrentSpeed) return record->maxAccelerationCache;
  const double s = speed == kCurrentSpeed ? record->speed : speed;
  double result = 0.0;
  if (!vehicle.isVehicle()) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  } else {
    // A power-to-weight value of 18.5 gives (18.5 - 7) / 23 = 0.5, the median curve. The clamp
    // keeps extreme values inside the range the tables cover.
    const double q = vehicle.kind == kKindHgv
                         ? std::clamp((record->powerToWeight - kHgvPowerToWeightLow) / kHgvPowerToWeightSpan, 0.0, 1.0)
                         : record->driverRandomValues[kZ3];
    // An uphill grade of 0.05 takes 0.5 m/s² off, a downhill one adds to it. The desired
    // acceleration is not corrected, so a descent cannot push the result above what the driver
    // wants.
    const double m = memoValue(record, kMaxAccelerationMemo, pick(limits, &AccelerationFunctions::maxAcceleration), s, q) -
                     kGradeAcceleration * limits.grade;
    const double d =
        memoValue(record, kDesiredAccelerationMemo, pick(limits, &AccelerationFunctions::desiredAcceleration), s, q);
    result = std::min(d, m);
  }
  // The cache takes the result for whichever speed was passed, and a later unforced call with
  // kCurrentSpeed returns the value of the latest forced call.
  if (force) record->maxAccelerationCache = result;
  return result;
}

double bNormal(TFahrzeug& vehicle, const DriverLimits& limits) {
  recordOf(vehicle, limits, __PRETTY_FUNCTION__);
  // The quantile is mirrored: a random value of 0.2 reads the curve at 0.8.
  const double d = memoValue(vehicle.simVehicle, kNormalAccelerationMemo,
                             pick(limits, &AccelerationFunctions::desiredAcceleration), currentSpeed(vehicle),
                             1.0 - z(vehicle, kZ4));
  const double m = bMaximal(vehicle, limits, kCurrentSpeed, true);
  return std::min(m, d);
}

double bMinimal(TFahrzeug& vehicle, const DriverLimits& limits, bool force) {
  TSimFahrzeug* record = vehicle.simVehicle;
  recordOf(vehicle, limits, __PRETTY_FUNCTION__);
  if (!record) return 0.0;
  if (force) {
    // Uphill helps braking: with a table value of -6 and a grade of 0.05 the result is -6.5.
    record->maxDecelerationCache =
        memoValue(record, kMaxDecelerationMemo, pick(limits, &AccelerationFunctions::maxDeceleration), record->speed,
                  1.0 - record->driverRandomValues[kZ4]) -
        kGradeAcceleration * limits.grade;
  }
  return record->maxDecelerationCache;
}

double wunsch_verzoegerung(const TFahrzeug& vehicle, const DriverLimits& limits) {
  const TSimFahrzeug* record = recordOf(vehicle, limits, __PRETTY_FUNCTION__);
  if (!record) return kWeakestDesiredDecel;
  double a = memoValue(vehicle.simVehicle, kDesiredDecelerationMemo, pick(limits, &AccelerationFunctions::desiredDeceleration),
                       record->speed, 1.0 - record->driverRandomValues[kZ4]);
  // The order matters: the value is first made at least slightly negative, then held to the cached
  // maximum deceleration, which has the last word. A table value of -3 with a cache of -2.5 gives
  // -2.5.
  a = std::min(a, kWeakestDesiredDecel);
  return std::max(a, record->maxDecelerationCache);
}

double max_verz_spw_nothalt(const TFahrzeug& vehicle, const DriverLimits& limits) {
  recordOf(vehicle, limits, __PRETTY_FUNCTION__);
  return memoValue(vehicle.simVehicle, kStopDecelerationMemo, pick(limits, &AccelerationFunctions::desiredDeceleration),
                   currentSpeed(vehicle), z(vehicle, kZ3));
}

double max_verz_koop(const TFahrzeug& vehicle, const DriverLimits& limits) {
  return kCooperativeShare * max_verz_spw_nothalt(vehicle, limits);
}

double CooperativeDecelerationOfOther(const TFahrzeug& vehicle, const DriverLimits& limits) {
  recordOf(vehicle, limits, __PRETTY_FUNCTION__);
  return kCooperativeShare * AccelerationFunctionValue(pick(limits, &AccelerationFunctions::desiredDeceleration),
                                                      currentSpeed(vehicle), z(vehicle, kZ3));
}

double B_Frei(TFahrzeug& vehicle, const DriverLimits& limits, double speed, double targetSpeed) {
  // The speed difference itself serves as an acceleration limit, so the target is approached over
  // about a second instead of overshot: 0.5 m/s below it allows at most 0.5 m/s².
  if (speed < targetSpeed) return std::min(targetSpeed - speed, bMaximal(vehicle, limits, speed, true));
  // For W74 a random value of 0.5 and an excess of 2 m/s give -(0.2 + 0.5 + 0.2) = -0.9.
  const double c = limits.w99 ? kW99ReductionDecel
                              : -(kW74ReductionPerZ3 * z(vehicle, kZ3) + kW74ReductionBase +
                                  kW74ReductionPerExcess * (speed - targetSpeed));
  // The weaker deceleration wins. With 2 m/s too much, W74 in the example above brakes at 0.9
  // while W99 brakes at 2, its constant being far stronger than the difference.
  const double r = std::max(targetSpeed - speed, c);
  // This bound belongs to the record's current speed, even when `speed` is another one.
  return std::max(wunsch_verzoegerung(vehicle, limits), r);
}

double VWunschToleranz(const TFahrzeug& vehicle) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return 0.0;
  }
  // The half-speed term shrinks the tolerance to 0 at standstill. With a random value of 0 the
  // result is 1.0 at 2 m/s and 1.4 from 2.8 m/s on.
  return std::min(kToleranceBase - kTolerancePerZ2 * vehicle.simVehicle->driverRandomValues[kZ2],
                  kToleranceSpeedShare * vehicle.simVehicle->speed);
}

}  // namespace zolvan::kernel
