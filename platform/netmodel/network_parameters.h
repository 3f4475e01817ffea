#pragma once
// CNetPara: network parameters: traffic side, whether gradients come from the
// polyline's heights segment by segment, and the units in which values are
// shown to the user. Internally lengths are metres and speeds m/s.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <string>

class CStringFormat;

// The unit system in which a kind of value is shown.
enum class UnitType : int32_t { Metric = 0, Imperial = 1 };

// Unit classes the conversions take: long lengths (km/mi), short lengths
// (m/ft), speeds, accelerations, area densities.
enum UnitClass : int { kUnitClassLength = 1, kUnitClassAcceleration = 2, kUnitClassSpeed = 3, kUnitClassShortLength = 4 };

// The names of the unit settings, from the smallest values to the largest
// of each kind. The unit of long lengths is the one the network file has
// always kept as "unitLength"; "unitLengthLong" names the same setting.
inline constexpr const char* kNetParaUnitAccelerationAttr = "unitAccel";
inline constexpr const char* kNetParaUnitSpeedSmallAttr = "unitSpeedSmall";
inline constexpr const char* kNetParaUnitSpeedAttr = "unitSpeed";
inline constexpr const char* kNetParaUnitLengthVeryShortAttr = "unitLengthVeryShort";
inline constexpr const char* kNetParaUnitLengthShortAttr = "unitLengthShort";
inline constexpr const char* kNetParaUnitLengthLongAttr = "unitLengthLong";

class CNetPara : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CNetPara)

 public:
  CNetPara();

  bool leftHandTraffic = false;
  // When set, the gradient at a point of a link is that of its polyline
  // segment (from the heights of its points) instead of the link's gradient.
  bool segmentGradients = false;
  UnitType unitLength = UnitType::Metric;       // km or mi
  UnitType unitLengthShort = UnitType::Metric;  // m or ft
  UnitType unitSpeed = UnitType::Metric;        // km/h or mph
  UnitType unitAccel = UnitType::Metric;        // m/s² or ft/s²
  // The units chosen for small speeds and very short lengths. They are kept
  // with the network (and across an ANM import) for the user's dialogs; no
  // value this program shows is of either kind.
  UnitType unitSpeedSmall = UnitType::Metric;
  UnitType unitLengthVeryShort = UnitType::Metric;
  // What the pedestrian model is told about the whole network: the cell
  // size of its walking-distance grid, and whether (and how strongly)
  // pedestrians walk around crowds rather than on the shortest way.
  double pedGridSize = 0.15;          // m
  bool pedDynPotActive = false;
  bool pedDynPotDirection = false;    // count crowds only where they walk towards one
  double pedDynPotG = 1.5;            // weight of the time spent in crowds
  double pedDynPotH = 0.7;            // weight of the distance
  double pedDynPotImpatience = 0.2;   // 0 to 1

  bool IsLeftHandTraffic() const { return leftHandTraffic; }
  // Whether every unit setting is metric.
  bool AllUnitsAreMetric() const;

  // Internal m/s to the user's speed unit (km/h or mph).
  double ConvertFromInternalToExternalSpeed(double mps, int unitClass = kUnitClassSpeed) const;
  // Internal metres to the user's length unit: short lengths (class 4) in m
  // or ft, other lengths in km or mi.
  double ConvertFromInternalToExternalLength(double m, int unitClass = kUnitClassShortLength) const;
  // Pedestrians per m² to per m² or per ft².
  double ConvertFromInternalToExternalAreaDensity(double perM2, int unitClass = kUnitClassShortLength) const;
  // Writes the unit system of each kind of value into `format`.
  void UpdateStringFormat(CStringFormat& format) const;
  std::string GetSpeedUnitSymbol() const;
  std::string GetDistanceShortUnitSymbol() const;
  std::string GetDistanceUnitSymbol() const;
};

// Makes the network's converter of numbers into display text (a wide
// string) known to the conversion registry, once. Given the network as its
// root and a format with display units on, it shows a value held in m as a
// short length in the network's unit with its symbol ("1.50 m", "4.92 ft")
// and one held in km/h as a speed in the network's unit; any other value,
// and every value without display units, as the number itself (with its
// unit when units are shown). Every network makes sure it is there.
void RegisterDisplayUnitConverter();
