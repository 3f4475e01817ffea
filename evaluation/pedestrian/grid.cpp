/*
 * Measures how much of each square cell is walkable and turns per-cell pedestrian counts and
 * speeds into kernel-smoothed densities and speeds. The constructor fixes the raster from the
 * bounding boxes, draws each geometry into a bitmap, packs the walkable cells into cells_ with
 * places_ as their index, and lets normalise prepare the inverse weighted areas. After that a step
 * runs as ResetStepValues, additions to the cells' step values by the caller, then AccumulateStep;
 * EndPeriod closes a run of such steps. GetCellValue hands out the results of completed periods.
 */
#include "evaluation/pedestrian/grid.h"

#include "core/message_log.h"
#include "platform/zutils/leda_geometry.h"

#include <algorithm>
#include <cmath>

namespace zolvan::evaluation {
namespace {

constexpr double kPixelSizeM = 0.1;        // target pixel width
constexpr double kMaxBitmapPixels = 1e8;   // bound of one bitmap
constexpr double kFullCellTolerance = 0.001;  // m², a cell this close to full is full
// More cells than this (a cell size far too small for the ground) would
// exhaust the memory; such a grid stays empty and says so.
constexpr double kMaxCells = 2e7;

}  // namespace

// Bits are packed into 64-bit words, rounded up: 10 x 10 pixels need (100 + 63) / 64 = 2 words.
// The width is widened before multiplying so that large bitmaps do not overflow 32 bits.
CMonochromeBitmap::CMonochromeBitmap(uint32_t width, uint32_t height)
    : width_(width), height_(height), bits_((static_cast<std::size_t>(width) * height + 63) / 64, 0) {}

bool CMonochromeBitmap::IsWhite(uint32_t x, uint32_t y) const {
  if (x >= width_ || y >= height_) return false;
  const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
  return (bits_[i / 64] >> (i % 64)) & 1u;
}

// Takes signed coordinates and drops those outside, so drawing code may run over the edge without
// clipping first.
void CMonochromeBitmap::Set(int64_t x, int64_t y, bool white) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t i = static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x);
  const uint64_t bit = uint64_t{1} << (i % 64);
  if (white)
    bits_[i / 64] |= bit;
  else
    bits_[i / 64] &= ~bit;
}

// Collects, for each pixel row, where the edges cross the row's centre line, sorts the crossings
// and fills between the first and second, third and fourth, and so on.
void CMonochromeBitmap::FillPolygon(const std::vector<std::pair<int64_t, int64_t>>& points, bool white) {
  if (points.size() < 3) return;
  int64_t yMin = points[0].second, yMax = points[0].second;
  for (const auto& p : points) {
    yMin = std::min(yMin, p.second);
    yMax = std::max(yMax, p.second);
  }
  yMin = std::max<int64_t>(yMin, 0);
  yMax = std::min<int64_t>(yMax, static_cast<int64_t>(height_));
  std::vector<double> crossings;
  for (int64_t j = yMin; j < yMax; ++j) {
    // A pixel is inside when its centre is: scan along the centre line.
    const double yc = static_cast<double>(j) + 0.5;
    crossings.clear();
    for (std::size_t k = 0; k < points.size(); ++k) {
      const auto& [x0, y0] = points[k];
      const auto& [x1, y1] = points[(k + 1) % points.size()];
      // A horizontal edge bounds no span on a centre line, and its zero height would be the
      // divisor below.
      if (y0 == y1) continue;
      const double lo = static_cast<double>(std::min(y0, y1)), hi = static_cast<double>(std::max(y0, y1));
      // Vertices have whole coordinates and yc ends in .5, so a centre line never hits a vertex.
      // Each row therefore gets an even number of crossings from the closed outline.
      if (yc < lo || yc >= hi) continue;
      crossings.push_back(static_cast<double>(x0) +
                          (yc - static_cast<double>(y0)) * static_cast<double>(x1 - x0) / static_cast<double>(y1 - y0));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // Pixel i has its centre at i + 0.5, so this is the first pixel whose centre is not left of
      // the crossing. Crossings at 2.0 and 5.0 give from = 2 and to = 5, which fills pixels 2, 3
      // and 4.
      const int64_t from = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(crossings[k] - 0.5)));
      const int64_t to = std::min<int64_t>(static_cast<int64_t>(width_),
                                           static_cast<int64_t>(std::ceil(crossings[k + 1] - 0.5)));
      for (int64_t i = from; i < to; ++i) Set(i, j, white);
    }
  }
}

