#include "platform/zutils/leda_geometry.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace bg = boost::geometry;

namespace ZUtils {
namespace {

using Point = bg::model::d2::point_xy<double>;
using Poly = bg::model::polygon<Point>;
using MultiPoly = bg::model::multi_polygon<Poly>;
using Ring = Poly::ring_type;
using Line = bg::model::linestring<Point>;
using Segment = bg::model::segment<Point>;

// Regions thinner than this (m²) are left-overs of floating-point unions and
// differences along shared edges, not ground anyone can stand on.
constexpr double kNegligibleArea = 1e-9;

Ring ringOf(const std::vector<GeometryPoint>& points) {
  Ring ring;
  for (const GeometryPoint& p : points) ring.push_back(Point(p.x, p.y));
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

void dropSlivers(MultiPoly& m) {
  m.erase(std::remove_if(m.begin(), m.end(), [](const Poly& p) { return std::abs(bg::area(p)) < kNegligibleArea; }),
          m.end());
}

Line lineOf(const Ring& ring) { return Line(ring.begin(), ring.end()); }

}  // namespace

struct CLEDAGeometry::Impl {
  MultiPoly shape;
};

CLEDAGeometry::CLEDAGeometry() : impl_(std::make_unique<Impl>()) {}

CLEDAGeometry::CLEDAGeometry(const std::vector<GeometryPoint>& polygon) : CLEDAGeometry() {
  if (polygon.size() < 3) return;
  Poly p;
  p.outer() = ringOf(polygon);
  bg::correct(p);
  if (std::abs(bg::area(p)) < kNegligibleArea) return;
  // A ring that crosses itself is split into valid parts by a union with
  // nothing, so later operations see valid input.
  if (bg::is_valid(p)) {
    impl_->shape.push_back(std::move(p));
  } else {
    MultiPoly in{p}, out;
    bg::union_(in, MultiPoly{}, out);
    impl_->shape = std::move(out);
    dropSlivers(impl_->shape);
  }
}

CLEDAGeometry::CLEDAGeometry(const std::vector<const CLEDAGeometry*>& parts) : CLEDAGeometry() {
  for (const CLEDAGeometry* part : parts)
    if (part) Unite(*part);
}

CLEDAGeometry::CLEDAGeometry(const CLEDAGeometry& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

CLEDAGeometry& CLEDAGeometry::operator=(const CLEDAGeometry& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

CLEDAGeometry::CLEDAGeometry(CLEDAGeometry&&) noexcept = default;
CLEDAGeometry& CLEDAGeometry::operator=(CLEDAGeometry&&) noexcept = default;
CLEDAGeometry::~CLEDAGeometry() = default;

void CLEDAGeometry::Unite(const CLEDAGeometry& other) {
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    impl_->shape = other.impl_->shape;
    return;
  }
  MultiPoly out;
  bg::union_(impl_->shape, other.impl_->shape, out);
  dropSlivers(out);
  impl_->shape = std::move(out);
}

void CLEDAGeometry::Diff(const CLEDAGeometry& other) {
  if (IsEmpty() || other.IsEmpty()) return;
  MultiPoly out;
  bg::difference(impl_->shape, other.impl_->shape, out);
  dropSlivers(out);
  impl_->shape = std::move(out);
}

void CLEDAGeometry::Intersect(const CLEDAGeometry& other) {
  MultiPoly out;
  if (!IsEmpty() && !other.IsEmpty()) bg::intersection(impl_->shape, other.impl_->shape, out);
  dropSlivers(out);
  impl_->shape = std::move(out);
}

bool CLEDAGeometry::IsEmpty() const { return impl_->shape.empty(); }

double CLEDAGeometry::GetArea() const { return std::abs(bg::area(impl_->shape)); }

bool CLEDAGeometry::IsPointInside(double x, double y) const { return bg::within(Point(x, y), impl_->shape); }

double CLEDAGeometry::SqrDist(double x, double y) const {
  const Point p(x, y);
  double best = std::numeric_limits<double>::max();
  for (const Poly& poly : impl_->shape) {
    best = std::min(best, bg::comparable_distance(p, lineOf(poly.outer())));
    for (const Ring& hole : poly.inners()) best = std::min(best, bg::comparable_distance(p, lineOf(hole)));
  }
  return best;
}

bool CLEDAGeometry::Contains(const CLEDAGeometry& other) const {
  if (other.IsEmpty()) return true;
  if (IsEmpty()) return false;
  // Within a tolerance: what the other geometry has beyond this one.
  MultiPoly rest;
  bg::difference(other.impl_->shape, impl_->shape, rest);
  return std::abs(bg::area(rest)) < 1e-6;
}

bool CLEDAGeometry::Intersects(const GeometryPoint& p1, const GeometryPoint& p2,
                               std::vector<GeometryPoint>* points) const {
  Line s;
  s.push_back(Point(p1.x, p1.y));
  s.push_back(Point(p2.x, p2.y));
  bool any = false;
  auto ring = [&](const Ring& r) {
    std::vector<Point> hits;
    bg::intersection(s, lineOf(r), hits);
    if (!hits.empty()) any = true;
    if (points)
      for (const Point& h : hits) points->push_back({h.x(), h.y()});
  };
  for (const Poly& poly : impl_->shape) {
    ring(poly.outer());
    for (const Ring& hole : poly.inners()) ring(hole);
  }
  return any;
}

bool CLEDAGeometry::Overlaps(const CLEDAGeometry& other) const {
  if (IsEmpty() || other.IsEmpty()) return false;
  MultiPoly common;
  bg::intersection(impl_->shape, other.impl_->shape, common);
  return std::abs(bg::area(common)) >= kNegligibleArea;
}

bool CLEDAGeometry::Touches(const CLEDAGeometry& other) const {
  if (IsEmpty() || other.IsEmpty()) return false;
  return bg::intersects(impl_->shape, other.impl_->shape);
}

std::vector<std::unique_ptr<CLEDAGeometry>> CLEDAGeometry::RegionalDecomposition() const {
  std::vector<std::unique_ptr<CLEDAGeometry>> regions;
  for (const Poly& poly : impl_->shape) {
    auto region = std::make_unique<CLEDAGeometry>();
    region->impl_->shape.push_back(poly);
    regions.push_back(std::move(region));
  }
  return regions;
}

std::vector<CLEDAGeometry::Polygon> CLEDAGeometry::GetPolygons() const {
  std::vector<Polygon> result;
  auto add = [&](const Ring& r, bool hole) {
    Polygon p;
    p.isHole = hole;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) p.points.push_back({r[i].x(), r[i].y()});
    result.push_back(std::move(p));
  };
  for (const Poly& poly : impl_->shape) {
    add(poly.outer(), false);
    for (const Ring& hole : poly.inners()) add(hole, true);
  }
  return result;
}

bool CLEDAGeometry::GetBoundingBox(GeometryPoint& lower, GeometryPoint& upper) const {
  if (IsEmpty()) return false;
  bg::model::box<Point> box;
  bg::envelope(impl_->shape, box);
  lower = {box.min_corner().x(), box.min_corner().y()};
  upper = {box.max_corner().x(), box.max_corner().y()};
  return true;
}

bool DeterminePartitionOfShape(const CLEDAGeometry& shape, ILEDAGeometryIterator& iterator, bool& several) {
  several = false;
  double bestArea = 0.0;
  std::unique_ptr<ILEDAGeometryIterator> best;
  int overlapping = 0;
  for (iterator.Reset(); iterator.IsValid(); iterator.Next()) {
    const CLEDAGeometry* g = iterator.GetGeometry();
    if (!g) continue;
    CLEDAGeometry common(shape);
    common.Intersect(*g);
    const double area = common.GetArea();
    if (area < kNegligibleArea) continue;
    ++overlapping;
    if (area > bestArea) {
      bestArea = area;
      best = iterator.Clone();
    }
  }
  several = overlapping > 1;
  if (!best) return false;
  for (iterator.Reset(); iterator.IsValid() && iterator.GetObject() != best->GetObject(); iterator.Next()) {
  }
  return iterator.IsValid();
}

void EliminateRegionsNotTouchingArea(CLEDAGeometry& geometry, const CLEDAGeometry& area) {
  CLEDAGeometry kept;
  for (auto& region : geometry.RegionalDecomposition())
    if (region->Touches(area)) kept.Unite(*region);
  geometry = std::move(kept);
}

bool PointIsInsideOrOn(const std::vector<GeometryPoint>& polygon, double x, double y) {
  if (polygon.size() < 3) return false;
  Poly p;
  p.outer() = ringOf(polygon);
  bg::correct(p);
  return bg::covered_by(Point(x, y), p);
}

double PolygonArea(const std::vector<GeometryPoint>& polygon) {
  if (polygon.size() < 3) return 0.0;
  return std::abs(bg::area(ringOf(polygon)));
}

bool PolygonIntersectsSegment(const std::vector<GeometryPoint>& polygon, const GeometryPoint& a,
                              const GeometryPoint& b) {
  if (polygon.size() < 2) return false;
  return bg::intersects(Segment(Point(a.x, a.y), Point(b.x, b.y)), lineOf(ringOf(polygon)));
}

namespace {

// Whether a closed polygon's non-neighbouring edges meet, by a sweep from
// left to right (Shamos and Hoey, 1976, "Geometric intersection problems"):
// edges enter an ordered list of those the sweep line crosses at their left
// end and leave it at their right end, and only edges that become
// neighbours in that list are tested against each other. Until the first
// meeting, the order of the listed edges does not change, so the first
// meeting is between two neighbours. O(n log n) for n corners.
//
// The sweep needs edges of some length that meet only their neighbours,
// and only at their shared corner; the cases that break this (an edge of no
// length, a corner used twice, an edge that runs back along its
// neighbour) are all meetings of edges two apart or of two equal corners,
// which are looked at first.
class SelfIntersectionSweep {
 public:
  explicit SelfIntersectionSweep(const std::vector<GeometryPoint>& polygon)
      : p_(polygon), n_(polygon.size()), entering_(polygon.size()), list_(Order{this}), at_(n_, list_.end()) {}

