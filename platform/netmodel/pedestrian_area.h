#pragma once
// CPedestrianArea: walkable ground: a polygon on a level, with the area
// behaviour type that applies on it and the dwell-time distribution of
// pedestrians who stop there on their route. A queuing area lines up the
// pedestrians whose route stops there: the queue's head stands at the middle
// of one of its edges (queueEdge, from 1) and the queue grows from there
// into the area, straight or loose (queueStraightness, 0 to 1) with a gap
// between bodies; only its first pedestrian spends its dwell time. The two
// flags make an area an origin or a destination of the pedestrian OD
// matrix even without inputs or routes. CPedestrianObstacle: a polygon
// on a level where nobody can walk; it is cut out of the areas it covers.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/world_point.h"

#include <string>
#include <vector>

class CAreaBehaviorType;
class CDisplayType;
class CLevel;
class CLocationDistribution;
class CPedestrianType;
class CTimeDistribution;

// The problems of a walkable or blocking polygon: fewer than three points,
// edges that cross one another, no area, coordinates that are not finite.
std::vector<std::pair<std::string, std::string>> CheckPedestrianPolygon(const std::vector<CWorldPoint>& polygon);
// Point in or on the polygon (x, y only).
bool PolygonContainsPoint(const std::vector<CWorldPoint>& polygon, double x, double y);
double PolygonArea2D(const std::vector<CWorldPoint>& polygon);

// What an area is to public transport: a waiting area of stops, a platform
// edge along a stop where vehicle doors open, or neither.
enum PedestrianAreaPTUsage : int32_t {
  PedestrianAreaPTUsagePTWaiting = 1,
  PedestrianAreaPTUsagePTPlatformEdge = 2,
  PedestrianAreaPTUsagePTNone = 3,
};

class CPedestrianArea : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianArea, kNetObjectTypePedestrianArea)

 public:
  CPedestrianArea();

  std::string name;
  CKeyRef<CLevel> level;
  CKeyRef<CAreaBehaviorType> areaBehavType;
  CKeyRef<CTimeDistribution> dwellTmDistr;  // optional
  // Of a waiting area: where along a vehicle its passengers board; without
  // one they take the nearest door.
  CKeyRef<CLocationDistribution> boardLocDistr;
  bool isQueue = false;
  uint32_t queueEdge = 1;          // edge of the polygon the queue's head stands at, from 1
  double queueStraightness = 0.8;  // 0 loose, 1 in a straight line
  double queueGap = 0.3;           // m between the bodies of the queue
  bool alwaysUseAsOrigin = false;
  bool alwaysUseAsDest = false;
  bool pedRecActive = true;  // its pedestrians are in the pedestrian record
  std::vector<CWorldPoint> points;
  // How it is drawn: its display type, how far above its level its surface
  // is drawn (m) and how thick (m). They do not change where people walk.
  CKeyRef<CDisplayType> displayType;
  double zOffset = 0.0;
  double thickness = 0.0;
  PedestrianAreaPTUsage ptUsage = PedestrianAreaPTUsagePTNone;

  CLevel* GetLevel() const { return level.get(); }
  CAreaBehaviorType* GetAreaBehaviorType() const { return areaBehavType.get(); }
  bool AreaIsUsedAsPTArea(PedestrianAreaPTUsage usage) const { return ptUsage == usage; }
  CTimeDistribution* GetDwellTimeDistribution() const { return dwellTmDistr.get(); }
  CLocationDistribution* GetBoardingLocationDistribution() const { return boardLocDistr.get(); }
  const std::vector<CWorldPoint>& GetPolygon() const { return points; }
  // Height of the walking surface: the level's height (m).
  double GetAbsoluteTop() const;
  // "Area 3: Concourse".
  std::string GetDisplayText() const;
  bool IsQueue() const { return isQueue; }
  // The queue's head (the middle of edge queueEdge) and a point 1 m from
  // it straight into the area, at the area's height.
  void ComputeQueueVector(CWorldPoint& head, CWorldPoint& towards) const;
  // The straightness and the gap (m) pedestrians of the type keep in the queue.
  std::pair<double, double> GetQueuingBehaviorForPedestrianType(const CPedestrianType* type) const;
  // The middle of the polygon's bounding box, at the area's height.
  CWorldPoint GetCachedCenter() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CPedestrianObstacle : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianObstacle, kNetObjectTypePedestrianObstacle)

 public:
  CPedestrianObstacle();

  std::string name;
  CKeyRef<CLevel> level;
  std::vector<CWorldPoint> points;
  // How it is drawn: display type, bottom above its level (m) and height (m).
  CKeyRef<CDisplayType> displayType;
  double zOffsetBottom = 0.0;
  double height = 0.0;

  CLevel* GetLevel() const { return level.get(); }
  const std::vector<CWorldPoint>& GetPolygon() const { return points; }
  bool PointIsInside(double x, double y) const { return PolygonContainsPoint(points, x, y); }
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
