#include "pedestrians/pedestrian_moveable.h"

#include <cmath>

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
  position_.z = z;
  frontPoint_.z = z;
  rearPoint_.z = z;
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