// Bresenham's algorithm in integers, for any direction, with both end points drawn. From (0,0) to
// (3,1) the error starts at 3 - 1 = 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
void CMonochromeBitmap::drawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool white) {
  const int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t error = dx + dy;
  for (;;) {
    Set(x0, y0, white);
    if (x0 == x1 && y0 == y1) return;
    const int64_t e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

void CMonochromeBitmap::DrawPolygon(const std::vector<std::pair<int64_t, int64_t>>& points, bool white) {
  for (std::size_t k = 0; k < points.size(); ++k) {
    const auto& a = points[k];
    // The modulo joins the last point to the first, which closes the outline.
    const auto& b = points[(k + 1) % points.size()];
    drawLine(a.first, a.second, b.first, b.second, white);
  }
}

// cellSize must be positive, as it is a divisor throughout. The kernel is copied because EndPeriod
// needs it for the grid's whole life.
CGrid::CGrid(const std::vector<const ZUtils::CLEDAGeometry*>& geometries, double cellSize,
             const std::vector<double>& kernel, uint32_t halfWidth)
    : cellSize_(cellSize), inverseCellSize_(1.0 / cellSize), kernel_(kernel), halfWidth_(halfWidth) {
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const ZUtils::CLEDAGeometry* geometry : geometries) {
    ZUtils::GeometryPoint lower, upper;
    if (!geometry || !geometry->GetBoundingBox(lower, upper)) continue;
    if (!any) {
      minX = lower.x, minY = lower.y, maxX = upper.x, maxY = upper.y;
      any = true;
    } else {
      minX = std::min(minX, lower.x), minY = std::min(minY, lower.y);
      maxX = std::max(maxX, upper.x), maxY = std::max(maxY, upper.y);
    }
    // Snapped outward to whole cells.
    minX = std::floor(minX / cellSize) * cellSize;
    minY = std::floor(minY / cellSize) * cellSize;
    maxX = std::ceil(maxX / cellSize) * cellSize;
    maxY = std::ceil(maxY / cellSize) * cellSize;
  }
  // Without any bounding box the grid keeps zero columns and rows: lookups find no cell and the
  // passes over cells do nothing.
  if (!any) return;
  // A margin of c + 1 cells keeps the cells the kernel cannot centre on
  // free of walkable ground.
  const double margin = (halfWidth + 1) * cellSize;
  origin_ = CWorldPoint{minX - margin, minY - margin, 0.0};
  // The 1e-9 absorbs rounding noise: a quotient of 12.0000000001 gives 12 columns instead of 13.
  const double columns = std::ceil((maxX + margin - origin_.x) / cellSize - 1e-9);
  const double rows = std::ceil((maxY + margin - origin_.y) / cellSize - 1e-9);
  // Written as a negated comparison so that NaN is refused too. It must come before columns_ and
  // rows_ are set, since their zeros are what keeps the grid empty.
  if (!(columns * rows <= kMaxCells)) {
    LogWarning(L"The grid of %.0f x %.0f cells of %g m is too fine for the grid-based evaluation; it stays empty.",
               columns, rows, cellSize);
    return;
  }
  columns_ = static_cast<uint32_t>(columns);
  rows_ = static_cast<uint32_t>(rows);
  if (cellSize > kPixelSizeM) {
    const double cells = static_cast<double>(columns_) * rows_;
    // The bitmap holds cells times supersampling² pixels, so the root bounds the factor: 1,000,000
    // cells allow at most 10 pixels per side.
    const auto byBitmap = std::max<uint32_t>(1, static_cast<uint32_t>(std::sqrt(kMaxBitmapPixels / cells)));
    // A 0.5 m cell gets 5 pixels per side. The 1e-9 keeps the cast from losing a pixel where the
    // division lands just below a whole number, as 0.3 / 0.1 does.
    supersampling_ = std::min(static_cast<uint32_t>(cellSize / kPixelSizeM + 1e-9), byBitmap);
    supersampling_ = std::max<uint32_t>(supersampling_, 1);
  }
  std::vector<double> areas(static_cast<std::size_t>(columns_) * rows_, 0.0);
  // Each geometry is drawn into a bitmap of its own, so a hole in one does not erase the ground of
  // another. Where geometries overlap, their areas add up.
  for (const ZUtils::CLEDAGeometry* geometry : geometries)
    if (geometry) rasterise(*geometry, areas);
  const double full = cellSize * cellSize;
  places_.assign(areas.size(), kNoCell);
  // Counting first gives cells_ its final size at once. It does not grow after construction, so
  // cell pointers handed out later stay valid as long as the grid does.
  cells_.reserve(static_cast<std::size_t>(std::count_if(areas.begin(), areas.end(), [](double a) { return a > 0.0; })));
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (!(areas[i] > 0.0)) continue;
    places_[i] = static_cast<uint32_t>(cells_.size());
    // Also caps sums above a full cell. For 0.5 m cells full is 0.25 m²: 24 of 25 pixels give 0.24
    // and stay, while 25 pixels become exactly 0.25 despite summation error.
    cells_.emplace_back().walkableArea = areas[i] >= full - kFullCellTolerance ? full : areas[i];
  }
  // Needs the final walkable areas and places of all cells, so it comes last.
  normalise();
}

