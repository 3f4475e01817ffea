// How far an input reckons a pedestrian can walk before a newcomer it
// places is first read back: the room it keeps around the new body. Too
// little and newcomers land in bodies that walk into their spot; the model
// takes a lower speed at once and approaches a higher one with the
// relaxation time, never beyond the desired speed.

#include "pedestrians/input_handler.h"

#include "platform/zutils/leda_geometry.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zolvan::pedestrians
