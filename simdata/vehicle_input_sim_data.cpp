#include "simdata/vehicle_input_sim_data.h"

#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>

namespace zolvan::simdata {
namespace {

constexpr const char* kAssertSource = "BaseInput";
constexpr int kAssertLineExactIndex = 118;
constexpr const char* kAdvanceSignature = "void InputArrivalGenerator::AdvanceArrival(bool)";

}  // namespace

InputArrivalGenerator::InputArrivalGenerator(ZUtils::CSimpleRandomNumberGenerator& seeds)
    : arrivalGenerator(seeds.GetRandomUnsignedLong()), compositionGenerator(seeds.GetRandomUnsignedLong()) {}

void InputArrivalGenerator::SetTimeInterval(const CTimeInterval& interval, InputVolumeType type, double vehPerHour) {
  SetArrivalProcess(interval.GetStart(), interval.GetEffectiveEnd(), type, vehPerHour);
}

void InputArrivalGenerator::SetArrivalProcess(double start, double end, InputVolumeType type, double vehPerHour) {
  exactTimes.clear();
  if (type == InputVolumeTypeExact) {
    const double count = (end - start) * vehPerHour / kSecondsPerHour + kExactCountTolerance;
    // A volume of 0 or below (or an empty interval) gives no arrival; a
    // negative count must not wrap round to billions of draws. An absurd
    // volume keeps kMostExactArrivals: no link takes more in one interval,
    // the input is reported as not fully served, and memory stays bounded.
    const auto n = count >= 1.0 ? static_cast<uint32_t>(std::min(count, static_cast<double>(kMostExactArrivals))) : 0U;
    if (n == 0) {
      nextArrival = kNoArrival;
      return;
    }
    uniformDistribution.Set(start, end);
    exactTimes.reserve(n);
    for (uint32_t i = 0; i < n; ++i) exactTimes.push_back(uniformDistribution.Sample(arrivalGenerator));
    std::sort(exactTimes.begin(), exactTimes.end());
    nextArrival = exactTimes.front();
    exactIndex = 1;
    return;
  }
  const double mean = vehPerHour > 0.0 ? kSecondsPerHour / vehPerHour : kMeanGapWithoutVolume;
  gapDistribution.Set(mean, kGapCutFactor * mean + kGapCutOffsetS);
  nextArrival = start + gapDistribution.Sample(arrivalGenerator);
}

void InputArrivalGenerator::AdvanceArrival(bool exact) {
  if (exact) {
    // An exact process that has started always has its index at 1 or more.
    if (exactIndex == 0) ZUtils::PostAssert(kAssertSource, kAssertLineExactIndex, kAdvanceSignature);
    if (exactIndex < exactTimes.size()) {
      nextArrival = exactTimes[exactIndex];
      ++exactIndex;
    } else {
      nextArrival = kNoArrival;
    }
    return;
  }
  nextArrival += gapDistribution.Sample(arrivalGenerator);
}

VehicleSourceSimData::VehicleSourceSimData(ZUtils::CSimpleRandomNumberGenerator& seeds)
    : arrivals(seeds),
      driverGenerator(seeds.GetRandomUnsignedLong()),
      colourGenerator(seeds.GetRandomUnsignedLong()),
      modelGenerator(seeds.GetRandomUnsignedLong()),
      weightGenerator(seeds.GetRandomUnsignedLong()),
      powerGenerator(seeds.GetRandomUnsignedLong()),
      occupancyGenerator(seeds.GetRandomUnsignedLong()) {}

VehicleSourceSimData::~VehicleSourceSimData() {
  if (pendingVehicle) kernel::VehicleLifetimeManager::Freigeben(pendingVehicle, true);
  pendingVehicle = nullptr;
}

VehicleInputSimData::VehicleInputSimData(ZUtils::CSimpleRandomNumberGenerator& seeds)
    : VehicleSourceSimData(seeds),
      reserveGenerator(seeds.GetRandomUnsignedLong()),
      lateralGenerator(seeds.GetRandomUnsignedLong()) {}

}  // namespace zolvan::simdata
