#pragma once
// CConflictArea: where two links overlap; its status says which yields. Each
// CLaneConflict is the overlap of one lane of link 1 with one lane of link 2,
// with the conflict zone given on each lane (m from the start of its link).

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

class CLink;
class CLane;
class CVehicleType;
class CConflictArea;

enum ConflictAreaStatus : int32_t {
  ConflictAreaStatusTwoYieldsOne = 1,  // lane 2 yields to lane 1
  ConflictAreaStatusOneYieldsTwo = 2,  // lane 1 yields to lane 2
  ConflictAreaStatusUndetermined = 3,
  ConflictAreaStatusPassive = 4,
};

enum LaneConflictType : int32_t {
  LaneConflictTypeCrossing = 0,
  LaneConflictTypeMerging = 1,
  LaneConflictTypeBranching = 2,
};

class CLaneConflict : public COwnedNetObject<CConflictArea> {
  ZOLVAN_NET_OBJECT_CLASS(CLaneConflict, kNetObjectTypeLaneConflict)

 public:
  CLaneConflict();
  void SetOwner(CConflictArea* owner);

  uint32_t lane1 = 0;  // lane of link 1
  uint32_t lane2 = 0;  // lane of link 2
  LaneConflictType type = LaneConflictTypeCrossing;
  double xMinLane1 = 0.0;  // m
  double xMaxLane1 = 0.0;
  double xMinLane2 = 0.0;
  double xMaxLane2 = 0.0;

  LaneConflictType GetType() const { return type; }
  CLane* GetLane1() const;
  CLane* GetLane2() const;
  double GetXMinLane1() const { return xMinLane1; }
  double GetXMaxLane1() const { return xMaxLane1; }
  double GetXMinLane2() const { return xMinLane2; }
  double GetXMaxLane2() const { return xMaxLane2; }
  // The pedestrian lane of the conflict (lane of a walkable link), or null.
  CLane* GetPedestrianLane() const;
};

class CConflictArea : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CConflictArea, kNetObjectTypeConflictArea)

 public:
  CConflictArea();

  CKeyRef<CLink> link1;
  CKeyRef<CLink> link2;
  ConflictAreaStatus status = ConflictAreaStatusPassive;
  double visibLink1 = 0.0;       // m, how far drivers on link 1 see the other link
  double visibLink2 = 0.0;       // m
  double frontGapDef = 0.0;      // s
  double rearGapDef = 0.0;       // s
  double safDistFactDef = 0.0;
  double addStopDist = 0.0;      // m, yielding traffic waits this far before the zone
  double yieldExtension = 0.0;   // m, extra zone length on the yielding lane
  double anticipRoutes = 0.0;    // share of drivers (0..1) who anticipate routes
  double avoidBlocking = 0.0;    // share of drivers (0..1) who do not block the area
  bool inclLnChg = false;        // vehicles changing into the lane count too
  double pedTimeMargin = 0.0;    // s
  std::vector<std::unique_ptr<CLaneConflict>> laneConflicts;

  ConflictAreaStatus GetStatus() const { return status; }
  CLink* GetLink1() const { return link1.get(); }
  CLink* GetLink2() const { return link2.get(); }
  bool HasPedestrianLaneConflict() const;
  double GetFrontGapForVehicleType(const CVehicleType*) const { return frontGapDef; }
  double GetRearGapForVehicleType(const CVehicleType*) const { return rearGapDef; }
  double GetSafetyDistFactorForVehicleType(const CVehicleType*) const { return safDistFactDef; }
  CLaneConflict& AddLaneConflict(uint32_t laneOf1, uint32_t laneOf2, LaneConflictType type, double xMin1,
                                 double xMax1, double xMin2, double xMax2);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
