#include "simdata/boarding_volume_sim_data.h"

#include "platform/netmodel/pt_stop.h"

#include <limits>

namespace zolvan::simdata {
namespace {
constexpr double kSecondsPerHour = 3600.0;
// Mean gap of a volume of 0: no passenger comes within any run.
constexpr double kMeanGapWithoutVolume = 8.988465674311579e307;  // s
constexpr double kNoGapLimit = std::numeric_limits<double>::infinity();

double meanGap(double volume) { return volume > 0.0 ? kSecondsPerHour / volume : kMeanGapWithoutVolume; }
}  // namespace

uint32_t CBoardingVolumeSimData::SeedOf(const CBoardingVolume& volume, uint32_t runSeed) {
  uint32_t seed = runSeed + (volume.GetOwner() ? volume.GetOwner()->GetNo() : 0u);
  if (!volume.allPTLines)
    for (uint32_t line : volume.ptLines) seed += line;
  return seed;
}

CBoardingVolumeSimData::CBoardingVolumeSimData(const CBoardingVolume& volume, uint32_t runSeed)
    : gapDistribution_(meanGap(volume.volume), kNoGapLimit), generator_(SeedOf(volume, runSeed)) {
  timeToNext = SampleGap();
}

}  // namespace zolvan::simdata
