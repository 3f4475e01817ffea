#pragma once
// CBoardingVolumeSimData: the run-time record of one boarding volume of a
// public-transport stop. Passengers arrive with negative-exponential gaps
// (mean 3600 / volume seconds) drawn from the record's own generator; they
// wait at the stop until a vehicle of a line the volume applies to takes
// them. The generator is seeded with the run seed plus the stop's number and,
// for a volume of some lines only, the number of each of its lines, so a
// stop's passenger stream depends on the run seed alone.

#include "platform/zutils/distributions.h"
#include "platform/zutils/random_number_generator.h"

#include <cstdint>

class CBoardingVolume;

namespace zolvan::simdata {

class CBoardingVolumeSimData {
 public:
  // Seeds as above with `runSeed` and draws the time to the first passenger.
  CBoardingVolumeSimData(const CBoardingVolume& volume, uint32_t runSeed);

  // The seed of `volume`'s generator with run seed `runSeed`.
  static uint32_t SeedOf(const CBoardingVolume& volume, uint32_t runSeed);
  // One gap to the next passenger, s.
  double SampleGap() { return gapDistribution_.Sample(generator_); }

  double timeToNext = 0.0;      // s to the next passenger
  double waiting = 0.0;         // passengers waiting (whole numbers)
  double meanWaitingTime = 0.0; // s, mean of the waiting passengers' waits

 private:
  ZUtils::CNegExpDistribution gapDistribution_;
  ZUtils::CSimpleRandomNumberGenerator generator_;
};

}  // namespace zolvan::simdata
