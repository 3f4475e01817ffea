/*
 * Describes the attributes of pedestrian areas and obstacles, checks their polygons and derives
 * the points that queues and displays need. Polygon arithmetic runs in plan, on x and y only;
 * heights of derived points come from the level and not from the polygon's points. Both types run
 * the same polygon check first and then append their own problems. A problem is a pair of the
 * attribute's name and a text saying what is expected there.
 */
#include "platform/netmodel/pedestrian_area.h"

#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/display_type.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/level.h"
#include "platform/zutils/leda_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<ZUtils::GeometryPoint> planOf(const std::vector<CWorldPoint>& polygon) {
  std::vector<ZUtils::GeometryPoint> plan;
  plan.reserve(polygon.size());
  for (const CWorldPoint& p : polygon) plan.push_back({p.x, p.y});
  return plan;
}

// Coordinates beyond this (m) are no network anyone builds; they would only
// make the polygon arithmetic lose its precision.
constexpr double kMaxCoordinate = 1e7;

std::string displayText(const char* kind, uint32_t no, const std::string& name) {
  std::string text = std::string(kind) + " " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

}  // namespace

// The tests build on one another and the first failure ends the check, so at most one polygon
// problem is reported. Finite, bounded coordinates have to be established before the crossing and
// area tests calculate with them. A NaN would pass the size comparisons, hence the separate
// isfinite tests; z must be finite but has no bound.
std::vector<std::pair<std::string, std::string>> CheckPedestrianPolygon(const std::vector<CWorldPoint>& polygon) {
  if (polygon.size() < 3) return {{"points", "a polygon of at least three points"}};
  for (const CWorldPoint& p : polygon)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::abs(p.x) > kMaxCoordinate ||
        std::abs(p.y) > kMaxCoordinate)
      return {{"points", "coordinates within 10000 km of the origin"}};
  const auto plan = planOf(polygon);
  if (ZUtils::PolygonSelfIntersects(plan)) return {{"points", "a polygon whose edges do not cross one another"}};
  // The limit lies a little above zero so that a sliver whose area is mere rounding residue is
  // refused too.
  if (ZUtils::PolygonArea(plan) < 1e-6) return {{"points", "a polygon that encloses an area"}};
  return {};
}

bool PolygonContainsPoint(const std::vector<CWorldPoint>& polygon, double x, double y) {
  return ZUtils::PointIsInsideOrOn(planOf(polygon), x, y);
}

double PolygonArea2D(const std::vector<CWorldPoint>& polygon) { return ZUtils::PolygonArea(planOf(polygon)); }

CPedestrianArea::CPedestrianArea() { GetAttrIF().ApplyDefaults(this); }

// Defaults such as 0.8 for queueStraightness and 0.3 for queueGap also stand as member
// initialisers in the header; a changed default belongs in both places.
ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianArea, "pedestrianArea", "pedestrianAreas") {
  t.Attr("no", &CPedestrianArea::no, 0u).Key();
  t.Attr("name", &CPedestrianArea::name, std::string());
  t.Ref("level", &CPedestrianArea::level);
  t.Ref("areaBehavType", &CPedestrianArea::areaBehavType);
  t.Ref("dwellTmDistr", &CPedestrianArea::dwellTmDistr);
  t.Ref("boardLocDistr", &CPedestrianArea::boardLocDistr);
  t.Attr("isQueue", &CPedestrianArea::isQueue, false);
  t.Attr("pedRecActive", &CPedestrianArea::pedRecActive, true);
  // The upper limit is only a general bound. Whether the polygon has such an edge depends on its
  // points, so CheckConsistency tests that.
  t.Attr("queueEdge", &CPedestrianArea::queueEdge, 1u).Min(1.0).Max(1e6);
  t.Attr("queueStraightness", &CPedestrianArea::queueStraightness, 0.8).Min(0.0).Max(1.0);
  t.Attr("queueGap", &CPedestrianArea::queueGap, 0.3, "m").Min(0.0).Max(10.0);
  t.Attr("alwaysUseAsOrigin", &CPedestrianArea::alwaysUseAsOrigin, false);
  t.Attr("alwaysUseAsDest", &CPedestrianArea::alwaysUseAsDest, false);
  t.Ref("displayType", &CPedestrianArea::displayType);
  t.Attr("zOffset", &CPedestrianArea::zOffset, 0.0, "m").Min(-kMaxCoordinate).Max(kMaxCoordinate);
  t.Attr("thickness", &CPedestrianArea::thickness, 0.0, "m").Min(0.0).Max(kMaxCoordinate);
  t.Children("points", "point", &CPedestrianArea::points);
  t.Enum("ptUsage", &CPedestrianArea::ptUsage, PedestrianAreaPTUsagePTNone,
         {{1, "waiting"}, {2, "platformEdge"}, {3, "none"}});
}

// Without a resolved level the height is 0. The drawing offset zOffset is left out on purpose of
// walking: it does not enter this height.
double CPedestrianArea::GetAbsoluteTop() const { return level ? level->zCoord : 0.0; }

