/*
 * Checks how two lane conflict markers represent a conflict area on their lanes, and how an
 * iterator walks the vehicles of lanes that currently hold some. One layout gives the markers
 * their positions and zone lengths, and the queries are then asked through either marker or
 * through an element that is neither. Lanes enter and leave a shared list of active lanes as
 * vehicles are inserted and unlinked, so a new walk from its head sees the change. Pools and
 * element counters outlive a single test, which is why the fixture resets them.
 */
#include "simdata/lane_sim_data.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "platform/netmodel/link.h"
#include "simdata/active_lanes_vehicle_iterator.h"
#include "simdata/lane_conflict_sim_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::simdata {
namespace {

using kernel::TFahrzeug;

// The vehicle comes from the reserve pools and is on no lane yet; the caller has to insert it.
TFahrzeug* makeVehicle(double position) {
  TFahrzeug* e = kernel::TakeLaneElement({});
  kernel::initLaneElement(*e, kernel::kKindCar, kernel::assignElementNumber(kernel::kKindCar, 0));
  e->position = position;
  return e;
}

class LaneSimDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::FreeReservePools();
    kernel::resetElementCounters();
  }
  void TearDown() override { kernel::FreeReservePools(); }
};

// Each marker stands 0.001 before the end of its zone: an end at 16.0 gives 15.999, and reaching
// back to 10.0 makes the length 5.999. Only the yielding lane's zone grows by the stop offset of
// 2.0, to 7.999.
TEST_F(LaneSimDataTest, LaneConflictMarkersGetZoneLengthsByStatus) {
  struct Row {
    const char* why;
    int32_t status;
    double expectedZone1, expectedZone2;
  };
  const Row rows[] = {
      {"lane 2 yields: its zone includes the stop offset", kConflictAreaStatusTwoYieldsOne, 5.999, 7.999},
      {"lane 1 yields", kConflictAreaStatusOneYieldsTwo, 7.999, 5.999},
      {"undetermined: plain lengths", kConflictAreaStatusUndetermined, 5.999, 5.999},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Declared ahead of the conflict, so the lanes are destroyed after the markers that point to
    // them.
    CLaneSimData lane1(nullptr, 1, {}), lane2(nullptr, 1, {});
    LaneConflictLayout layout;
    layout.lane1 = &lane1;
    layout.lane2 = &lane2;
    layout.xMinLane1 = 10.0;
    layout.xMaxLane1 = 16.0;
    layout.xMinLane2 = 30.0;
    layout.xMaxLane2 = 36.0;
    layout.status = r.status;
    layout.stopOffset = 2.0;
    layout.visibilityLink1 = 50.0;
    layout.visibilityLink2 = 80.0;
    CLink area;  // any network object serves as the referenced area
    layout.area = CNetObjectRef(&area);
    CLaneConflictSimData conflict(nullptr, layout);
    TFahrzeug* first = conflict.firstMarker();
    TFahrzeug* second = conflict.secondMarker();
    EXPECT_EQ(first->kind, kernel::kKindLaneConflict);
    EXPECT_EQ(first->number % 2, 0);
    EXPECT_DOUBLE_EQ(first->position, 15.999);
    EXPECT_DOUBLE_EQ(second->position, 35.999);
    EXPECT_NEAR(first->simVehicle->length, r.expectedZone1, 1e-9);
    EXPECT_NEAR(second->simVehicle->length, r.expectedZone2, 1e-9);
    EXPECT_EQ(first->lane, &lane1);
    EXPECT_EQ(second->lane, &lane2);
    ASSERT_NE(first->simVehicle->laneConflictList, nullptr);
    // An entry that is its own successor is a ring of one: the marker belongs to a single
    // conflict.
    EXPECT_EQ(first->simVehicle->laneConflictList->next, first->simVehicle->laneConflictList);
    EXPECT_EQ(conflict.GetOtherVehicle(first), second);
    EXPECT_EQ(conflict.GetOtherVehicle(second), first);
    EXPECT_EQ(conflict.GetVisibility(second), 80.0);
    // With an undetermined status both comparisons are false, so neither marker has the right of
    // way.
    EXPECT_EQ(conflict.GetRightOfWay(first), r.status == kConflictAreaStatusTwoYieldsOne);
    EXPECT_EQ(conflict.GetRightOfWay(second), r.status == kConflictAreaStatusOneYieldsTwo);
    EXPECT_EQ(conflict.GetConflictArea().GetObject(), &area);
    EXPECT_EQ(lane1.vehicleCount(), 0);  // markers are no vehicles
  }
}

