/*
 * Sorts pedestrians into a grid of square cells and finds the nearest ones to a point from it.
 * build copies position, index and number of each pedestrian into packed_, cell by cell, and
 * start_ tells where each cell's run begins. nearest then reads only these copies, so it sees the
 * positions as they were at the last build. It searches ring by ring outwards and stops once no
 * farther ring can improve the result.
 */
#include "platform/modules/pedestrian_model/neighbours.h"

namespace zolvan::pedestrian_model {

void NeighbourGrid::build(const Motion* m, const int32_t* numbers, std::size_t n, double cellM) {
  packed_.clear();
  start_.clear();
  cellOf_.clear();
  // The emptied packed_ makes nearest return 0 after a build without pedestrians.
  if (n == 0) return;
  Box box;
  for (std::size_t i = 0; i < n; ++i) box.add(Vec2{m[i].x, m[i].y});
  // At least cellM wide and high, so that pedestrians on one spot or line do not shrink the cell
  // size to zero.
  const double w = std::fmax(box.maxX - box.minX, cellM);
  const double h = std::fmax(box.maxY - box.minY, cellM);
  // About two pedestrians per cell on average (the cheapest search in a
  // crossing crowd), so sparse crowds over a large ground do not pay for
  // empty cells either.
  size_ = std::fmax(cellM, std::sqrt(2.0 * w * h / static_cast<double>(n)));
  // Caps the cells of long, thin crowds: n = 2 on 1000 m by 1 m with cellM 1 starts at 31.6 m and
  // 32 cells, above the budget of 24, and grows to 49.4 m and 21 cells.
  const double cellBudget = 4.0 * static_cast<double>(n) + 16.0;
  while (std::ceil(w / size_ + 1e-9) * std::ceil(h / size_ + 1e-9) > cellBudget) size_ *= 1.25;
  x0_ = box.minX;
  y0_ = box.minY;
  nx_ = static_cast<int32_t>(std::max(1.0, std::ceil(w / size_ + 1e-9)));
  ny_ = static_cast<int32_t>(std::max(1.0, std::ceil(h / size_ + 1e-9)));
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  start_.assign(cells + 1, 0);
  cellOf_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(static_cast<std::size_t>(cellY(m[i].y)) * nx_ + cellX(m[i].x));
    cellOf_[i] = c;
    ++start_[c + 1];
  }
  // Counts become run starts: cells holding 2, 0 and 3 give start_ 0, 2, 2, 5.
  for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
  packed_.resize(n);
  // Write positions are a copy, since start_ must keep the run starts for the search.
  fill_.assign(start_.begin(), start_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    packed_[fill_[cellOf_[i]]++] = Packed{m[i].x, m[i].y, static_cast<int32_t>(i), numbers ? numbers[i] : 0};
  }
}

// p sets the centre of the search, while i only names the pedestrian to leave out. out needs room
// for min(k, kMaxNeighbours) entries.
int NeighbourGrid::nearest(std::size_t i, Vec2 p, int k, double radiusM, int32_t* out) const {
  if (packed_.empty() || k <= 0) return 0;
  k = std::min(k, kMaxNeighbours);
  const int32_t ci = cellX(p.x);
  const int32_t cj = cellY(p.y);
  const double r2Max = radiusM * radiusM;
  double d2[kMaxNeighbours];
  int32_t num[kMaxNeighbours];
  int count = 0;
  // Distance from p to the border of its own cell: every point of ring r + 1
  // is at least (r * size + gap) away.
  const double gx = std::min(p.x - (x0_ + ci * size_), x0_ + (ci + 1) * size_ - p.x);
  const double gy = std::min(p.y - (y0_ + cj * size_), y0_ + (cj + 1) * size_ - p.y);
  const double gap = std::max(0.0, std::min(gx, gy));
  const int32_t maxRing = std::max(std::max(ci, nx_ - 1 - ci), std::max(cj, ny_ - 1 - cj));
  for (int32_t r = 0; r <= maxRing; ++r) {
    const double ringMin = (r == 0) ? 0.0 : (r - 1) * size_ + gap;
    if (ringMin * ringMin > r2Max) break;
    // Strictly greater, because an equally distant pedestrian with a lower number still replaces
    // the last one.
    if (count == k && ringMin * ringMin > d2[k - 1]) break;
    for (int32_t j = std::max(cj - r, 0); j <= std::min(cj + r, ny_ - 1); ++j) {
      const bool edgeRow = (j == cj - r || j == cj + r);
      // Distance from p to the row's band of cells.
      const double yLo = y0_ + j * size_;
      const double dyc = std::max(0.0, std::max(yLo - p.y, p.y - (yLo + size_)));
      // Rows between the top and bottom edge touch the ring only in their two end columns, so the
      // step jumps across.
      for (int32_t ii = ci - r; ii <= ci + r; ii += (edgeRow || r == 0 ? 1 : 2 * r)) {
        if (ii < 0 || ii >= nx_) continue;
        const double xLo = x0_ + ii * size_;
        const double dxc = std::max(0.0, std::max(xLo - p.x, p.x - (xLo + size_)));
        // A cell wholly farther than the k-th nearest so far (or the radius)
        // holds no candidate.
        const double cellMin = dxc * dxc + dyc * dyc;
        if (cellMin > r2Max || (count == k && cellMin > d2[k - 1])) continue;
        const std::size_t c = static_cast<std::size_t>(j) * nx_ + ii;
        for (uint32_t e = start_[c]; e < start_[c + 1]; ++e) {
          const Packed& q = packed_[e];
          const double dx = q.x - p.x;
          const double dy = q.y - p.y;
          const double dd = dx * dx + dy * dy;
          if (dd > r2Max || static_cast<std::size_t>(q.index) == i) continue;
          const int32_t jdx = q.index;
          const int32_t nb = q.number;
          if (count == k && (dd > d2[k - 1] || (dd == d2[k - 1] && nb >= num[k - 1]))) continue;
          // A full list gives up its last entry; farther entries then shift back until the new one
          // fits.
          int pos = (count < k) ? count++ : k - 1;
          while (pos > 0 && (d2[pos - 1] > dd || (d2[pos - 1] == dd && num[pos - 1] > nb))) {
            d2[pos] = d2[pos - 1];
            num[pos] = num[pos - 1];
            out[pos] = out[pos - 1];
            --pos;
          }
          d2[pos] = dd;
          num[pos] = nb;
          out[pos] = jdx;
        }
      }
    }
  }
  return count;
}

}  // namespace zolvan::pedestrian_model
