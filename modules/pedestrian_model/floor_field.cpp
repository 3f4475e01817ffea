/*
 * Lays a grid of square cells over the walking area and computes on it the walking distance to a
 * target polygon, from which a direction of walking can be read at any point. Building marks the
 * cells inside the outlines, then the links between neighbouring cells that a wall cuts, then a
 * cost per cell that rises near walls. distanceTo spreads distances outwards from the target over
 * these three arrays and returns them as a plain vector, one value per cell. The sampling methods
 * take that vector back, so it must come from the same build of the grid: another build may number
 * the cells differently.
 */
#include "modules/pedestrian_model/floor_field.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace zolvan::pedestrian_model {

namespace {

constexpr float kUnreached = std::numeric_limits<float>::infinity();

}  // namespace

// Starts from a fresh grid, so nothing of an earlier build survives, and an empty extent leaves a
// grid without cells. The steps have an order: the arrays need the final cell counts, and
// computeCosts skips the cells that markWalkable left at 0.
void FloorGrid::build(const Walls& walls, const SegmentIndex& wallIndex, const Box& extent, double cellM,
                      std::size_t maxCells) {
  *this = FloorGrid{};
  if (extent.empty()) return;
  const double w = std::fmax(extent.maxX - extent.minX, cellM);
  const double hgt = std::fmax(extent.maxY - extent.minY, cellM);
  // The root gives the cell size at which the area alone would fill maxCells; rounding up to whole
  // cells can still exceed it, hence the loop. With a limit of 1,000,000, an extent of 1000.5 m by
  // 1000 m gives h = 1.00025 m and 1001 by 1000 cells, one column too many, so h grows once by
  // 1.25.
  h_ = std::fmax(cellM, std::sqrt(w * hgt / static_cast<double>(maxCells)));
  while (std::ceil(w / h_) * std::ceil(hgt / h_) > static_cast<double>(maxCells)) h_ *= 1.25;
  x0_ = extent.minX;
  y0_ = extent.minY;
  nx_ = static_cast<int32_t>(std::max(1.0, std::ceil(w / h_)));
  ny_ = static_cast<int32_t>(std::max(1.0, std::ceil(hgt / h_)));
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  walkable_.assign(cells, 0);
  blocked_.assign(cells, 0);
  cost_.assign(cells, 1.0f);
  markWalkable(walls);
  markBlockedEdges(walls);
  computeCosts(walls, wallIndex);
}

