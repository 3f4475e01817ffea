#include "platform/netmodel/pedestrian_area.h"

#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/display_type.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/level.h"
#include "platform/zutils/leda_geometry.h"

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

std::vector<std::pair<std::string, std::string>> CheckPedestrianPolygon(const std::vector<CWorldPoint>& polygon) {
  if (polygon.size() < 3) return {{"points", "a polygon of at least three points"}};
  for (const CWorldPoint& p : polygon)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::abs(p.x) > kMaxCoordinate ||
        std::abs(p.y) > kMaxCoordinate)
      return {{"points", "coordinates within 10000 km of the origin"}};
  const auto plan = planOf(polygon);
  if (ZUtils::PolygonSelfIntersects(plan)) return {{"points", "a polygon whose edges do not cross one another"}};
  if (ZUtils::PolygonArea(plan) < 1e-6) return {{"points", "a polygon that encloses an area"}};
  return {};
}

bool PolygonContainsPoint(const std::vector<CWorldPoint>& polygon, double x, double y) {
  return ZUtils::PointIsInsideOrOn(planOf(polygon), x, y);
}

double PolygonArea2D(const std::vector<CWorldPoint>& polygon) { return ZUtils::PolygonArea(planOf(polygon)); }

CPedestrianArea::CPedestrianArea() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianArea, "pedestrianArea", "pedestrianAreas") {
  t.Attr("no", &CPedestrianArea::no, 0u).Key();
  t.Attr("name", &CPedestrianArea::name, std::string());
  t.Ref("level", &CPedestrianArea::level);
  t.Ref("areaBehavType", &CPedestrianArea::areaBehavType);
  t.Ref("dwellTmDistr", &CPedestrianArea::dwellTmDistr);
  t.Ref("displayType", &CPedestrianArea::displayType);
  t.Attr("zOffset", &CPedestrianArea::zOffset, 0.0, "m");
  t.Attr("thickness", &CPedestrianArea::thickness, 0.0, "m").Min(0.0);
  t.Children("points", "point", &CPedestrianArea::points);
  t.Enum("ptUsage", &CPedestrianArea::ptUsage, PedestrianAreaPTUsagePTNone,
         {{1, "waiting"}, {2, "platformEdge"}, {3, "none"}});
}

double CPedestrianArea::GetAbsoluteTop() const { return level ? level->zCoord : 0.0; }

std::string CPedestrianArea::GetDisplayText() const { return displayText("Area", no, name); }

std::vector<std::pair<std::string, std::string>> CPedestrianArea::CheckConsistency() const {
  auto problems = CheckPedestrianPolygon(points);
  if (!level.key) problems.push_back({"level", "the level the area lies on"});
  return problems;
}

CPedestrianObstacle::CPedestrianObstacle() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianObstacle, "obstacle", "obstacles") {
  t.Attr("no", &CPedestrianObstacle::no, 0u).Key();
  t.Attr("name", &CPedestrianObstacle::name, std::string());
  t.Ref("level", &CPedestrianObstacle::level);
  t.Ref("displayType", &CPedestrianObstacle::displayType);
  t.Attr("zOffsetBottom", &CPedestrianObstacle::zOffsetBottom, 0.0, "m");
  t.Attr("height", &CPedestrianObstacle::height, 0.0, "m").Min(0.0);
  t.Children("points", "point", &CPedestrianObstacle::points);
}

std::string CPedestrianObstacle::GetDisplayText() const { return displayText("Obstacle", no, name); }

std::vector<std::pair<std::string, std::string>> CPedestrianObstacle::CheckConsistency() const {
  auto problems = CheckPedestrianPolygon(points);
  if (!level.key) problems.push_back({"level", "the level the obstacle lies on"});
  return problems;
}
