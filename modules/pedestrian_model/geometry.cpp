/*
 * Turns point sequences into wall segments and closed rings, answers point and segment questions
 * about them, and sorts segments into grid cells for quick look-up. Walls fills its segments,
 * normals, rings and bounds together, one polyline at a time, and its walkable test runs the
 * even-odd polygon test over the rings. The index is built afterwards from a finished list of
 * segments and stores positions in that list, so a changed list needs a new build. The
 * nearest-point function serves both the outline search and the index's cell tests.
 */
#include "modules/pedestrian_model/geometry.h"

#include <algorithm>

namespace zolvan::pedestrian_model {

const bool gWideLanes = [] {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Also when the library's own constructors run, before anything else has
  // asked the processor.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0;
#else
  return false;
#endif
}();

namespace {

// Points of a polyline closer than this count as one (m).
constexpr double kSamePointM = 1e-9;

// Twice the signed area of triangle abc: positive when c lies left of the line from a to b, zero
// when the three are in line.
double orientation(Vec2 a, Vec2 b, Vec2 c) { return cross(b - a, c - a); }

// Tests only the bounding box of ab, so it is valid only for a p already known to lie on the line
// through a and b.
bool onSegment(Vec2 a, Vec2 b, Vec2 p) {
  return std::fmin(a.x, b.x) <= p.x && p.x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= p.y &&
         p.y <= std::fmax(a.y, b.y);
}

int sign(double v) { return (v > 0.0) - (v < 0.0); }

}  // namespace

Vec2 closestPoint(const Segment& s, Vec2 p) {
  const Vec2 d = s.b - s.a;
  const double len2 = dot(d, d);
  // A segment of no length would divide by zero below; its one point is the answer.
  if (len2 <= 0.0) return s.a;
  const double t = std::clamp(dot(p - s.a, d) / len2, 0.0, 1.0);
  return s.a + t * d;
}

// The segments cross when each one's ends lie on different sides of the other. For p (0,0), q
// (2,0) and s from (1,-1) to (1,1) the signs are -1, 1, 1, -1, so they meet. Segments in line give
// four zeros, and the box tests decide whether they overlap.
bool segmentsMeet(Vec2 p, Vec2 q, const Segment& s) {
  const int o1 = sign(orientation(p, q, s.a));
  const int o2 = sign(orientation(p, q, s.b));
  const int o3 = sign(orientation(s.a, s.b, p));
  const int o4 = sign(orientation(s.a, s.b, q));
  if (o1 != o2 && o3 != o4) return true;
  if (o1 == 0 && onSegment(p, q, s.a)) return true;
  if (o2 == 0 && onSegment(p, q, s.b)) return true;
  if (o3 == 0 && onSegment(s.a, s.b, p)) return true;
  if (o4 == 0 && onSegment(s.a, s.b, q)) return true;
  return false;
}

bool insidePolygon(const std::vector<Vec2>& polygon, Vec2 p) {
  bool inside = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 a = polygon[i];
    const Vec2 b = polygon[j];
    // One end counts as above only when strictly higher, so a vertex level with p is not counted
    // twice, and level edges are skipped, which keeps the division below from being by zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

double signedArea(const std::vector<Vec2>& polygon) {
  double a = 0.0;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) a += cross(polygon[j], polygon[i]);
  return 0.5 * a;
}

Vec2 centroid(const std::vector<Vec2>& polygon) {
  if (polygon.empty()) return {};
  // Relative to the first vertex, so that far-away coordinates keep their
  // precision.
  const Vec2 o = polygon.front();
  double a = 0.0;
  Vec2 c;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 p = polygon[j] - o;
    const Vec2 q = polygon[i] - o;
    const double w = cross(p, q);
    a += w;
    // The triangle of o, p and q has its centroid at (p + q) / 3 from o. The weight w is twice its
    // signed area, and so is the sum a, so the factor cancels in the division.
    c = c + (w / 3.0) * (p + q);
  }
  if (std::fabs(a) > 1e-12) return o + (1.0 / a) * c;
  Vec2 mean;
  for (Vec2 p : polygon) mean = mean + (1.0 / static_cast<double>(n)) * (p - o);
  return o + mean;
}

Vec2 nearestOnOutline(const std::vector<Vec2>& polygon, Vec2 p) {
  // Without vertices the loop does not run and p itself comes back.
  Vec2 best = polygon.empty() ? p : polygon.front();
  double bestD = INFINITY;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 c = closestPoint({polygon[j], polygon[i]}, p);
    const double d = norm(c - p);
    if (d < bestD) {
      bestD = d;
      best = c;
    }
  }
  return best;
}

void Walls::clear() { *this = Walls{}; }

void Walls::addPolylines(const Vec2* first, const Vec2* last) {
  if (first == nullptr || last == nullptr || last < first) return;
  std::vector<Vec2> polyline;
  for (const Vec2* p = first; p != last; ++p) {
    if (!isFinite(*p) || std::fabs(p->x) > kMaxWallCoordinateM || std::fabs(p->y) > kMaxWallCoordinateM) {
      addPolyline(polyline);
      continue;
    }
    // Leaving the loop still hands the points gathered so far to addPolyline. Repeated points
    // skipped below count towards the limit too; separators do not.
    if (points_ >= kMaxPoints) break;
    ++points_;
    if (!polyline.empty() && norm(*p - polyline.back()) <= kSamePointM) continue;
    polyline.push_back(*p);
  }
  addPolyline(polyline);
}

