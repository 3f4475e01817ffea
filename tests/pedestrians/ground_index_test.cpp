// The grid over the walkable ground answers every point as the point tests
// of the objects' polygons do: an object a cell holds without a test
// contains every point of the cell, one it leaves out contains none, and
// the look-ups (with the index's own point tests of the polygons it made
// ready) find the same objects as a walk over all of them.

#include "pedestrians/ground_index.h"
#include "platform/netmodel/pedestrian_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zolvan::pedestrians {
namespace {

struct Shape {
  const char* why;
  std::vector<CWorldPoint> polygon;
};

GroundIndex::Outline outlineOf(const std::vector<CWorldPoint>& polygon) {
  GroundIndex::Outline o;
  o.polygon = polygon;
  o.lowerX = o.lowerY = HUGE_VAL;
  o.upperX = o.upperY = -HUGE_VAL;
  for (const CWorldPoint& p : polygon) {
    o.lowerX = std::min(o.lowerX, p.x);
    o.lowerY = std::min(o.lowerY, p.y);
    o.upperX = std::max(o.upperX, p.x);
    o.upperY = std::max(o.upperY, p.y);
  }
  return o;
}

// The outlines (by their place) the index says contain (x, y).
std::vector<uint32_t> indexed(const GroundIndex& index, double x, double y) {
  std::vector<uint32_t> found;
  const int64_t cell = index.CellOf(x, y);
  if (cell < 0) return found;
  for (const GroundIndex::Item* item = index.ItemsBegin(cell); item != index.ItemsEnd(cell); ++item)
    if (index.ContainsAt(item, x, y)) found.push_back(item->outline);
  return found;
}

std::vector<uint32_t> walked(const std::vector<Shape>& shapes, double x, double y) {
  std::vector<uint32_t> found;
  for (std::size_t k = 0; k < shapes.size(); ++k)
    if (PolygonContainsPoint(shapes[k].polygon, x, y)) found.push_back(static_cast<uint32_t>(k));
  return found;
}

const std::vector<Shape> kShapes = {
    {"a hall whose edges lie on cell borders", {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}},
    {"an L whose inner corner lies inside a cell", {{2.5, 2.5, 0}, {12.3, 2.5, 0}, {12.3, 6.7, 0}, {6.1, 6.7, 0},
                                                    {6.1, 15.2, 0}, {2.5, 15.2, 0}}},
    {"a crossing ring (bow tie): its winding decides", {{1, 1, 0}, {9, 9, 0}, {9, 1, 0}, {1, 9, 0}}},
    {"a thin diagonal strip, narrower than a cell", {{0.2, 0.1, 0}, {18.7, 19.3, 0}, {18.9, 19.1, 0}, {0.4, -0.1, 0}}},
    {"a sliver of a triangle", {{5, 5, 0}, {15, 5.0001, 0}, {15, 5.0002, 0}}},
    {"a ring given closed, with a repeated point", {{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {3, 3, 0}, {-3, 3, 0},
                                                    {-3, -3, 0}}},
    {"two points: no polygon", {{1, 1, 0}, {4, 4, 0}}},
};

TEST(GroundIndex, FindsWhatThePolygonTestsFind) {
  std::vector<GroundIndex::Outline> outlines;
  for (const Shape& s : kShapes) outlines.push_back(outlineOf(s.polygon));
  GroundIndex index;
  index.Build(outlines, 1.0, std::size_t{1} << 20);
  ASSERT_GT(index.GetCellCount(), 0u);

  std::vector<CWorldPoint> points;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-4.0, 22.0);
  for (int i = 0; i < 50000; ++i) points.push_back({coordinate(random), coordinate(random), 0});
  // Vertices, points on edges and on cell borders, where rounding decides.
  for (const Shape& s : kShapes)
    for (std::size_t i = 0; i < s.polygon.size(); ++i) {
      const CWorldPoint& a = s.polygon[i];
      const CWorldPoint& b = s.polygon[(i + 1) % s.polygon.size()];
      for (double t : {0.0, 0.25, 0.5, 1.0 / 3.0, 0.999999}) points.push_back(a + (b - a) * t);
    }
  for (double x = -3.0; x <= 21.0; x += 0.5)
    for (double y = -3.0; y <= 21.0; y += 0.5) points.push_back({x, y, 0});

  int inside = 0;
  for (const CWorldPoint& p : points) {
    const std::vector<uint32_t> expected = walked(kShapes, p.x, p.y);
    inside += expected.empty() ? 0 : 1;
    const std::vector<uint32_t> got = indexed(index, p.x, p.y);
    if (got != expected) {
      std::string names;
      for (uint32_t k : expected) names += std::string(kShapes[k].why) + "; ";
      ADD_FAILURE() << "at (" << p.x << ", " << p.y << ") the index finds " << got.size() << " objects, the tests "
                    << expected.size() << ": " << names;
      return;
    }
  }
  EXPECT_GT(inside, 10000) << "most points lie on some object";
}

// In a crossed cell the edges through it tell most points without the
// polygon's test, and what they tell is that test's answer, also far out in
// the world where coordinates round coarsely; a ring that crosses itself is
// left to the test (its winding decides, not the count of crossings).
TEST(GroundIndex, EdgesThroughACellTellWhatThePolygonTestTells) {
  struct Row {
    const char* why;
    double offsetX, offsetY;  // m
  };
  const Row rows[] = {
      {"near the origin", 0.0, 0.0},
      {"far out in the world", 4.5e6, 5.5e6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<GroundIndex::Outline> outlines;
    for (const Shape& s : kShapes) {
      std::vector<CWorldPoint> moved = s.polygon;
      for (CWorldPoint& q : moved) q = CWorldPoint(q.x + r.offsetX, q.y + r.offsetY, 0);
      outlines.push_back(outlineOf(moved));
    }
    GroundIndex index;
    index.Build(outlines, 1.0, std::size_t{1} << 20);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-4.0, 22.0);
    std::vector<int> asked(kShapes.size(), 0), told(kShapes.size(), 0);
    for (int i = 0; i < 200000; ++i) {
      const double x = r.offsetX + coordinate(random), y = r.offsetY + coordinate(random);
      const int64_t cell = index.CellOf(x, y);
      if (cell < 0) continue;
      for (const GroundIndex::Item* item = index.ItemsBegin(cell); item != index.ItemsEnd(cell); ++item) {
        if (!item->crossing) continue;
        ++asked[item->outline];
        const int fromEdges = index.ContainsFromEdges(item, x, y);
        if (fromEdges < 0) continue;
        ++told[item->outline];
        ASSERT_EQ(fromEdges == 1, index.Contains(item->outline, x, y))
            << kShapes[item->outline].why << " at (" << x - r.offsetX << ", " << y - r.offsetY << ")";
      }
    }
    // The hall, the L (two of whose edges run through cell middles), the
    // strip and the sliver; not the bow tie.
    for (std::size_t k : {0, 1, 3, 4}) {
      SCOPED_TRACE(kShapes[k].why);
      EXPECT_GE(told[k], 0.95 * asked[k]) << told[k] << " of " << asked[k];
    }
    EXPECT_EQ(told[2], 0) << kShapes[2].why;
  }
}

TEST(GroundIndex, CellsCrossedByNoEdgeNeedNoPointTest) {
  // A 20 m square on 1 m cells: only the cells along its border are crossed.
  GroundIndex index;
  index.Build({outlineOf(kShapes[0].polygon)}, 1.0, std::size_t{1} << 20);
  const int64_t middle = index.CellOf(10.5, 10.5);
  ASSERT_GE(middle, 0);
  ASSERT_EQ(index.ItemsEnd(middle) - index.ItemsBegin(middle), 1);
  EXPECT_FALSE(index.ItemsBegin(middle)->crossing);
  const int64_t border = index.CellOf(0.5, 10.5);
  ASSERT_GE(border, 0);
  ASSERT_EQ(index.ItemsEnd(border) - index.ItemsBegin(border), 1);
  EXPECT_TRUE(index.ItemsBegin(border)->crossing);
}

TEST(GroundIndex, PointsOutsideTheGridOrNotFiniteHaveNoCell) {
  GroundIndex index;
  index.Build({outlineOf(kShapes[0].polygon)}, 1.0, std::size_t{1} << 20);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const CWorldPoint& p : std::vector<CWorldPoint>{{-0.5, 5, 0}, {5, 20.5 + 1, 0}, {1e300, 1, 0}, {nan, 1, 0}})
    EXPECT_EQ(index.CellOf(p.x, p.y), -1) << p.x << ", " << p.y;
}

TEST(GroundIndex, AWideExtentGetsLargerCellsInsteadOfTooMany) {
  // 10 km by 10 km on 1 m cells would be 10^8 cells.
  GroundIndex index;
  index.Build({outlineOf({{0, 0, 0}, {10000, 0, 0}, {10000, 10000, 0}, {0, 10000, 0}})}, 1.0, std::size_t{1} << 16);
  EXPECT_LE(index.GetCellCount(), std::size_t{1} << 16);
  EXPECT_GE(index.GetCellSize(), 10000.0 / 256.0);
  const std::vector<uint32_t> found = indexed(index, 5000.0, 5000.0);
  EXPECT_EQ(found, std::vector<uint32_t>{0});
}

}  // namespace
}  // namespace zolvan::pedestrians
