// Who stands on the ground where pedestrians meet vehicles: the keeper keeps
// the pedestrians per object of the types it observes, in number order, and
// forgets an object when its last pedestrian leaves.

#include "pedestrians/pedestrians_on_net_object_keeper.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::pedestrians {
namespace {

// The record is built directly, without a handler, so each test alone decides its number and when
// the keeper hears of it. The caller owns it.
std::unique_ptr<CPedestrianSimData> walker(CNetwork& network, uint32_t number) {
  BasicPedData data;
  return std::make_unique<CPedestrianSimData>(network, number, data);
}

// Copies the numbers in the set's own iteration order without sorting, so comparing the result
// with a vector also checks the order. An object without a set gives an empty vector.
std::vector<uint32_t> numbersOn(const CPedestriansOnNetObjectKeeper& keeper, const CNetObjectRef& object) {
  std::vector<uint32_t> numbers;
  if (const PedestrianSet* set = keeper.GetPedestriansOnNetObject(object))
    for (const CPedestrianSimData* p : *set) numbers.push_back(p->GetNumber());
  return numbers;
}

// Members are built in the order they are declared: the geometries need the conflict, detector and
// lane before them, and the references need the geometries.
struct Keeper : ::testing::Test {
  CNetwork network;
  CLane lane;
  CLaneConflict conflict;
  CDetector detector;
  CLaneConflictPedestrianSimulationGeometry crossing{conflict, lane, {}};
  CDetectorPedestrianSimulationGeometry button{detector, lane, {}};
  CNetObjectRef onCrossing{&crossing}, onButton{&button};
  CPedestriansOnNetObjectKeeper keeper{network};
  // Only the lane conflict type is observed at first, which makes the button the unobserved object
  // unless a test resets the types.
  void SetUp() override { keeper.ObserveObjectType(kNetObjectTypePedGeometryLaneConflict); }
};

TEST_F(Keeper, KeepsOnlyObservedTypesInNumberOrder) {
  // Number 7 enters before number 3, so the expected {3, 7} cannot come from the order of arrival.
  auto a = walker(network, 7), b = walker(network, 3);
  // The first list holds the objects entered, the second those left. One call mixes an observed
  // and an unobserved type.
  keeper.PedestrianChangesNetObjects(*a, {onCrossing, onButton}, {});
  keeper.PedestrianChangesNetObjects(*b, {onCrossing}, {});
  EXPECT_EQ(numbersOn(keeper, onCrossing), (std::vector<uint32_t>{3, 7}));
  EXPECT_EQ(keeper.GetPedestriansOnNetObject(onButton), nullptr) << "a type it does not observe";
  EXPECT_EQ(keeper.GetNumberOfPedestriansOnNetObject(onButton), 0u);
}

TEST_F(Keeper, TheLastToLeaveTakesTheObjectAwayAndTheDeletedAreInNoSet) {
  auto a = walker(network, 1), b = walker(network, 2);
  keeper.PedestrianChangesNetObjects(*a, {onCrossing}, {});
  keeper.PedestrianChangesNetObjects(*b, {onCrossing}, {});
  keeper.PedestrianChangesNetObjects(*a, {}, {onCrossing});
  EXPECT_EQ(numbersOn(keeper, onCrossing), (std::vector<uint32_t>{2}));
  keeper.PedestrianChangesNetObjects(*b, {}, {onCrossing});
  // A null pointer, not an empty set, shows that the entry itself is gone.
  EXPECT_EQ(keeper.GetPedestriansOnNetObject(onCrossing), nullptr);
  // Entering again, then deleted: the hub reports the objects as left first.
  keeper.PedestrianChangesNetObjects(*a, {onCrossing}, {});
  keeper.PedestrianChangesNetObjects(*a, {}, {onCrossing});
  keeper.PedestrianGetsDeleted(*a);
  EXPECT_EQ(keeper.GetNumberOfPedestriansOnNetObject(onCrossing), 0u);
}

TEST_F(Keeper, AnEmptySetOfTypesObservesEveryType) {
  // Replaces the type chosen in SetUp, so the button, ignored in the first test, is now kept.
  keeper.ResetObservedTypes({});
  auto a = walker(network, 1);
  keeper.PedestrianChangesNetObjects(*a, {onButton}, {});
  EXPECT_EQ(numbersOn(keeper, onButton), (std::vector<uint32_t>{1}));
}

}  // namespace
}  // namespace zolvan::pedestrians