std::string CPedestrianArea::GetDisplayText() const { return displayText("Area", no, name); }

// Example: for the square (0,0), (10,0), (10,10), (0,10) and queueEdge 1, the head is (5,0). The
// doubled area is 200, so side is 1 and towards becomes (5,1), 1 m into the square.
void CPedestrianArea::ComputeQueueVector(CWorldPoint& head, CWorldPoint& towards) const {
  const double z = GetAbsoluteTop();
  head = towards = CWorldPoint(0.0, 0.0, z);
  if (points.size() < 3) return;
  // An edge number outside the polygon falls back to edge 1; the subtraction then turns the number
  // into an index from 0.
  const std::size_t i = (queueEdge >= 1 && queueEdge <= points.size() ? queueEdge : 1) - 1;
  const CWorldPoint& a = points[i];
  // The remainder closes the polygon: edge 4 of a square runs from its fourth point back to the
  // first.
  const CWorldPoint& b = points[(i + 1) % points.size()];
  head = CWorldPoint((a.x + b.x) / 2, (a.y + b.y) / 2, z);
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (length <= 0.0) return;
  // The normal of the edge that points into the polygon: to the left of
  // the edge when the polygon runs counter-clockwise, else to the right.
  double twiceSignedArea = 0.0;  // shoelace: positive counter-clockwise
  for (std::size_t k = 0; k < points.size(); ++k) {
    const CWorldPoint& p = points[k];
    const CWorldPoint& q = points[(k + 1) % points.size()];
    twiceSignedArea += p.x * q.y - q.x * p.y;
  }
  const double side = twiceSignedArea >= 0.0 ? 1.0 : -1.0;
  // Dividing by the length makes the step exactly 1 m. For the clockwise square (0,10), (10,10),
  // (10,0), (0,0), edge 1 has its head at (5,10); side is -1 and the step leads down to (5,9),
  // again inside.
  towards = CWorldPoint(head.x - side * (b.y - a.y) / length, head.y + side * (b.x - a.x) / length, z);
}

// The type is not looked at: pedestrians of every type get the area's own two values.
std::pair<double, double> CPedestrianArea::GetQueuingBehaviorForPedestrianType(const CPedestrianType*) const {
  return {queueStraightness, queueGap};
}

// Computed anew from the points on each call. The middle of the box need not lie in the polygon:
// an L with arms 10 m long and 1 m wide has it at (5,5), outside both arms.
CWorldPoint CPedestrianArea::GetCachedCenter() const {
  if (points.empty()) return CWorldPoint(0.0, 0.0, GetAbsoluteTop());
  // The box starts at the first point, not at zero, so that the origin does not stretch the box of
  // a polygon far away from it.
  double lx = points[0].x, ux = lx, ly = points[0].y, uy = ly;
  for (const CWorldPoint& p : points) {
    lx = std::min(lx, p.x);
    ux = std::max(ux, p.x);
    ly = std::min(ly, p.y);
    uy = std::max(uy, p.y);
  }
  return CWorldPoint((lx + ux) / 2, (ly + uy) / 2, GetAbsoluteTop());
}

std::vector<std::pair<std::string, std::string>> CPedestrianArea::CheckConsistency() const {
  auto problems = CheckPedestrianPolygon(points);
  if (!level.key) problems.push_back({"level", "the level the area lies on"});
  // A polygon has as many edges as points, so a triangle with queueEdge 4 is reported as "1 to 3,
  // got 4". Areas that are no queue may keep any number, as it has no effect on them here.
  if (isQueue && queueEdge > points.size())
    problems.push_back({"queueEdge", "an edge of the polygon (1 to " + std::to_string(points.size()) + "), got " +
                                         std::to_string(queueEdge)});
  return problems;
}

CPedestrianObstacle::CPedestrianObstacle() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianObstacle, "obstacle", "obstacles") {
  t.Attr("no", &CPedestrianObstacle::no, 0u).Key();
  t.Attr("name", &CPedestrianObstacle::name, std::string());
  t.Ref("level", &CPedestrianObstacle::level);
  t.Ref("displayType", &CPedestrianObstacle::displayType);
  t.Attr("zOffsetBottom", &CPedestrianObstacle::zOffsetBottom, 0.0, "m").Min(-kMaxCoordinate).Max(kMaxCoordinate);
  t.Attr("height", &CPedestrianObstacle::height, 0.0, "m").Min(0.0).Max(kMaxCoordinate);
  t.Children("points", "point", &CPedestrianObstacle::points);
}

std::string CPedestrianObstacle::GetDisplayText() const { return displayText("Obstacle", no, name); }

// Only the level's key is tested, so this reports a reference that was left unset.
std::vector<std::pair<std::string, std::string>> CPedestrianObstacle::CheckConsistency() const {
  auto problems = CheckPedestrianPolygon(points);
  if (!level.key) problems.push_back({"level", "the level the obstacle lies on"});
  return problems;
}
