#pragma once
// Behaviour helpers: the driving behaviour that applies to an element, and the
// lateral minimum distances of a behaviour (how much room a vehicle keeps
// beside another when passing within a lane) turned into a distance for a
// speed and, conversely, into the highest speed at which a gap suffices.

class CDrivingBehavior;
class CVehicleType;

namespace zolvan::kernel {

struct TFahrzeug;

// Speed at which the second lateral minimum distance applies: 50 km/h in m/s.
inline constexpr double kLateralDistReferenceSpeed = 50.0 / 3.6;

// The behaviour of the element's link behaviour type for its vehicle type;
// null when the element lies on no lane or the link has no behaviour type.
const CDrivingBehavior* drivingBehaviorOf(const TFahrzeug& element);

// The lateral minimum distance (m) vehicle `a` keeps to `b`: the behaviour's
// distances for b's type at 0 and 50 km/h, interpolated linearly in a's speed
// (and continued beyond 50 km/h), times a's z1 + 0.5. A missing record is an
// internal error (result 0).
double GetYMinDistance(const TFahrzeug& a, const TFahrzeug& b, const CDrivingBehavior& behavior);

// The largest double: any speed.
inline constexpr double kAnySpeed = 1.7976931348623157e308;

// The highest speed (m/s) at which the lateral gap `gap` (m) to a vehicle of
// type `type` is enough for a driver with random value `z`: kAnySpeed when the
// distance does not grow with speed and the gap suffices, 0 when it never does.
double GetMaxPassingSpeed(double gap, const CVehicleType* type, const CDrivingBehavior& behavior, double z);

}  // namespace zolvan::kernel
