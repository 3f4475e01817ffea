#pragma once
// Plane geometry of the pedestrian model: points, segments, the walls of one
// partition and a coarse index of segments by cell.
//
// The walls arrive as polylines. A closed polyline (a ring) bounds walkable
// ground: a point is walkable when it lies inside an odd number of rings
// (the outline of a partition and its holes, whatever their orientation).
// Open polylines only block movement; without any ring all ground is
// walkable.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zolvan::pedestrian_model {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline double norm(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline bool isFinite(Vec2 a) { return std::isfinite(a.x) && std::isfinite(a.y); }

// The cell of a grid coordinate f (in cells from the grid's origin) on a
// grid of n cells, the border cell for coordinates outside (and NaN). Cheaper
// than floor, which is a library call on the baseline instruction set.
inline int32_t cellIndex(double f, int32_t n) {
  if (!(f > 0.0)) return 0;
  if (f >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<int32_t>(f);
}

// The unit vector along a, or (0, 0) for a (near) zero vector.
inline Vec2 unit(Vec2 a) {
  const double n = norm(a);
  return n > 1e-12 ? Vec2{a.x / n, a.y / n} : Vec2{};
}

// Two lanes of doubles, for two neighbours (or two directions) at once.
// Every lane does exactly the arithmetic of the one-at-a-time code (the same
// correctly rounded operations in the same order), so results do not change.
using Lanes = double __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes lanes(double v) { return Lanes{v, v}; }

// The correctly rounded root of each lane, as std::sqrt gives it.
[[gnu::always_inline]] inline Lanes root(Lanes v) {
#if defined(__SSE2__)
  return __builtin_ia32_sqrtpd(v);
#else
  return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// Whether the processor has eight lanes of doubles (AVX-512F), checked once
// when the library is loaded. The loops that weigh many neighbours or turns
// at once take them there; every lane does the correctly rounded operations
// of the two-lane code in the same order (the library is built without
// products contracted into fused multiply-adds), so results do not change.
extern const bool gWideLanes;

// Lanes of v[0] and v[1], read one at a time.
[[gnu::always_inline]] inline Lanes loadPair(const double* v) {
#if defined(__SSE2__)
  return static_cast<Lanes>(_mm_loadh_pd(_mm_load_sd(v), v + 1));
#else
  return Lanes{v[0], v[1]};
#endif
}

struct Box {
  double minX = INFINITY;
  double minY = INFINITY;
  double maxX = -INFINITY;
  double maxY = -INFINITY;

  bool empty() const { return !(minX <= maxX && minY <= maxY); }
  void add(Vec2 p) {
    minX = std::fmin(minX, p.x);
    minY = std::fmin(minY, p.y);
    maxX = std::fmax(maxX, p.x);
    maxY = std::fmax(maxY, p.y);
  }
  void add(const Box& b) {
    if (b.empty()) return;
    add(Vec2{b.minX, b.minY});
    add(Vec2{b.maxX, b.maxY});
  }
  void expand(double m) {
    minX -= m;
    minY -= m;
    maxX += m;
    maxY += m;
  }
  bool contains(Vec2 p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
};

struct Segment {
  Vec2 a;
  Vec2 b;
};

// The point of s nearest to p.
Vec2 closestPoint(const Segment& s, Vec2 p);

// Whether the closed segments pq and s meet (crossing or touching).
bool segmentsMeet(Vec2 p, Vec2 q, const Segment& s);

// Even-odd test of p against a closed polygon given by its vertices (the
// closing edge from the last vertex back to the first is implied).
bool insidePolygon(const std::vector<Vec2>& polygon, Vec2 p);

// Signed area (counter-clockwise positive) and centroid of a polygon; the
// centroid of a degenerate polygon is the mean of its vertices.
double signedArea(const std::vector<Vec2>& polygon);
Vec2 centroid(const std::vector<Vec2>& polygon);

// The point of the polygon's outline nearest to p.
Vec2 nearestOnOutline(const std::vector<Vec2>& polygon, Vec2 p);

// The walls of one partition.
class Walls {
 public:
  // Adds the polylines of one sequence of points; a point with a non-finite
  // coordinate, or one beyond kMaxWallCoordinateM, ends the current
  // polyline. At most kMaxPoints points are kept over all calls; further
  // ones are ignored.
  void addPolylines(const Vec2* first, const Vec2* last);
  void clear();

  bool hasRings() const { return !rings_.empty(); }
  const std::vector<std::vector<Vec2>>& rings() const { return rings_; }
  const std::vector<Segment>& segments() const { return segments_; }
  // Per segment, the unit normal to the left of a to b ((0, 0) for a
  // segment of no length): every look at a wall's sides needs it, so it is
  // worked out once.
  const std::vector<Vec2>& normals() const { return normals_; }
  const Box& bounds() const { return bounds_; }

  // Walkable by the even-odd rule over all rings (true without rings).
  bool walkable(Vec2 p) const;

  static constexpr std::size_t kMaxPoints = 4'000'000;
  // No network reaches this far (m); beyond it lengths could overflow.
  static constexpr double kMaxWallCoordinateM = 1.0e7;

 private:
  void addPolyline(std::vector<Vec2>& points);

  std::vector<std::vector<Vec2>> rings_;
  std::vector<Box> ringBounds_;
  std::vector<Segment> segments_;
  std::vector<Vec2> normals_;
  Box bounds_;
  std::size_t points_ = 0;
};

// A uniform grid of square cells over a box; every cell lists the items
// (segments) that come within `margin` of it, so one look-up finds every item
// within `margin` of any point of the cell. Points outside the box use the
// nearest border cell (items lie inside the box, further than the box's own
// margin away from such points).
class SegmentIndex {
 public:
  void build(const std::vector<Segment>& items, const Box& box, double margin, std::size_t maxCells);
  void clear();

  struct Range {
    const int32_t* first;
    const int32_t* last;
    const int32_t* begin() const { return first; }
    const int32_t* end() const { return last; }
    bool empty() const { return first == last; }
  };
  // The items near p.
  Range near(Vec2 p) const {
    const std::size_t c = cellOf(p);
    return {ids_.data() + offsets_[c], ids_.data() + offsets_[c + 1]};
  }
  bool isEmpty() const { return ids_.empty(); }
  // Whether no item is near any point within `reach` of p (by cells).
  bool emptyAround(Vec2 p, double reach) const {
    if (ids_.empty()) return true;
    const int32_t i0 = cellIndex((p.x - reach - x0_) * inverseSize_, nx_);
    const int32_t i1 = cellIndex((p.x + reach - x0_) * inverseSize_, nx_);
    const int32_t j0 = cellIndex((p.y - reach - y0_) * inverseSize_, ny_);
    const int32_t j1 = cellIndex((p.y + reach - y0_) * inverseSize_, ny_);
    for (int32_t j = j0; j <= j1; ++j) {
      const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_);
      if (offsets_[row + i0] != offsets_[row + i1 + 1]) return false;
    }
    return true;
  }
  double margin() const { return margin_; }

 private:
  std::size_t cellOf(Vec2 p) const {
    const int32_t i = cellIndex((p.x - x0_) * inverseSize_, nx_);
    const int32_t j = cellIndex((p.y - y0_) * inverseSize_, ny_);
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i);
  }

  double x0_ = 0.0;
  double y0_ = 0.0;
  double size_ = 1.0;
  double inverseSize_ = 1.0;
  int32_t nx_ = 1;
  int32_t ny_ = 1;
  double margin_ = 0.0;
  std::vector<uint32_t> offsets_{0, 0};
  std::vector<int32_t> ids_;
};

}  // namespace zolvan::pedestrian_model