void CGrid::rasterise(const ZUtils::CLEDAGeometry& geometry, std::vector<double>& areas) const {
  const uint32_t a = supersampling_;
  CMonochromeBitmap bitmap(a * columns_, a * rows_);
  const double s = a / cellSize_;  // pixels per metre
  auto toPixels = [&](const std::vector<ZUtils::GeometryPoint>& polygon) {
    std::vector<std::pair<int64_t, int64_t>> pixels;
    pixels.reserve(polygon.size());
    for (const ZUtils::GeometryPoint& p : polygon)
      pixels.push_back({static_cast<int64_t>((p.x - origin_.x) * s), static_cast<int64_t>((p.y - origin_.y) * s)});
    return pixels;
  };
  const std::vector<ZUtils::CLEDAGeometry::Polygon> polygons = geometry.GetPolygons();
  // All outer polygons go first and the holes after them; otherwise an outer polygon later in the
  // list could paint over a hole.
  for (const auto& polygon : polygons) {
    if (polygon.isHole) continue;
    const auto pixels = toPixels(polygon.points);
    bitmap.FillPolygon(pixels, true);
    // The outline is not walkable: pedestrians keep clear of the boundary.
    bitmap.DrawPolygon(pixels, false);
  }
  for (const auto& polygon : polygons)
    if (polygon.isHole) bitmap.FillPolygon(toPixels(polygon.points), false);
  ZUtils::GeometryPoint lower, upper;
  if (!geometry.GetBoundingBox(lower, upper)) return;
  // Only the pixels around the geometry's bounding box are counted, with a small surplus for
  // truncation, clipped to the bitmap.
  const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>((lower.x - origin_.x) * s) - 1);
  const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>((lower.y - origin_.y) * s) - 1);
  const int64_t x1 = std::min<int64_t>(bitmap.GetWidth(), static_cast<int64_t>((upper.x - origin_.x) * s) + 2);
  const int64_t y1 = std::min<int64_t>(bitmap.GetHeight(), static_cast<int64_t>((upper.y - origin_.y) * s) + 2);
  const double pixelArea = 1.0 / (s * s);
  for (int64_t j = y0; j < y1; ++j)
    for (int64_t i = x0; i < x1; ++i) {
      if (!bitmap.IsWhite(static_cast<uint32_t>(i), static_cast<uint32_t>(j))) continue;
      // Integer division maps a pixel to its cell: with 5 pixels per side, pixel column 12 lies in
      // cell column 2. The index runs column by column, as in places_.
      areas[static_cast<std::size_t>(i / a) * rows_ + static_cast<std::size_t>(j / a)] += pixelArea;
    }
}

void CGrid::normalise() {
  const uint32_t c = halfWidth_;
  const uint32_t side = 2 * c + 1;
  // Smaller grids have no cell the kernel can centre on, and the unsigned bounds below could wrap
  // around.
  if (columns_ < side || rows_ < side) return;
  for (uint32_t i = c; i < columns_ - c; ++i)
    for (uint32_t j = c; j < rows_ - c; ++j) {
      CGridCell* cell = GetCell(i, j);
      if (!cell) continue;
      double weighted = 0.0;
      // Neighbours without walkable ground add no area, so the density beside a wall is not
      // diluted by ground nobody can use.
      for (uint32_t l = 0; l < side; ++l)
        for (uint32_t k = 0; k < side; ++k)
          if (const CGridCell* n = GetCell(i - c + k, j - c + l)) weighted += kernel_[k + side * l] * n->walkableArea;
      // With all nine weights of a 3 x 3 kernel at 1 and 0.25 m² in each cell, the sum is 2.25 and
      // the inverse about 0.444. A zero sum stores 0, which makes the density 0 instead of
      // dividing by zero.
      cell->inverseWeightedArea = weighted > 0.0 ? 1.0 / weighted : 0.0;
    }
}

