#pragma once
// The green-time report of the loop evaluations ("agz"): per signal group
// of a node-stream volume file the mean green time without and with PT
// interventions, the capacity, the degree of saturation, the required green
// time and the distribution of green times over the combinations.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {

inline constexpr uint32_t kGreenHistogramTop = 90;  // greens of 90 s and more count here

struct GruenzeitGruppe {
  uint32_t number = 0;
  uint32_t volume = 0;      // private traffic, vehicles per hour
  uint32_t saturation = 0;  // saturation flow, vehicles per hour
  uint32_t baseGreen = 0;   // s, without PT interventions
  uint32_t greenSum = 0;    // over the combinations
  std::array<uint32_t, kGreenHistogramTop + 1> histogram{};
  std::vector<uint32_t> shortfalls;  // intervention times whose window fell short
};

// Adds the green of one combination's window: the seconds `windowStart` to
// `windowStart` + `length` in which `isGreen` holds; per cycle when the
// controller has a fixed cycle (`cycles` cycles).
void neue_gruenzeiten(GruenzeitGruppe& group, uint32_t interventionTime, uint32_t windowStart, uint32_t length,
                      bool variableCycle, uint32_t cycles, const std::function<bool(uint32_t second)>& isGreen);

// The report block of one group. `combinations` N, `cyclesPerHour` CPH (0
// without a fixed cycle), `ptVolume` X of the last entry. The shortfall
// list is emptied.
std::string schreibe_gruenzeit_bericht(GruenzeitGruppe& group, uint32_t combinations, double cyclesPerHour,
                                       double ptVolume, bool variableCycle);

}  // namespace zolvan::signalcontrol
