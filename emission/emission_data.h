#pragma once
// TEmissionData: the emission record of one vehicle. The kernel creates it
// with the vehicle's record while the emission calculation is active and
// frees it at the vehicle's release; the emission step overwrites its values
// every step (nothing here sums up over time: the evaluations do that).
//
// Pollutant values are rates of the current step in g/s.

#include "emission/pollutants.h"

#include <array>
#include <cstdint>

namespace zolvan::emission {

// The dynamics correction keeps the relative power of the last steps in a
// ring; a slot at or below kEmptyPowerSlot has not been written yet.
inline constexpr int kPowerHistorySize = 30;
inline constexpr double kEmptyPowerSlot = -1000.0;

struct TEmissionData {
  TEmissionData() { powerHistory.fill(kEmptyPowerSlot); }

  double requiredPower = 0.0;        // kW, unclamped
  double relativePower = 0.0;        // clamped required power / rated power, -0.2 .. 1
  double engineSpeed = 0.0;          // 1000 rpm
  double relativeEngineSpeed = 0.0;  // engine speed / rated engine speed, at most 1
  int32_t gear = 0;                  // 0 while standing

  // Dynamics correction: the ring of relative powers; the slot written next
  // is historyPosition mod 30, and after a write the position becomes that
  // slot + 1.
  std::array<double, kPowerHistorySize> powerHistory{};
  int32_t historyPosition = 0;
  double meanPositivePower = 0.0;        // mean of the positive values over the written slots
  double recentPositivePower = 0.0;      // mean positive power of the last three values
  double recentNegativePower = 0.0;      // mean negative power of the last three values
  double powerJumps = 0.0;               // changes above 0.03 among the last four values
  double meanPowerChange = 0.0;          // mean absolute change among the last four values

  std::array<double, kSchadstoffCount> pollutants{};  // g/s
  // Per pollutant, 1 when the vehicle's value is computed: its layer has an
  // engine map for it, or the external model answers it. A pollutant that is
  // not computed has no value (its rate stays 0 and no result sums it).
  std::array<uint8_t, kSchadstoffCount> computed{};
  // Set (1) the first time the vehicle is computed while its layer has a
  // cold-start map for that pollutant; never cleared. Only marked values are
  // corrected for the vehicle's dynamics.
  std::array<uint8_t, kSchadstoffCount> coldStartMarks{};

  double& value(Schadstoff s) { return pollutants[static_cast<std::size_t>(indexOf(s))]; }
  double value(Schadstoff s) const { return pollutants[static_cast<std::size_t>(indexOf(s))]; }
};

}  // namespace zolvan::emission
