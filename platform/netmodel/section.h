#pragma once
// CSection: a polygon on a level over which pedestrian evaluations count
// the pedestrians standing on it. CPedestrianAreaMeasurement: a measurement
// area made of one or more sections; its results are kept per evaluation
// interval and pedestrian class.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/world_point.h"

#include <string>
#include <vector>

class CLevel;

// Type number of a measurement area (the result type of its evaluation).
inline constexpr auto kNetObjectTypePedestrianAreaMeasurement = static_cast<NetObjectType>(11330);

class CSection : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CSection, kNetObjectTypeSection)

 public:
  CSection();

  std::string name;
  CKeyRef<CLevel> level;
  std::vector<CWorldPoint> points;

  CLevel* GetLevel() const { return level.get(); }
  const std::vector<CWorldPoint>& GetPolygon() const { return points; }
  bool PointIsInside(double x, double y) const;
  // "Section 3: Platform".
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CPedestrianAreaMeasurement : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianAreaMeasurement, kNetObjectTypePedestrianAreaMeasurement)

 public:
  CPedestrianAreaMeasurement();

  std::string name;
  std::vector<uint32_t> sections;  // numbers of its sections

  // Its sections in list order, each once; numbers without a section are
  // left out.
  std::vector<const CSection*> GetSections() const;
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
