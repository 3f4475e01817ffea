#pragma once
// The ground on which pedestrians meet a vehicle-side object during a run:
// the stretch of a lane (of a link used as pedestrian area) where a detector
// sees pedestrians, where pedestrians wait in front of a priority rule or
// approach one of its conflict markers, or where they cross (or are about
// to cross) a vehicle lane at a conflict area. Made at run start by the
// handlers of those objects, looked up under the pedestrians' positions
// every step, and deleted at run end; never stored in the network file.

#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/world_point.h"

#include <cstdint>
#include <vector>

class CLane;
class CLevel;

class CPedestrianSimulationGeometry : public CNetObjectBase {
 public:
  // `owner` is the detector, rule, marker or lane conflict; `lane` the lane
  // the polygon lies on (its link's level is the geometry's level).
  CPedestrianSimulationGeometry(CNetObjectBase& owner, CLane& lane, std::vector<CWorldPoint> polygon);

  // The owner's attributes: the geometry has none of its own.
  const CAttributeIFBase& GetAttrIFBase() const override { return owner_->GetAttrIFBase(); }
  // The owner's key parts followed by the lane's number.
  CNetObjectKey GetCombinedKey() const override;

  CNetObjectBase& GetOwner() const { return *owner_; }
  CLane& GetLane() const { return *lane_; }
  CLevel* GetLevel() const;
  const std::vector<CWorldPoint>& GetPolygon() const { return polygon_; }
  bool ContainsPoint2D(double x, double y) const;

  // The outline of the lane from `from` to `to` (m along its link): its
  // right edge forward, then its left edge back. Empty unless to > from.
  static std::vector<CWorldPoint> LaneStrip(const CLane& lane, double from, double to);

 private:
  CNetObjectBase* owner_;
  CLane* lane_;
  std::vector<CWorldPoint> polygon_;
};

template <int32_t Type>
class CPedestrianSimulationGeometryOf : public CPedestrianSimulationGeometry {
 public:
  static constexpr int32_t kTypeIdentifier = Type;
  using CPedestrianSimulationGeometry::CPedestrianSimulationGeometry;
  int32_t GetTypeNumber() const override { return kTypeIdentifier; }
};

using CDetectorPedestrianSimulationGeometry = CPedestrianSimulationGeometryOf<kNetObjectTypePedGeometryDetector>;
using CPriorityRulePedestrianSimulationGeometry =
    CPedestrianSimulationGeometryOf<kNetObjectTypePedGeometryPriorityRule>;
using CConflictMarkerPedestrianSimulationGeometry =
    CPedestrianSimulationGeometryOf<kNetObjectTypePedGeometryConflictMarker>;
using CLaneConflictPedestrianSimulationGeometry =
    CPedestrianSimulationGeometryOf<kNetObjectTypePedGeometryLaneConflict>;