// Scan lines through the rows' centres: the crossings of all ring edges with
// a row, in order, toggle between outside and inside (even-odd).
void FloorGrid::markWalkable(const Walls& walls) {
  // Without outlines there is no inside or outside, so every cell counts as walkable and only the
  // walls' blocked links hold the field back.
  if (!walls.hasRings()) {
    std::fill(walkable_.begin(), walkable_.end(), 1);
    return;
  }
  std::vector<std::vector<double>> crossings(static_cast<std::size_t>(ny_));
  for (const auto& ring : walls.rings()) {
    const std::size_t n = ring.size();
    // m trails k by one and starts at the last vertex, so the edge closing the ring is included.
    // An empty ring never enters the loop.
    for (std::size_t k = 0, m = n - 1; k < n; m = k++) {
      const Vec2 a = ring[m];
      const Vec2 b = ring[k];
      // A horizontal edge toggles nothing, and the interpolation below would divide by zero.
      if (a.y == b.y) continue;
      const double lo = std::fmin(a.y, b.y);
      const double hi = std::fmax(a.y, b.y);
      // Rows whose centre y lies in [lo, hi): y = y0 + (j + 0.5) h.
      const double jLo = std::ceil((lo - y0_) / h_ - 0.5);
      const double jHi = std::ceil((hi - y0_) / h_ - 0.5) - 1.0;
      // Clamped while still double, since casting a value beyond int32_t is undefined. The bounds
      // ny_ and -1 leave the loop empty for an edge wholly above or below the grid. With y0 = 0
      // and h = 0.2, an edge from y = 0.1 to 0.5 covers rows 0 and 1 (centres 0.1 and 0.3); the
      // row at 0.5 belongs to the next edge up.
      const int32_t j0 = static_cast<int32_t>(std::clamp(jLo, 0.0, static_cast<double>(ny_)));
      const int32_t j1 = static_cast<int32_t>(std::clamp(jHi, -1.0, static_cast<double>(ny_ - 1)));
      for (int32_t j = j0; j <= j1; ++j) {
        const double y = y0_ + (j + 0.5) * h_;
        // Repeats the half-open test on the row's actual y, because the computed bounds can be off
        // by a row through rounding. A vertex exactly on a row thus counts once where the outline
        // passes through, which keeps the crossings paired.
        if ((a.y > y) == (b.y > y)) continue;
        crossings[j].push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
      }
    }
  }
  for (int32_t j = 0; j < ny_; ++j) {
    auto& xs = crossings[j];
    std::sort(xs.begin(), xs.end());
    // Crossings 0 and 1 enclose the first inside stretch, 2 and 3 the next. A ring within another
    // one thereby cuts a hole: of four crossings, the stretch between the second and the third
    // stays unwalkable.
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Cells whose centre x lies in [xs[k], xs[k + 1]).
      const double iLo = std::ceil((xs[k] - x0_) / h_ - 0.5);
      const double iHi = std::ceil((xs[k + 1] - x0_) / h_ - 0.5) - 1.0;
      const int32_t i0 = static_cast<int32_t>(std::clamp(iLo, 0.0, static_cast<double>(nx_)));
      const int32_t i1 = static_cast<int32_t>(std::clamp(iHi, -1.0, static_cast<double>(nx_ - 1)));
      for (int32_t i = i0; i <= i1; ++i) walkable_[index(i, j)] = 1;
    }
  }
}

// Every wall is walked in steps of half a cell; the cells around each step
// have the lines to their right and upper neighbours tested against it.
void FloorGrid::markBlockedEdges(const Walls& walls) {
  for (const Segment& s : walls.segments()) {
    const double len = norm(s.b - s.a);
    // The added 1 keeps steps above zero for a wall of no length, which would otherwise divide by
    // zero below. The cap bounds the work for very long walls; one lying within the grid needs
    // about two steps per cell of its length and stays under it.
    const double wanted = std::ceil(len / (0.5 * h_)) + 1.0;
    const double most = 4.0 * (static_cast<double>(nx_) + ny_);
    const int64_t steps = static_cast<int64_t>(wanted < most ? wanted : most);
    int32_t lastI = -10;
    int32_t lastJ = -10;
    for (int64_t k = 0; k <= steps; ++k) {
      const Vec2 p = s.a + (static_cast<double>(k) / static_cast<double>(steps)) * (s.b - s.a);
      const int32_t ci = cellX(p.x);
      const int32_t cj = cellY(p.y);
      // Half-cell steps often land in the same cell twice; its surroundings have been tested
      // already.
      if (ci == lastI && cj == lastJ) continue;
      lastI = ci;
      lastJ = cj;
      for (int32_t j = std::max(0, cj - 1); j <= std::min(ny_ - 1, cj + 1); ++j) {
        for (int32_t i = std::max(0, ci - 1); i <= std::min(nx_ - 1, ci + 1); ++i) {
          const Vec2 c = centreOf(i, j);
          // Each link is stored once, in its left or lower cell. Whoever goes left or down must
          // therefore read the bit of the neighbour, as distanceTo does.
          if (i + 1 < nx_ && segmentsMeet(c, centreOf(i + 1, j), s)) blocked_[index(i, j)] |= kBlockedRight;
          if (j + 1 < ny_ && segmentsMeet(c, centreOf(i, j + 1), s)) blocked_[index(i, j)] |= kBlockedUp;
        }
      }
    }
  }
}

