/*
 * Writes the geometry of a network as one JSON object. NetworkDrawingJson measures the extent for
 * the bounds, asks NetworkOrigin for the reference point and joins the arrays that one helper per
 * kind of object returns. The points in those arrays stay in world coordinates; the origin is sent
 * beside them and not subtracted. Lane shapes, signal heads and conflict areas are all placed
 * through the lane's GoForward, which takes a distance along the link and a share of the lane's
 * width. Nothing is cached, so each call reads the network afresh.
 */
#include "gui/web/network_drawing.h"

#include "gui/web/json_text.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/signal_head.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zolvan::gui::web {
namespace {

// Conflict areas are drawn as the stretch of each lane they cover, sampled
// this often along it.
constexpr int kConflictSamples = 6;

// A bounding box that starts inside out, with its minimum at plus and its maximum at minus
// infinity, so the first point added sets all four sides without a special case.
struct Extent {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
  void add(double x, double y) {
    // An infinite coordinate would stay in the box for good and spoil both origin and bounds, so a
    // point with one bad coordinate is left out whole.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  // Testing x is enough: add() sets both axes or neither.
  bool empty() const { return minX > maxX; }
};

// Links count with their own line, not with the edges of their lanes, and ramps with their start
// and destination points, not their four corners. What is drawn can therefore reach a little
// beyond this box.
Extent extentOf(const CNetwork& network) {
  Extent e;
  for (const CLink& link : network.GetLinkManager())
    for (const CWorldPoint& p : link.GetPolyLineSegmentList().points) e.add(p.x, p.y);
  for (const CPedestrianArea& area : network.GetManager<CPedestrianArea>())
    for (const CWorldPoint& p : area.GetPolygon()) e.add(p.x, p.y);
  for (const CPedestrianObstacle& obstacle : network.GetManager<CPedestrianObstacle>())
    for (const CWorldPoint& p : obstacle.GetPolygon()) e.add(p.x, p.y);
  for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
    e.add(ramp.startX, ramp.startY);
    e.add(ramp.destX, ramp.destY);
  }
  return e;
}

std::string xy(double x, double y) { return JsonNumber(x, 2) + "," + JsonNumber(y, 2); }

// The list is flat, without a bracket round each point: (1, 2) and (3, 4) become four numbers in
// one array, to be read in pairs.
std::string pointList(const std::vector<CWorldPoint>& points) {
  std::string out = "[";
  for (std::size_t i = 0; i < points.size(); ++i) out += (i ? "," : "") + xy(points[i].x, points[i].y);
  return out + "]";
}

// The outline of `lane` from x0 to x1 (m along its link): right edge
// forwards, left edge back.
std::string laneStretch(const CLane& lane, double x0, double x1) {
  std::vector<CWorldPoint> outline;
  // Both ends are included, so six steps give seven points on each edge and fourteen in all. From
  // 10 to 40 the samples lie at 10, 15, 20 and so on to 40. The double factor comes first, so the
  // division by the integer constant is not an integer one.
  for (int i = 0; i <= kConflictSamples; ++i)
    outline.push_back(lane.GoForward(x0 + (x1 - x0) * i / kConflictSamples, 0.0));
  // Going back along the other edge makes the points run round the outline; forwards again, the
  // polygon would cross itself.
  for (int i = kConflictSamples; i >= 0; --i)
    outline.push_back(lane.GoForward(x0 + (x1 - x0) * i / kConflictSamples, 1.0));
  return pointList(outline);
}

std::string linksJson(const CNetwork& network) {
  std::string out = "[";
  bool first = true;
  for (const CLink& link : network.GetLinkManager()) {
    const CPolyLinePoints& points = link.GetPolyLineSegmentList().points;
    // One point gives no line to draw. The test stands before the separator is written, so a
    // skipped link leaves no stray comma.
    if (points.size() < 2) continue;
    // Each lane's centre line at the link's own points.
    std::vector<double> along{0.0};
    // Running distance from the link's start to each of its points: (0, 0), (3, 4), (3, 10) give
    // 0, 5 and 11. These are the positions GoForward is asked for below, so each lane gets as many
    // points as its link.
    for (std::size_t i = 1; i < points.size(); ++i)
      along.push_back(along.back() + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
    out += first ? "" : ",";
    first = false;
    out += "{\"no\":" + std::to_string(link.no) + ",\"name\":" + JsonString(link.name) +
           ",\"conn\":" + (link.IsConnector() ? "true" : "false") + ",\"lanes\":[";
    for (std::size_t l = 0; l < link.GetLanes().size(); ++l) {
      const CLane& lane = *link.GetLanes()[l];
      out += (l ? ",{" : "{") + std::string("\"w\":") + JsonNumber(lane.width, 2) + ",\"pts\":[";
      for (std::size_t i = 0; i < along.size(); ++i) {
        // 0.5 is the middle between the lane's right edge at 0.0 and its left edge at 1.0.
        const CWorldPoint p = lane.GoForward(along[i], 0.5);
        out += (i ? "," : "") + xy(p.x, p.y);
      }
      out += "]}";
    }
    out += "]}";
  }
  return out + "]";
}

std::string signalHeadsJson(const CNetwork& network) {
  std::string out = "[";
  bool first = true;
  for (const CSignalHead& head : network.GetManager<CSignalHead>()) {
    const CLane* lane = head.GetLane();
    const CLink* link = head.GetLink();
    // A head without a lane or link has no place to be drawn at; it is left out before its comma
    // is written.
    if (!lane || !link) continue;
    const CWorldPoint at = lane->GoForward(head.GetPosition(), 0.5);
    // The direction is that of the link's line at the head's position, whereas the point itself
    // lies in the middle of the lane.
    const CWorldPoint direction = link->GetPolyLineSegmentList().DirectionAt(head.GetPosition());
    out += first ? "" : ",";
    first = false;
    out += "{\"no\":" + std::to_string(head.no) + ",\"link\":" + std::to_string(link->no) +
           ",\"lane\":" + std::to_string(lane->GetNumber()) + ",\"x\":" + JsonNumber(at.x, 2) +
           ",\"y\":" + JsonNumber(at.y, 2) + ",\"dx\":" + JsonNumber(direction.x, 4) +
           ",\"dy\":" + JsonNumber(direction.y, 4) + ",\"w\":" + JsonNumber(lane->width, 2) + "}";
  }
  return out + "]";
}

std::string conflictAreasJson(const CNetwork& network) {
  std::string out = "[";
  bool first = true;
  for (const CConflictArea& area : network.GetManager<CConflictArea>()) {
    // One entry is written per pair of conflicting lanes, so the number and status of an area
    // repeat when it has several pairs; "no" is no unique key here.
    for (const auto& conflict : area.laneConflicts) {
      const CLane* lane1 = conflict->GetLane1();
      const CLane* lane2 = conflict->GetLane2();
      if (!lane1 || !lane2) continue;
      out += first ? "" : ",";
      first = false;
      // Each lane has its own range along its own link, hence two separate stretches for one
      // conflict.
      out += "{\"no\":" + std::to_string(area.no) + ",\"status\":" + std::to_string(area.GetStatus()) +
             ",\"a\":" + laneStretch(*lane1, conflict->GetXMinLane1(), conflict->GetXMaxLane1()) +
             ",\"b\":" + laneStretch(*lane2, conflict->GetXMinLane2(), conflict->GetXMaxLane2()) + "}";
    }
  }
  return out + "]";
}

// Serves object types that offer a number, a level and a polygon; it is used for pedestrian areas
// and obstacles. An object without a level gets level 0, and one with an empty polygon still
// appears, with an empty point list.
template <typename T>
std::string polygonsJson(const CNetwork& network) {
  std::string out = "[";
  bool first = true;
  for (const T& object : network.GetManager<T>()) {
    out += first ? "" : ",";
    first = false;
    const CLevel* level = object.GetLevel();
    out += "{\"no\":" + std::to_string(object.no) + ",\"level\":" + std::to_string(level ? level->no : 0u) +
           ",\"pts\":" + pointList(object.GetPolygon()) + "}";
  }
  return out + "]";
}

std::string rampsJson(const CNetwork& network) {
  std::string out = "[";
  bool first = true;
  for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
    out += first ? "" : ",";
    first = false;
    const CLevel* from = ramp.GetStartLevel();
    const CLevel* to = ramp.GetDestinationLevel();
    // The corners go up the right side and down the left one, start right, destination right,
    // destination left, start left, so that they form a ring. A missing level is written as 0.
    out += "{\"no\":" + std::to_string(ramp.no) + ",\"from\":" + std::to_string(from ? from->no : 0u) +
           ",\"to\":" + std::to_string(to ? to->no : 0u) + ",\"pts\":" +
           pointList({ramp.GetPointStartRight(), ramp.GetPointDestinationRight(), ramp.GetPointDestinationLeft(),
                      ramp.GetPointStartLeft()}) +
           "}";
  }
  return out + "]";
}

// Areas, obstacles and ramps refer to these entries by number.
std::string levelsJson(const CNetwork& network) {
  std::string out = "[";
  bool first = true;
  for (const CLevel& level : network.GetManager<CLevel>()) {
    out += first ? "" : ",";
    first = false;
    out += "{\"no\":" + std::to_string(level.no) + ",\"name\":" + JsonString(level.name) +
           ",\"z\":" + JsonNumber(level.GetHeight(), 2) + "}";
  }
  return out + "]";
}

}  // namespace

