/*
 * Builds the key, level and point test of a lane polygon from the object that owns it and the lane
 * it lies on. The owner and the lane are held as plain pointers, so both must outlive the
 * geometry.
 */
#include "platform/netmodel/pedestrian_simulation_geometry.h"

#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/pedestrian_area.h"

CPedestrianSimulationGeometry::CPedestrianSimulationGeometry(CNetObjectBase& owner, CLane& lane,
                                                             std::vector<CWorldPoint> polygon)
    : owner_(&owner), lane_(&lane), polygon_(std::move(polygon)) {
  SetNetwork(owner.GetNetwork());
}

CNetObjectKey CPedestrianSimulationGeometry::GetCombinedKey() const {
  CNetObjectKey key = owner_->GetCombinedKey();
  // The type number replaces the owner's, and the lane number tells apart geometries that one
  // owner has on several lanes.
  key.SetTypeNumber(GetTypeNumber());
  key.AddPart(lane_->GetNumber());
  return key;
}

CLevel* CPedestrianSimulationGeometry::GetLevel() const {
  return lane_->GetLink() ? lane_->GetLink()->GetLevel() : nullptr;
}

bool CPedestrianSimulationGeometry::ContainsPoint2D(double x, double y) const {
  return PolygonContainsPoint(polygon_, x, y);
}

std::vector<CWorldPoint> CPedestrianSimulationGeometry::LaneStrip(const CLane& lane, double from, double to) {
  const CLink* link = lane.GetLink();
  return link ? link->GetOutline(lane, lane, from, to) : std::vector<CWorldPoint>();
}
