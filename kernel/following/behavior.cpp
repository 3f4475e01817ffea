/*
 * Finds the driving behaviour for an element through its lane, link and link behaviour type, and
 * converts between speed and lateral room. GetYMinDistance and GetMaxPassingSpeed use the same
 * straight line through the distances at 0 and 50 km/h, scaled by the driver's random value, in
 * opposite directions, so a change to one has to be mirrored in the other.
 */
#include "kernel/following/behavior.h"

#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <utility>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "behavior";
constexpr double kDriverShift = 0.5;        // z + 0.5 scales the distances: 0.5 .. 1.5 of the nominal value
constexpr double kKmhPerMps = 3.6;
constexpr double kReferenceSpeedKmh = 50.0;
constexpr double kGapTolerance = 0.001;  // m

// (distance at 0 km/h, distance at 50 km/h) of the behaviour for the type.
std::pair<double, double> lateralDistances(const CDrivingBehavior& behavior, const CVehicleType* type) {
  return {behavior.GetLateralDistForVehicleType(type, 0.0),
          behavior.GetLateralDistForVehicleType(type, kLateralDistReferenceSpeed)};
}

}  // namespace

const CDrivingBehavior* drivingBehaviorOf(const TFahrzeug& element) {
  if (element.lane == nullptr || element.lane->GetLane() == nullptr) return nullptr;
  const CLink* link = element.lane->GetLane()->GetLink();
  const CLinkBehaviorType* type = link ? link->GetLinkBehaviorType() : nullptr;
  if (type == nullptr) return nullptr;
  // An element without a record still gets an answer, asked for with a null vehicle type.
  return type->GetDrivingBehaviorForVehicleType(element.simVehicle ? element.simVehicle->vehicleType : nullptr);
}

double GetYMinDistance(const TFahrzeug& a, const TFahrzeug& b, const CDrivingBehavior& behavior) {
  if (a.simVehicle == nullptr || b.simVehicle == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return 0.0;
  }
  const auto [d0, d50] = lateralDistances(behavior, b.simVehicle->vehicleType);
  // The distances come from b's type, speed and driver from a. With 1.0 m and 1.5 m, a at 25 km/h
  // and a random value of 0.3, the result is 1.25 x 0.8 = 1.0 m.
  return (d0 + (a.simVehicle->speed / kLateralDistReferenceSpeed) * (d50 - d0)) *
         (a.simVehicle->driverRandomValues[0] + kDriverShift);
}

double GetMaxPassingSpeed(double gap, const CVehicleType* type, const CDrivingBehavior& behavior, double z) {
  const auto [d0, d50] = lateralDistances(behavior, type);
  if (d0 > d50) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  const double g0 = (z + kDriverShift) * d0;
  const double g50 = (z + kDriverShift) * d50;
  // Equal distances would divide by zero below, and speed plays no part then: the gap suffices at
  // any speed or at none, with 1 mm of tolerance for rounding.
  if (g50 == g0) return gap >= g0 - kGapTolerance ? kAnySpeed : 0.0;
  // With g0 = 1.0, g50 = 1.5 and a gap of 1.25 the result is half of 50 km/h, 6.94 m/s. Gaps above
  // g50 give speeds beyond 50 km/h.
  const double v = (gap - g0) / (g50 - g0) * kReferenceSpeedKmh / kKmhPerMps;
  return v > 0.0 ? v : 0.0;
}

}  // namespace zolvan::kernel
