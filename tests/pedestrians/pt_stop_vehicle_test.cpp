// The rules a transit vehicle at a stop whose passengers walk follows: how
// long it stays, when boarding closes, how many may step out of a door.

#include "pedestrians/pt_stop_vehicle.h"

#include <gtest/gtest.h>

namespace zolvan::pedestrians {
namespace {

TEST(PTStopVehicle, DwellIsSixSecondsAtLeastElseSlackShareOrDrawnWaitTime) {
  struct Row {
    double slack, untilDeparture, drawn, dwell;
  };
  for (const Row& r : {Row{0.5, 10.0, 0.0, 6.0}, Row{0.5, 20.0, 0.0, 10.0}, Row{0.5, 20.0, 14.0, 14.0},
                       Row{0.0, 60.0, 0.0, 6.0}, Row{1.0, -30.0, 0.0, 6.0}, Row{0.0, 0.0, 2.0, 6.0}}) {
    SCOPED_TRACE(::testing::Message() << r.slack << " x " << r.untilDeparture << ", drawn " << r.drawn);
    EXPECT_DOUBLE_EQ(WalkingStopDwell(r.slack, r.untilDeparture, r.drawn), r.dwell);
  }
}

TEST(PTStopVehicle, BoardingClosesAtFourSecondsOrTwoWithTheDoorwayFlagOrWhenFull) {
  struct Row {
    double dwell;
    bool doorway, alightingFinished;
    uint32_t aboard, capacity;
    bool closes;
  };
  for (const Row& r : {Row{4.005, false, false, 0, 50, true}, Row{4.02, false, false, 0, 50, false},
                       Row{3.9, false, false, 0, 50, true}, Row{3.9, true, false, 0, 50, false},
                       Row{2.005, true, false, 0, 50, true}, Row{10.0, false, true, 50, 50, true},
                       Row{10.0, false, false, 50, 50, false}, Row{10.0, false, true, 49, 50, false}}) {
    SCOPED_TRACE(::testing::Message() << r.dwell << " s, doorway " << r.doorway << ", " << r.aboard << "/" << r.capacity);
    EXPECT_EQ(BoardingCloses(r.dwell, r.doorway, r.alightingFinished, r.aboard, r.capacity), r.closes);
  }
}

TEST(PTStopVehicle, AlightingCapacityIsTheWholeSquareMetresLessThosePassingNeverBelowZero) {
  EXPECT_EQ(AlightingCapacity(3.7, 3), 0);
  EXPECT_EQ(AlightingCapacity(3.7, 4), 0);
  EXPECT_EQ(AlightingCapacity(3.7, 1), 2);
  EXPECT_EQ(AlightingCapacity(0.9, 0), 0);
}

}  // namespace
}  // namespace zolvan::pedestrians
