#pragma once
// The distributions of the network: empirical distributions given by points
// of their distribution function (desired speed, power, weight, occupancy,
// and empirical time distributions), normal time distributions, and colour
// distributions. All samples take one draw of the caller's generator, so a
// run with the same seed gives the same values.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_manager.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/stable_item_list.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

// One point of a distribution function: the share fx (0..1) of the values
// that are at most x.
class CDistributionDataPoint : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CDistributionDataPoint)

 public:
  CDistributionDataPoint();
  CDistributionDataPoint(double x_, double fx_) : x(x_), fx(fx_) {}
  CDistributionDataPoint(const CDistributionDataPoint& o) : CAttrObject(), x(o.x), fx(o.fx) {}
  CDistributionDataPoint& operator=(const CDistributionDataPoint& o) {
    x = o.x;
    fx = o.fx;
    return *this;
  }

  double x = 0.0;
  double fx = 0.0;
};

// A distribution given by points of its distribution function, linear
// between them. Sound when it has at least two points, x and fx never fall,
// and fx runs from 0 to 1.
class CEmpiricalDistributionBase : public CKeyedNetObject {
 public:
  std::string name;
  std::vector<CDistributionDataPoint> points;

  // The value at quantile q (clamped to 0..1); 0 without points.
  double Quantile(double q) const;
  double Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  double GetLowerBound() const { return points.empty() ? 0.0 : points.front().x; }
  double GetUpperBound() const { return points.empty() ? 0.0 : points.back().x; }
  // Replaces the points with (x, fx) pairs; for building distributions in code.
  void SetDataPoints(const std::vector<std::pair<double, double>>& xfx);

  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

// Attribute names the program binds to format speeds.
inline constexpr const char* kDesSpeedDistributionLowerBoundAttr = "lowerBound";
inline constexpr const char* kDesSpeedDistributionUpperBoundAttr = "upperBound";

// Desired speeds in km/h.
class CDesSpeedDistribution : public CEmpiricalDistributionBase {
  ZOLVAN_NET_OBJECT_CLASS(CDesSpeedDistribution, kNetObjectTypeDesSpeedDistribution)

 public:
  CDesSpeedDistribution();

  // The lowest and highest speed (km/h); follow the points (refreshed by
  // SetDataPoints and when the network file is checked), not in the file.
  mutable double lowerBound = 0.0;
  mutable double upperBound = 0.0;

  double QuantileFunction_in_mps(double q) const;
  void RefreshBounds() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CDesSpeedDistributionManager : public CNetObjectManager<CDesSpeedDistribution> {
 public:
  // The highest upper bound of all distributions in m/s; 0 without any.
  double GetMaxDesiredSpeed_in_mps() const;
};

// Engine power in kW.
class CPowerDistribution : public CEmpiricalDistributionBase {
  ZOLVAN_NET_OBJECT_CLASS(CPowerDistribution, kNetObjectTypePowerDistribution)

 public:
  CPowerDistribution();
};

// Vehicle weight in t.
class CWeightDistribution : public CEmpiricalDistributionBase {
  ZOLVAN_NET_OBJECT_CLASS(CWeightDistribution, kNetObjectTypeWeightDistribution)

 public:
  CWeightDistribution();
};

// Persons per vehicle.
class COccupancyDistribution : public CEmpiricalDistributionBase {
  ZOLVAN_NET_OBJECT_CLASS(COccupancyDistribution, kNetObjectTypeOccupancyDistribution)

 public:
  COccupancyDistribution();
};

enum TimeDistributionType : int32_t { TimeDistributionTypeEmpirical = 1, TimeDistributionTypeNormal = 2 };

// Durations in s (dwell times, parking times): empirical through its points,
// or normal with mean and standard deviation, never below 0.
class CTimeDistribution : public CEmpiricalDistributionBase {
  ZOLVAN_NET_OBJECT_CLASS(CTimeDistribution, kNetObjectTypeTimeDistribution)

 public:
  CTimeDistribution();

  TimeDistributionType type = TimeDistributionTypeNormal;
  double mean = 0.0;    // s
  double stdDev = 0.0;  // s

  double Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CColorDistribution;

// One colour of a colour distribution with its share (relative, any scale),
// keyed by its distribution's number and its position ("2-1").
class CColorDistributionElement : public COwnedNetObject<CColorDistribution> {
  ZOLVAN_NET_OBJECT_CLASS(CColorDistributionElement, kNetObjectTypeColorDistributionElement)

 public:
  CColorDistributionElement();
  CColorDistributionElement(uint32_t color_, double share_) : color(color_), share(share_) {}
  void SetOwner(CColorDistribution* distribution);

  uint32_t color = 0;  // ARGB
  double share = 0.0;
};

class CColorDistribution : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CColorDistribution, kNetObjectTypeColorDistribution)

 public:
  CColorDistribution();

  std::string name;
  // Undo steps keep the addresses of elements.
  CStableItemList<CColorDistributionElement> elements;
  // Appends a colour with that share; for building networks in code.
  CColorDistributionElement& AddElement(uint32_t color, double share);

  // A colour drawn by share; 0 when there is none.
  uint32_t Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

// The index (from 0) that a uniform draw u in [0, 1) picks from weights by
// their running sum; weights.size() when every weight is 0 or there is none.
std::size_t PickByShare(const std::vector<double>& weights, double u);
