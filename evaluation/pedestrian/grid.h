#pragma once
// CGrid: a raster of equal square cells over the walkable ground of one
// level or one ramp, for the grid-based density and speed evaluation. Each
// cell knows how much of it is walkable: the geometry's polygons are drawn
// into a bitmap about 0.1 m per pixel (outer polygons filled with the
// even-odd rule, then their outline drawn 1 pixel wide as not walkable,
// then holes filled as not walkable) and the walkable pixels of each cell
// counted. For a neighbourhood kernel of half-width c each cell also keeps
// the inverse of the kernel-weighted walkable area around it. The grid
// holds the cells' per-step and per-period accumulators and their results,
// which the result display reads by attribute name.

#include "platform/netmodel/world_point.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ZUtils {
class CLEDAGeometry;
}

namespace zolvan::evaluation {

// Attribute names of a grid cell's results.
inline constexpr const char* kPedestrianGridCellDataSpeedAttr = "Speed";
inline constexpr const char* kPedestrianGridCellDataDensityAttr = "Density";
inline constexpr const char* kPedestrianGridCellDataSpeedWorstIntvAttr = "SpeedWorstInterval";
inline constexpr const char* kPedestrianGridCellDataDensityWorstIntvAttr = "DensityWorstInterval";

// What the result display reads of a grid.
class IPedestrianAreaRampGrid {
 public:
  virtual ~IPedestrianAreaRampGrid() = default;
  virtual uint32_t GetColumnCount() const = 0;
  virtual uint32_t GetRowCount() const = 0;
  virtual double GetCellSize() const = 0;
  virtual CWorldPoint GetOrigin() const = 0;
  // False (value 0) outside the grid, for a cell without walkable ground,
  // an unknown attribute or a speed that has no value.
  virtual bool GetCellValue(const std::string& attribute, uint32_t column, uint32_t row, double& value) const = 0;
};

// What every step adds to comes first, in one cache line for most cells.
struct CGridCell {
  uint32_t stepCount = 0;            // pedestrians in the cell this step
  uint32_t periodCount = 0;          // sum of the step counts of the period
  double stepSpeedSum = 0.0;         // m/s
  double periodSpeedSum = 0.0;       // m/s
  double walkableArea = 0.0;         // m²
  double inverseWeightedArea = 0.0;  // 1/m², 0 when the weighted area is 0
  double density = 0.0;              // pedestrians per m², last completed period
  double speed = -1.0;               // m/s, last completed period; -1 none
  double worstDensity = 0.0;         // highest of all completed periods
  double worstSpeed = -1.0;          // lowest defined of all completed periods
};

class CGrid : public IPedestrianAreaRampGrid {
 public:
  // Over the geometries (a level's partitions, or a ramp's one), with cells
  // of `cellSize` m and the kernel's (2c + 1)² weights, index k + (2c + 1) l.
  CGrid(const std::vector<const ZUtils::CLEDAGeometry*>& geometries, double cellSize,
        const std::vector<double>& kernel, uint32_t halfWidth);

  uint32_t GetColumnCount() const override { return columns_; }
  uint32_t GetRowCount() const override { return rows_; }
  double GetCellSize() const override { return cellSize_; }
  CWorldPoint GetOrigin() const override { return origin_; }
  bool GetCellValue(const std::string& attribute, uint32_t column, uint32_t row, double& value) const override;

  // Pixels per cell side of the rasterisation.
  uint32_t GetSupersampling() const { return supersampling_; }
  // The cell containing the point, or null (none outside or no walkable ground).
  CGridCell* GetCellAt(const CWorldPoint& point);
  // Cell (column, row), or null without walkable ground or outside.
  CGridCell* GetCell(uint32_t column, uint32_t row);
  const CGridCell* GetCell(uint32_t column, uint32_t row) const;
  // The column and row of a point; false left of or below the origin or
  // beyond the last column or row.
  bool CellIndexOf(const CWorldPoint& point, uint32_t& column, uint32_t& row) const {
    const double x = (point.x - origin_.x) * inverseCellSize_;
    const double y = (point.y - origin_.y) * inverseCellSize_;
    if (!(x >= 0.0) || !(y >= 0.0) || x >= columns_ || y >= rows_) return false;
    column = static_cast<uint32_t>(x);
    row = static_cast<uint32_t>(y);
    return column < columns_ && row < rows_;
  }
  // The number of the cell of a point (column * rows + row), with or
  // without walkable ground; false where CellIndexOf is false. The cell
  // itself is then found by GetCellByNumber, which a pass over many cells
  // asks the processor for ahead: first the place (PrefetchPlace), once
  // that is there the cell (PrefetchCell).
  bool CellNumberAt(const CWorldPoint& point, uint32_t& number) const {
    uint32_t column = 0, row = 0;
    if (!CellIndexOf(point, column, row)) return false;
    number = column * rows_ + row;
    return true;
  }
  CGridCell* GetCellByNumber(uint32_t number) {
    const uint32_t place = places_[number];
    return place == kNoCell ? nullptr : &cells_[place];
  }
  void PrefetchPlace(uint32_t number) const { __builtin_prefetch(&places_[number]); }
  void PrefetchCell(uint32_t number) const {
    const uint32_t place = places_[number];
    if (place != kNoCell) __builtin_prefetch(&cells_[place], 1);
  }
  void ResetStepValues();
  // Adds the step values of every cell to its period sums; at a period end
  // (`stepsInPeriod` steps) turns the kernel-weighted sums into density and
  // speed and clears the period sums.
  void AccumulateStep();
  void EndPeriod(uint32_t stepsInPeriod);

 private:
  // Adds the walkable pixels of the geometry to `areas` (m² per cell,
  // column by column).
  void rasterise(const ZUtils::CLEDAGeometry& geometry, std::vector<double>& areas) const;
  void normalise();

  double cellSize_;
  double inverseCellSize_;
  CWorldPoint origin_;
  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
  uint32_t supersampling_ = 1;
  std::vector<double> kernel_;
  uint32_t halfWidth_;
  // Column by column, each cell's place among the walkable ones, or
  // kNoCell for a cell without walkable pixels; the walkable cells lie side
  // by side in the same order, so that a pass over many pedestrians finds
  // a cell with one look into a small array and one into the cells.
  static constexpr uint32_t kNoCell = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> places_;
  std::vector<CGridCell> cells_;
};

// A 1-bit bitmap, all black at first, with what the rasterisation draws.
class CMonochromeBitmap {
 public:
  CMonochromeBitmap(uint32_t width, uint32_t height);
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  bool IsWhite(uint32_t x, uint32_t y) const;
  void Set(int64_t x, int64_t y, bool white);
  // Fills the pixels whose centres lie inside the polygon (even-odd rule).
  void FillPolygon(const std::vector<std::pair<int64_t, int64_t>>& points, bool white);
  // Draws the closed outline one pixel wide.
  void DrawPolygon(const std::vector<std::pair<int64_t, int64_t>>& points, bool white);

 private:
  void drawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool white);
  uint32_t width_, height_;
  std::vector<uint64_t> bits_;
};

}  // namespace zolvan::evaluation
