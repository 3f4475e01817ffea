#pragma once
// Way-finding inside one partition: a grid over the walkable ground and, per
// destination area, a floor field on it: the walking distance from every
// cell to the area, around walls and obstacles and through doors.
//
// The distance solves the eikonal equation |grad phi| = c(x) with the fast
// marching method (first-order upwind, four neighbours), so it is the
// Euclidean walking distance up to the grid's discretisation rather than the
// octagonal distance of a graph search. The local cost c is 1 in the open and
// rises linearly to 1 + kWallPenalty at a wall within kWallClearanceM of it,
// so the steepest descent keeps clear of corners and walls and aims at the
// middle of doors (pedestrians keep a distance from walls that grows with the
// room they have). A cell is walkable when its centre is; two neighbouring
// cells are connected unless a wall crosses the line between their centres,
// so even a wall of no thickness separates them.

#include "modules/pedestrian_model/geometry.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zolvan::pedestrian_model {

inline constexpr double kWallClearanceM = 0.25;
inline constexpr double kWallPenalty = 1.0;

class FloorGrid {
 public:
  // Lays the grid over `extent` with square cells of `cellM` metres, coarser
  // where that would exceed `maxCells` cells.
  void build(const Walls& walls, const SegmentIndex& wallIndex, const Box& extent, double cellM,
             std::size_t maxCells);
  bool isBuilt() const { return nx_ > 0; }
  double cellSize() const { return h_; }
  std::size_t cellCount() const { return walkable_.size(); }

  // The walking distance (m, cost-weighted) of every cell to the walkable
  // cells whose centres lie inside `polygon`; infinite where the area cannot
  // be reached. An area that holds no cell centre is reached at the walkable
  // cell nearest to it.
  std::vector<float> distanceTo(const std::vector<Vec2>& polygon) const;

  // The field's value at p, interpolated between cell centres (infinite when
  // no cell around p reaches the area).
  double valueAt(const std::vector<float>& phi, Vec2 p) const;

  // The direction of steepest descent of the field at p (unit), or (0, 0)
  // when the field gives none there.
  Vec2 descentAt(const std::vector<float>& phi, Vec2 p) const;

  // descentAt(phi, p), with valueAt(phi, p) in `value`, for the cost of one.
  Vec2 sample(const std::vector<float>& phi, Vec2 p, double& value) const;

  // Asks the processor to fetch the cells sample(phi, p, ...) reads, so that
  // a loop over pedestrians does not wait for them one after the other.
  // Check the compiled library after changing it: with the cell computed
  // inline here (a product instead of cellX's division), GCC 12 dropped
  // both prefetches without a word, and sample() took twice as long; the
  // calls of the out-of-line cornerColumn and cornerRow keep them. The cells
  // are the four corners' (p's own cell is one of them): half the time the
  // lower row of them is the row below p's.
  void prefetch(const std::vector<float>& phi, Vec2 p) const {
    if (phi.size() != walkable_.size() || nx_ < 2 || ny_ < 2) return;
    const int32_t i = cornerColumn(p.x);
    const int32_t j = cornerRow(p.y);
    __builtin_prefetch(phi.data() + index(i, j));
    __builtin_prefetch(phi.data() + index(i + 1, j));
    __builtin_prefetch(phi.data() + index(i, j + 1));
    __builtin_prefetch(phi.data() + index(i + 1, j + 1));
  }

  // The centre of the cell nearest to p with value 0 (inside the area),
  // looked for within `radiusCells` cells of p's cell; false when none.
  bool nearestTargetCell(const std::vector<float>& phi, Vec2 p, int32_t radiusCells, Vec2& centre) const;

 private:
  int32_t cellX(double x) const;
  int32_t cellY(double y) const;
  // The first column (row) of the four cell centres around x (y), as
  // corners() takes them.
  int32_t cornerColumn(double x) const;
  int32_t cornerRow(double y) const;
  std::size_t index(int32_t i, int32_t j) const { return static_cast<std::size_t>(j) * nx_ + i; }
  Vec2 centreOf(int32_t i, int32_t j) const { return {x0_ + (i + 0.5) * h_, y0_ + (j + 0.5) * h_}; }
  void markWalkable(const Walls& walls);
  void markBlockedEdges(const Walls& walls);
  void computeCosts(const Walls& walls, const SegmentIndex& wallIndex);
  // The four cell centres around the point at (qx, qy) cells from the grid's
  // corner: their values and the point's place between them (0..1 each way).
  void corners(const std::vector<float>& phi, double qx, double qy, double& fx, double& fy, double& c00, double& c10,
               double& c01, double& c11) const;
  Vec2 towardsLowestNeighbour(const std::vector<float>& phi, Vec2 p, int32_t ci, int32_t cj) const;

  // Bits of blocked_: the edge to the cell at i + 1, the edge to the cell at j + 1.
  static constexpr uint8_t kBlockedRight = 1;
  static constexpr uint8_t kBlockedUp = 2;

  double x0_ = 0.0;
  double y0_ = 0.0;
  double h_ = 1.0;
  int32_t nx_ = 0;
  int32_t ny_ = 0;
  std::vector<uint8_t> walkable_;
  std::vector<uint8_t> blocked_;
  std::vector<float> cost_;
};

}  // namespace zolvan::pedestrian_model
