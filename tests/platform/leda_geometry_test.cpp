#include "platform/zutils/leda_geometry.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/segment.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Polygon = std::vector<ZUtils::GeometryPoint>;

// Every pair of edges that are not neighbours, one by one: what the sweep
// must answer, at the square of its cost.
bool meetsItselfPairByPair(const Polygon& polygon) {
  namespace bg = boost::geometry;
  using Point = bg::model::d2::point_xy<double>;
  using Segment = bg::model::segment<Point>;
  const std::size_t n = polygon.size();
  if (n < 4) return false;
  auto edge = [&](std::size_t i) {
    const auto& a = polygon[i];
    const auto& b = polygon[(i + 1) % n];
    return Segment(Point(a.x, a.y), Point(b.x, b.y));
  };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      if (bg::intersects(edge(i), edge(j))) return true;
    }
  return false;
}

TEST(PolygonSelfIntersects, FiguresThatMeetThemselvesAndFiguresThatDoNot) {
  struct Row {
    const char* why;
    Polygon polygon;
    bool meets;
  };
  const Row rows[] = {
      {"a square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, false},
      {"a figure eight", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, true},
      {"a triangle is always simple", {{0, 0}, {4, 0}, {0, 4}}, false},
      {"an L with straight corners on one line", {{0, 0}, {2, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, false},
      {"a corner on another edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, true},
      {"a corner used twice", {{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}, {2, 2}}, true},
      {"a corner repeated at once", {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}, true},
      {"an edge running back along its neighbour", {{0, 0}, {4, 0}, {2, 0}, {2, 4}}, true},
      {"a spike out of the outline and back", {{0, 0}, {4, 0}, {4, 4}, {6, 4}, {4, 4}, {0, 4}}, true},
      {"vertical edges side by side", {{0, 0}, {1, 0}, {1, 3}, {2, 3}, {2, 0}, {3, 0}, {3, 4}, {0, 4}}, false},
      {"vertical edges overlapping", {{0, 0}, {1, 0}, {1, 3}, {2, 3}, {2, 1}, {1, 1}, {1, -1}, {0, -1}}, true},
      {"a comb of two teeth",
       {{0, 0}, {10, 0}, {10, 1}, {9, 1}, {9, 5}, {8, 5}, {8, 1}, {1, 1}, {1, 5}, {0, 5}},
       false},
      {"a coordinate that is not finite", {{0, 0}, {4, 0}, {std::numeric_limits<double>::quiet_NaN(), 4}, {0, 4}}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(ZUtils::PolygonSelfIntersects(r.polygon), r.meets);
    if (std::isfinite(r.polygon[2].x)) {
      EXPECT_EQ(meetsItselfPairByPair(r.polygon), r.meets) << "the row itself";
    }
  }
}

// Random polygons with corners on a small grid, so that corners fall on
// edges, edges overlap along one line and corners repeat far more often
// than in drawings: the sweep answers as the pair-by-pair test does. Most
// are drawn around their centre (and so mostly simple), some with a
// corner then moved anywhere.
TEST(PolygonSelfIntersects, AnswersAsEveryPairTestedOneByOne) {
  std::mt19937 random(20240611);
  int meeting = 0;
  constexpr int kPolygons = 40000;
  for (int k = 0; k < kPolygons; ++k) {
    const int grid = 2 + static_cast<int>(random() % 7);
    const std::size_t n = 4 + random() % 9;
    Polygon polygon;
    for (std::size_t i = 0; i < n; ++i)
      polygon.push_back({static_cast<double>(random() % grid), static_cast<double>(random() % grid)});
    if (random() % 4 != 0) {
      const double cx = (grid - 1) / 2.0 + 0.01, cy = (grid - 1) / 2.0 + 0.02;
      std::sort(polygon.begin(), polygon.end(), [&](const auto& a, const auto& b) {
        return std::atan2(a.y - cy, a.x - cx) < std::atan2(b.y - cy, b.x - cx);
      });
      if (random() % 3 == 0)
        polygon[random() % n] = {static_cast<double>(random() % grid), static_cast<double>(random() % grid)};
    }
    const bool expected = meetsItselfPairByPair(polygon);
    meeting += expected ? 1 : 0;
    ASSERT_EQ(ZUtils::PolygonSelfIntersects(polygon), expected) << "polygon " << k;
  }
  // Both answers are well represented.
  EXPECT_GT(meeting, kPolygons / 10);
  EXPECT_LT(meeting, kPolygons - kPolygons / 10);
}

// A star-shaped outline of many corners: the sweep passes it at once; the
// same outline with its last corner pulled in among the others meets
// itself. Pair by pair this size takes a quarter of an hour.
TEST(PolygonSelfIntersects, OutlinesOfManyCorners) {
  constexpr std::size_t kCorners = 400000;
  constexpr double kPi = 3.14159265358979323846;
  Polygon star;
  for (std::size_t i = 0; i < kCorners; ++i) {
    const double a = 2.0 * kPi * static_cast<double>(i) / kCorners;
    const double r = i % 2 == 0 ? 1000.0 : 990.0;
    star.push_back({r * std::cos(a), r * std::sin(a)});
  }
  EXPECT_FALSE(ZUtils::PolygonSelfIntersects(star));
  star.back() = {star[1].x + 1.0, star[1].y - 5.0};
  EXPECT_TRUE(ZUtils::PolygonSelfIntersects(star));
}

}  // namespace
