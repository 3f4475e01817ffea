#pragma once
// CPedestrianRamp: a stairway or ramp, an escalator or a moving walkway
// between a start level and a destination level: a straight band `width`
// metres wide from the middle of its start edge (startX, startY) to the
// middle of its destination edge, rising from the start level's height to
// the destination level's. Escalators and moving walkways (the rolling
// ones) carry pedestrians from start to destination (movement forward) or
// back (reverse) at `speed`; their flat parts at both ends, the side strips
// beside the band, the steps and who stands or walks are set here too.
// CPedestrianRampOverlapArea: the stretch around one end of a ramp where a
// pedestrian is both on the level and on the ramp.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/world_point.h"

#include <string>
#include <vector>

class CAreaBehaviorType;
class CLevel;
class CPedestrianType;

enum PedestrianRampType : int32_t { RampTypeStairway = 1, RampTypeEscalator = 2, RampTypeMovingWalkway = 3 };
enum RampMovementDirection : int32_t { RampMovementForward = 1, RampMovementReverse = 2 };
// On which side of a rolling ramp standing pedestrians keep, in the
// direction of movement (walkers pass on the other).
enum RampSideMode : int32_t { RampSideStandRight = 1, RampSideStandLeft = 2, RampSideNone = 3 };

class CPedestrianRamp : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRamp, kNetObjectTypePedestrianRamp)

 public:
  CPedestrianRamp();

  std::string name;
  PedestrianRampType rampType = RampTypeStairway;
  CKeyRef<CLevel> startLevel;
  CKeyRef<CLevel> destLevel;
  double startX = 0.0, startY = 0.0;  // m, middle of the start edge
  double destX = 0.0, destY = 0.0;    // m, middle of the destination edge
  double width = 2.0;                 // m
  double overlapLength = 1.0;         // m, landing and entry strip depth at each end
  double footprintBottom = 2.0;       // m cut from the level under the bottom end
  double footprintTop = 0.0;          // m cut from the level at the top end
  bool halveFootprint = false;        // ends on one level: half the footprint at each
  // Rolling ramps only.
  RampMovementDirection movementDirection = RampMovementForward;
  double speed = 1.8;            // km/h, horizontal
  double flatLengthStart = 0.8;  // m from the start edge to the moving band
  double flatLengthDest = 0.8;   // m from the destination edge to the moving band
  double sideInset = 0.1;        // m between the ramp's edge and the band
  RampSideMode sideMode = RampSideStandRight;
  double stepDepth = 0.4;     // m
  double stepOffset1 = 0.0;   // m, steps' phase at the bottom end
  double stepOffset2 = 0.0;   // m, at the top end
  double stepRise = 0.2;      // m
  double walkingShare = 0.5;  // share of pedestrians who walk on the band, 0 to 1
  bool allowWalking = true;
  bool pedRecActive = true;  // its pedestrians are in the pedestrian record
  CKeyRef<CAreaBehaviorType> areaBehavType;  // optional: the behaviour of pedestrians on the ramp

  CLevel* GetStartLevel() const { return startLevel.get(); }
  CLevel* GetDestinationLevel() const { return destLevel.get(); }
  CAreaBehaviorType* GetAreaBehaviorType() const { return areaBehavType.get(); }
  bool IsRolling() const { return rampType != RampTypeStairway; }
  bool IsMovementDirectionReverse() const { return IsRolling() && movementDirection == RampMovementReverse; }
  double GetTotalHeightStart() const;
  double GetTotalHeightDestination() const;
  bool StartIsBottom() const { return GetTotalHeightStart() <= GetTotalHeightDestination(); }
  bool MovesUp() const;
  CWorldPoint GetPointStartLeft() const;
  CWorldPoint GetPointStartRight() const;
  CWorldPoint GetPointDestinationLeft() const;
  CWorldPoint GetPointDestinationRight() const;
  // The four corners: start-left, destination-left, destination-right,
  // start-right.
  std::vector<CWorldPoint> GetVertices() const;
  double GetLength2D() const;
  // Horizontal length of the moving band (the whole length of a plain ramp).
  double GetLength2DStepArea() const;
  double GetCosSlope() const;
  // Horizontal unit vector of the direction of movement (start to
  // destination for a plain ramp).
  CWorldPoint GetMovementDirectionVector() const;
  double GetOverlapAreaLength() const { return overlapLength; }
  double GetHorizontalOperationSpeed() const { return IsRolling() ? speed : 0.0; }
  bool IsPedestrianTypeWalking(const CPedestrianType*) const { return allowWalking; }
  // Height (m) of the walking surface at (x, y): the start height up to the
  // slope's start, the destination height beyond its end, in between on the
  // slope.
  double GetHeightAt(double x, double y) const;
  // Horizontal distance (m) from the start edge along the ramp's axis.
  double GetDistanceAlong(double x, double y) const;
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CPedestrianRampOverlapArea : public CNetObjectBase {
 public:
  static constexpr int32_t kTypeIdentifier = kNetObjectTypePedestrianRampOverlapArea;
  CPedestrianRampOverlapArea(CPedestrianRamp& ramp, bool atStart);

  const CAttributeIFBase& GetAttrIFBase() const override;
  int32_t GetTypeNumber() const override { return kTypeIdentifier; }
  CNetObjectKey GetCombinedKey() const override;

  CPedestrianRamp& GetRamp() const { return *ramp_; }
  bool IsAtStart() const { return atStart_; }
  CLevel* GetLevel() const;
  const std::vector<CWorldPoint>& GetPolygon() const { return polygon_; }
  void SetPolygon(std::vector<CWorldPoint> polygon) { polygon_ = std::move(polygon); }

 private:
  CPedestrianRamp* ramp_;
  bool atStart_;
  std::vector<CWorldPoint> polygon_;
};
