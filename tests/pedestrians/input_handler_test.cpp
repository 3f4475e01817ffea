// How far an input reckons a pedestrian can walk before a newcomer it
// places is first read back: the room it keeps around the new body. Too
// little and newcomers land in bodies that walk into their spot; the model
// takes a lower speed at once and approaches a higher one with the
// relaxation time, never beyond the desired speed.

#include "pedestrians/input_handler.h"

#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/walking_behavior.h"
#include "platform/zutils/leda_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zolvan::pedestrians {
namespace {

struct WalkRow {
  const char* why;
  double speed, desiredSpeed, tau, stepS;  // m/s, m/s, s, s
  int steps;
  double walkedM;
};

constexpr WalkRow kWalkRows[] = {
    {"walking at its desired speed keeps it", 1.2, 1.2, 0.4, 0.1, 2, 0.24},
    {"from standing it speeds up by a quarter of the rest each 0.1 s with tau 0.4 s", 0.0, 1.2, 0.4, 0.1, 2,
     0.1 * (0.3 + 0.525)},
    {"faster than desired (pushed) it walks at most its desired speed", 2.0, 1.0, 0.4, 0.1, 1, 0.1},
    {"a relaxation time shorter than the sub-step reaches the desired speed at once", 0.0, 1.5, 0.05, 0.1, 1, 0.15},
    {"a step of 0.2 s is walked in two sub-steps", 0.0, 1.2, 0.4, 0.2, 1, 0.1 * (0.3 + 0.525)},
    {"one who does not want to walk does not", 0.0, 0.0, 0.4, 0.1, 2, 0.0},
    {"no step, no walk", 1.0, 1.0, 0.4, 0.0, 2, 0.0},
};

TEST(InputPlacement, WalkWithinFollowsTheModelsSpeedRule) {
  for (const WalkRow& r : kWalkRows) {
    SCOPED_TRACE(r.why);
    EXPECT_NEAR(WalkWithin(r.speed, r.desiredSpeed, r.tau, r.stepS, r.steps), r.walkedM, 1e-12);
  }
}

// The model keeps a body 0.5 m wide 0.2 m off walls and moves a newcomer
// found nearer to the first free place round it, which may lie in
// someone: the input moves such a spot off the wall itself and looks for
// room there.
struct WallRow {
  const char* why;
  double x, y;          // the spot drawn
  bool kept;            // a spot is left
  double wantX, wantY;  // where it is left
};

TEST(InputPlacement, KeepOffWallsMovesASpotWhereTheModelKeepsTheBody) {
  // A room 3 m x 3 m; the input's area is its west half.
  const ZUtils::CLEDAGeometry ground({{0, 0}, {3, 0}, {3, 3}, {0, 3}});
  const ZUtils::CLEDAGeometry area({{0, 0}, {1.5, 0}, {1.5, 3}, {0, 3}});
  const double clearance = ModelWallClearance(0.5);
  ASSERT_NEAR(clearance, 0.2, 1e-12);
  const double off = clearance + 0.001;
  const WallRow rows[] = {
      {"far from every wall it stays", 0.75, 1.5, true, 0.75, 1.5},
      {"near the south wall it goes north to the clearance", 0.75, 0.1, true, 0.75, off},
      {"near the west wall it goes east", 0.16, 2.0, true, off, 2.0},
      {"the area's open east edge is no wall", 1.45, 1.0, true, 1.45, 1.0},
      {"in a corner the move off one wall is still too near the other", 0.1, 0.15, false, 0.1, 0.15},
  };
  for (const WallRow& r : rows) {
    SCOPED_TRACE(r.why);
    double x = r.x, y = r.y;
    EXPECT_EQ(KeepOffWalls(ground, area, clearance, x, y), r.kept);
    EXPECT_NEAR(x, r.wantX, 1e-6);
    EXPECT_NEAR(y, r.wantY, 1e-6);
  }
  // A narrow body keeps the model's least placement gap.
  EXPECT_NEAR(ModelWallClearance(0.1), 0.05, 1e-12);
}


// An input draws hundreds of spots a step in a full area; the boundaries
// near it answer the area's and the ground's distance and inside tests for
// nearly all of them, and where they answer, they answer as the geometry
// does (near a threshold they leave it to the geometry).
struct ShapeRow {
  const char* why;
  double offsetX, offsetY;  // m, where the shape lies in the world
  bool cells;               // answered from cells kept for the run
};

ZUtils::CLEDAGeometry lShapeWithHole(double ox, double oy) {
  // An L of two 6 m x 2 m arms with a square pillar in the long arm, and
  // one slanting edge.
  ZUtils::CLEDAGeometry shape({{ox, oy}, {ox + 6, oy}, {ox + 6, oy + 2}, {ox + 2.5, oy + 2.3}, {ox + 2, oy + 6},
                               {ox, oy + 6}});
  shape.Diff(ZUtils::CLEDAGeometry({{ox + 3, oy + 0.6}, {ox + 3.8, oy + 0.6}, {ox + 3.8, oy + 1.4}, {ox + 3, oy + 1.4}}));
  return shape;
}

TEST(InputPlacement, BoundaryNearAnswersAsTheGeometryDoes) {
  const ShapeRow rows[] = {
      {"an L with a pillar and a slanting edge", 0.0, 0.0, false},
      {"the same far out in the world, where coordinates round coarser", 4.5e6, 5.5e6, false},
      {"the L, answered from cells", 0.0, 0.0, true},
      {"the L far out, answered from cells", 4.5e6, 5.5e6, true},
  };
  for (const ShapeRow& r : rows) {
    SCOPED_TRACE(r.why);
    const ZUtils::CLEDAGeometry shape = lShapeWithHole(r.offsetX, r.offsetY);
    ZUtils::GeometryPoint lower, upper;
    ASSERT_TRUE(shape.GetBoundingBox(lower, upper));
    BoundaryNear near(shape, lower, upper, std::numeric_limits<double>::infinity());
    if (r.cells) near.KeepCells();
    // Spots on a grid, and spots on, just off and a rounding away from
    // each corner and edge.
    std::vector<ZUtils::GeometryPoint> spots;
    constexpr int kAcross = 120;
    for (int i = 0; i <= kAcross; ++i)
      for (int j = 0; j <= kAcross; ++j)
        spots.push_back({lower.x + (upper.x - lower.x) * i / kAcross, lower.y + (upper.y - lower.y) * j / kAcross});
    const std::size_t gridSpots = spots.size();
    for (const ZUtils::CLEDAGeometry::Polygon& ring : shape.GetPolygons())
      for (std::size_t k = 0; k < ring.points.size(); ++k) {
        const ZUtils::GeometryPoint a = ring.points[k], b = ring.points[(k + 1) % ring.points.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
        for (double off : {0.0, 1e-12, -1e-12, 1e-7, -1e-7, 1e-5, -1e-5, 0.15, -0.15, 0.15 + 1e-9, 0.15 - 1e-9}) {
          spots.push_back({a.x + nx * off, a.y + ny * off});
          spots.push_back({(a.x + b.x) / 2 + nx * off, (a.y + b.y) / 2 + ny * off});
        }
      }
    int insideTold = 0, distanceTold = 0;
    for (std::size_t k = 0; k < spots.size(); ++k) {
      const auto [x, y] = spots[k];
      if (x < lower.x || x > upper.x || y < lower.y || y > upper.y) continue;
      const std::string where = "at " + std::to_string(x - r.offsetX) + ", " + std::to_string(y - r.offsetY);
      if (const int inside = near.Inside(x, y); inside >= 0) {
        EXPECT_EQ(inside == 1, shape.IsPointInside(x, y)) << where;
        insideTold += k < gridSpots;
      }
      const double distance = std::sqrt(shape.SqrDist(x, y));
      for (double d : {0.05, 0.15, 0.3}) {
        if (const int atLeast = near.AtLeast(x, y, d); atLeast >= 0) {
          EXPECT_EQ(atLeast == 1, distance >= d) << where << ", " << d << " m";
          distanceTold += k < gridSpots && d == 0.15;
        }
      }
    }
    // The point of it: nearly every spot of the grid is told without the
    // geometry (not those the grid puts on an edge).
    EXPECT_GE(distanceTold, 0.97 * gridSpots);
    EXPECT_GE(insideTold, 0.97 * gridSpots);
  }
}

TEST(InputPlacement, BoundaryNearLeavesInsideToTheGeometryWhenWallsAreLeftOut) {
  // A hall 40 m across whose far walls are beyond what is kept round a
  // small box: the number of walls crossed says nothing there.
  const ZUtils::CLEDAGeometry hall({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  const BoundaryNear near(hall, {0.2, 1}, {3, 3}, 1.0);
  EXPECT_EQ(near.Inside(2, 2), -1);
  EXPECT_EQ(near.AtLeast(2, 2, 0.3), 1) << "no wall within 1 m of the box but the west one, 2 m off";
  EXPECT_EQ(near.AtLeast(0.25, 2, 0.3), 0) << "the west wall 0.25 m off is kept";
  EXPECT_EQ(near.AtLeast(2, 2, 2.0), -1) << "farther than the walls kept";
  EXPECT_EQ(near.AtLeast(5, 2, 0.3), -1) << "outside the box";
}

// One read of the others serves every arrival of an input's step: each
// newcomer placed is taken in as a fresh read would see it, so each later
// arrival finds the same room as if everybody were read again; and with a
// smaller reach than it was read with, only the bodies a read with that
// reach holds count. Either way a spot is free exactly where the
// newcomer's body keeps out of every other one's, walks included (the
// cells and the shortcuts for bodies plainly in the way change nothing).
TEST(InputPlacement, BodiesNearbyTakesInNewcomersAsAFreshReadWould) {
  CNetwork network;
  CPedestrianSimDataHandlerImpl handler(network);
  uint32_t number = 0;
  auto create = [&](double x, double y, double z, double hx, double hy, double length, double width) {
    BasicPedData data;
    data.position = CWorldPoint(x, y, z);
    data.frontPoint = CWorldPoint(x + hx * length / 2, y + hy * length / 2, z);
    data.rearPoint = CWorldPoint(x - hx * length / 2, y - hy * length / 2, z);
    data.length = length;
    data.width = width;
    data.desiredSpeed = 1.3;
    data.speed = 0.8;
    CPedestrianSimData* p = handler.CreateReplayedPedestrian(++number, data);
    EXPECT_NE(p, nullptr);
    return p;
  };
  // The area's box: 4 m x 4 m at the height 0; a crowd in and round it,
  // one on the level above.
  const ZUtils::GeometryPoint lower{0, 0}, upper{4, 4};
  constexpr double kStepS = 0.1, kReach = 2.6, kReadReach = kReach + 0.5;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j)
      create(-1.4 + 1.1 * i + 0.13 * j, -1.3 + 1.05 * j, 0.0, std::cos(0.7 * i + j), std::sin(0.7 * i + j), 0.3,
             0.5);
  create(2.0, 2.0, 3.0, 1, 0, 0.3, 0.5);
  BodiesNearby kept(handler.GetPedestrians(), lower, upper, 0.0, kReadReach, kStepS);
  // The step's newcomers: in the box, beyond the reach asked for but
  // within the one read, on the level above, and one far away.
  for (const CPedestrianSimData* p : {create(1.7, 1.6, 0.0, 0, 1, 0.3, 0.5), create(3.3, 0.4, 0.0, 1, 0, 0.25, 0.45),
                                      create(-2.8, 2.0, 0.0, 0, 1, 0.3, 0.5), create(2.4, 2.9, 3.0, 1, 0, 0.3, 0.5),
                                      create(40.0, 40.0, 0.0, 1, 0, 0.3, 0.5)})
    kept.Add(*p);
  const BodiesNearby fresh(handler.GetPedestrians(), lower, upper, 0.0, kReach, kStepS);
  struct Body {
    const char* why;
    double length, width, walks;  // m
  };
  const Body bodies[] = {
      {"a newcomer as the input places it", 0.3, 0.5, 0.1},
      {"a small one that walks further", 0.2, 0.3, 0.3},
  };
  // What a spot's check comes to, body by body: the ellipses of the
  // newcomer and of each one a read with kReach holds, each grown by its
  // walk, overlap, or their centres come closer than 0.2 m.
  struct Other {
    double x, y, hx, hy, a, b, walks;
  };
  std::vector<Other> others;
  for (const auto& [n, p] : handler.GetPedestrians()) {
    const CWorldPoint at = p->GetPosition(), h = p->GetHeading();
    const double walks = WalkWithin(p->GetSpeed(), p->GetDesiredSpeed(), CWalkingBehavior().tau, kStepS, 1);
    const double within = kReach + walks;
    if (std::fabs(at.z) >= 0.5 || at.x < lower.x - within || at.x > upper.x + within || at.y < lower.y - within ||
        at.y > upper.y + within)
      continue;
    const double l = std::hypot(h.x, h.y);
    others.push_back({at.x, at.y, h.x / l, h.y / l, p->GetLength() / 2, p->GetWidth() / 2, walks});
  }
  const auto radius = [](double a, double b, double c, double s) { return a * b / std::hypot(b * c, a * s); };
  const auto meetsAny = [&](double x, double y, double hx, double hy, const auto& body) {
    for (const Other& o : others) {
      const double d = std::hypot(o.x - x, o.y - y);
      if (d < 0.2) return true;
      const double ux = (o.x - x) / d, uy = (o.y - y) / d;
      const double own = radius(body.length / 2, body.width / 2, ux * hx + uy * hy, hx * uy - hy * ux);
      const double theirs = radius(o.a, o.b, ux * o.hx + uy * o.hy, o.hx * uy - o.hy * ux);
      // Off by rounding only where the two just touch.
      if (own + body.walks + theirs + o.walks > d + 1e-9) return true;
    }
    return false;
  };
  for (const Body& b : bodies) {
    SCOPED_TRACE(b.why);
    int free = 0, taken = 0;
    // Round the box too, where the reach decides who counts.
    for (double x = -3.5; x <= 7.5; x += 0.05)
      for (double y = -3.5; y <= 7.5; y += 0.05)
        for (double a : {0.0, 1.3, 2.9}) {
          const bool fresher = fresh.Free(x, y, std::cos(a), std::sin(a), b.length, b.width, b.walks);
          ASSERT_EQ(kept.Free(x, y, std::cos(a), std::sin(a), b.length, b.width, b.walks, kReach), fresher)
              << "at " << x << ", " << y << " facing " << a;
          ASSERT_EQ(fresher, !meetsAny(x, y, std::cos(a), std::sin(a), b)) << "at " << x << ", " << y << " facing " << a;
          ++(fresher ? free : taken);
        }
    // Both answers occur, or the comparison says little.
    EXPECT_GT(free, 1000);
    EXPECT_GT(taken, 1000);
  }
}

}  // namespace
}  // namespace zolvan::pedestrians
