/*
 * Gives a lane its place in its link: number, key and position across the road. Offsets and points
 * depend on the widths of the neighbouring lanes, so SetOwner has to run first. Without a link,
 * the offset is 0 and the point a default one.
 */
#include "platform/netmodel/lane.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_class.h"

namespace {
constexpr double kDefaultLaneWidthM = 3.5;
}

CLane::CLane() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CLane, "lane", "lanes") {
  t.Attr("width", &CLane::width, kDefaultLaneWidthM, "m").Min(0.0, true);
  t.List("blockedVehClasses", &CLane::blockedVehClasses);
  t.List("noLnChLVehClasses", &CLane::noLnChLVehClasses);
  t.List("noLnChRVehClasses", &CLane::noLnChRVehClasses);
}

// Must run before the lane joins link->lanes: with two lanes there, this one becomes number 3.
void CLane::SetOwner(CLink* link) {
  link_ = link;
  number_ = static_cast<uint32_t>(link->lanes.size() + 1);
  SetNetwork(link->GetNetwork());
}

CNetObjectKey CLane::GetCombinedKey() const {
  return CNetObjectKey(kTypeIdentifier, {link_ ? link_->GetNo() : 0u, number_});
}

double CLane::GetRightEdgeOffset() const {
  double offset = 0;
  if (!link_) return offset;
  for (uint32_t i = 1; i < number_; ++i) offset += link_->GetLane(i)->width;
  return offset;
}

// In a link of two 3.5 m lanes, the middle of lane 1 lies at 0 + 1.75 - 3.5 = -1.75 m, right of
// the centre line.
CWorldPoint CLane::GoForward(double x, double lateralShare) const {
  if (!link_) return {};
  const CPolyLineSegmentList& line = link_->polyline;
  CWorldPoint centre = line.GoForward2D(x);
  CWorldPoint dir = line.DirectionAt(x);
  // The polyline is the link's centre line; offsets grow to the left.
  double fromCentre = GetRightEdgeOffset() + lateralShare * width - link_->GetTotalWidth() / 2.0;
  CWorldPoint left(-dir.y, dir.x, 0.0);
  return centre + left * fromCentre;
}

// The empty test spares unrestricted lanes the class lookup.
bool CLane::anyClassHas(const std::vector<uint32_t>& classes, const CVehicleType* type) const {
  return !classes.empty() && IsVehicleTypeInClasses(GetNetwork(), false, classes, type);
}
