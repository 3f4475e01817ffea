/*
 * Checks the small helper functions of the simulation step on hand-made values, then the cached
 * maximum vehicle length on a network with a reduced-speed area. The helper tests are independent
 * of one another and mostly compare against results that can be worked out by hand. The cache
 * tests share process-wide state: InitKernelCaches fills it from the network's vehicle types, the
 * leader search depends on it, and a restorer object puts the default back at the end of each
 * test.
 */
#include "kernel/step/kernel_helpers.h"

#include "kernel/following/leader_search.h"
#include "simdata/records/task_specific_data.h"
#include "platform/netmodel/driving_behavior.h"
#include "tests/kernel/speed_area_fixture.h"

#include <gtest/gtest.h>

#include <numbers>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

TEST(KernelHelpersTest, NormalizeAngleBringsAnglesIntoOneTurn) {
  constexpr double pi = std::numbers::pi;
  struct Row {
    const char* why;
    double in, out;
  };
  // Whole turns are added or removed: -pi/2 + 2 pi = 3 pi/2, and 5 pi/2 - 2 pi = pi/2.
  const Row rows[] = {{"negative quarter", -pi / 2, 3 * pi / 2}, {"more than a turn", 5 * pi / 2, pi / 2}, {"zero", 0.0, 0.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_NEAR(NormalizeAngle(r.in), r.out, 1e-12);
  }
}

TEST(KernelHelpersTest, CopyExpectedTrajectoryStopsAfterTheOpenEndedEntry) {
  TExpectedTrajectory source{};
  for (auto& piece : source) piece = {1.0, 2.0, 3.0};
  // A negative duration marks the open-ended entry. It is copied itself, and the entries after it
  // keep the target's 9.0.
  source[0].duration = -1.0;
  TExpectedTrajectory target{};
  for (auto& piece : target) piece = {9.0, 9.0, 9.0};
  CopyExpectedTrajectory(source, target);
  EXPECT_DOUBLE_EQ(target[0].acceleration, 1.0);
  EXPECT_DOUBLE_EQ(target[1].acceleration, 9.0);  // exactly one entry copied

  source[0].duration = 3.0;
  // The end mark now sits in the third entry, so entries 0 to 2 are copied and entry 3 stays
  // untouched.
  source[2].duration = -1.0;
  CopyExpectedTrajectory(source, target);
  EXPECT_DOUBLE_EQ(target[2].duration, -1.0);
  EXPECT_DOUBLE_EQ(target[3].acceleration, 9.0);
}

TEST(KernelHelpersTest, CategoryToKindMapsUnknownCategoriesToCars) {
  EXPECT_EQ(CategoryToKind(0), 1);
  EXPECT_EQ(CategoryToKind(7), 1);
  EXPECT_EQ(CategoryToKind(3), 3);
  EXPECT_EQ(CategoryToKind(6), 6);
}

TEST(KernelHelpersTest, RelativeChangeKeepsTheLargest) {
  const std::vector<std::pair<double, double>> pairs{{10.0, 12.0}, {4.0, 3.0}};
  // From 4 to 3 is a change of 1/4 = 0.25, more than the at most 0.2 from 10 to 12 and more than
  // the 0.1 passed in. In the next call the 0.5 passed in is larger and is kept.
  EXPECT_DOUBLE_EQ(AccumulateRelativeEdgeValueChange(pairs, 0.1), 0.25);
  EXPECT_DOUBLE_EQ(AccumulateRelativeEdgeValueChange(pairs, 0.5), 0.5);
}

TEST(KernelHelpersTest, EdgeCountChangeKeepsTheLargest) {
  const std::vector<TEdgeIntervalRecord> records{{1.0, 2.0, 7, 3}, {1.0, 2.0, 2, 4}};
  // The counts differ by |7 - 3| = 4 and |2 - 4| = 2. The second argument is the largest value so
  // far, so 1.0 gives way to 4 and 9.0 stays.
  EXPECT_DOUBLE_EQ(AccumulateEdgeValueChange(records, 1.0), 4.0);
  EXPECT_DOUBLE_EQ(AccumulateEdgeValueChange(records, 9.0), 9.0);
}

TEST(KernelHelpersTest, EdgeListContainsLinkPositionWithinASection) {
  CNetwork network;
  auto owned = network.GetLinkManager().New(7);
  // The plain pointer is taken before ownership moves into the network's manager, because the
  // sections below refer to the link by it.
  const CLink* link = owned.get();
  network.GetLinkManager().Insert(std::move(owned));
  // The first section has no link and has to be passed over, although position 30 lies within its
  // range. In the second both ends count as inside.
  const std::vector<TLinkSection> sections{{nullptr, 0.0, 100.0}, {link, 20.0, 50.0}};
  struct Row {
    const char* why;
    uint32_t linkNumber;
    double position;
    bool expected;
  };
  const Row rows[] = {{"inside", 7, 30.0, true},   {"at the from position", 7, 20.0, true},
                      {"at the to position", 7, 50.0, true}, {"before the section", 7, 19.9, false},
                      {"another link", 8, 30.0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(EdgeListContainsLinkPosition(sections, r.linkNumber, r.position), r.expected);
  }
}

TEST(KernelHelpersTest, MarkEdgesByNumberAndResetEdgeCounters) {
  TLink closed, listed, other;
  closed.closed = 1;
  listed.closedSets = {3, 4};
  // A mark left from an earlier set: this edge is neither closed nor lists set 4, so marking has
  // to clear it and not merely set the others.
  other.closedForCurrentSet = 1;
  other.vehicleCount = 5;
  other.travelTimeSum = 50.0;
  other.latestEntryTime = 12.0;
  const std::vector<TLink*> edges{&closed, &listed, &other};
  MarkEdgesByNumber(edges, 4);
  EXPECT_EQ(closed.closedForCurrentSet, 1);
  EXPECT_EQ(listed.closedForCurrentSet, 1);
  EXPECT_EQ(other.closedForCurrentSet, 0);
  ResetEdgeCounters(edges);
  EXPECT_EQ(other.vehicleCount, 0);
  EXPECT_DOUBLE_EQ(other.travelTimeSum, 0.0);
  EXPECT_DOUBLE_EQ(other.latestEntryTime, 0.0);
}

// The run start's cache is process-wide: put back what a fresh process has.
class MaxVehicleLengthRestorer {
 public:
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later tests
  // in the process do not see the HGV length.
  ~MaxVehicleLengthRestorer() { setMaxVehicleLength(kDefaultMaxVehicleLength); }
};

TEST(KernelCaches, RunStartCachesTheLongestModelOverTheVehicleTypes) {
  MaxVehicleLengthRestorer restore;
  areatest::SpeedAreaRun run;
  InitKernelCaches(*run.network);
  EXPECT_DOUBLE_EQ(GetCachedMaxVehicleLength(), areatest::kHgvLengthM);
}

// A 12 m HGV has passed the start of the reduced-speed area by 8 m, so its
// rear still covers the area's start. A car approaching the area must see
// the HGV, not the area: the search looks back from the area over the
// longest vehicle of the run, and 4.5 m would stop short of the HGV's front.
TEST(KernelCaches, LeaderSearchFindsALongVehicleStillCoveringAnObject) {
  MaxVehicleLengthRestorer restore;
  areatest::SpeedAreaRun run;
  InitKernelCaches(*run.network);
  constexpr double kHgvPastAreaStartM = 8.0;
  constexpr double kCarBeforeAreaM = 30.0;
  TFahrzeug* hgv = run.addVehicle(run.hgv, areatest::kAreaStartM + kHgvPastAreaStartM, 5.0, 10.0);
  TFahrzeug* car = run.addVehicle(run.car, areatest::kAreaStartM - kCarBeforeAreaM, 10.0, 20.0);
  // These two conditions make the layout meaningful: the HGV's front is 8 m past the area's start,
  // beyond the default length, and its rear is at 8 - 12 = -4 m, still before it. If the fixture's
  // lengths change, the test stops here instead of passing without testing the cached length.
  ASSERT_GT(hgv->position - run.areaElement()->position, kDefaultMaxVehicleLength);
  ASSERT_LT(hgv->position - hgv->simVehicle->length, run.areaElement()->position);

  TaskSpecificData task;
  const CDrivingBehavior& behavior = run.network->GetDrivingBehaviorManager().Get(1);
  double offset = 0.0;
  EXPECT_EQ(IntacLeader(*car, offset, behavior, task), hgv);
  EXPECT_DOUBLE_EQ(offset, 0.0);
}

}  // namespace
}  // namespace zolvan::kernel
