// The rules a transit vehicle at a stop whose passengers walk follows: how
// long it stays, when boarding closes, how many may step out of a door.

#include "pedestrians/pt_stop_vehicle.h"

#include "platform/netmodel/location_distribution.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/pt_door_sim_data.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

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

// Door areas along a vehicle, each with a right-hand side (and, where
// `bothSides`, a left-hand one) whose choice bound for waiting area `key`
// is the given share of the vehicle's length.
std::vector<std::unique_ptr<simdata::PTDoorArea>> doorsWithBounds(uint32_t key, const std::vector<double>& bounds,
                                                                  bool bothSides = false) {
  std::vector<std::unique_ptr<simdata::PTDoorArea>> areas;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    auto side = [&] {
      auto record = std::make_unique<simdata::PTDoorSimData>(nullptr, nullptr, nullptr, nullptr, true, true);
      record->SetChoiceBound(key, bounds[i]);
      return record;
    };
    areas.push_back(std::make_unique<simdata::PTDoorArea>(std::vector<CWorldPoint>{}, static_cast<int32_t>(i + 1),
                                                          nullptr, nullptr, bothSides ? side() : nullptr, side(),
                                                          static_cast<double>(i)));
  }
  return areas;
}

// Over many boardings the doors are taken in the shares the waiting area's
// boarding location distribution gives their stretches of the vehicle: the
// front door serves 0 to 0.3 of its length, the middle one to 0.7, the rear
// one the rest; the distribution puts half its passengers in the first
// stretch, a tenth in the second and the rest in the third.
TEST(PTStopVehicle, DoorsAreChosenInTheSharesOfTheBoardingLocationDistribution) {
  constexpr uint32_t kWaitingArea = 22;
  constexpr int kBoardings = 20000;
  constexpr double kTolerance = 0.015;  // about three standard errors at 20000 draws
  const auto areas = doorsWithBounds(kWaitingArea, {0.3, 0.7, 1.0});
  CLocationDistribution where;
  where.SetDataPoints({{0.0, 0.0}, {0.3, 0.5}, {0.7, 0.6}, {1.0, 1.0}});
  ASSERT_TRUE(where.CheckConsistency().empty());
  ZUtils::CSimpleRandomNumberGenerator generator(42);
  std::map<const simdata::PTDoorArea*, int> chosen;
  for (int i = 0; i < kBoardings; ++i) {
    simdata::PTDoorSimData* side = FindDoorByLocationDistribution(areas, kWaitingArea, where.Sample(generator),
                                                                  [](const simdata::PTDoorSimData&) { return 0.0; });
    ASSERT_NE(side, nullptr);
    ++chosen[side->GetDoorArea()];
  }
  EXPECT_NEAR(chosen[areas[0].get()] / double(kBoardings), 0.5, kTolerance);
  EXPECT_NEAR(chosen[areas[1].get()] / double(kBoardings), 0.1, kTolerance);
  EXPECT_NEAR(chosen[areas[2].get()] / double(kBoardings), 0.4, kTolerance);
}

TEST(PTStopVehicle, ADoorOpenOnBothSidesIsEnteredOnTheSideWithTheNearerQueue) {
  constexpr uint32_t kWaitingArea = 22;
  const auto areas = doorsWithBounds(kWaitingArea, {0.5, 1.0}, true);
  simdata::PTDoorSimData* left = areas[1]->GetFirstDoor();
  simdata::PTDoorSimData* right = areas[1]->GetSecondDoor();
  struct Row {
    const char* why;
    double leftDistance, rightDistance;
    const simdata::PTDoorSimData* side;
  };
  for (const Row& r : {Row{"the right queue nearer", 5.0, 3.0, right}, Row{"both as near: the right", 3.0, 3.0, right},
                       Row{"the left queue nearer", 2.0, 3.0, left}}) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(FindDoorByLocationDistribution(areas, kWaitingArea, 0.8,
                                             [&](const simdata::PTDoorSimData& s) {
                                               return &s == left ? r.leftDistance : r.rightDistance;
                                             }),
              r.side);
  }
  const auto none = [](const simdata::PTDoorSimData&) { return 0.0; };
  EXPECT_EQ(FindDoorByLocationDistribution(areas, kWaitingArea, 0.2, none), areas[0]->GetSecondDoor())
      << "the front door serves the front half";
  EXPECT_EQ(FindDoorByLocationDistribution(areas, 23, 0.2, none), nullptr) << "no door serves another waiting area";
}

}  // namespace
}  // namespace zolvan::pedestrians
