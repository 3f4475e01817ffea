/*
 * Places entry areas and queueing squares beside a link and hands out an existing one when a door
 * halts close to it. Both GetOrCreate methods go through getOrCreate, which searches an index by
 * position and builds the polygon only on a miss. The maps by number own the areas and nothing is
 * removed from them, so returned references stay valid as long as the CPTStopAreas object.
 */
#include "pedestrians/pt_stop_areas.h"

#include "platform/netmodel/link.h"
#include "platform/zutils/numeric.h"

#include <cmath>
#include <numbers>

namespace zolvan::pedestrians {
namespace {

constexpr double kReuseDistance = 0.3;  // m: a door this close to an area's place uses it
constexpr int kPositionDecimals = 4;
constexpr double kEntryOffset = 0.1;    // m from the link edge
constexpr double kEntryLength = 1.0;    // m along the link
constexpr double kEntryDepth = 0.8;     // m away from the link
constexpr double kQueueOffset = 0.5;    // m from the link edge to the square's door-side edge
constexpr double kQueueSide = 0.5;      // m

CWorldPoint ccw(const CWorldPoint& v) { return {-v.y, v.x, 0.0}; }
CWorldPoint cw(const CWorldPoint& v) { return {v.y, -v.x, 0.0}; }
CWorldPoint rotateXY(const CWorldPoint& v, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

struct Frame {
  CWorldPoint centre;
  CWorldPoint direction;
  double width;
};

Frame frameAt(const CLink& link, double x) {
  const CPolyLineSegmentList& line = link.GetPolyLineSegmentList();
  CWorldPoint g = line.DirectionAt(x);
  // The height goes before the length is taken, so that offsets along and across the link are plan
  // distances.
  g.z = 0.0;
  const double length = g.Length2D();
  if (length > 0.0) g = g / length;
  return {line.GoForward2D(x), g, link.GetTotalWidth()};
}

}  // namespace

std::vector<CWorldPoint> MakeRectangle(const CWorldPoint& e, const CWorldPoint& v, double a, double b) {
  std::vector<CWorldPoint> corners;
  corners.reserve(4);
  const CWorldPoint across = ccw(v);
  corners.push_back(e);
  corners.push_back(e + v * b);
  corners.push_back(e + v * b + across * a);
  corners.push_back(e + across * a);
  return corners;
}

CWorldPoint PTAreaEdgeMidpoint(const CPTInternalArea& area) {
  const auto& p = area.GetPolygon();
  return p.size() < 3 ? CWorldPoint() : (p[1] + p[2]) * 0.5;
}

CWorldPoint PTAreaEdgeVector(const CPTInternalArea& area) {
  const auto& p = area.GetPolygon();
  return p.size() < 2 ? CWorldPoint() : p[1] - p[0];
}

CWorldPoint PTAreaCentre(const CPTInternalArea& area) {
  const auto& p = area.GetPolygon();
  if (p.empty()) return {};
  double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const CWorldPoint& q : p) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  return {(minX + maxX) * 0.5, (minY + maxY) * 0.5, 0.0};
}

CPTStopAreas::CPTStopAreas(const CLink& link, std::function<uint32_t()> nextNumber)
    : link_(link), nextNumber_(std::move(nextNumber)) {}

template <class A>
A& CPTStopAreas::getOrCreate(std::map<double, A*>& byPosition, std::map<uint32_t, std::unique_ptr<A>>& byNumber,
                             double x, const std::function<std::vector<CWorldPoint>()>& polygon) {
  // Takes the first area in range, not the nearest: with areas at 10.0 and 10.5, x 10.3 gets the
  // one at 10.0. Rounding both limits and keys keeps floating-point noise from deciding at exactly
  // 0.3 m.
  auto it = byPosition.lower_bound(ZUtils::round(x - kReuseDistance, kPositionDecimals));
  if (it != byPosition.end() && it->first <= ZUtils::round(x + kReuseDistance, kPositionDecimals)) return *it->second;
  const uint32_t number = nextNumber_();
  auto area = std::make_unique<A>(number, polygon());
  A& result = *area;
  byNumber[number] = std::move(area);
  byPosition[ZUtils::round(x, kPositionDecimals)] = &result;
  return result;
}

CPTEntryArea& CPTStopAreas::GetOrCreateEntryArea(bool rightSide, double x) {
  return getOrCreate<CPTEntryArea>(entryBySide_[rightSide], entryByNumber_, x, [&] {
    const Frame f = frameAt(link_, x);
    const CWorldPoint out = rightSide ? cw(f.direction) : ccw(f.direction);
    CWorldPoint e = f.centre + out * (f.width / 2 + kEntryOffset);
    // MakeRectangle extends to the left of `out`, which is forwards on the right side and
    // backwards on the left, so the start moves half a length the other way. On a 3 m wide link
    // along +x, x 20 on the right gives corners from (19.5, -1.6) to (20.5, -2.4).
    e = rightSide ? e - f.direction * (kEntryLength / 2) : e + f.direction * (kEntryLength / 2);
    return MakeRectangle(e, out, kEntryLength, kEntryDepth);
  });
}

CPTQueueingArea& CPTStopAreas::GetOrCreateQueueingArea(int quadrant, double x) {
  return getOrCreate<CPTQueueingArea>(queueByQuadrant_[quadrant], queueByNumber_, x, [&] {
    const Frame f = frameAt(link_, x);
    const bool right = quadrant == kQueueRightFront || quadrant == kQueueRightRear;
    const CWorldPoint out = right ? cw(f.direction) : ccw(f.direction);
    const CWorldPoint p = f.centre + out * (f.width / 2 + kQueueOffset);
    const bool turnLeft = quadrant == kQueueLeftFront || quadrant == kQueueRightRear;
    // `v` points back towards the link and the door, so the square lies away from both: ahead of a
    // front edge, behind a rear edge. The angle is mirrored between the sides.
    const CWorldPoint v = rotateXY(out, turnLeft ? 3 * std::numbers::pi / 4 : 5 * std::numbers::pi / 4);
    // Chosen so that the middle of the second and third corner is exactly `p`, the point
    // PTAreaEdgeMidpoint returns.
    const CWorldPoint e = p - ccw(v) * (kQueueSide / 2) - v * kQueueSide;
    return MakeRectangle(e, v, kQueueSide, kQueueSide);
  });
}

const CPTInternalArea* CPTStopAreas::FindArea(uint32_t number) const {
  if (auto it = entryByNumber_.find(number); it != entryByNumber_.end()) return it->second.get();
  if (auto it = queueByNumber_.find(number); it != queueByNumber_.end()) return it->second.get();
  return nullptr;
}

}  // namespace zolvan::pedestrians
