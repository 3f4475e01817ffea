#pragma once
// GroundIndex: a uniform grid of square cells over everything a pedestrian
// can stand on (areas, ramps, ramp overlap areas, links walked as areas, the
// grounds of detectors, rules and markers, sections), built once per run.
// Each cell lists the objects whose outline reaches into it, in the order
// they were added, and marks those whose outline crosses the cell (or comes
// within 0.1 mm of it): for every other object the cell lies wholly inside
// its polygon, so every point of the cell is inside too and needs no point
// test. Objects whose polygon misses the cell are left out. A look-up thus
// tests polygons only for the few objects whose edge runs through the
// pedestrian's cell, and a pedestrian inside a cell no edge crosses needs
// no polygon test at all.

#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/world_point.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::pedestrians {

class GroundIndex {
 public:
  // One object's outline and bounding box, as the look-ups use it.
  struct Outline {
    CNetObjectRef object;
    std::vector<CWorldPoint> polygon;  // in the plane; z is ignored
    double lowerX = 0, lowerY = 0, upperX = 0, upperY = 0;
  };
  // An object of a cell: its place in the list given to Build, and whether
  // its outline crosses the cell (then the point must be tested).
  struct Item {
    uint32_t outline;
    bool crossing;
  };

  GroundIndex();
  ~GroundIndex();
  GroundIndex(GroundIndex&&) noexcept;
  GroundIndex& operator=(GroundIndex&&) noexcept;

  // Indexes the outlines (copied); cells of about `cellSize` m, larger when
  // the extent would need more than `maxCells` cells.
  void Build(std::vector<Outline> outlines, double cellSize, std::size_t maxCells);
  void Clear();
  bool IsBuilt() const { return built_; }

  const std::vector<Outline>& GetOutlines() const { return outlines_; }
  // The cell holding (x, y), or -1 outside the grid (where no outline
  // reaches) and for a point that is not finite.
  int64_t CellOf(double x, double y) const;
  // The objects of a cell, in outline order; `cell` from CellOf.
  const Item* ItemsBegin(int64_t cell) const { return items_.data() + starts_[static_cast<std::size_t>(cell)]; }
  const Item* ItemsEnd(int64_t cell) const { return items_.data() + starts_[static_cast<std::size_t>(cell) + 1]; }
  // Whether an outline crosses the cell: else every point of it lies in
  // the same outlines.
  bool IsCrossed(int64_t cell) const {
    for (const Item* item = ItemsBegin(cell); item != ItemsEnd(cell); ++item)
      if (item->crossing) return true;
    return false;
  }
  // Whether outline `outline`'s polygon holds (x, y), its edges included:
  // the answer of PolygonContainsPoint, from a copy of the polygon made
  // ready for the test once, at Build (no copy and no allocation per test).
  bool Contains(uint32_t outline, double x, double y) const;
  // Contains's answer for `item`'s outline, `item` one of the cell holding
  // (x, y): for a crossing item where ContainsFromEdges tells, else from
  // the polygon.
  bool ContainsAt(const Item* item, double x, double y) const {
    if (!item->crossing) return true;
    const int told = ContainsFromEdges(item, x, y);
    return told >= 0 ? told == 1 : Contains(item->outline, x, y);
  }
  // Whether a crossing item's outline holds (x, y), told from the few edges
  // through its cell: the cell's middle lies inside or not (found by the
  // polygon's own test when the index is built), and the edges the way
  // from it to (x, y) crosses change that, one each. 1 or 0; -1 where that
  // cannot be told beyond rounding (the point, the middle or an end of an
  // edge too near a line of the others, an outline that crosses itself).
  int ContainsFromEdges(const Item* item, double x, double y) const;
  double GetCellSize() const { return cellSize_; }
  std::size_t GetCellCount() const { return starts_.empty() ? 0 : starts_.size() - 1; }

 private:
  // The outlines' polygons in the form the point test takes them.
  struct Prepared;
  std::vector<Outline> outlines_;
  std::unique_ptr<Prepared> prepared_;
  double originX_ = 0, originY_ = 0;
  double cellSize_ = 1.0;
  double inverseCellSize_ = 1.0;
  int64_t columns_ = 0, rows_ = 0;
  // Cell c's items are items_[starts_[c], starts_[c + 1]); cells by row.
  std::vector<uint32_t> starts_;
  std::vector<Item> items_;
  // By item: for one that crosses its cell, a point of the cell (its middle
  // where no edge runs through that), whether it lies inside the outline
  // (-1: not to be told from the edges) and the outline's edges through the
  // cell, [firstEdge, lastEdge) of edges_.
  struct EdgeTest {
    double middleX = 0, middleY = 0;
    uint32_t firstEdge = 0, lastEdge = 0;
    int8_t middleInside = -1;
  };
  struct Edge {
    double ax, ay, bx, by;
  };
  std::vector<EdgeTest> edgeTests_;
  std::vector<Edge> edges_;
  bool built_ = false;
};

}  // namespace zolvan::pedestrians
