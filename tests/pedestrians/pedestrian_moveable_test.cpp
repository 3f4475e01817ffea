// A pedestrian's body keeps its heading as the unit vector from the rear to
// the front end. Levelling the body at a height leaves that vector as it
// was where the ends' difference in height comes out the same, and works it
// out again where it does not: either way the heading kept is, to the bit,
// what the ends give.

#include "pedestrians/pedestrian_moveable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zolvan::pedestrians {
namespace {

struct Body : PedestrianMoveable {
  using PedestrianMoveable::PedestrianMoveable;
};

BasicPedData bodyAt(const CWorldPoint& position, double length) {
  BasicPedData data;
  data.position = position;
  data.frontPoint = position + CWorldPoint(length / 2, 0.0, 0.0);
  data.rearPoint = position - CWorldPoint(length / 2, 0.0, 0.0);
  data.length = length;
  data.width = 0.5;
  return data;
}

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The heading kept against the one the ends give now, to the bit.
void expectHeadingOfEnds(const Body& body) {
  const CWorldPoint kept = body.GetHeading();
  const CWorldPoint ends = Normalized3D(body.GetFrontPoint() - body.GetRearPoint());
  EXPECT_TRUE(sameBits(kept.x, ends.x)) << kept.x << " against " << ends.x;
  EXPECT_TRUE(sameBits(kept.y, ends.y)) << kept.y << " against " << ends.y;
  EXPECT_TRUE(sameBits(kept.z, ends.z)) << kept.z << " against " << ends.z;
}

TEST(PedestrianMoveable, LevellingKeepsTheHeadingTheEndsGive) {
  struct Row {
    const char* why;
    CWorldPoint position;
    CWorldPoint direction;
    double length;  // m
  };
  const Row rows[] = {
      {"a walker on the ground", {3.7, -1.2, 0.0}, {0.6, 0.8, 0.0}, 0.28},
      {"far out in the world, where the ends round coarsely", {4.5e6 + 0.1, 5.5e6 + 0.3, 12.0}, {0.3, -0.7, 0.0}, 0.31},
      {"no way to face: the heading stays none", {1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, 0.3},
  };
  const double heights[] = {0.0, 0.0, 3.25, -0.0, 1e6, std::numeric_limits<double>::infinity(), 2.5};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Body body(1, bodyAt(r.position, r.length));
    body.SetDirection(r.direction);
    expectHeadingOfEnds(body);
    for (double z : heights) {
      SCOPED_TRACE(z);
      body.SetElevation(z);
      EXPECT_TRUE(sameBits(body.GetPosition().z, z));
      expectHeadingOfEnds(body);
    }
  }
}

TEST(PedestrianMoveable, LevellingWorksTheHeadingOutWhereItWasNotTheEnds) {
  struct Row {
    const char* why;
    double front, rear;  // heights of the ends before, m
  };
  // An end set on its own at another height faces up or down; levelled,
  // the body faces along the ground.
  const Row heights[] = {{"the front end higher", 0.4, 0.0}, {"the rear end higher", 0.0, 0.3}};
  for (const Row& r : heights) {
    SCOPED_TRACE(r.why);
    Body body(1, bodyAt({2.0, 1.0, 0.0}, 0.3));
    body.SetFrontPoint({2.15, 1.05, r.front});
    body.SetRearPoint({1.85, 0.95, r.rear});
    ASSERT_NE(body.GetHeading().z, 0.0);
    body.SetElevation(0.0);
    EXPECT_EQ(body.GetHeading().z, 0.0);
    expectHeadingOfEnds(body);
  }
  // Moved as a whole, the ends each move by a rounding, so that the
  // heading they give is no longer the one kept.
  Body moved(1, bodyAt({0.1, 0.2, 0.0}, 0.3));
  moved.SetDirection({0.36, 0.93, 0.0});
  moved.Translate({1e4 + 0.07, -3e4 + 0.011, 0.0});
  const CWorldPoint before = moved.GetHeading();
  const CWorldPoint ends = Normalized3D(moved.GetFrontPoint() - moved.GetRearPoint());
  ASSERT_FALSE(sameBits(before.x, ends.x) && sameBits(before.y, ends.y)) << "the move must round the ends";
  moved.SetElevation(0.0);
  expectHeadingOfEnds(moved);
}

}  // namespace
}  // namespace zolvan::pedestrians
