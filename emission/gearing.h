#pragma once
// Engine power, gear and engine speed of one vehicle in the current step,
// worked out before its engine maps are looked up.
//
// Required power (heavy goods vehicles, layer category SNF, only): a
// longitudinal force balance at the wheel,
//   F = s m g  +  (c1 v + c0) m g  +  rho/2 A v^2  +  m_eff a,
//   A = k * 1.6589 * (m / 1000 kg)^e,
//   m_eff = (1.19 - 1.25 log10 f) m with the rotating-mass term f = 0.0667 v
//           (limited to 0.05 * 0.0667 below 0.05 m/s and to 21 * 0.0667 above 21 m/s),
//   P_wheel = F v / 1000 + P_add + P_aux   (kW),
//   P_aux = 0.01 P_rated (0.0143 v + 0.8) up to 14 m/s, 0.01 P_rated above,
// plus the transmission loss |P_wheel / eta| - |P_wheel| while the vehicle
// moves and does not brake. s is the gradient as a fraction (rise over run),
// m the vehicle's mass in kg, v in m/s, a in m/s^2.
//
// Gear: the lowest gear whose relative engine speed V r[g] (V in km/h)
// stays below 0.9 + 0.1 p_rel; engine speed from that gear, capped at the
// rated speed.

#include <cstdint>

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::emission {

struct TEmissionData;
struct TFzSchicht;

inline constexpr double kDefaultAirDensity = 1.202;  // kg/m^3
inline constexpr double kMinAirDensity = 0.1;
inline constexpr double kMaxAirDensity = 2.0;

// The air density of the power balance, kg/m^3; process-wide, set by the
// emission dialog between runs.
double AirDensity();
void SetAirDensity(double density);

// The state the power balance needs of a vehicle.
struct DrivingState {
  double speed = 0.0;         // m/s
  double acceleration = 0.0;  // m/s^2
  double massKg = 0.0;
  double ratedPowerKw = 0.0;  // the vehicle's sampled power
  double gradient = 0.0;      // rise over run
};

// The transmission efficiency of an SNF layer's drivetrain at load ratio
// `load` (|P_wheel| / P_rated) and speed `speed` (m/s).
double TransmissionEfficiency(uint32_t transmissionType, double load, double speed);

// Required power of `state` for `layer`; stores power and relative power in
// `data` and returns the unclamped power (kW). A layer that is not SNF gives
// 0 and leaves `data` as it is.
double RequiredPower(const DrivingState& state, const TFzSchicht& layer, TEmissionData& data);
// Gear, engine speed and relative engine speed from `layer` and the relative
// power in `data`.
void GearAndRevs(const DrivingState& state, const TFzSchicht& layer, TEmissionData& data);

// The same for a vehicle of the run, from its record and its type's layer.
// Assertion reports for a vehicle without record, emission record or layer.
double Gearing_RequiredPower(kernel::TFahrzeug& vehicle);
void Gearing_GearAndRevs(kernel::TFahrzeug& vehicle);

// The driving state of `vehicle` as the emission step sees it.
DrivingState DrivingStateOf(const kernel::TFahrzeug& vehicle);

}  // namespace zolvan::emission
