/*
 * Defines the attributes of links and connectors, and works out their geometry and consistency.
 * The polyline is the link's centre line and lanes are stored from right to left, so lateral
 * positions are summed from the right edge. Outlines are built from the lanes' own edges, while a
 * connector's end points come from the links it joins. CheckConsistency gathers problems as a list
 * instead of stopping at the first, and the geometry methods have fallbacks for links that lack
 * lanes or a line.
 */
#include "platform/netmodel/link.h"

#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"

namespace {
constexpr double kDefaultLaneChangeDistM = 200.0;
constexpr double kPositionToleranceM = 0.001;
constexpr double kDefaultLinkEvalSegmentLengthM = 10.0;
// The steepest gradient a road or rail link can have, %, either way: the
// driving and emission models are not made for steeper ones, and a slope
// far beyond it drives the vehicles' acceleration out of every bound.
constexpr double kSteepestGradientPercent = 30.0;
}  // namespace

CLink::CLink() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CLink, "link", "links") {
  t.Attr("no", &CLink::no, 0u).Key();
  t.Attr("name", &CLink::name, std::string());
  t.Ref("linkBehavType", &CLink::linkBehavType);
  t.Attr("gradient", &CLink::gradient, 0.0, "%").Min(-kSteepestGradientPercent).Max(kSteepestGradientPercent);
  t.Attr("costPerKm", &CLink::costPerKm, 0.0);
  t.Attr("surcharge1", &CLink::surcharge1, 0.0);
  t.Attr("surcharge2", &CLink::surcharge2, 0.0);
  t.Attr("vehRecActive", &CLink::vehRecActive, true);
  t.Attr("lnChgEvalActive", &CLink::lnChgEvalActive, true);
  t.Attr("linkEvalActive", &CLink::linkEvalActive, true);
  t.Attr("linkEvalSegLen", &CLink::linkEvalSegLen, kDefaultLinkEvalSegmentLengthM, "m").Min(0.0);
  t.Attr("isPedArea", &CLink::isPedArea, false);
  t.Ref("level", &CLink::level);
  t.Ref("areaBehavType", &CLink::areaBehavType);
  t.Attr("curbLaneOnly", &CLink::curbLaneOnly, false);
  t.Attr("isConn", &CLink::isConn, false);
  t.Ref("fromLink", &CLink::fromLink);
  t.Attr("fromLane", &CLink::fromLane, 0u);
  t.Attr("fromPos", &CLink::fromPos, 0.0, "m").Min(0.0);
  t.Ref("toLink", &CLink::toLink);
  t.Attr("toLane", &CLink::toLane, 0u);
  t.Attr("toPos", &CLink::toPos, 0.0, "m").Min(0.0);
  t.Enum("conDir", &CLink::conDir, ConnectorDirectionAll, {{1, "all"}, {2, "left"}, {3, "right"}});
  t.Attr("lnChgDist", &CLink::lnChgDist, kDefaultLaneChangeDistM, "m").Min(0.0);
  t.Attr("lnChgDistIsPerLn", &CLink::lnChgDistIsPerLn, false);
  t.Attr("oneLaneParkSpace", &CLink::oneLaneParkSpace, false);
  t.Computed(kLinkLength2DAttr, [](const CLink& l) { return l.GetLength(); }, "m");
  t.Children("lanes", "lane", &CLink::lanes);
  t.Children("points", "point", [](CLink& l) -> std::vector<CWorldPoint>& { return l.polyline.points.Edit(); });
}

double CLinkBase::GetTotalWidth() const {
  double w = 0;
  for (const auto& l : lanes) w += l->width;
  return w;
}

bool CLinkBase::GetLaneAndLaneDY(const CWorldPoint& p, uint32_t& lane, double& dy) const {
  const double total = GetTotalWidth();
  if (lanes.empty() || polyline.points.size() < 2 || total <= 0.0) return false;
  const double x = polyline.LinkPositionOfPoint2D(p);
  const CWorldPoint centre = polyline.GoForward2D(x);
  // Turned left by 90 degrees, `dir` becomes (-dir.y, dir.x); the dot product with it gives the
  // signed sideways offset, and half the total width moves the origin to the right edge.
  const CWorldPoint dir = polyline.DirectionAt(x);
  // The line is the link's centre; offsets grow to the left.
  const double fromRightEdge = (p.x - centre.x) * -dir.y + (p.y - centre.y) * dir.x + total / 2.0;
  double right = 0.0;
  // `right` is the right edge of lane i. With two lanes of 3.5 m and a point 4.5 m from the right
  // edge, lane 1 fails as 4.5 is not below 3.5, and lane 2 gives dy = (4.5 - 3.5) / 3.5, about
  // 0.29.
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const double w = lanes[i]->width;
    const bool last = i + 1 == lanes.size();
    // Lanes without width are passed over because dy divides by w. A point right of the link has a
    // negative offset and so stops at the first lane that has width.
    if (w > 0.0 && (fromRightEdge < right + w || last)) {
      lane = static_cast<uint32_t>(i + 1);
      dy = (fromRightEdge - right) / w;
      return true;
    }
    right += w;
  }
  return false;
}

double CLinkBase::GetSegmentGradientAtX(double x) const {
  CNetworkBase* net = GetNetwork();
  // The size test keeps a line without segments from being asked for one; such a link, like one
  // without a network, uses its own gradient.
  if (net && net->GetNetPara().segmentGradients && polyline.points.size() >= 2)
    return polyline.GetSegmentGradient(polyline.GetSegmentIndex(x));
  return gradient;
}