// Empties the caller's buffer in every case, so that the next polyline starts afresh; fewer than
// two points leave no wall.
void Walls::addPolyline(std::vector<Vec2>& points) {
  if (points.size() >= 2) {
    for (std::size_t i = 1; i < points.size(); ++i) {
      segments_.push_back({points[i - 1], points[i]});
      const Vec2 e = points[i] - points[i - 1];
      const double length2 = dot(e, e);
      const double inverse = length2 > 1e-18 ? 1.0 / std::sqrt(length2) : 0.0;
      // Pushed once per segment, so that normals_ and segments_ share their indices.
      normals_.push_back({-e.y * inverse, e.x * inverse});
      bounds_.add(points[i - 1]);
      bounds_.add(points[i]);
    }
    // A ring: at least a triangle whose last point returns to the first.
    if (points.size() >= 4 && norm(points.back() - points.front()) <= kSamePointM) {
      // The closing wall is already among the segments, and insidePolygon implies the closing
      // edge, so the repeated point can go.
      points.pop_back();
      Box b;
      for (Vec2 p : points) b.add(p);
      rings_.push_back(points);
      ringBounds_.push_back(b);
    }
  }
  points.clear();
}

bool Walls::walkable(Vec2 p) const {
  if (rings_.empty()) return true;
  bool inside = false;
  for (std::size_t r = 0; r < rings_.size(); ++r) {
    if (!ringBounds_[r].contains(p)) continue;
    // A point in a hole flips twice, once for the outline and once for the hole, and ends up
    // outside.
    if (insidePolygon(rings_[r], p)) inside = !inside;
  }
  return inside;
}

void SegmentIndex::clear() { *this = SegmentIndex{}; }

void SegmentIndex::build(const std::vector<Segment>& items, const Box& box, double margin, std::size_t maxCells) {
  clear();
  margin_ = margin;
  if (box.empty() || items.empty()) return;
  const double w = std::fmax(box.maxX - box.minX, 1e-6);
  const double h = std::fmax(box.maxY - box.minY, 1e-6);
  // Cells are at least 1 m wide. A box of 1000 by 0.5 m with 100 cells allowed starts at 2.24 m,
  // which needs 448 cells; four enlargements give 11.3 m and 89 cells.
  size_ = std::fmax(1.0, std::sqrt(w * h / static_cast<double>(maxCells)));
  // A long thin box could still exceed the cell budget along one side.
  while (std::ceil(w / size_) * std::ceil(h / size_) > static_cast<double>(maxCells)) size_ *= 1.5;
  inverseSize_ = 1.0 / size_;
  x0_ = box.minX;
  y0_ = box.minY;
  nx_ = static_cast<int32_t>(std::max(1.0, std::ceil(w / size_)));
  ny_ = static_cast<int32_t>(std::max(1.0, std::ceil(h / size_)));
  const double halfDiagonal = size_ * std::sqrt(0.5);
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);

  // Two passes over the same cell tests: count, then fill.
  std::vector<uint32_t> counts(cells + 1, 0);
  auto visit = [&](auto&& onCell) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      const Segment& s = items[k];
      const auto cx = [&](double x) {
        return std::clamp(static_cast<int32_t>(std::floor((x - x0_) / size_)), 0, nx_ - 1);
      };
      const auto cy = [&](double y) {
        return std::clamp(static_cast<int32_t>(std::floor((y - y0_) / size_)), 0, ny_ - 1);
      };
      const int32_t i0 = cx(std::fmin(s.a.x, s.b.x) - margin);
      const int32_t i1 = cx(std::fmax(s.a.x, s.b.x) + margin);
      const int32_t j0 = cy(std::fmin(s.a.y, s.b.y) - margin);
      const int32_t j1 = cy(std::fmax(s.a.y, s.b.y) + margin);
      for (int32_t j = j0; j <= j1; ++j) {
        for (int32_t i = i0; i <= i1; ++i) {
          const Vec2 centre{x0_ + (i + 0.5) * size_, y0_ + (j + 0.5) * size_};
          // No point of a cell is further than halfDiagonal from its centre, so this misses no
          // segment within the margin, though it may list some slightly beyond it.
          if (norm(closestPoint(s, centre) - centre) <= margin + halfDiagonal) {
            onCell(static_cast<std::size_t>(j) * nx_ + i, static_cast<int32_t>(k));
          }
        }
      }
    }
  };
  visit([&](std::size_t cell, int32_t) { ++counts[cell + 1]; });
  // Running sums turn counts into starts: cells with 2, 0 and 3 items give 0, 2, 2, 5.
  for (std::size_t c = 0; c < cells; ++c) counts[c + 1] += counts[c];
  offsets_ = counts;
  ids_.resize(offsets_[cells]);
  // Here counts serves as the write position of each cell and is used up, which is why offsets_
  // took its copy first.
  visit([&](std::size_t cell, int32_t k) { ids_[counts[cell]++] = k; });
}

}  // namespace zolvan::pedestrian_model
