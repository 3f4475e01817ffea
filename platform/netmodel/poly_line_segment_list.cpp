/*
 * Computes lengths, positions, directions and gradients along a line of points, and the crossing
 * of two straight lines. Positions are measured in 2D, so height plays no part in finding a
 * segment. GetSegmentIndex picks the segment for a position, and cumulative gives the position
 * where it starts. The length can be kept by RememberLength and counts only while the points carry
 * the same stamp.
 */
#include "platform/netmodel/poly_line_segment_list.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {
constexpr double kPercent = 100.0;
constexpr double kParallelEps = 1e-12;
}  // namespace

ZOLVAN_DEFINE_ATTR_TABLE(CWorldPoint, "point", "points") {
  t.Attr("x", &CWorldPoint::x, 0.0, "m");
  t.Attr("y", &CWorldPoint::y, 0.0, "m");
  t.Attr("z", &CWorldPoint::z, 0.0, "m");
}

bool IntersectionBetweenLines2D(const CWorldPoint& a1, const CWorldPoint& a2, const CWorldPoint& b1,
                                const CWorldPoint& b2, CWorldPoint& result) {
  CWorldPoint da = a2 - a1, db = b2 - b1;
  double den = da.x * db.y - da.y * db.x;
  if (std::abs(den) < kParallelEps) return false;
  // Neither line is bounded by its two points, so t may lie outside 0 to 1. For a from (0,0) to
  // (2,0) and b from (1,-1) to (1,1), den is 4 and t is 0.5, which gives (1,0).
  double t = ((b1.x - a1.x) * db.y - (b1.y - a1.y) * db.x) / den;
  result = a1 + da * t;
  return true;
}

std::vector<double> CPolyLineSegmentList::cumulative() const {
  std::vector<double> c;
  c.reserve(points.size());
  double s = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) s += points[i].Distance2D(points[i - 1]);
    c.push_back(s);
  }
  return c;
}

uint64_t CPolyLinePoints::nextStamp() {
  // Relaxed: a stamp only has to differ from every other one.
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the old value, so the first stamp is 1 and 0 can mean that no length is
  // remembered.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CPolyLineSegmentList::RememberLength() {
  rememberedLength_ = computeLength2D();
  rememberedStamp_ = points.Stamp();
}

double CPolyLineSegmentList::computeLength2D() const {
  double s = 0;
  for (std::size_t i = 1; i < points.size(); ++i) s += points[i].Distance2D(points[i - 1]);
  return s;
}

std::size_t CPolyLineSegmentList::GetSegmentIndex(double x) const {
  if (points.size() < 2) return 0;
  double s = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    s += points[i + 1].Distance2D(points[i]);
    // The strict comparison gives a shared point to the later segment: with segments of 3 m and 4
    // m, x = 3 gives index 1.
    if (x < s) return i;
  }
  return points.size() - 2;
}

CWorldPoint CPolyLineSegmentList::GoForward2D(double x) const {
  if (points.empty()) return {};
  if (points.size() == 1) return points[0];
  std::vector<double> c = cumulative();
  std::size_t i = GetSegmentIndex(x);
  if (x < 0) i = 0;
  double len = c[i + 1] - c[i];
  if (len <= 0) return points[i];
  // Outside the line f leaves the range 0 to 1 and so extends the segment: with starts at 0 and 3
  // and an end at 7, x = 8 gives 1.25.
  double f = (x - c[i]) / len;
  return points[i] + (points[i + 1] - points[i]) * f;
}

CWorldPoint CPolyLineSegmentList::DirectionAt(double x) const {
  if (points.size() < 2) return {1.0, 0.0, 0.0};
  std::size_t i = x < 0 ? 0 : GetSegmentIndex(x);
  CWorldPoint d = points[i + 1] - points[i];
  d.z = 0;
  double l = d.Length2D();
  return l > 0 ? d / l : CWorldPoint(1.0, 0.0, 0.0);
}

double CPolyLineSegmentList::LinkPositionOfPoint2D(const CWorldPoint& p) const {
  if (points.size() < 2) return 0.0;
  std::vector<double> c = cumulative();
  double best = std::numeric_limits<double>::infinity(), pos = 0.0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    CWorldPoint a = points[i], d = points[i + 1] - a;
    double len2 = d.x * d.x + d.y * d.y;
    double t = len2 > 0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2 : 0.0;
    // Clamping keeps the foot on the segment, so a point beyond an end maps to that end. On equal
    // distances the earlier segment wins.
    t = std::clamp(t, 0.0, 1.0);
    CWorldPoint foot = a + d * t;
    double dist = foot.Distance2D(p);
    if (dist < best) {
      best = dist;
      pos = c[i] + t * (c[i + 1] - c[i]);
    }
  }
  return pos;
}

double CPolyLineSegmentList::GetSegmentGradient(std::size_t i) const {
  if (i + 1 >= points.size()) return 0.0;
  double len = points[i + 1].Distance2D(points[i]);
  // A rise of 2 m over 50 m gives 4; a fall in driving order is negative.
  return len > 0 ? (points[i + 1].z - points[i].z) / len * kPercent : 0.0;
}
