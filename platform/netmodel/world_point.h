#pragma once
// CWorldPoint: a point in world coordinates (m): x east, y north, z height.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <cmath>

class CWorldPoint : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CWorldPoint)

 public:
  CWorldPoint() = default;
  CWorldPoint(double x_, double y_, double z_ = 0.0) : x(x_), y(y_), z(z_) {}
  CWorldPoint(const CWorldPoint& o) : CAttrObject(), x(o.x), y(o.y), z(o.z) {}
  CWorldPoint& operator=(const CWorldPoint& o) {
    x = o.x;
    y = o.y;
    z = o.z;
    return *this;
  }

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  CWorldPoint operator+(const CWorldPoint& o) const { return {x + o.x, y + o.y, z + o.z}; }
  CWorldPoint operator-(const CWorldPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
  CWorldPoint operator*(double f) const { return {x * f, y * f, z * f}; }
  CWorldPoint operator/(double f) const { return {x / f, y / f, z / f}; }
  bool operator==(const CWorldPoint& o) const { return x == o.x && y == o.y && z == o.z; }
  double Length2D() const { return std::hypot(x, y); }
  double Length3D() const { return std::sqrt(x * x + y * y + z * z); }
  double Distance2D(const CWorldPoint& o) const { return (*this - o).Length2D(); }
};

// The intersection of the lines through a1-a2 and b1-b2 (z from line a);
// false when they are parallel.
bool IntersectionBetweenLines2D(const CWorldPoint& a1, const CWorldPoint& a2, const CWorldPoint& b1,
                                const CWorldPoint& b2, CWorldPoint& result);
