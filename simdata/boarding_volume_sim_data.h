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
  // The passengers who arrive while `timeToNext` is used up (it is at or
  // below 0), leaving it at the time to the next one after them. They are
  // drawn gap by gap up to a thousand; beyond that the rest is drawn at once
  // (the Poisson count of the time left, by its normal approximation), so
  // that a step's work stays bounded whatever the volume. At most
  // kMostWaiting.
  double DrawArrivals();

  // More passengers than any stop holds; the count of waiting passengers
  // stays below it.
  static constexpr double kMostWaiting = 4294967295.0;

  double timeToNext = 0.0;      // s to the next passenger
  double waiting = 0.0;         // passengers waiting (whole numbers)
  double meanWaitingTime = 0.0; // s, mean of the waiting passengers' waits

 private:
  double meanGap_;  // s
  ZUtils::CNegExpDistribution gapDistribution_;
  ZUtils::CSimpleRandomNumberGenerator generator_;
};

}  // namespace zolvan::simdata