DrawingOrigin NetworkOrigin(const CNetwork& network) {
  const Extent e = extentOf(network);
  // Without this the infinities of the untouched box would become the origin.
  if (e.empty()) return {};
  // Rounded down to whole metres: a corner at (12.7, -3.2) gives (12, -4). Points within the
  // extent thus have no negative offset from the origin.
  return {std::floor(e.minX), std::floor(e.minY)};
}

std::string NetworkDrawingJson(const CNetwork& network) {
  const Extent e = extentOf(network);
  const DrawingOrigin origin = NetworkOrigin(network);
  // An empty network gets a square of 100 m, since infinite bounds are no JSON numbers and give
  // the page nothing to scale to.
  const std::string bounds = e.empty() ? "[0,0,100,100]" : "[" + xy(e.minX, e.minY) + "," + xy(e.maxX, e.maxY) + "]";
  return "{\"origin\":[" + xy(origin.x, origin.y) + "],\"bounds\":" + bounds + ",\"links\":" + linksJson(network) +
         ",\"signalHeads\":" + signalHeadsJson(network) + ",\"conflictAreas\":" + conflictAreasJson(network) +
         ",\"levels\":" + levelsJson(network) + ",\"pedestrianAreas\":" + polygonsJson<CPedestrianArea>(network) +
         ",\"obstacles\":" + polygonsJson<CPedestrianObstacle>(network) + ",\"ramps\":" + rampsJson(network) + "}";
}

}  // namespace zolvan::gui::web
