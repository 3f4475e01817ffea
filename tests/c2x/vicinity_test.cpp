#include "c2x/vicinity.h"

#include "c2x/registries.h"
#include "simdata/records/vehicle_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace zolvan::c2x {
namespace {

// Registries filled by hand: C2X vehicles and roadside units at chosen
// points, asked through the bridge module as the module asks.
class C2XVicinity : public ::testing::Test {
 protected:
  void Place(std::int32_t number, double x, double y, bool c2x = true, bool unit = false) {
    kernel::TFahrzeug& element = elements_.emplace_back();
    element.number = number;
    const std::size_t index = registries_.vehicles.size();
    registries_.vehicles.push_back({&element, x, y});
    if (c2x) registries_.c2xVehicles[number] = index;
    if (unit) registries_.roadsideUnits[number] = index;
    bridge_.StepCollected();
  }
  std::vector<std::int32_t> Near(std::uint32_t vehicle, double radius) {
    std::vector<std::int32_t> numbers;
    for (const VicinityNeighbour& n : ZCOMModuleQueryVicinity(*bridge_.Module(), vehicle, radius).neighbours)
      numbers.push_back(n.vehicle);
    return numbers;
  }

  Registries registries_;
  Zolvan2ZCom bridge_{registries_};
  std::deque<kernel::TFahrzeug> elements_;  // stay in place as more come
};

using Numbers = std::vector<std::int32_t>;

TEST_F(C2XVicinity, AnUnknownVehicleIsNowhereAndHasNoNeighbours) {
  Place(1, 0.0, 0.0);
  const VicinityInformation answer = ZCOMModuleQueryVicinity(*bridge_.Module(), 42, 100.0);
  EXPECT_TRUE(std::isnan(answer.x));
  EXPECT_TRUE(std::isnan(answer.y));
  EXPECT_EQ(answer.link, 0);
  EXPECT_TRUE(answer.neighbours.empty());
}

TEST_F(C2XVicinity, NeighboursLieWithinTheRadiusAndTheAskerIsNeverOne) {
  Place(1, 0.0, 0.0);
  Place(2, 3.0, 4.0);      // exactly 5 m away
  Place(3, 3.6, 3.6);      // 5.09 m away, inside the square's corner
  Place(4, 0.0, 0.0);      // at the asker's point
  Place(5, -4.0, 0.0, false, true);  // a roadside unit
  Place(6, 0.0, -2.0, true, true);   // both kinds: listed once
  const VicinityInformation answer = ZCOMModuleQueryVicinity(*bridge_.Module(), 1, 5.0);
  EXPECT_EQ(answer.x, 0.0);
  EXPECT_EQ(answer.y, 0.0);
  Numbers found;
  for (const VicinityNeighbour& n : answer.neighbours) found.push_back(n.vehicle);
  EXPECT_EQ(found, (Numbers{2, 4, 5, 6}));
  EXPECT_EQ(Near(1, 0.0), (Numbers{4})) << "radius 0: only others at the very point";
  EXPECT_EQ(Near(5, 4.5), (Numbers{1, 4, 6})) << "a roadside unit asks as well";
  EXPECT_EQ(Near(1, -1.0), Numbers{});
  EXPECT_EQ(Near(1, std::numeric_limits<double>::quiet_NaN()), Numbers{});
}

TEST_F(C2XVicinity, BoundsCutTheSquareOnlyWhereTheyAreSet) {
  Place(1, 0.0, 0.0);
  Place(2, -3.0, 0.0);
  Place(3, 0.0, 3.0);
  EXPECT_EQ(Near(1, 5.0), (Numbers{2, 3}));
  bridge_.lowestX = -1.0;
  EXPECT_EQ(Near(1, 5.0), (Numbers{3}));
  bridge_.highestY = 1.0;
  EXPECT_EQ(Near(1, 5.0), Numbers{});
}

TEST_F(C2XVicinity, ANewStepIsAskedAboutItsOwnVehicles) {
  Place(1, 0.0, 0.0);
  EXPECT_EQ(Near(1, 10.0), Numbers{});
  Place(2, 1.0, 1.0);  // collected later: the tree is built anew
  EXPECT_EQ(Near(1, 10.0), (Numbers{2}));
}

}  // namespace
}  // namespace zolvan::c2x