void FloorGrid::computeCosts(const Walls& walls, const SegmentIndex& wallIndex) {
  if (wallIndex.isEmpty()) return;
  const auto& segments = walls.segments();
  for (int32_t j = 0; j < ny_; ++j) {
    for (int32_t i = 0; i < nx_; ++i) {
      const std::size_t c = index(i, j);
      if (!walkable_[c]) continue;
      const Vec2 p = centreOf(i, j);
      // Starting at the clearance caps the distance, so the cost is 1 from there on and rises
      // linearly to 1 + kWallPenalty at the wall; at half the clearance it is 1 + kWallPenalty /
      // 2. Paths then keep off walls where there is room, yet narrow passages stay open.
      double dWall = kWallClearanceM;
      for (const int32_t k : wallIndex.near(p)) {
        dWall = std::fmin(dWall, norm(closestPoint(segments[k], p) - p));
      }
      cost_[c] = static_cast<float>(1.0 + kWallPenalty * (1.0 - dWall / kWallClearanceM));
    }
  }
}

namespace {

// The cell of grid coordinate f on n cells: the border cell beyond the grid,
// 0 for NaN and infinities (floor, a library call here, is not needed: the
// truncation of a positive number is its floor).
int32_t clampedCell(double f, int32_t n) {
  // Written as a negation so that NaN, for which every comparison is false, ends here and never
  // reaches the cast. On 10 cells, 7.3 gives 7 and 12.4 gives 9.
  if (!(f > 0.0)) return 0;
  if (f >= static_cast<double>(n - 1)) return std::isinf(f) ? 0 : n - 1;
  return static_cast<int32_t>(f);
}

}  // namespace

int32_t FloorGrid::cellX(double x) const { return clampedCell((x - x0_) / h_, nx_); }

int32_t FloorGrid::cellY(double y) const { return clampedCell((y - y0_) / h_, ny_); }

int32_t FloorGrid::cornerColumn(double x) const {
  const double u = (x - x0_) / h_ - 0.5;
  return !(u > 0.0) ? 0 : u >= static_cast<double>(nx_ - 2) ? nx_ - 2 : static_cast<int32_t>(u);
}

int32_t FloorGrid::cornerRow(double y) const {
  const double v = (y - y0_) / h_ - 0.5;
  return !(v > 0.0) ? 0 : v >= static_cast<double>(ny_ - 2) ? ny_ - 2 : static_cast<int32_t>(v);
}