// Counts at namespace scope because the report handler's lambda captures nothing.
int gConflictAsserts = 0;

TEST_F(LaneSimDataTest, ForeignElementIsReportedAndAnsweredForTheSecondMarker) {
  CLaneSimData lane1(nullptr, 1, {}), lane2(nullptr, 1, {});
  LaneConflictLayout layout;
  layout.lane1 = &lane1;
  layout.lane2 = &lane2;
  layout.visibilityLink2 = 80.0;
  layout.status = kConflictAreaStatusOneYieldsTwo;
  CLaneConflictSimData conflict(nullptr, layout);
  gConflictAsserts = 0;
  kernel::KernelReportHandler previous = kernel::setKernelReportHandler(
      {nullptr, [](const char* source, int, const char*, const char*) {
         EXPECT_STREQ(source, "LaneConflictSimData");
         ++gConflictAsserts;
       }});
  TFahrzeug stranger;
  // An element that is neither marker gets the second marker's answers: the first marker as its
  // opposite, visibilityLink2 and, as lane 1 yields, the right of way. Each of the three queries
  // reports once.
  EXPECT_EQ(conflict.GetOtherVehicle(&stranger), conflict.firstMarker());
  EXPECT_EQ(conflict.GetVisibility(&stranger), 80.0);
  EXPECT_TRUE(conflict.GetRightOfWay(&stranger));
  // The handler is not part of the fixture, so the previous one must be put back here.
  kernel::setKernelReportHandler(previous);
  EXPECT_EQ(gConflictAsserts, 3);
}

TEST_F(LaneSimDataTest, ActiveLanesIterationFollowsLanesThatGainAndLoseVehicles) {
  CLaneSimData a(nullptr, 1, {}), b(nullptr, 2, {});
  TFahrzeug* a1 = makeVehicle(5.0);
  TFahrzeug* a2 = makeVehicle(9.0);
  // Inserted from back to front, so finding a1 at 5.0 ahead of a2 at 9.0 shows the sorting by
  // position.
  a.InsertSorted(a2);
  a.InsertSorted(a1);
  TFahrzeug* b1 = makeVehicle(3.0);
  b.InsertSorted(b1);  // b got its first vehicle last: it is visited first

  std::vector<TFahrzeug*> seen;
  for (CActiveLanesVehicleIterator it(kernel::activeLanesHead(), true); it.IsValid(); it.Next())
    seen.push_back(it.Current());
  EXPECT_EQ(seen, (std::vector<TFahrzeug*>{b1, a1, a2}));

  seen.clear();
  // The flag reverses the order within a lane only; b still comes before a.
  CActiveLanesVehicleIterator backward(kernel::activeLanesHead(), false);
  for (; backward.IsValid(); backward.Next()) seen.push_back(backward.Current());
  EXPECT_EQ(seen, (std::vector<TFahrzeug*>{b1, a2, a1}));
  backward.Reset();
  EXPECT_EQ(backward.Current(), b1);

  b1->Unlink();  // b becomes empty and is no longer visited
  seen.clear();
  for (CActiveLanesVehicleIterator it(kernel::activeLanesHead(), true); it.IsValid(); it.Next())
    seen.push_back(it.Current());
  EXPECT_EQ(seen, (std::vector<TFahrzeug*>{a1, a2}));
  // Unlinking takes b1 off its lane but does not hand the element back, so that is done
  // separately.
  kernel::ReleaseElementToReserves(b1);

  EXPECT_FALSE(CActiveLanesVehicleIterator(nullptr, true).IsValid());
}

}  // namespace
}  // namespace zolvan::simdata
