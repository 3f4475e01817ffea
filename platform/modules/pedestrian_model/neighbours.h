#pragma once
// Neighbours of pedestrians from a grid of cells, rebuilt once per time step
// by a counting sort (O(n)). The search for the k nearest pedestrians visits
// rings of cells around a pedestrian until no unvisited cell can hold a
// nearer one, so a step costs O(n) at any density.

#include "platform/modules/pedestrian_model/geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolvan::pedestrian_model {

// Position and velocity of one pedestrian (m, m/s).
struct Motion {
  double x = 0.0;
  double y = 0.0;
  double vx = 0.0;
  double vy = 0.0;
};

class NeighbourGrid {
 public:
  static constexpr int kMaxNeighbours = 16;

  // Sorts the n positions into square cells of at least `cellM` metres.
  void build(const Motion* m, std::size_t n, double cellM);

  // The at most k others nearest to pedestrian i within `radiusM`, nearest
  // first (equal distances by ascending number), as indices into m; returns
  // how many were found. k is at most kMaxNeighbours.
  int nearest(std::size_t i, const Motion* m, const int32_t* numbers, int k, double radiusM, int32_t* out) const;

  // Calls f(j) for every pedestrian j (i included) in the cells that a disc
  // of `radiusM` around p touches.
  template <typename F>
  void forEachNear(Vec2 p, double radiusM, const F& f) const {
    if (order_.empty()) return;
    const int32_t ci = cellX(p.x);
    const int32_t cj = cellY(p.y);
    const int32_t r = static_cast<int32_t>(std::ceil(radiusM / size_));
    for (int32_t j = std::max(0, cj - r); j <= std::min(ny_ - 1, cj + r); ++j) {
      for (int32_t i = std::max(0, ci - r); i <= std::min(nx_ - 1, ci + r); ++i) {
        const std::size_t c = static_cast<std::size_t>(j) * nx_ + i;
        for (uint32_t k = start_[c]; k < start_[c + 1]; ++k) f(static_cast<std::size_t>(order_[k]));
      }
    }
  }

 private:
  int32_t cellX(double x) const {
    const double f = std::floor((x - x0_) / size_);
    return static_cast<int32_t>(std::clamp(std::isfinite(f) ? f : 0.0, 0.0, static_cast<double>(nx_ - 1)));
  }
  int32_t cellY(double y) const {
    const double f = std::floor((y - y0_) / size_);
    return static_cast<int32_t>(std::clamp(std::isfinite(f) ? f : 0.0, 0.0, static_cast<double>(ny_ - 1)));
  }

  double x0_ = 0.0;
  double y0_ = 0.0;
  double size_ = 1.0;
  int32_t nx_ = 1;
  int32_t ny_ = 1;
  std::vector<uint32_t> start_;  // first entry of each cell in order_, plus the end
  std::vector<int32_t> order_;   // pedestrian indices by cell
  std::vector<uint32_t> cellOf_;
};

}  // namespace zolvan::pedestrian_model
