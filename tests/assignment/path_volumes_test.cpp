/*
 * Exercises the bookkeeping of vehicles and travel times on paths and the convergence measures
 * computed from it. Counts gathered in the current interval or run are shifted to a "previous"
 * field, and volume reads and the duality gap work from that shifted state. Edge values reach the
 * calculations through callbacks, which lets a test choose the costs per edge, interval and
 * vehicle-type set.
 */
#include "assignment/path_volumes.h"

#include "platform/opcore/vehicle_type_sets.h"
#include "tests/assignment/path_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace zolvan::assignment {
namespace {

class PathVolumesTest : public zolvan::testing::PathFixture {};

TEST_F(PathVolumesTest, IntervalBoundaryShiftsTheTypeCounts) {
  settings.countVehicleTypes = true;
  settings.intervalCount = 1;
  TWeg* p = add({edge(1, 2, 10.0)});
  // The first entry is the total, 3 = 1 + 2. Reads use the previous counts, so the value for type
  // 200 appears only after the shift.
  p->vehicleTypeCounts = {3, 1, 2};
  SetPathVolumes(pathSets());
  EXPECT_EQ(p->previousVehicleTypeCounts, (std::vector<uint32_t>{3, 1, 2}));
  EXPECT_EQ(p->vehicleTypeCounts, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(GetPathVolume(*p, 200), 2u);
}

TEST_F(PathVolumesTest, RunStartMovesReadVolumesToThePreviousRun) {
  settings.intervalCount = 2;
  TWeg* p = add({edge(1, 2, 10.0)});
  // The fraction is cut off rather than rounded: 7.9 becomes 7.
  p->intervals[0].volume = 7.9;
  ResetPathVolumesIT(pathSets());
  EXPECT_EQ(p->intervals[0].previousVolume, 7);
  EXPECT_EQ(p->intervals[0].volume, 0.0);
  FreeVehicleTypeIndexTable();
  // The reset needs the vehicle-type index table; the first call had it and stayed silent, this
  // one reports.
  ResetPathVolumesIT(pathSets());
  EXPECT_EQ(reports_.size(), 1u) << "no vehicle-type index table";
}

TEST_F(PathVolumesTest, TravelTimeBelongsToTheIntervalOfTheStart) {
  settings.intervalCount = 2;
  TWeg* p = add({edge(1, 2, 10.0)});
  // The vehicle starts at 890 s and arrives at 1500 s, so its 610 s count for the first interval
  // of 900 s although the arrival lies in the second.
  CountVehicleOut(*p, 890.0, 1500.0, 900);
  EXPECT_EQ(p->vehiclesOut, 1u);
  EXPECT_FLOAT_EQ(p->intervals[0].travelTime, 610.0f);
  CountVehicleOut(*p, 900.0, 1000.0, 900);
  // The stored value is the running mean, (610 + 100) / 2 = 355. An interval without an arrival
  // keeps -1 as the sign for no value.
  EXPECT_FLOAT_EQ(p->intervals[0].travelTime, 355.0f) << "a step ending at 900 s lies in the first interval";
  EXPECT_EQ(p->intervals[0].travelTimeCount, 2u);
  EXPECT_FLOAT_EQ(p->intervals[1].travelTime, -1.0f);
}

TEST_F(PathVolumesTest, PathTravelTimeSmoothsStoredWithMeasured) {
  struct Row {
    const char* why;
    float stored, measured;
    double expected;
  };
  const Row rows[] = {
      {"both: smoothed with the factor", 120.0f, 150.0f, 135.0},
      {"only measured", -1.0f, 150.0f, 150.0},
      {"only stored", 120.0f, -1.0f, 120.0},
      {"neither", -1.0f, -1.0f, -1.0},
  };
  settings.intervalCount = 1;
  TWeg* p = add({edge(1, 2, 10.0)});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    p->intervals[0].storedTravelTime = row.stored;
    p->intervals[0].travelTime = row.measured;
    // A negative time means no value and must not enter the smoothing. At a factor of 0.5 both
    // times weigh the same: (120 + 150) / 2 = 135.
    EXPECT_DOUBLE_EQ(PathTravelTime(*p, 0, 0.5), row.expected);
  }
}

TEST_F(PathVolumesTest, MaximumRelativeChangeOfThePathSums) {
  settings.intervalCount = 1;
  std::map<const TLink*, std::pair<double, double>> values;
  // The callbacks refer to the map, so the values can be filled in after they are made.
  const EdgeIntervalValue oldValue = [&](const TLink& e, uint32_t) { return values[&e].first; };
  const EdgeIntervalValue newValue = [&](const TLink& e, uint32_t) { return values[&e].second; };
  // With nothing to compare the result is the lowest double, so a caller must not take it for a
  // real change.
  EXPECT_EQ(MaxRelativeChange(pathSets(), 1, oldValue, newValue), -std::numeric_limits<double>::max())
      << "no parking-lot paths";
  TLink* e1 = edge(1, 2, 10.0);
  TLink* e2 = edge(2, 3, 10.0);
  values[e1] = {10.0, 12.0};
  values[e2] = {10.0, 13.0};
  add({e1, e2});
  add({e1});
  // The change is taken on path sums, not on edges: the first path goes from 20 to 25, which is
  // 0.25, and the second from 10 to 12, which is 0.2. Edge 2 alone would give 0.3.
  EXPECT_DOUBLE_EQ(MaxRelativeChange(pathSets(), 1, oldValue, newValue), 0.25);
}

TEST_F(PathVolumesTest, DualityGapComparesRealisedWithCheapestCosts) {
  settings.intervalCount = 1;
  settings.setCount = 3;
  settings.countVehicleTypes = true;
  TWeg* cheap = add({edge(1, 2, 10.0)});
  TWeg* dear = add({edge(2, 3, 10.0)});
  // The arguments after the path are row, interval, interval count and value.
  SetPathEvaluation(*cheap, 1, 0, 1, 100.0);
  SetPathEvaluation(*dear, 1, 0, 1, 150.0);
  EXPECT_TRUE(std::isnan(DualityGap(pathSets(), 0))) << "no vehicle counted: 0 / 0";
  cheap->previousVehicleTypeCounts = {4, 4, 0};
  EXPECT_DOUBLE_EQ(DualityGap(pathSets(), 0), 0.0) << "every vehicle on a cheapest path";
  dear->previousVehicleTypeCounts = {4, 4, 0};
  // Realised costs are 4 x 100 + 4 x 150 = 1000, while all 8 vehicles on the cheapest path would
  // cost 800, so the gap is 200 / 800 = 0.25.
  EXPECT_DOUBLE_EQ(DualityGap(pathSets(), 0), (400.0 + 600.0 - 800.0) / 800.0);
}

TEST_F(PathVolumesTest, EvaluatingAllSetsUsesTheirListPositionsAsRows) {
  settings.intervalCount = 2;
  settings.setCount = 3;
  settings.keepEvaluations = true;
  TLink* e = edge(1, 2, 10.0);
  TWeg* p = add({e});
  // The callback sets the edge values for one set before the path is summed. Set number 1 ends up
  // in row 0 and set number 2 in row 1, so a row must not be addressed by the set number.
  EvaluateAllSets(pathSets(), 1, [&](const TFahrzeugtypmenge& set, uint32_t) { e->currentValue = 10.0 * set.number; });
  EXPECT_DOUBLE_EQ(GetPathEvaluation(*p, 0, 1, 2), 10.0);
  EXPECT_DOUBLE_EQ(GetPathEvaluation(*p, 1, 1, 2), 20.0);
}

}  // namespace
}  // namespace zolvan::assignment
