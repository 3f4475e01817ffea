#pragma once
// The emission results of the network performance and of the link
// evaluation segments: per pollutant the grams the vehicles emitted (fuel:
// the grams of fuel burnt), summed over their steps as rate x step length.

#include "emission/emission.h"

#include <array>
#include <string_view>
#include <optional>

namespace zolvan::evaluation {

// Result attribute of each pollutant, in pollutant order.
inline constexpr std::array<const char*, emission::kSchadstoffCount> kEmissionResultAttributes = {
    "EmissionsBenzene", "EmissionsCO",  "EmissionsCO2",          "EmissionsHC",   "FuelConsumption",
    "EmissionsNMOG",    "EmissionsNMHC", "EmissionsNOx",         "EmissionsParticulates", "EmissionsSoot",
    "EmissionsSO2",     "EmissionsEvaporationHC"};

// Whether `attribute` is the result of a pollutant that no engine map of the
// run computes. Such a result is not set to 0 at the start of an interval,
// as the other sums are: it stays empty unless a vehicle computes it (by
// the external model).
inline bool IsUncomputedEmissionResult(std::string_view attribute) {
  for (std::size_t i = 0; i < kEmissionResultAttributes.size(); ++i)
    if (attribute == kEmissionResultAttributes[i])
      return !emission::MapsComputePollutant(emission::schadstoffAt(static_cast<int>(i)));
  return false;
}

// What a vehicle emitted in a step of `dt` s, g per pollutant: none for a
// pollutant that is not computed for it (so a result no vehicle computes
// stays empty instead of reading 0), none at all without an emission record.
inline std::array<std::optional<double>, emission::kSchadstoffCount> EmittedInStep(const emission::TEmissionData* data,
                                                                                  double dt) {
  std::array<std::optional<double>, emission::kSchadstoffCount> grams{};
  if (!data) return grams;
  for (std::size_t i = 0; i < grams.size(); ++i)
    if (data->computed[i] != 0) grams[i] = data->pollutants[i] * dt;
  return grams;
}

}  // namespace zolvan::evaluation