// Fast marching: cells are settled in order of rising distance, each computed from neighbours
// already settled. The values are metres weighted by the cells' costs. Cells that are not walkable
// or are cut off from the target stay infinite, and so does the whole field for a polygon of fewer
// than three points.
std::vector<float> FloorGrid::distanceTo(const std::vector<Vec2>& polygon) const {
  const std::size_t cells = walkable_.size();
  std::vector<float> phi(cells, kUnreached);
  if (cells == 0 || polygon.size() < 3) return phi;

  using Entry = std::pair<float, int32_t>;
  std::vector<Entry> heap;
  std::vector<uint8_t> accepted(cells, 0);

  Box box;
  for (Vec2 p : polygon) box.add(p);
  const int32_t i0 = cellX(box.minX), i1 = cellX(box.maxX);
  const int32_t j0 = cellY(box.minY), j1 = cellY(box.maxY);
  for (int32_t j = j0; j <= j1; ++j) {
    for (int32_t i = i0; i <= i1; ++i) {
      const std::size_t c = index(i, j);
      if (walkable_[c] && insidePolygon(polygon, centreOf(i, j))) {
        phi[c] = 0.0f;
        heap.push_back({0.0f, static_cast<int32_t>(c)});
      }
    }
  }
  if (heap.empty()) {
    // No cell centre inside: the walkable cell nearest to the area's outline
    // (or to its inside) stands in for it.
    double best = INFINITY;
    std::size_t bestCell = cells;
    for (int32_t j = 0; j < ny_; ++j) {
      for (int32_t i = 0; i < nx_; ++i) {
        const std::size_t c = index(i, j);
        if (!walkable_[c]) continue;
        const Vec2 p = centreOf(i, j);
        const double d = insidePolygon(polygon, p) ? 0.0 : norm(nearestOnOutline(polygon, p) - p);
        if (d < best) {
          best = d;
          bestCell = c;
        }
      }
    }
    // No cell is walkable at all, so there is nowhere to start from.
    if (bestCell == cells) return phi;
    phi[bestCell] = 0.0f;
    heap.push_back({0.0f, static_cast<int32_t>(bestCell)});
  }

  // The standard heap keeps the largest entry on top; the reversed comparison puts the smallest
  // distance there.
  const auto greater = std::greater<Entry>();
  std::make_heap(heap.begin(), heap.end(), greater);
  const auto value = [&](int32_t i, int32_t j) -> double {
    const std::size_t c = index(i, j);
    return accepted[c] ? static_cast<double>(phi[c]) : INFINITY;
  };
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    const Entry top = heap.back();
    heap.pop_back();
    const std::size_t c = static_cast<std::size_t>(top.second);
    // A cell is pushed again whenever its value improves, and the older entries stay in the heap.
    // They are recognised here by being settled already or larger than the current value.
    if (accepted[c] || top.first > phi[c]) continue;
    accepted[c] = 1;
    const int32_t ci = static_cast<int32_t>(c % nx_);
    const int32_t cj = static_cast<int32_t>(c / nx_);
    const int32_t ni[4] = {ci - 1, ci + 1, ci, ci};
    const int32_t nj[4] = {cj, cj, cj - 1, cj + 1};
    for (int k = 0; k < 4; ++k) {
      const int32_t i = ni[k];
      const int32_t j = nj[k];
      if (i < 0 || j < 0 || i >= nx_ || j >= ny_) continue;
      const std::size_t n = index(i, j);
      if (accepted[n] || !walkable_[n]) continue;
      // Upwind neighbours of n along x and along y that are accepted and
      // connected to n.
      double a = INFINITY;
      if (i > 0 && !(blocked_[index(i - 1, j)] & kBlockedRight)) a = std::fmin(a, value(i - 1, j));
      if (i + 1 < nx_ && !(blocked_[n] & kBlockedRight)) a = std::fmin(a, value(i + 1, j));
      double b = INFINITY;
      if (j > 0 && !(blocked_[index(i, j - 1)] & kBlockedUp)) b = std::fmin(b, value(i, j - 1));
      if (j + 1 < ny_ && !(blocked_[n] & kBlockedUp)) b = std::fmin(b, value(i, j + 1));
      // The cell just settled may be behind a wall from this neighbour, which then has no usable
      // side yet.
      if (!std::isfinite(a) && !std::isfinite(b)) continue;
      const double f = static_cast<double>(cost_[n]) * h_;
      double u;
      // With both sides known and close, the distance solves (u - a)^2 + (u - b)^2 = f^2, as for a
      // front arriving at a slant. For a = b = 1.0 and f = 0.2 that gives 1.141, where a single
      // side gives 1.2. Below the limit |a - b| < f the root's argument stays above f^2, and at
      // the limit both formulas agree.
      if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a - b) >= f) {
        u = std::fmin(a, b) + f;
      } else {
        u = 0.5 * (a + b + std::sqrt(2.0 * f * f - (a - b) * (a - b)));
      }
      const float uf = static_cast<float>(u);
      if (uf < phi[n]) {
        phi[n] = uf;
        heap.push_back({uf, static_cast<int32_t>(n)});
        std::push_heap(heap.begin(), heap.end(), greater);
      }
    }
  }
  return phi;
}

