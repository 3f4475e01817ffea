#include "pedestrians/ground_index.h"

#include "platform/zutils/leda_geometry.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zolvan::pedestrians {
namespace {

// How close (m) an edge may come to a cell before the cell counts as
// crossed: far above the rounding of coordinates, so that every point of a
// cell not crossed lies clearly on one side of every edge.
constexpr double kEdgeMarginM = 1e-4;

struct Rect {
  double x0, y0, x1, y1;
};

// Whether segment a-b meets the rectangle: their boxes overlap and the
// rectangle's corners do not all lie strictly on one side of the line.
bool segmentMeets(const CWorldPoint& a, const CWorldPoint& b, const Rect& r) {
  if (std::max(a.x, b.x) < r.x0 || std::min(a.x, b.x) > r.x1 || std::max(a.y, b.y) < r.y0 ||
      std::min(a.y, b.y) > r.y1)
    return false;
  const double dx = b.x - a.x, dy = b.y - a.y;
  auto side = [&](double x, double y) { return dx * (y - a.y) - dy * (x - a.x); };
  const double s[4] = {side(r.x0, r.y0), side(r.x1, r.y0), side(r.x1, r.y1), side(r.x0, r.y1)};
  const bool allAbove = s[0] > 0 && s[1] > 0 && s[2] > 0 && s[3] > 0;
  const bool allBelow = s[0] < 0 && s[1] < 0 && s[2] < 0 && s[3] < 0;
  return !allAbove && !allBelow;
}

// The side of p from the line through a and b: 1 left, -1 right, 0 where
// the rounding of the products could hide it (far beyond what it can be).
constexpr double kSideTolerance = 1e-9;
// Where in a crossed cell (as shares of its width from its lower corner)
// the point whose side is kept may lie: the middle first.
constexpr std::pair<double, double> kReferencePoints[] = {
    {0.5, 0.5}, {0.3, 0.4}, {0.7, 0.6}, {0.4, 0.7}, {0.6, 0.3}, {0.2, 0.8}, {0.8, 0.2}};
int sideOf(double ax, double ay, double bx, double by, double px, double py) {
  const double left = (bx - ax) * (py - ay), right = (by - ay) * (px - ax);
  const double d = left - right;
  if (!(std::fabs(d) > kSideTolerance * (std::fabs(left) + std::fabs(right)))) return 0;
  return d > 0 ? 1 : -1;
}

namespace bg = boost::geometry;
using PlanPoint = bg::model::d2::point_xy<double>;
using PlanPolygon = bg::model::polygon<PlanPoint>;

// The polygon exactly as the point test of PolygonContainsPoint builds it
// for every call: the points in the plane, the ring closed, then corrected
// (orientation and closing), so that covered_by answers what it answers.
PlanPolygon prepare(const std::vector<CWorldPoint>& polygon) {
  PlanPolygon p;
  if (polygon.size() < 3) return p;
  for (const CWorldPoint& q : polygon) p.outer().push_back(PlanPoint(q.x, q.y));
  p.outer().push_back(p.outer().front());
  bg::correct(p);
  return p;
}

}  // namespace

struct GroundIndex::Prepared {
  std::vector<PlanPolygon> polygons;  // by outline; empty for fewer than three points
};

GroundIndex::GroundIndex() : prepared_(std::make_unique<Prepared>()) {}
GroundIndex::~GroundIndex() = default;
GroundIndex::GroundIndex(GroundIndex&&) noexcept = default;
GroundIndex& GroundIndex::operator=(GroundIndex&&) noexcept = default;

bool GroundIndex::Contains(uint32_t outline, double x, double y) const {
  const PlanPolygon& p = prepared_->polygons[outline];
  return !p.outer().empty() && bg::covered_by(PlanPoint(x, y), p);
}

int GroundIndex::ContainsFromEdges(const Item* item, double x, double y) const {
  const EdgeTest& test = edgeTests_[static_cast<std::size_t>(item - items_.data())];
  if (test.middleInside < 0) return -1;
  bool inside = test.middleInside == 1;
  // The way from the middle to (x, y) lies in the cell: only the edges
  // through it can cross it, and each that does so plainly, neither end on
  // the way nor the way's ends on it, turns inside and outside.
  for (uint32_t e = test.firstEdge; e < test.lastEdge; ++e) {
    const Edge& edge = edges_[e];
    const int middleSide = sideOf(edge.ax, edge.ay, edge.bx, edge.by, test.middleX, test.middleY);
    const int pointSide = sideOf(edge.ax, edge.ay, edge.bx, edge.by, x, y);
    if (middleSide == 0 || pointSide == 0) return -1;
    if (middleSide == pointSide) continue;
    const int aSide = sideOf(test.middleX, test.middleY, x, y, edge.ax, edge.ay);
    const int bSide = sideOf(test.middleX, test.middleY, x, y, edge.bx, edge.by);
    if (aSide == 0 || bSide == 0) return -1;
    if (aSide != bSide) inside = !inside;
  }
  return inside ? 1 : 0;
}

