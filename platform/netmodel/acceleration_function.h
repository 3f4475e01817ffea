/*
 * Holds the curves in one class per combination of maximum or desired with acceleration or
 * deceleration. CFunctionWithDataPoints keeps the points and checks them; the layer above it fixes
 * the point class and adds the getter, and the final classes add the object type number.
 * Acceleration and deceleration points have the same fields but are separate types, so one cannot
 * land in the other's list. Points are held by value, so growing a list copies them and
 * invalidates references to its points.
 */
#pragma once
// The acceleration and deceleration functions of vehicle types: tables of
// data points over speed. Each point gives, at a speed in km/h, the median
// value and the values that belong to the driver quantiles 0 and 1, in m/s²;
// decelerations are negative. The kernel interpolates between the points.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <utility>
#include <vector>

// The constructors are protected, so points are made through the two derived classes, which
// inherit the fields and the copy operations.
class CFunctionDataPointBase : public CAttrObject {
 public:
  double speed = 0.0;   // km/h
  double median = 0.0;  // m/s²
  double lower = 0.0;   // m/s², the value at driver quantile 0
  double upper = 0.0;   // m/s², the value at driver quantile 1

 protected:
  CFunctionDataPointBase() = default;
  CFunctionDataPointBase(double s, double m, double lo, double up) : speed(s), median(m), lower(lo), upper(up) {}
  // Starts the CAttrObject part afresh instead of copying it, so a copy takes just the four
  // numbers from its source.
  CFunctionDataPointBase(const CFunctionDataPointBase& o)
      : CAttrObject(), speed(o.speed), median(o.median), lower(o.lower), upper(o.upper) {}
  // Leaves the CAttrObject part of the target untouched, in line with the copy constructor.
  CFunctionDataPointBase& operator=(const CFunctionDataPointBase& o) {
    speed = o.speed;
    median = o.median;
    lower = o.lower;
    upper = o.upper;
    return *this;
  }
};

class CAccelerationFunctionDataPoint : public CFunctionDataPointBase {
  ZOLVAN_ATTR_CLASS(CAccelerationFunctionDataPoint)

 public:
  CAccelerationFunctionDataPoint();
  // Skips ApplyDefaults, since all four values are given.
  CAccelerationFunctionDataPoint(double s, double m, double lo, double up) : CFunctionDataPointBase(s, m, lo, up) {}
};

class CDecelerationFunctionDataPoint : public CFunctionDataPointBase {
  ZOLVAN_ATTR_CLASS(CDecelerationFunctionDataPoint)

 public:
  CDecelerationFunctionDataPoint();
  CDecelerationFunctionDataPoint(double s, double m, double lo, double up) : CFunctionDataPointBase(s, m, lo, up) {}
};

// Sound when it has at least one point and the speeds rise.
template <class Point>
class CFunctionWithDataPoints : public CKeyedNetObject {
 public:
  std::string name;
  std::vector<Point> points;

  // Reports the first problem found and stops there. A single point passes, since the loop starts
  // at the second one.
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override {
    if (points.empty()) return {{"points", "at least one data point"}};
    // The rise must be strict: for speeds 0, 50, 50 the comparison at i = 2 fails and names point
    // 3, counted from 1. The negated form also catches a speed that is not a number.
    for (std::size_t i = 1; i < points.size(); ++i)
      if (!(points[i].speed > points[i - 1].speed))
        return {{"points", "rising speeds, point " + std::to_string(i + 1) + " does not rise"}};
    return {};
  }
};

class CMaxAccelerationFunctionBase : public CFunctionWithDataPoints<CAccelerationFunctionDataPoint> {
 public:
  const std::vector<CAccelerationFunctionDataPoint>& GetAccelerationFunctionDataPoints() const { return points; }
};
class CDesAccelerationFunctionBase : public CFunctionWithDataPoints<CAccelerationFunctionDataPoint> {
 public:
  const std::vector<CAccelerationFunctionDataPoint>& GetAccelerationFunctionDataPoints() const { return points; }
};
class CMaxDecelerationFunctionBase : public CFunctionWithDataPoints<CDecelerationFunctionDataPoint> {
 public:
  const std::vector<CDecelerationFunctionDataPoint>& GetDecelerationFunctionDataPoints() const { return points; }
};
class CDesDecelerationFunctionBase : public CFunctionWithDataPoints<CDecelerationFunctionDataPoint> {
 public:
  const std::vector<CDecelerationFunctionDataPoint>& GetDecelerationFunctionDataPoints() const { return points; }
};

class CMaxAccelerationFunction : public CMaxAccelerationFunctionBase {
  ZOLVAN_NET_OBJECT_CLASS(CMaxAccelerationFunction, kNetObjectTypeMaxAccelerationFunction)

 public:
  CMaxAccelerationFunction();
};
class CDesAccelerationFunction : public CDesAccelerationFunctionBase {
  ZOLVAN_NET_OBJECT_CLASS(CDesAccelerationFunction, kNetObjectTypeDesAccelerationFunction)

 public:
  CDesAccelerationFunction();
};
class CMaxDecelerationFunction : public CMaxDecelerationFunctionBase {
  ZOLVAN_NET_OBJECT_CLASS(CMaxDecelerationFunction, kNetObjectTypeMaxDecelerationFunction)

 public:
  CMaxDecelerationFunction();
};
class CDesDecelerationFunction : public CDesDecelerationFunctionBase {
  ZOLVAN_NET_OBJECT_CLASS(CDesDecelerationFunction, kNetObjectTypeDesDecelerationFunction)

 public:
  CDesDecelerationFunction();
};