// Bilinear interpolation between the four surrounding cell centres, leaving out infinite corners
// and rescaling by the weights that remain. Midway between corners 1.0, 1.2 and two infinite ones,
// the sum 0.55 over the weight 0.5 gives 1.1.
double FloorGrid::valueAt(const std::vector<float>& phi, Vec2 p) const {
  if (phi.empty() || nx_ == 0) return INFINITY;
  const double u = std::clamp((p.x - x0_) / h_ - 0.5, 0.0, static_cast<double>(nx_ - 1));
  const double v = std::clamp((p.y - y0_) / h_ - 0.5, 0.0, static_cast<double>(ny_ - 1));
  const int32_t i = std::min(static_cast<int32_t>(u), std::max(nx_ - 2, 0));
  const int32_t j = std::min(static_cast<int32_t>(v), std::max(ny_ - 2, 0));
  const int32_t i1 = std::min(i + 1, nx_ - 1);
  const int32_t j1 = std::min(j + 1, ny_ - 1);
  const double fx = std::clamp(u - i, 0.0, 1.0);
  const double fy = std::clamp(v - j, 0.0, 1.0);
  const double c[4] = {phi[index(i, j)], phi[index(i1, j)], phi[index(i, j1)], phi[index(i1, j1)]};
  const double wgt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  double sum = 0.0;
  double wsum = 0.0;
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(c[k])) continue;
    sum += wgt[k] * c[k];
    wsum += wgt[k];
  }
  // No finite corner carries weight, so the cell's own value is returned, which may be infinite.
  if (wsum <= 1e-9) {
    const double own = phi[index(cellX(p.x), cellY(p.y))];
    return own;
  }
  return sum / wsum;
}

// Inline: sampling runs for every pedestrian in every step.
[[gnu::always_inline]] inline void FloorGrid::corners(const std::vector<float>& phi, double qx, double qy, double& fx,
                                                     double& fy, double& c00, double& c10, double& c01,
                                                     double& c11) const {
  // qx and qy are in cells from the grid's lower left corner, and the grid must have two columns
  // and two rows. At the far border the index stops one short and the fraction reaches 1: with 10
  // columns, u = 9 gives i = 8 and fx = 1.
  const double u = std::clamp(qx - 0.5, 0.0, static_cast<double>(nx_ - 1));
  const double v = std::clamp(qy - 0.5, 0.0, static_cast<double>(ny_ - 1));
  const int32_t i = std::min(static_cast<int32_t>(u), nx_ - 2);
  const int32_t j = std::min(static_cast<int32_t>(v), ny_ - 2);
  fx = std::clamp(u - i, 0.0, 1.0);
  fy = std::clamp(v - j, 0.0, 1.0);
  c00 = phi[index(i, j)];
  c10 = phi[index(i + 1, j)];
  c01 = phi[index(i, j + 1)];
  c11 = phi[index(i + 1, j + 1)];
}

Vec2 FloorGrid::descentAt(const std::vector<float>& phi, Vec2 p) const {
  if (phi.empty() || nx_ < 2 || ny_ < 2) return {};
  const int32_t ci = cellX(p.x);
  const int32_t cj = cellY(p.y);
  const double own = phi[index(ci, cj)];
  // In a cell the field does not reach, a slope means nothing; the way back to reached cells is
  // taken instead.
  if (!std::isfinite(own)) return towardsLowestNeighbour(phi, p, ci, cj);

  double fx = 0.0;
  double fy = 0.0;
  double c00, c10, c01, c11;  // NOLINT: set by corners
  corners(phi, (p.x - x0_) / h_, (p.y - y0_) / h_, fx, fy, c00, c10, c01, c11);
  // Corners beyond a wall count as higher than every reachable one, so the
  // descent turns away from the wall.
  double highest = own;
  for (double c : {c00, c10, c01, c11}) {
    if (std::isfinite(c)) highest = std::fmax(highest, c);
  }
  const double wallValue = highest + h_;
  for (double* c : {&c00, &c10, &c01, &c11}) {
    if (!std::isfinite(*c)) *c = wallValue;
  }
  // The slope along x, taken on the lower and the upper pair of corners and blended by the height
  // between them; gy does the same along y. Walking goes against it.
  const double gx = ((c10 - c00) * (1 - fy) + (c11 - c01) * fy) / h_;
  const double gy = ((c01 - c00) * (1 - fx) + (c11 - c10) * fx) / h_;
  const Vec2 d = unit(Vec2{-gx, -gy});
  // Level ground, as inside the target where the corners are all 0, has no usable direction of
  // descent.
  if (norm(Vec2{gx, gy}) < 1e-6) return towardsLowestNeighbour(phi, p, ci, cj);
  return d;
}

