#include "emission/gearing.h"

#include "emission/emission_data.h"
#include "emission/emission_layers.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/kernel_helpers.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "gearing";

constexpr double kGravity = 9.81;                 // m/s^2
constexpr double kKgPerTonne = 1000.0;
constexpr double kWattsPerKilowatt = 1000.0;
constexpr double kMsToKmh = 3.6;
constexpr double kPercent = 100.0;
constexpr double kRpmPerThousand = 1000.0;

// Frontal area from weight: A = k * 1.6589 * (m / 1 t)^e.
constexpr double kDragAreaScale = 1.6589;
// Rotating masses: m_eff = (1.19 - 1.25 log10 f) m, f = 0.0667 v within
// 0.05 to 21 m/s.
constexpr double kRotatingMassSlope = 0.0667;     // per m/s
constexpr double kRotatingMassLowSpeed = 0.05;    // m/s
constexpr double kRotatingMassHighSpeed = 21.0;   // m/s
constexpr double kEffectiveMassBase = 1.19;
constexpr double kEffectiveMassLogFactor = 1.25;
// Auxiliary power: 1 % of the rated power, a little more at low speed.
constexpr double kAuxiliaryShare = 0.01;
constexpr double kAuxiliarySpeedFactor = 0.0143;  // per m/s
constexpr double kAuxiliaryLowSpeedBase = 0.8;
constexpr double kAuxiliaryLowSpeedLimit = 14.0;  // m/s
// Below this speed a vehicle stands: no transmission loss, idle revs.
constexpr double kStandingSpeed = 0.001;          // m/s
// The relative power never falls below -20 % of the rated power.
constexpr double kLowestRelativePower = -0.2;
// Gear choice: shift up once the relative engine speed reaches 0.9 + 0.1 p_rel.
constexpr double kShiftThresholdBase = 0.9;
constexpr double kShiftThresholdLoad = 0.1;

// Transmission type 1: efficiency over the load ratio J in two parabolas.
constexpr double kLoadBreak = 0.2;
// Beyond the rated power the parabola of type 1 falls to zero and below;
// the load ratio is taken at most at full load.
constexpr double kLargestLoadRatio = 1.0;
// Transmission type 2: a constant efficiency from 20 km/h, a polynomial in
// V (km/h) below.
constexpr double kLockUpSpeed = 5.56;             // m/s
constexpr double kLockedUpEfficiency = 0.88;
// The polynomial 0.05 + 0.158 V - 0.0098 V^2 peaks at 0.158 / (2 * 0.0098)
// km/h and falls to zero at 16.4 km/h: beyond its peak it keeps the peak
// value, so the loss never divides by a vanishing efficiency.
constexpr double kPolynomialPeakKmh = 0.158 / (2.0 * 0.0098);
// Any other transmission: a constant efficiency.
constexpr double kOtherTransmissionEfficiency = 0.9;

std::atomic<double> gAirDensity{kDefaultAirDensity};

const TFzSchicht* layerOf(const kernel::TFahrzeug& vehicle, TEmissionData*& data, const char* signature) {
  const kernel::TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !record->vehicleType || !record->emissionData) {
    ZUtils::PostAssert(kModule, __LINE__, signature);
    return nullptr;
  }
  const TFzSchicht* layer = GetEmissionLayer(static_cast<int32_t>(record->vehicleType->emissionLayer));
  if (!layer) {
    ZUtils::PostAssert(kModule, __LINE__, signature);
    return nullptr;
  }
  data = record->emissionData;
  return layer;
}

}  // namespace

double AirDensity() { return gAirDensity.load(std::memory_order_relaxed); }
void SetAirDensity(double density) { gAirDensity.store(density, std::memory_order_relaxed); }

double TransmissionEfficiency(uint32_t transmissionType, double load, double speed) {
  switch (transmissionType) {
    case 1: {
      const double j = std::min(load, kLargestLoadRatio);
      return j < kLoadBreak ? 2.7 * j - 6.0 * j * j + 0.57 : 0.1182 * j - 0.0561 * j * j + 0.8507;
    }
    case 2: {
      if (speed >= kLockUpSpeed) return kLockedUpEfficiency;
      const double kmh = std::min(kMsToKmh * speed, kPolynomialPeakKmh);
      const double u = 0.0002 * kmh;
      return kLockedUpEfficiency * u * u * u + 0.05 - 0.0098 * kmh * kmh + 0.158 * kmh;
    }
    default:
      return kOtherTransmissionEfficiency;
  }
}

