#include "pedestrians/pedestrian_moveable.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace zolvan::pedestrians {

void BasicPedData::Reset() {
  type = nullptr;
  modelSegment = nullptr;
  position = frontPoint = rearPoint = CWorldPoint();
  length = width = height = desiredSpeed = speed = 0.0;
  colors.clear();
}

PedestrianMoveable::PedestrianMoveable(uint32_t number, const BasicPedData& data)
    : type_(data.type),
      length_(data.length),
      position_(data.position),
      previousPosition_(data.position),
      frontPoint_(data.frontPoint),
      rearPoint_(data.rearPoint),
      speed_(data.speed),
      width_(data.width),
      height_(data.height),
      modelSegment_(data.modelSegment),
      number_(number) {
  for (std::size_t i = 0; i < 4 && i < data.colors.size(); ++i) colors_[i] = data.colors[i];
  updateHeading();
}

void PedestrianMoveable::SetFrontPoint(const CWorldPoint& p) {
  frontPoint_ = p;
  updateHeading();
}

void PedestrianMoveable::SetRearPoint(const CWorldPoint& p) {
  rearPoint_ = p;
  updateHeading();
}

void PedestrianMoveable::SetElevation(double z) {
  const double endsApart = frontPoint_.z - rearPoint_.z;
  position_.z = z;
  frontPoint_.z = z;
  rearPoint_.z = z;
  // The heading reads the height only through the difference of the ends'
  // heights: where that comes out the same to the bit, so would the
  // heading (a root and three divisions for every walker and step).
  if (headingOfEnds_ && std::bit_cast<uint64_t>(endsApart) == std::bit_cast<uint64_t>(z - z)) return;
  updateHeading();
}

void PedestrianMoveable::SetDirection(const CWorldPoint& direction) {
  const CWorldPoint d = Normalized3D(direction) * (0.5 * length_);
  const CWorldPoint position = GetPosition();
  frontPoint_ = position + d;
  rearPoint_ = position - d;
  updateHeading();
}

}  // namespace zolvan::pedestrians