  bool run() {
    for (std::size_t i = 0; i < n_; ++i)
      if (meet(i, (i + 2) % n_)) return true;
    std::vector<std::size_t> corners(n_);
    for (std::size_t i = 0; i < n_; ++i) corners[i] = i;
    std::sort(corners.begin(), corners.end(), [&](std::size_t a, std::size_t b) { return before(p_[a], p_[b]); });
    for (std::size_t k = 1; k < n_; ++k)
      if (!before(p_[corners[k - 1]], p_[corners[k]])) return true;  // one place, two corners
    for (std::size_t corner : corners)
      if (passCorner(corner)) return true;
    return false;
  }

 private:
  // The order of the sweep: by x, then by y.
  static bool before(const GeometryPoint& a, const GeometryPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
  // Positive when c lies to the left of the line from a to b.
  static double turn(const GeometryPoint& a, const GeometryPoint& b, const GeometryPoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  }

  // Edge i runs from corner i to corner i + 1.
  const GeometryPoint& from(std::size_t e) const { return p_[e]; }
  const GeometryPoint& to(std::size_t e) const { return p_[(e + 1) % n_]; }
  const GeometryPoint& left(std::size_t e) const { return before(to(e), from(e)) ? to(e) : from(e); }
  const GeometryPoint& right(std::size_t e) const { return before(to(e), from(e)) ? from(e) : to(e); }

  bool neighbours(std::size_t a, std::size_t b) const { return (a + 1) % n_ == b || (b + 1) % n_ == a; }
  bool meet(std::size_t a, std::size_t b) const {
    if (a == b || neighbours(a, b)) return false;
    return bg::intersects(Segment(Point(from(a).x, from(a).y), Point(to(a).x, to(a).y)),
                          Segment(Point(from(b).x, from(b).y), Point(to(b).x, to(b).y)));
  }

  // Where edge e, entering the list at its left end, lies against listed
  // edge f there: above (+1) or below (-1). An edge through that point goes
  // by the direction in which e leaves it.
  int side(std::size_t e, std::size_t f) const {
    double t = turn(left(f), right(f), left(e));
    if (t == 0.0) t = turn(left(f), right(f), right(e));
    if (t != 0.0) return t > 0.0 ? 1 : -1;
    return e < f ? -1 : 1;  // along one line: they meet, and the tests say so
  }

  // The list is only ever searched for the edge entering it.
  struct Order {
    const SelfIntersectionSweep* sweep;
    bool operator()(std::size_t a, std::size_t b) const {
      if (a == b) return false;
      if (a == sweep->entering_) return sweep->side(a, b) < 0;
      if (b == sweep->entering_) return sweep->side(b, a) > 0;
      return a < b;
    }
  };
  using List = std::set<std::size_t, Order>;

  bool leave(std::size_t e) {
    const List::iterator it = at_[e];
    const bool below = it != list_.begin();
    const List::iterator above = std::next(it);
    const std::size_t under = below ? *std::prev(it) : 0;
    list_.erase(it);
    at_[e] = list_.end();
    return below && above != list_.end() && meet(under, *above);
  }

  bool enter(std::size_t e) {
    entering_ = e;
    const List::iterator it = list_.insert(e).first;
    entering_ = n_;
    at_[e] = it;
    if (it != list_.begin() && meet(e, *std::prev(it))) return true;
    const List::iterator above = std::next(it);
    return above != list_.end() && meet(e, *above);
  }

  // The two edges of a corner: those that end there leave the list, then
  // those that start there enter it.
  bool passCorner(std::size_t corner) {
    const std::size_t edges[2] = {(corner + n_ - 1) % n_, corner};
    for (std::size_t e : edges)
      if (&right(e) == &p_[corner] && leave(e)) return true;
    for (std::size_t e : edges)
      if (&left(e) == &p_[corner] && enter(e)) return true;
    return false;
  }

  const std::vector<GeometryPoint>& p_;
  std::size_t n_;
  std::size_t entering_;  // the edge entering the list; n_ between entries
  List list_;
  std::vector<List::iterator> at_;
};

}  // namespace

bool PolygonSelfIntersects(const std::vector<GeometryPoint>& polygon) {
  if (polygon.size() < 4) return false;
  // A corner that is nowhere cannot be placed against the others.
  for (const GeometryPoint& p : polygon)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return true;
  return SelfIntersectionSweep(polygon).run();
}

}  // namespace ZUtils