double RequiredPower(const DrivingState& s, const TFzSchicht& layer, TEmissionData& data) {
  if (layer.category != LayerCategory::SNF) return 0.0;
  const double m = s.massKg;
  const double v = s.speed;
  const double gradientForce = s.gradient * m * kGravity;
  const double rollingForce = (layer.rollingResistanceSpeed() * v + layer.rollingResistance()) * m * kGravity;
  const double dragArea = layer.dragFactor() * kDragAreaScale * std::pow(m / kKgPerTonne, layer.dragExponent());
  const double dragForce = AirDensity() * 0.5 * dragArea * v * v;
  double f = kRotatingMassSlope * v;
  if (v <= kRotatingMassLowSpeed) f = kRotatingMassSlope * kRotatingMassLowSpeed;
  else if (v > kRotatingMassHighSpeed) f = kRotatingMassSlope * kRotatingMassHighSpeed;
  const double effectiveMass = (kEffectiveMassBase - kEffectiveMassLogFactor * std::log10(f)) * m;
  const double inertialForce = effectiveMass * s.acceleration;
  const double auxiliary = v <= kAuxiliaryLowSpeedLimit
                               ? kAuxiliaryShare * s.ratedPowerKw * (kAuxiliarySpeedFactor * v + kAuxiliaryLowSpeedBase)
                               : kAuxiliaryShare * s.ratedPowerKw;
  const double wheel = (gradientForce + rollingForce + dragForce + inertialForce) * v / kWattsPerKilowatt +
                       layer.additionalPower() + auxiliary;
  double loss = 0.0;
  if (s.acceleration >= 0.0 && v >= kStandingSpeed) {
    const double load = s.ratedPowerKw > 0.0 ? std::fabs(wheel / s.ratedPowerKw) : 0.0;
    const double efficiency = TransmissionEfficiency(layer.transmissionType(), load, v);
    loss = std::fabs(wheel / efficiency) - std::fabs(wheel);
  }
  const double power = wheel + loss;
  data.requiredPower = power;
  data.relativePower =
      s.ratedPowerKw > 0.0
          ? std::clamp(power, kLowestRelativePower * s.ratedPowerKw, s.ratedPowerKw) / s.ratedPowerKw
          : 0.0;
  return power;
}

void GearAndRevs(const DrivingState& s, const TFzSchicht& layer, TEmissionData& data) {
  const double rated = layer.ratedEngineSpeed();
  const double idle = layer.idleEngineSpeed();
  if (s.speed < kStandingSpeed) {
    // A standing engine idles; without a rated speed there is nothing to relate it to.
    data.relativeEngineSpeed = rated > 0.0 ? idle / rated : 0.0;
    data.engineSpeed = idle / kRpmPerThousand;
    data.gear = 0;
    return;
  }
  const double kmh = kMsToKmh * s.speed;
  const double threshold = kShiftThresholdBase + kShiftThresholdLoad * data.relativePower;
  int32_t gear = layer.gearCount;
  for (int g = 1; g <= kGearRatios; ++g) {
    if (kmh * layer.gearRatio(g) < threshold) {
      gear = g > layer.gearCount ? g - 1 : g;
      break;
    }
  }
  data.gear = gear;
  data.relativeEngineSpeed = gear > 0 ? std::min(kmh * layer.gearRatio(gear), 1.0) : 0.0;
  data.engineSpeed = data.relativeEngineSpeed * rated / kRpmPerThousand;
}

DrivingState DrivingStateOf(const kernel::TFahrzeug& vehicle) {
  DrivingState s;
  if (const kernel::TSimFahrzeug* r = vehicle.simVehicle) {
    s.speed = r->speed;
    s.acceleration = r->acceleration;
    // The network model draws weights in tonnes.
    s.massKg = r->weight * kKgPerTonne;
    s.ratedPowerKw = r->power;
  }
  // Link gradients are given in percent.
  s.gradient = kernel::GetGradientAtVehicle(vehicle) / kPercent;
  return s;
}

double Gearing_RequiredPower(kernel::TFahrzeug& vehicle) {
  TEmissionData* data = nullptr;
  const TFzSchicht* layer = layerOf(vehicle, data, "double Gearing_RequiredPower(TFahrzeug&)");
  return layer ? RequiredPower(DrivingStateOf(vehicle), *layer, *data) : 0.0;
}

void Gearing_GearAndRevs(kernel::TFahrzeug& vehicle) {
  TEmissionData* data = nullptr;
  const TFzSchicht* layer = layerOf(vehicle, data, "void Gearing_GearAndRevs(TFahrzeug&)");
  if (layer) GearAndRevs(DrivingStateOf(vehicle), *layer, *data);
}

}  // namespace zolvan::emission
