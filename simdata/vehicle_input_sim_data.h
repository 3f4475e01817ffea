#pragma once
// The run-time records of vehicle sources. InputArrivalGenerator is the
// arrival process of one input for the current time interval (exact arrival
// times drawn uniformly over the interval, or negative-exponential gaps).
// VehicleSourceSimData bundles the seeded random streams from which a new
// vehicle's properties are drawn, and the one vehicle that was created but
// could not be placed yet; VehicleInputSimData is the record of a vehicle
// input. Every stream is a member, seeded from one generator in a fixed
// order, so a run with the same seed draws the same vehicles.

#include "platform/netmodel/vehicle_input.h"
#include "platform/zutils/distributions.h"
#include "platform/zutils/random_number_generator.h"

#include <cstdint>
#include <limits>
#include <vector>

class CTimeInterval;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

// Time of the next arrival when there is none, simulation s.
inline constexpr double kNoArrival = std::numeric_limits<double>::max();
// Volumes are given per hour.
inline constexpr double kSecondsPerHour = 3600.0;
// Added before truncating the exact arrival count, so that a count that is
// whole up to rounding is not lost.
inline constexpr double kExactCountTolerance = 0.000001;
// The most arrival times an exact input draws for one interval: about 1,200
// vehicles a second over an hour.
inline constexpr uint32_t kMostExactArrivals = 1U << 22;
// Mean gap, s, of an input without volume: no arrival within any run.
inline constexpr double kMeanGapWithoutVolume = std::numeric_limits<double>::max() / 2.0;
// Upper cut-off of a gap: kGapCutFactor x mean + kGapCutOffsetS.
inline constexpr double kGapCutFactor = 6.0;
inline constexpr double kGapCutOffsetS = 15.0;

class InputArrivalGenerator {
 public:
  // Seeds the arrival and then the composition generator with two draws of `seeds`.
  explicit InputArrivalGenerator(ZUtils::CSimpleRandomNumberGenerator& seeds);
  InputArrivalGenerator(const InputArrivalGenerator&) = delete;
  InputArrivalGenerator& operator=(const InputArrivalGenerator&) = delete;

  // Sets up the arrivals of `interval` (its start to its effective end).
  void SetTimeInterval(const CTimeInterval& interval, InputVolumeType type, double vehPerHour);
  // Exact: n = trunc((end - start) x volume / 3600 + 1e-6) arrival times
  // drawn uniformly in [start, end) and sorted, the first becomes the next
  // arrival. Stochastic: the first arrival lies one gap after the start. The
  // exact index is left as it was (it is set when times were drawn).
  void SetArrivalProcess(double start, double end, InputVolumeType type, double vehPerHour);
  // Moves the next arrival on: the next exact time, or one gap later.
  void AdvanceArrival(bool exact);

  ZUtils::CNegExpDistribution gapDistribution{1.0, 1.0};
  ZUtils::CUniformDistribution uniformDistribution{0.0, 1.0};
  ZUtils::CSimpleRandomNumberGenerator arrivalGenerator;
  ZUtils::CSimpleRandomNumberGenerator compositionGenerator;
  uint32_t pendingCount = 0;         // arrived vehicles that could not be placed yet
  double nextArrival = kNoArrival;   // simulation s
  std::vector<double> exactTimes;    // simulation s, ascending
  uint32_t exactIndex = 0;           // index of the arrival after the next one
};

// The distribution of driver random value `index` (1 to 4) of every new
// vehicle: normal around 0.5 with spread 0.15, cut to [0, 1]; the third
// never falls below 0.1.
inline ZUtils::CNormalDistribution DriverDistribution(int index) {
  constexpr double kMean = 0.5;
  constexpr double kSpread = 0.15;
  constexpr double kFloor = 0.0;
  constexpr double kThirdFloor = 0.1;
  constexpr double kCeiling = 1.0;
  constexpr int kThird = 3;
  return ZUtils::CNormalDistribution(kMean, kSpread, index == kThird ? kThirdFloor : kFloor, kCeiling);
}

class VehicleSourceSimData {
 public:
  explicit VehicleSourceSimData(ZUtils::CSimpleRandomNumberGenerator& seeds);
  // Releases a pending vehicle that was never placed.
  virtual ~VehicleSourceSimData();
  VehicleSourceSimData(const VehicleSourceSimData&) = delete;
  VehicleSourceSimData& operator=(const VehicleSourceSimData&) = delete;

  InputArrivalGenerator arrivals;
  // Driver random values; the third one never falls below 0.1.
  ZUtils::CNormalDistribution driverDistribution1 = DriverDistribution(1);
  ZUtils::CNormalDistribution driverDistribution2 = DriverDistribution(2);
  ZUtils::CNormalDistribution driverDistribution3 = DriverDistribution(3);
  ZUtils::CNormalDistribution driverDistribution4 = DriverDistribution(4);
  ZUtils::CSimpleRandomNumberGenerator driverGenerator;
  ZUtils::CSimpleRandomNumberGenerator colourGenerator;
  ZUtils::CSimpleRandomNumberGenerator modelGenerator;
  ZUtils::CSimpleRandomNumberGenerator weightGenerator;
  ZUtils::CSimpleRandomNumberGenerator powerGenerator;
  ZUtils::CSimpleRandomNumberGenerator occupancyGenerator;
  // Created for the next placement and not yet placed; owned until placed.
  kernel::TFahrzeug* pendingVehicle = nullptr;
};

class VehicleInputSimData : public VehicleSourceSimData {
 public:
  // Ten seeds from `seeds`: arrival, composition, driver, colour, model,
  // weight, power, occupancy, reserve, lateral.
  explicit VehicleInputSimData(ZUtils::CSimpleRandomNumberGenerator& seeds);

  // Re-seeded with the others; nothing draws from it.
  ZUtils::CSimpleRandomNumberGenerator reserveGenerator;
  // The lateral position of a new vehicle when its behaviour asks for a random one.
  ZUtils::CSimpleRandomNumberGenerator lateralGenerator;
};

}  // namespace zolvan::simdata