bool CLinkBase::IsBlockedForVehicleType(const CVehicleType* type) const {
  // Without this test a link with no lanes would count as blocked, since the loop would find no
  // open lane.
  if (lanes.empty()) return false;
  for (const auto& l : lanes)
    if (!l->IsBlockedForVehicleType(type)) return false;
  return true;
}

CLane& CLinkBase::AddLane(double widthM) {
  auto lane = std::make_unique<CLane>();
  // The downcast is valid only when this object really is a CLink, so lanes cannot be added to any
  // other class derived from CLinkBase.
  lane->SetOwner(static_cast<CLink*>(this));
  lane->width = widthM;
  lanes.push_back(std::move(lane));
  // Lanes live on the heap, so this reference stays valid when `lanes` grows later.
  return *lanes.back();
}

std::vector<CWorldPoint> CLinkBase::GetOutline(const CLane& right, const CLane& left, double from,
                                               double to) const {
  std::vector<CWorldPoint> outline, back;
  // Written as a negation so that a NaN bound also gives an empty outline.
  if (!(to > from)) return outline;
  std::vector<double> at{from};
  double x = 0.0;
  // Visits inner points only, as `from` and `to` supply the ends. Points at 0, 10, 25 and 40 m
  // with the range 5 to 30 give stations 5, 10, 25 and 30, hence eight corners. The strict
  // comparisons keep a point lying exactly on a bound from appearing twice.
  for (std::size_t i = 1; i + 1 < polyline.points.size(); ++i) {
    x += polyline.points[i].Distance2D(polyline.points[i - 1]);
    if (x > from && x < to) at.push_back(x);
  }
  at.push_back(to);
  for (double p : at) {
    outline.push_back(right.GoForward(p, 0.0));
    back.push_back(left.GoForward(p, 1.0));
  }
  // The left edge is appended backwards so the outline runs round the area; in forward order it
  // would cross itself.
  outline.insert(outline.end(), back.rbegin(), back.rend());
  return outline;
}

std::vector<CWorldPoint> CLinkBase::GetPolygon() const {
  if (lanes.empty() || polyline.points.size() < 2) return {};
  return GetOutline(*lanes.front(), *lanes.back(), 0.0, GetLength());
}

// Falls back in steps: the middle of the from-lane, the from-link's centre line when that lane
// does not exist, the connector's own first point when there is no from-link, and a default point
// when its line is empty.
CWorldPoint CLink::GetFromLinkEndPointPosition() const {
  const CLink* from = GetFromLink();
  if (!from) return polyline.points.empty() ? CWorldPoint() : polyline.points.front();
  const CLane* lane = from->GetLane(fromLane);
  return lane ? lane->GoForward(fromPos, 0.5) : from->polyline.GoForward2D(fromPos);
}

// Mirrors the from-link method, with the last point of the connector's own line as the fallback.
CWorldPoint CLink::GetToLinkEndPointPosition() const {
  const CLink* to = GetToLink();
  if (!to) return polyline.points.empty() ? CWorldPoint() : polyline.points.back();
  const CLane* lane = to->GetLane(toLane);
  return lane ? lane->GoForward(toPos, 0.5) : to->polyline.GoForward2D(toPos);
}

std::vector<std::pair<std::string, std::string>> CLink::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (lanes.empty()) problems.push_back({"lanes", "at least one lane"});
  if (polyline.points.size() < 2) problems.push_back({"points", "a link needs at least two points"});
  // Nothing can stand on a link without length, nor pass along it.
  else if (!(GetLength() > 0.0))
    problems.push_back({"points", "a length above 0 m, got 0 m (every point of the link at one place)"});
  // Pedestrians walk on a link's ground on one level, as on a pedestrian area.
  if (isPedArea && !level.key) problems.push_back({"level", "the level of a link used as pedestrian area"});
  // The checks below concern joined links, which a plain link does not have.
  if (!isConn) return problems;
  // Runs once for each end. A missing link or a self-reference ends the check of that end early,
  // as lane and position can only be judged against another link.
  auto checkEnd = [&](const CLink* other, const char* linkAttr, uint32_t lane, const char* laneAttr, double pos,
                      const char* posAttr) {
    if (!other) {
      problems.push_back({linkAttr, "a connector needs this link"});
      return;
    }
    if (other == this) {
      problems.push_back({linkAttr, "a connector cannot join itself"});
      return;
    }
    // The connector's lanes take consecutive lanes of the other link: three lanes starting at lane
    // 2 need lanes 2 to 4.
    std::size_t last = lane + lanes.size() - 1;
    // Lane 0 needs its own test: with two connector lanes `last` would be 1 and could pass.
    if (lane < 1 || last > other->GetNumLanes())
      problems.push_back({laneAttr, "lanes " + std::to_string(lane) + " to " + std::to_string(last) + " of link " +
                                        std::to_string(other->GetNo()) + ", which has " +
                                        std::to_string(other->GetNumLanes()) + " lanes"});
    // The tolerance lets a position rounded slightly past the end pass: on a 100 m link 100.0005
    // is accepted and 100.01 is reported.
    if (pos > other->GetLength() + kPositionToleranceM)
      problems.push_back({posAttr, "a position on link " + std::to_string(other->GetNo()) + " (length " +
                                       AttrText::FormatDouble(other->GetLength()) + " m), got " +
                                       AttrText::FormatDouble(pos)});
  };
  checkEnd(GetFromLink(), "fromLink", fromLane, "fromLane", fromPos, "fromPos");
  checkEnd(GetToLink(), "toLink", toLane, "toLane", toPos, "toPos");
  return problems;
}
