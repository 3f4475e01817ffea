// Pedestrian inputs fed beyond what their area can hold: a new pedestrian
// is placed only where its body reaches into nobody's; an arrival that
// finds no such spot waits (the input's latent demand, counted as pending
// and reported at the end of the run), as a vehicle waits at its input
// until there is room.

#include "pedestrian_scenario.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zolvan::validation {
namespace {

// A room 3 m x 3 m whose only way out is a passage 0.8 m wide: fed at
// 20,000 per hour for 30 s (167 pedestrians), it fills within seconds, the
// passage letting out about one per second. Everyone placed stands clear of
// everybody else (read a step later, as the model placed it: pressed no
// deeper than one step's walking presses bodies); the arrivals it cannot
// place wait, and
// once the feed stops they are let in as the room empties.
TEST(Input, AFullAreaMakesArrivalsWaitInsteadOfPlacingThemIntoOthers) {
  if (UnderSanitizers()) GTEST_SKIP() << "Five minutes of a full room run in the build without sanitizers.";
  Scenario s;
  s.name = "full_input";
  s.periodS = 300;
  s.areas = {{1, "Room", 1, Rectangle(0, 0, 3, 3)},
             {2, "Passage", 1, Rectangle(3, 1.1, 4, 1.9)},
             {3, "Away", 1, Rectangle(4, 0, 8, 3)}};
  s.inputs = {{1, 1, {{0.0, 20000.0}, {30.0, 0.0}}}};
  s.decisions = {{1, 1, {RouteTo(3)}}};
  TemporaryFolder folder;
  int most = 0;
  const RunChecks checks =
      RunScenario(s, folder.path(), 1, [&](double, const PedestrianMap& all) { most = std::max<int>(most, all.size()); });
  std::printf("full input: at most %d pedestrians, at most %u waiting to enter, %u at the end; placed %.3f m into"
              " another at worst (%s); bodies %.3f m into each other\n",
              most, checks.mostPendingAtInputs, checks.pendingAtInputs, checks.placedOverlapM,
              checks.deepestPlaced.c_str(), checks.bodyOverlapM);
  EXPECT_LE(checks.placedOverlapM, kToleratedBodyOverlapM) << checks.deepestPlaced;
  EXPECT_GT(checks.mostPendingAtInputs, 50u) << "the room fills and the input waits";
  EXPECT_EQ(checks.pendingAtInputs, 0u) << "the waiting are let in as the room empties";
  EXPECT_LE(checks.bodyOverlapM, kToleratedBodyOverlapM) << checks.deepestBodies;
  EXPECT_EQ(checks.tooClose, 0) << checks.firstFault;
  EXPECT_EQ(checks.offGround, 0) << checks.firstFault;
}

}  // namespace
}  // namespace zolvan::validation
