// Feeds arbitrary bytes to the reader of dynamics-correction tables, then
// runs both corrections over a table it takes. Any outcome but a table or a
// refusal is a finding: a crash, a sanitizer report, a hang or an exception.

#include "emission/dynamics_correction.h"
#include "emission/emission_data.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::emission;
  TDynCoeff table;
  if (ParseDynamicsText(std::string_view(reinterpret_cast<const char*>(data), size), table) != DynParseError::None)
    return 0;
  TEmissionData emission;
  emission.pollutants.fill(1.0);
  emission.coldStartMarks.fill(1);
  for (double power : {0.5, -0.2, 1.0}) {
    emission.relativePower = power;
    const int slot = emission.historyPosition % kPowerHistorySize;
    emission.powerHistory[static_cast<std::size_t>(slot)] = power;
    emission.historyPosition = slot + 1;
    actualize_power_averages(emission);
    UpdatePowerChanges(emission);
    // Too small a table is refused by the corrections themselves.
    car_rectification(emission, 10.0, table);
    std::array<double, kSchadstoffCount> means{};
    means.fill(2.0);
    hgv_rectification(emission, table, means);
  }
  return 0;
}
