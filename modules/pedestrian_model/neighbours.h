#pragma once
// Neighbours of pedestrians from a grid of cells, rebuilt once per time step
// by a counting sort (O(n)). The search for the k nearest pedestrians visits
// rings of cells around a pedestrian until no unvisited cell can hold a
// nearer one, so a step costs O(n) at any density.

#include "modules/pedestrian_model/geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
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

  // Runs body(k) once for every k in [0, count), on any threads.
  using ForEachPart = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

  // Sorts the n positions into square cells of at least `cellM` metres;
  // numbers are the pedestrians' numbers, which order equal distances.
  // Within a cell the pedestrians stay in the order of their indices.
  void build(const Motion* m, const int32_t* numbers, std::size_t n, double cellM) {
    build(m, numbers, n, cellM, 1, {});
  }
  // The same, the positions split into `parts` consecutive parts that
  // forEach handles at once: the same grid for any number of parts.
  void build(const Motion* m, const int32_t* numbers, std::size_t n, double cellM, std::size_t parts,
             const ForEachPart& forEach);

  // The at most k others nearest to pedestrian i (at position p) within
  // `radiusM`, nearest first (equal distances by ascending number), as
  // indices into the positions given to build, with their squared distances
  // (dx * dx + dy * dy of the difference of positions) in d2; returns how
  // many were found. k is at most kMaxNeighbours.
  int nearest(std::size_t i, Vec2 p, int k, double radiusM, int32_t* out, double* d2) const;

  // The same as nearest() within kMaxRadiusM, starting from k distinct
  // indices in nb (m gives the positions, as given to build), typically the
  // nearest of a moment ago: the farthest of them bounds the search, which
  // reads the cells of the square around that disc row by row, each row one
  // run of memory. Returns fewer than k (0 when they are too far for that,
  // one of them is i or not a pedestrian's, or very many stand within the
  // farthest one's distance; then nb is undefined) when the ring search of
  // nearest() must answer instead.
  static constexpr double kMaxRadiusM = 5.0;
  int nearestFrom(std::size_t i, Vec2 p, int k, const Motion* m, int32_t* nb, double* d2) const;

  // The position of pedestrian i that the grid was built from.
  Vec2 builtPosition(std::size_t i) const {
    const Packed& q = packed_[placeOf_[i]];
    return {q.x, q.y};
  }

  // Calls f(j) for every pedestrian j (i included) in the cells that a disc
  // of `radiusM` around p touches.
  template <typename F>
  void forEachNear(Vec2 p, double radiusM, const F& f) const {
    if (packed_.empty()) return;
    const int32_t ci = cellX(p.x);
    const int32_t cj = cellY(p.y);
    const int32_t r = static_cast<int32_t>(std::ceil(radiusM / size_));
    for (int32_t j = std::max(0, cj - r); j <= std::min(ny_ - 1, cj + r); ++j) {
      for (int32_t i = std::max(0, ci - r); i <= std::min(nx_ - 1, ci + r); ++i) {
        const std::size_t c = static_cast<std::size_t>(j) * nx_ + i;
        for (uint32_t k = start_[c]; k < start_[c + 1]; ++k) f(static_cast<std::size_t>(packed_[k].index));
      }
    }
  }

 private:
  static constexpr double kMaxRadius2 = kMaxRadiusM * kMaxRadiusM;
  int32_t cellX(double x) const { return cellIndex((x - x0_) / size_, nx_); }
  int32_t cellY(double y) const { return cellIndex((y - y0_) / size_, ny_); }

  double x0_ = 0.0;
  double y0_ = 0.0;
  double size_ = 1.0;
  int32_t nx_ = 1;
  int32_t ny_ = 1;
  // One pedestrian in cell order: the search reads these contiguously.
  struct Packed {
    double x;
    double y;
    int32_t index;
    int32_t number;
  };
  // How many of the n entries from q lie within sqrt(limit) of p, not
  // counting pedestrian self: eight at a time (gWideLanes).
  static int countWithinWide(const Packed* q, uint32_t n, Vec2 p, double limit, int32_t self);
  std::vector<uint32_t> start_;  // first entry of each cell in packed_, plus the end
  std::vector<Packed> packed_;
  // Each pedestrian's cell while the grid is built, then its place in
  // packed_.
  std::vector<uint32_t> placeOf_;
  // Per part and cell: how many of the part's pedestrians the cell holds,
  // then where the part's first one goes.
  std::vector<uint32_t> fill_;
  std::vector<Box> partBoxes_;
};

}  // namespace zolvan::pedestrian_model
