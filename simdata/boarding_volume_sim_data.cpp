/*
 * Draws the passengers arriving at a stop from a countdown to the next arrival. The constructor
 * sets the first gap, and DrawArrivals uses up the overdue time and sets the next one.
 */
#include "simdata/boarding_volume_sim_data.h"

#include "platform/netmodel/pt_stop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zolvan::simdata {
namespace {
constexpr double kSecondsPerHour = 3600.0;
// Mean gap of a volume of 0: no passenger comes within any run.
constexpr double kMeanGapWithoutVolume = 8.988465674311579e307;  // s
constexpr double kNoGapLimit = std::numeric_limits<double>::infinity();

double meanGap(double volume) { return volume > 0.0 ? kSecondsPerHour / volume : kMeanGapWithoutVolume; }
}  // namespace

// The sum wraps around as unsigned arithmetic does, and the order of the lines does not affect it.
uint32_t CBoardingVolumeSimData::SeedOf(const CBoardingVolume& volume, uint32_t runSeed) {
  uint32_t seed = runSeed + (volume.GetOwner() ? volume.GetOwner()->GetNo() : 0u);
  if (!volume.allPTLines)
    for (uint32_t line : volume.ptLines) seed += line;
  return seed;
}

double CBoardingVolumeSimData::DrawArrivals() {
  constexpr int kDrawnOneByOne = 1000;
  double arrived = 0.0;
  for (int i = 0; i < kDrawnOneByOne && timeToNext <= 0.0; ++i) {
    arrived += 1.0;
    // Added, not assigned, so the overdue time carries over: at -2.5 s a gap of 1 s leaves -1.5 s,
    // and another passenger is due.
    timeToNext += SampleGap();
  }
  if (timeToNext <= 0.0) {
    // Arrivals in the time left, -timeToNext, at one per mean gap.
    const double mean = meanGap_ > 0.0 ? -timeToNext / meanGap_ : kMostWaiting;
    // Subtracting from 1 keeps 0 out of the logarithm, which would be infinite there.
    const double u1 = 1.0 - generator_.GetRandomDouble();  // in (0, 1]
    const double u2 = generator_.GetRandomDouble();
    const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    const double drawn = std::round(mean + std::sqrt(mean) * normal);
    // The extra 1 is the passenger already due when the loop stopped; the draw covers only the
    // time after that one.
    arrived += 1.0 + (std::isfinite(drawn) ? std::clamp(drawn, 0.0, kMostWaiting) : kMostWaiting);
    // Assigned here, because the draw has used up all the overdue time.
    timeToNext = SampleGap();
  }
  return std::min(arrived, kMostWaiting);
}

CBoardingVolumeSimData::CBoardingVolumeSimData(const CBoardingVolume& volume, uint32_t runSeed)
    : meanGap_(meanGap(volume.volume)), gapDistribution_(meanGap_, kNoGapLimit), generator_(SeedOf(volume, runSeed)) {
  timeToNext = SampleGap();
}

}  // namespace zolvan::simdata