Vec2 FloorGrid::sample(const std::vector<float>& phi, Vec2 p, double& value) const {
  if (phi.empty() || nx_ < 2 || ny_ < 2) {
    value = valueAt(phi, p);
    return descentAt(phi, p);
  }
  // valueAt and descentAt on the same four corners.
  const double qx = (p.x - x0_) / h_;
  const double qy = (p.y - y0_) / h_;
  double fx = 0.0;
  double fy = 0.0;
  double c00, c10, c01, c11;  // NOLINT: set by corners
  corners(phi, qx, qy, fx, fy, c00, c10, c01, c11);
  const int32_t ci = clampedCell(qx, nx_);  // cellX(p.x)
  const int32_t cj = clampedCell(qy, ny_);
  const double own = phi[index(ci, cj)];
  if (std::isfinite(own) && std::isfinite(c00) && std::isfinite(c10) && std::isfinite(c01) && std::isfinite(c11)) {
    // Open ground, the common case.
    const double wgt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    // Added in the same order as the loop in valueAt, since another order could round differently.
    const double sum = ((wgt[0] * c00 + wgt[1] * c10) + wgt[2] * c01) + wgt[3] * c11;
    const double wsum = ((wgt[0] + wgt[1]) + wgt[2]) + wgt[3];
    value = wsum <= 1e-9 ? own : sum / wsum;
  } else {
    value = valueAt(phi, p);
    return descentAt(phi, p);
  }
  const double gx = ((c10 - c00) * (1 - fy) + (c11 - c01) * fy) / h_;
  const double gy = ((c01 - c00) * (1 - fx) + (c11 - c10) * fx) / h_;
  const double slope = norm(Vec2{gx, gy});
  if (slope < 1e-6) return towardsLowestNeighbour(phi, p, ci, cj);
  return Vec2{-gx / slope, -gy / slope};  // unit(-g)
}

// Searches squares of growing radius and stops at the first that holds a finite value, so a
// pedestrian in an unreached cell heads for the lowest reached one nearby. Equal values go to the
// first in scan order. With nothing finite within three cells, no direction is given.
Vec2 FloorGrid::towardsLowestNeighbour(const std::vector<float>& phi, Vec2 p, int32_t ci, int32_t cj) const {
  for (int32_t r = 1; r <= 3; ++r) {
    double best = INFINITY;
    Vec2 target;
    for (int32_t j = std::max(0, cj - r); j <= std::min(ny_ - 1, cj + r); ++j) {
      for (int32_t i = std::max(0, ci - r); i <= std::min(nx_ - 1, ci + r); ++i) {
        const double c = phi[index(i, j)];
        if (c < best) {
          best = c;
          target = centreOf(i, j);
        }
      }
    }
    if (std::isfinite(best)) return unit(target - p);
  }
  return {};
}

bool FloorGrid::nearestTargetCell(const std::vector<float>& phi, Vec2 p, int32_t radiusCells, Vec2& centre) const {
  if (phi.empty() || nx_ == 0) return false;
  const int32_t ci = cellX(p.x);
  const int32_t cj = cellY(p.y);
  double best = INFINITY;
  for (int32_t j = std::max(0, cj - radiusCells); j <= std::min(ny_ - 1, cj + radiusCells); ++j) {
    for (int32_t i = std::max(0, ci - radiusCells); i <= std::min(nx_ - 1, ci + radiusCells); ++i) {
      // An exact comparison works because distanceTo writes 0 only into its starting cells and
      // adds a positive step for every other one.
      if (phi[index(i, j)] != 0.0f) continue;
      const Vec2 c = centreOf(i, j);
      const double d = norm(c - p);
      if (d < best) {
        best = d;
        centre = c;
      }
    }
  }
  // False when no target cell lies within the square; centre then keeps what the caller had in it.
  return std::isfinite(best);
}

}  // namespace zolvan::pedestrian_model
