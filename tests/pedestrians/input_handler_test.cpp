// How far an input reckons a pedestrian can walk before a newcomer it
// places is first read back: the room it keeps around the new body. Too
// little and newcomers land in bodies that walk into their spot; the model
// takes a lower speed at once and approaches a higher one with the
// relaxation time, never beyond the desired speed.

#include "pedestrians/input_handler.h"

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

}  // namespace
}  // namespace zolvan::pedestrians
