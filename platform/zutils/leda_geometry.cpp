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

bool PolygonSelfIntersects(const std::vector<GeometryPoint>& polygon) {
  const std::size_t n = polygon.size();
  if (n < 4) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const Segment a(Point(polygon[i].x, polygon[i].y), Point(polygon[(i + 1) % n].x, polygon[(i + 1) % n].y));
    for (std::size_t j = i + 1; j < n; ++j) {
      // Neighbouring edges share a vertex by construction.
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      const Segment b(Point(polygon[j].x, polygon[j].y), Point(polygon[(j + 1) % n].x, polygon[(j + 1) % n].y));
      if (bg::intersects(a, b)) return true;
    }
  }
  return false;
}

}  // namespace ZUtils
