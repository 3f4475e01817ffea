// Feeds arbitrary bytes to the taking of a driver-model library's answers as
// the answers for one car on a single-lane link: which of the seven values
// the library gave and what it gave. A refused value is no finding; a crash,
// or a record left with a value that is not finite (speed, desired speed,
// decided acceleration, lateral step, lane angle) or a lane change the
// kernel cannot make, is.
//
// Input layout (little-endian): one byte of presence bits (indicator,
// desired speed, colour, acceleration, lane angle, lane change, target lane
// from bit 0), a byte of the two flags (wants suggestions, simple lane
// change), then the indicator, colour, lane change and target lane (4 bytes
// each) and the desired speed, acceleration and lane angle (8 bytes each);
// missing bytes read as 0.

#include "kernel/drivermodel/driver_model_exchange.h"
#include "simdata/records/neighbour_list.h"
#include "tests/kernel/corridor_fixture.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kLinkLengthM = 500.0;
constexpr double kCarPositionM = 100.0;
constexpr double kCarSpeedMs = 10.0;
constexpr double kLaneWidthM = 3.5;

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <class T>
  T take() {
    T value{};
    unsigned char bytes[sizeof(T)] = {};
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = at_ < size_ ? data_[at_++] : 0;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool finite(const zolvan::kernel::TSimFahrzeug& r) {
  return std::isfinite(r.speed) && std::isfinite(r.desiredSpeed) && std::isfinite(r.decidedAcceleration) &&
         std::isfinite(r.lateralStep) && std::isfinite(r.angle) && r.pendingLaneChange >= -1 && r.pendingLaneChange <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zolvan::corridortest::CorridorRun run(CarFollowingModelTypeW99, kLinkLengthM);
  static zolvan::kernel::TFahrzeug* car = run.addCar(kCarPositionM, kCarSpeedMs, kCarSpeedMs);
  zolvan::kernel::TSimFahrzeug& r = *car->simVehicle;
  r.speed = kCarSpeedMs;
  r.desiredSpeed = kCarSpeedMs;
  r.decidedAcceleration = 0.0;
  r.lateralStep = 0.0;
  r.angle = 0.0;
  r.laneChange = 0;
  r.pendingLaneChange = 0;
  r.pendingRelativeTargetLane = 0;

  Reader in(data, size);
  const auto present = in.take<uint8_t>();
  const auto flags = in.take<uint8_t>();
  const auto indicator = in.take<int32_t>();
  const auto colour = in.take<int32_t>();
  const auto laneChange = in.take<int32_t>();
  const auto targetLane = in.take<int32_t>();
  const auto desiredSpeed = in.take<double>();
  const auto acceleration = in.take<double>();
  const auto laneAngle = in.take<double>();
  zolvan::kernel::DriverModelAnswers answers;
  if (present & 1u) answers.turningIndicator = indicator;
  if (present & 2u) answers.desiredSpeed = desiredSpeed;
  if (present & 4u) answers.colour = colour;
  if (present & 8u) answers.acceleration = acceleration;
  if (present & 16u) answers.laneAngle = laneAngle;
  if (present & 32u) answers.laneChange = laneChange;
  if (present & 64u) answers.relativeTargetLane = targetLane;
  const zolvan::kernel::DriverModelAnswerContext context{"fuzz", (flags & 1u) != 0, (flags & 2u) != 0, kLaneWidthM,
                                                         1};
  zolvan::kernel::NeighbourNodePool pool;
  zolvan::kernel::NeighbourLists lists(pool);
  zolvan::kernel::TakeDriverModelAnswers(*car, answers, context, lists, *run.behavior);
  lists.ReleaseAll();
  if (!finite(r)) std::abort();
  return 0;
}
