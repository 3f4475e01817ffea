// The diagnostics grids the library gives (PedestrianModelGetPotentialGrid):
// the potential, the walking distance (m, cost-weighted) from each cell of
// the floor grid to the nearest area pedestrians walk to, and its gradient,
// the direction of steepest descent there. The other grids of the interface
// (large steps, cell costs, closeness to obstacles, a dynamic potential) are
// not part of this model.

#include "modules/pedestrian_model/model.h"

#include <cmath>

namespace zolvan::pedestrian_model {

namespace {

// The grid types of the interface this model gives.
constexpr int32_t kGridPotential = 2;
constexpr int32_t kGridPotentialGradient = 5;

}  // namespace

int32_t Model::potentialGrid(int32_t gridType, int32_t cell, PotentialGridCell& out) const {
  out = PotentialGridCell{};
  if ((gridType != kGridPotential && gridType != kGridPotentialGradient) || !grid_.isBuilt() || extent_.empty() ||
      cell < 0)
    return 0;
  const double h = grid_.cellSize();
  const double width = std::fmax(extent_.maxX - extent_.minX, h);
  const double height = std::fmax(extent_.maxY - extent_.minY, h);
  const int32_t columns = static_cast<int32_t>(std::fmax(1.0, std::ceil(width / h)));
  const int32_t rows = static_cast<int32_t>(std::fmax(1.0, std::ceil(height / h)));
  if (cell / columns >= rows) return 0;
  out.x0 = extent_.minX;
  out.y0 = extent_.minY;
  out.cellSize = h;
  out.columns = columns;
  out.rows = rows;
  const Vec2 centre{extent_.minX + (cell % columns + 0.5) * h, extent_.minY + (cell / columns + 0.5) * h};
  // The field of the nearest area decides both the value and the direction
  // (no value before a pedestrian has walked to an area: fields are made
  // for the areas pedestrians walk to, when they first do).
  double nearest = INFINITY;
  const std::vector<float>* field = nullptr;
  for (const Field& f : fields_) {
    const double value = grid_.valueAt(f.phi, centre);
    if (value < nearest) {
      nearest = value;
      field = &f.phi;
    }
  }
  if (!field || !std::isfinite(nearest)) return 1;
  if (gridType == kGridPotential) {
    out.value = nearest;
    out.hasValue = 1;
    return 1;
  }
  const Vec2 descent = grid_.descentAt(*field, centre);
  if (descent.x == 0.0 && descent.y == 0.0) return 1;
  out.value = std::atan2(descent.y, descent.x);
  out.hasValue = 1;
  return 1;
}

}  // namespace zolvan::pedestrian_model
