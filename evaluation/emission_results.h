#pragma once
// The emission results of the network performance and of the link
// evaluation segments: per pollutant the grams the vehicles emitted (fuel:
// the grams of fuel burnt), summed over their steps as rate x step length.

#include "emission/emission.h"

#include <array>

namespace zolvan::evaluation {

// Result attribute of each pollutant, in pollutant order.
inline constexpr std::array<const char*, emission::kSchadstoffCount> kEmissionResultAttributes = {
    "EmissionsBenzene", "EmissionsCO",  "EmissionsCO2",          "EmissionsHC",   "FuelConsumption",
    "EmissionsNMOG",    "EmissionsNMHC", "EmissionsNOx",         "EmissionsParticulates", "EmissionsSoot",
    "EmissionsSO2",     "EmissionsEvaporationHC"};

// What a vehicle emitted in a step of `dt` s, g per pollutant; all 0
// without an emission record.
inline std::array<double, emission::kSchadstoffCount> EmittedInStep(const emission::TEmissionData* data, double dt) {
  std::array<double, emission::kSchadstoffCount> grams{};
  if (!data) return grams;
  for (std::size_t i = 0; i < grams.size(); ++i) grams[i] = data->pollutants[i] * dt;
  return grams;
}

}  // namespace zolvan::evaluation