CGridCell* CGrid::GetCell(uint32_t column, uint32_t row) {
  if (column >= columns_ || row >= rows_) return nullptr;
  const uint32_t place = places_[static_cast<std::size_t>(column) * rows_ + row];
  return place == kNoCell ? nullptr : &cells_[place];
}

const CGridCell* CGrid::GetCell(uint32_t column, uint32_t row) const {
  // The cast is harmless because the other overload only looks up and modifies nothing.
  return const_cast<CGrid*>(this)->GetCell(column, row);
}

CGridCell* CGrid::GetCellAt(const CWorldPoint& point) {
  uint32_t column = 0, row = 0;
  return CellIndexOf(point, column, row) ? GetCell(column, row) : nullptr;
}

bool CGrid::GetCellValue(const std::string& attribute, uint32_t column, uint32_t row, double& value) const {
  value = 0.0;
  const CGridCell* cell = GetCell(column, row);
  if (!cell) return false;
  if (attribute == kPedestrianGridCellDataSpeedAttr) {
    // An exact comparison works because -1.0 is assigned as a marker, not computed. Density has no
    // such marker and reads 0 before the first period ends.
    if (cell->speed == -1.0) return false;
    value = cell->speed;
    return true;
  }
  if (attribute == kPedestrianGridCellDataDensityAttr) {
    value = cell->density;
    return true;
  }
  if (attribute == kPedestrianGridCellDataSpeedWorstIntvAttr) {
    if (cell->worstSpeed == -1.0) return false;
    value = cell->worstSpeed;
    return true;
  }
  if (attribute == kPedestrianGridCellDataDensityWorstIntvAttr) {
    value = cell->worstDensity;
    return true;
  }
  return false;
}

void CGrid::ResetStepValues() {
  for (CGridCell& cell : cells_) {
    cell.stepCount = 0;
    cell.stepSpeedSum = 0.0;
  }
}

// Leaves the step values in place, so a second call without ResetStepValues in between would count
// the same step twice.
void CGrid::AccumulateStep() {
  for (CGridCell& cell : cells_) {
    cell.periodCount += cell.stepCount;
    cell.periodSpeedSum += cell.stepSpeedSum;
  }
}

void CGrid::EndPeriod(uint32_t stepsInPeriod) {
  const uint32_t c = halfWidth_;
  const uint32_t side = 2 * c + 1;
  // With zero steps there is nothing to divide by; the previous results stay, but the period sums
  // are still cleared below.
  if (columns_ >= side && rows_ >= side && stepsInPeriod > 0)
    for (uint32_t i = c; i < columns_ - c; ++i)
      for (uint32_t j = c; j < rows_ - c; ++j) {
        CGridCell* cell = GetCell(i, j);
        if (!cell) continue;
        double total = 0.0, sum = 0.0;
        for (uint32_t l = 0; l < side; ++l)
          for (uint32_t k = 0; k < side; ++k)
            if (const CGridCell* n = GetCell(i - c + k, j - c + l)) {
              total += kernel_[k + side * l] * n->periodCount;
              sum += kernel_[k + side * l] * n->periodSpeedSum;
            }
        // Nine cells of 0.25 m² with weights 1, and counts adding up to 9 over 10 steps, give 9 /
        // 2.25 / 10 = 0.4 pedestrians per m².
        cell->density = total * cell->inverseWeightedArea / stepsInPeriod;
        // Dividing by the weighted count makes this a mean over pedestrian samples, so a crowded
        // cell counts for more than a nearly empty one.
        cell->speed = total > 0.0 ? sum / total : -1.0;
        cell->worstDensity = std::max(cell->worstDensity, cell->density);
        // The minimum is taken only when both speeds exist. Otherwise the maximum picks the
        // defined one, so -1 and 1.2 give 1.2, and two missing speeds stay -1.
        if (cell->worstSpeed != -1.0 && cell->speed != -1.0)
          cell->worstSpeed = std::min(cell->worstSpeed, cell->speed);
        else
          cell->worstSpeed = std::max(cell->worstSpeed, cell->speed);
      }
  // Cleared in a separate pass, because cells handled later in the loop above still read their
  // neighbours' sums. It also reaches the cells the kernel is not centred on.
  for (CGridCell& cell : cells_) {
    cell.periodCount = 0;
    cell.periodSpeedSum = 0.0;
  }
}

}  // namespace zolvan::evaluation