void GroundIndex::Clear() {
  if (prepared_) prepared_->polygons.clear();
  outlines_.clear();
  starts_.clear();
  items_.clear();
  edgeTests_.clear();
  edges_.clear();
  columns_ = rows_ = 0;
  built_ = false;
}

int64_t GroundIndex::CellOf(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return -1;
  const double fx = std::floor((x - originX_) * inverseCellSize_);
  const double fy = std::floor((y - originY_) * inverseCellSize_);
  if (fx < 0 || fy < 0 || fx >= static_cast<double>(columns_) || fy >= static_cast<double>(rows_)) return -1;
  return static_cast<int64_t>(fy) * columns_ + static_cast<int64_t>(fx);
}

void GroundIndex::Build(std::vector<Outline> outlines, double cellSize, std::size_t maxCells) {
  Clear();
  outlines_ = std::move(outlines);
  if (!prepared_) prepared_ = std::make_unique<Prepared>();
  prepared_->polygons.reserve(outlines_.size());
  for (const Outline& o : outlines_) prepared_->polygons.push_back(prepare(o.polygon));
  built_ = true;
  double lowerX = HUGE_VAL, lowerY = HUGE_VAL, upperX = -HUGE_VAL, upperY = -HUGE_VAL;
  for (const Outline& o : outlines_) {
    if (o.polygon.size() < 3 || !(o.lowerX <= o.upperX) || !(o.lowerY <= o.upperY)) continue;
    lowerX = std::min(lowerX, o.lowerX);
    lowerY = std::min(lowerY, o.lowerY);
    upperX = std::max(upperX, o.upperX);
    upperY = std::max(upperY, o.upperY);
  }
  if (!(lowerX <= upperX) || !std::isfinite(upperX - lowerX) || !std::isfinite(upperY - lowerY)) return;
  const double width = upperX - lowerX, height = upperY - lowerY;
  cellSize_ = std::max(cellSize, std::sqrt(width * height / static_cast<double>(std::max<std::size_t>(maxCells, 1))));
  // Rounding may still leave a few cells too many: widen until they fit.
  while ((std::floor(width / cellSize_) + 1) * (std::floor(height / cellSize_) + 1) > static_cast<double>(maxCells))
    cellSize_ *= 2;
  inverseCellSize_ = 1.0 / cellSize_;
  originX_ = lowerX;
  originY_ = lowerY;
  columns_ = static_cast<int64_t>(std::floor(width * inverseCellSize_)) + 1;
  rows_ = static_cast<int64_t>(std::floor(height * inverseCellSize_)) + 1;

  // Per outline the cells of its box: 0 missed, 1 wholly inside, 2 crossed.
  std::vector<std::vector<uint8_t>> marks(outlines_.size());
  std::vector<int64_t> firstColumn(outlines_.size()), firstRow(outlines_.size()), spanColumns(outlines_.size()),
      spanRows(outlines_.size());
  std::vector<uint32_t> counts(static_cast<std::size_t>(columns_ * rows_) + 1, 0);
  auto columnOf = [&](double x) {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((x - originX_) * inverseCellSize_)), 0, columns_ - 1);
  };
  auto rowOf = [&](double y) {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((y - originY_) * inverseCellSize_)), 0, rows_ - 1);
  };
  auto cellRect = [&](int64_t column, int64_t row) {
    const double x0 = originX_ + static_cast<double>(column) * cellSize_;
    const double y0 = originY_ + static_cast<double>(row) * cellSize_;
    return Rect{x0 - kEdgeMarginM, y0 - kEdgeMarginM, x0 + cellSize_ + kEdgeMarginM, y0 + cellSize_ + kEdgeMarginM};
  };
  for (std::size_t k = 0; k < outlines_.size(); ++k) {
    const Outline& o = outlines_[k];
    // A polygon of fewer than three points contains no point.
    if (o.polygon.size() < 3 || !(o.lowerX <= o.upperX) || !(o.lowerY <= o.upperY)) continue;
    const int64_t c0 = columnOf(o.lowerX - kEdgeMarginM), c1 = columnOf(o.upperX + kEdgeMarginM);
    const int64_t r0 = rowOf(o.lowerY - kEdgeMarginM), r1 = rowOf(o.upperY + kEdgeMarginM);
    firstColumn[k] = c0;
    firstRow[k] = r0;
    spanColumns[k] = c1 - c0 + 1;
    spanRows[k] = r1 - r0 + 1;
    std::vector<uint8_t>& m = marks[k];
    m.assign(static_cast<std::size_t>(spanColumns[k] * spanRows[k]), 0);
    const std::size_t n = o.polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
      const CWorldPoint& a = o.polygon[i];
      const CWorldPoint& b = o.polygon[(i + 1) % n];
      const int64_t ec0 = columnOf(std::min(a.x, b.x) - kEdgeMarginM);
      const int64_t ec1 = columnOf(std::max(a.x, b.x) + kEdgeMarginM);
      const int64_t er0 = rowOf(std::min(a.y, b.y) - kEdgeMarginM);
      const int64_t er1 = rowOf(std::max(a.y, b.y) + kEdgeMarginM);
      for (int64_t row = std::max(er0, r0); row <= std::min(er1, r1); ++row)
        for (int64_t column = std::max(ec0, c0); column <= std::min(ec1, c1); ++column)
          if (segmentMeets(a, b, cellRect(column, row)))
            m[static_cast<std::size_t>((row - r0) * spanColumns[k] + (column - c0))] = 2;
    }
    // Between two crossed cells of a row no edge is crossed: one point test
    // decides the whole run of cells.
    for (int64_t row = r0; row <= r1; ++row) {
      bool runInside = false;
      bool runDecided = false;
      for (int64_t column = c0; column <= c1; ++column) {
        uint8_t& mark = m[static_cast<std::size_t>((row - r0) * spanColumns[k] + (column - c0))];
        if (mark == 2) {
          runDecided = false;
        } else {
          if (!runDecided) {
            const double cx = originX_ + (static_cast<double>(column) + 0.5) * cellSize_;
            const double cy = originY_ + (static_cast<double>(row) + 0.5) * cellSize_;
            runInside = Contains(static_cast<uint32_t>(k), cx, cy);
            runDecided = true;
          }
          mark = runInside ? 1 : 0;
        }
        if (mark != 0) ++counts[static_cast<std::size_t>(row * columns_ + column)];
      }
    }
  }
  starts_.assign(counts.size(), 0);
  uint32_t total = 0;
  for (std::size_t c = 0; c + 1 < counts.size(); ++c) {
    starts_[c] = total;
    total += counts[c];
  }
  starts_.back() = total;
  items_.resize(total);
  std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (std::size_t k = 0; k < outlines_.size(); ++k) {
    const std::vector<uint8_t>& m = marks[k];
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (m[i] == 0) continue;
      const int64_t row = firstRow[k] + static_cast<int64_t>(i) / spanColumns[k];
      const int64_t column = firstColumn[k] + static_cast<int64_t>(i) % spanColumns[k];
      items_[next[static_cast<std::size_t>(row * columns_ + column)]++] = Item{static_cast<uint32_t>(k), m[i] == 2};
    }
  }

  // The edge tests of the crossing items: the edges through the cell (as
  // the crossed marks found them) and the middle's side, taken from the
  // polygon's own test where the middle lies plainly off every such edge.
  // A ring that crosses itself is left to the polygon's test: its winding,
  // not the count of crossings, decides.
  std::vector<char> simple(outlines_.size(), 0);
  for (std::size_t k = 0; k < outlines_.size(); ++k) {
    std::vector<ZUtils::GeometryPoint> ring;
    ring.reserve(outlines_[k].polygon.size());
    for (const CWorldPoint& q : outlines_[k].polygon) ring.push_back({q.x, q.y});
    simple[k] = ring.size() >= 3 && !ZUtils::PolygonSelfIntersects(ring) ? 1 : 0;
  }
  edgeTests_.assign(items_.size(), EdgeTest{});
  for (int64_t row = 0; row < rows_; ++row)
    for (int64_t column = 0; column < columns_; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * columns_ + column);
      for (uint32_t i = starts_[cell]; i < starts_[cell + 1]; ++i) {
        const Item& item = items_[i];
        if (!item.crossing || !simple[item.outline]) continue;
        const std::vector<CWorldPoint>& polygon = outlines_[item.outline].polygon;
        EdgeTest& test = edgeTests_[i];
        test.firstEdge = static_cast<uint32_t>(edges_.size());
        const Rect rect = cellRect(column, row);
        for (std::size_t e = 0; e < polygon.size(); ++e) {
          const CWorldPoint& a = polygon[e];
          const CWorldPoint& b = polygon[(e + 1) % polygon.size()];
          if (segmentMeets(a, b, rect)) edges_.push_back(Edge{a.x, a.y, b.x, b.y});
        }
        test.lastEdge = static_cast<uint32_t>(edges_.size());
        // The middle, or another point well inside the cell where an edge
        // runs through the middle, plainly off the line of every edge.
        for (const auto& [u, v] : kReferencePoints) {
          const double x = originX_ + (static_cast<double>(column) + u) * cellSize_;
          const double y = originY_ + (static_cast<double>(row) + v) * cellSize_;
          bool clear = true;
          for (uint32_t e = test.firstEdge; clear && e < test.lastEdge; ++e)
            clear = sideOf(edges_[e].ax, edges_[e].ay, edges_[e].bx, edges_[e].by, x, y) != 0;
          if (!clear) continue;
          test.middleX = x;
          test.middleY = y;
          test.middleInside = Contains(item.outline, x, y) ? 1 : 0;
          break;
        }
      }
    }
}

}  // namespace zolvan::pedestrians
