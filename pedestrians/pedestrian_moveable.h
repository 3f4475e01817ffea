#pragma once
// PedestrianMoveable: the moving body of one pedestrian: number, type, body
// size, colours, position and the two ends of the body along its heading.
// Every operation that moves an end recomputes the heading as the unit
// vector from the rear to the front point. BasicPedData: what a new
// pedestrian is made from (generation, alighting, animation replay).

#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/world_point.h"

#include <cstdint>
#include <vector>

class CModel2D3DSegment;
class CPedestrianType;

namespace zolvan::pedestrians {

struct BasicPedData {
  BasicPedData() { Reset(); }
  void Reset();

  const CPedestrianType* type = nullptr;
  CWorldPoint position;
  std::vector<uint32_t> colors;  // four ARGB values
  double length = 0.0, width = 0.0, height = 0.0;  // m
  double desiredSpeed = 0.0;                       // m/s
  const CModel2D3DSegment* modelSegment = nullptr;
  CWorldPoint frontPoint;
  CWorldPoint rearPoint;
  double speed = 0.0;  // m/s
};

// The unit vector of p (3D); (0, 0, 0) for a zero vector.
inline CWorldPoint Normalized3D(const CWorldPoint& p) {
  const double l = p.Length3D();
  return l > 0 ? p / l : CWorldPoint();
}

class PedestrianMoveable {
 public:
  PedestrianMoveable(uint32_t number, const BasicPedData& data);

  uint32_t GetNumber() const { return number_; }
  void PrefetchNumber() const { __builtin_prefetch(&number_); }
  const CPedestrianType* GetPedestrianType() const { return type_; }
  double GetLength() const { return length_; }
  double GetWidth() const { return width_; }
  double GetHeight() const { return height_; }
  const CModel2D3DSegment* GetModelSegment() const { return modelSegment_; }
  uint32_t GetColor1() const { return colors_[0]; }
  uint32_t GetColor2() const { return colors_[1]; }
  uint32_t GetColor3() const { return colors_[2]; }
  uint32_t GetColor4() const { return colors_[3]; }
  void SetColor1(uint32_t c) { colors_[0] = c; }
  void SetColor2(uint32_t c) { colors_[1] = c; }
  void SetColor3(uint32_t c) { colors_[2] = c; }
  void SetColor4(uint32_t c) { colors_[3] = c; }

  const CNetObjectRef& GetWalkingObject() const { return walkingObject_; }
  void SetWalkingObject(const CNetObjectRef& object) { walkingObject_ = object; }
  // The points come as values: the record keeps them as three plain numbers
  // each (see Point).
  CWorldPoint GetPosition() const { return position_.World(); }
  CWorldPoint GetPreviousPosition() const { return previousPosition_.World(); }
  CWorldPoint GetFrontPoint() const { return frontPoint_.World(); }
  CWorldPoint GetRearPoint() const { return rearPoint_.World(); }
  CWorldPoint GetHeading() const { return heading_.World(); }
  double GetSpeed() const { return speed_; }
  void SetSpeed(double mps) { speed_ = mps; }

  void SetFrontPoint(const CWorldPoint& p);
  void SetRearPoint(const CWorldPoint& p);
  // Levels the body at height z (the previous position keeps its height).
  void SetElevation(double z);
  // Turns the body along `direction` around its position.
  void SetDirection(const CWorldPoint& direction);
  // Moves position and body by `offset`; the previous position stays.
  void Translate(const CWorldPoint& offset) {
    position_ = GetPosition() + offset;
    frontPoint_ = GetFrontPoint() + offset;
    rearPoint_ = GetRearPoint() + offset;
    // The ends moved by a rounding each: the heading kept is not theirs.
    headingOfEnds_ = false;
  }
  double GetVelocityX() const { return heading_.x * speed_; }
  double GetVelocityY() const { return heading_.y * speed_; }

 protected:
  // Only the pedestrian record is one, and nothing deletes it as a body:
  // no table pointer of its own in every record.
  ~PedestrianMoveable() = default;
  void SetPositionOnly(const CWorldPoint& p) { position_ = p; }
  void SetPreviousPosition(const CWorldPoint& p) { previousPosition_ = p; }

 private:
  // A point as the record keeps it: a CWorldPoint carries the attribute
  // machinery's table pointer besides its three numbers, which six points
  // in every pedestrian need not hold.
  struct Point {
    double x = 0.0, y = 0.0, z = 0.0;
    Point() = default;
    Point(const CWorldPoint& p) : x(p.x), y(p.y), z(p.z) {}  // NOLINT: converts implicitly on purpose
    CWorldPoint World() const { return {x, y, z}; }
  };
  void updateHeading() {
    heading_ = Normalized3D(GetFrontPoint() - GetRearPoint());
    headingOfEnds_ = true;
  }

  const CPedestrianType* type_;
  double length_;
  CNetObjectRef walkingObject_;
  Point position_;
  Point previousPosition_;
  Point frontPoint_;
  Point rearPoint_;
  double speed_;
  Point heading_;
  // Not read by the time step.
  double width_, height_;
  const CModel2D3DSegment* modelSegment_;
  // Last, so that the record's fields of 4 bytes follow them without a gap.
  uint32_t number_;
  uint32_t colors_[4] = {0, 0, 0, 0};
  // Whether heading_ is what updateHeading makes of the ends as they are.
  bool headingOfEnds_ = false;
};

}  // namespace zolvan::pedestrians
