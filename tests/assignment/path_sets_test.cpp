/*
 * Exercises the data structure that holds paths per origin lot, destination lot and zone, together
 * with the rules for a single path: closure, usability, array sizes, cost, removal and the table
 * of vehicle-type positions. The run's settings and the vehicle-type table are shared state that
 * path creation and volume reads depend on, so the tests set them before making a path. Misuse
 * shows up as an entry in reports_ next to a harmless return value.
 */
#include "assignment/path_sets.h"

#include "tests/assignment/path_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

namespace zolvan::assignment {
namespace {

class PathSetsTest : public zolvan::testing::PathFixture {};

TEST_F(PathSetsTest, PathSetHoldsOneRecordPerZoneAndPerLot) {
  CPathDynamicData set(net, 2, CollectZoneLots(net));
  ASSERT_EQ(set.zoneDestinations.size(), 2u);
  const TZielBezirk& zone2 = set.zoneDestinations[1];
  EXPECT_EQ(zone2.zone, 2u);
  EXPECT_EQ(zone2.lots, (std::vector<uint32_t>{20, 30}));
  EXPECT_EQ(zone2.lotCount, 2u);
  // Two lots times two sets give 4 bits, while requestedSets has 2 + 1 entries because it is
  // indexed by the set number itself.
  EXPECT_EQ(zone2.usableLots.size(), 4u);
  EXPECT_EQ(zone2.requestedSets.size(), 3u);
  ASSERT_EQ(set.destinationCount, 4u) << "every lot is a destination record, also one without zone";
  EXPECT_EQ(set.destinations[3].lot, lot40);
  EXPECT_TRUE(set.destinations[0].paths.empty());
  // A zone without lots has no record, and asking for it gives null without a report, unlike the
  // search for an unknown lot or the request for an unknown zone.
  EXPECT_EQ(set.FindZoneDestination(3), nullptr);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PathSetsTest, NetworkWithoutLotsHasNoDestinationsAndEverySearchIsAnError) {
  CNetwork empty;
  CPathDynamicData set(empty, 1, {});
  EXPECT_TRUE(set.zoneDestinations.empty());
  EXPECT_TRUE(set.destinations.empty());
  EXPECT_EQ(GetPathsToParkingLot(set, 10), nullptr);
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(PathSetsTest, ZoneRequestSetsTheSetsBitAndUnknownZoneIsAnError) {
  CPathDynamicData set(net, 2, CollectZoneLots(net));
  ZielBezirkMelden(set, 2, 1);
  // Set number 1 is used directly as the index, so entry 0 stays false.
  EXPECT_EQ(set.zoneDestinations[1].requestedSets, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(reports_.empty());
  ZielBezirkMelden(set, 7, 1);
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(PathSetsTest, ClosureOfAPathForAVehicleTypeSet) {
  TLink* open = edge(1, 2, 10.0);
  TLink* closedForAll = edge(2, 3, 10.0);
  closedForAll->closed = 1;
  TLink* closedForSet2 = edge(3, 4, 10.0);
  closedForSet2->closedSets = {2};
  struct Row {
    const char* why;
    std::vector<TLink*> edges;
    uint32_t set;
    bool closed;
  };
  const Row rows[] = {
      {"set 0 is never closed, even on an edge closed for all", {open, closedForAll}, 0, false},
      {"an edge closed for all closes every other set", {open, closedForAll}, 1, true},
      {"an edge lists the sets it is closed for", {closedForSet2}, 2, true},
      {"a set the edge does not list passes", {closedForSet2}, 1, false},
      {"open edges only", {open}, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The path is a temporary that lives until the end of this statement, long enough for the
    // check.
    EXPECT_EQ(IsPathClosedForVehicleType(*path(row.edges), row.set), row.closed);
  }
}

TEST_F(PathSetsTest, UsablePathsAreOpenUnmarkedAndFromALotOrDecision) {
  TLink* e = edge(1, 2, 10.0);
  auto fromLot = path({e});
  auto fromDecision = path({e}, kPathOriginDynamicDecision);
  auto guidance = path({e}, kPathOriginRouteGuidance);
  auto marked = path({e});
  marked->markedForRemoval = true;
  const NotClosedPaths usable{1};
  EXPECT_TRUE(usable(*fromLot));
  EXPECT_TRUE(usable(*fromDecision));
  EXPECT_FALSE(usable(*guidance));
  EXPECT_FALSE(usable(*marked));
  TListeWege list;
  // The list takes over the guidance path here, so the direct check on it has to come before.
  list.push_back(std::move(guidance));
  // The origin asked for must match that of the path: the same open path is found for route
  // guidance but not for a parking lot.
  EXPECT_FALSE(HasOpenPath(list, 1, kPathOriginParkingLot));
  EXPECT_TRUE(HasOpenPath(list, 1, kPathOriginRouteGuidance));
}

TEST_F(PathSetsTest, ArraysOfANewPathFollowTheRunsSettings) {
  settings.intervalCount = 3;
  settings.setCount = 2;
  // The arrays are sized when the path is made, so the settings must be in place before this call.
  // Without counting, writes of evaluations are dropped and reads give 0, both without a report.
  auto plain = path({edge(1, 2, 5.0)});
  EXPECT_TRUE(plain->vehicleTypeCounts.empty());
  EXPECT_TRUE(plain->evaluations.empty());
  EXPECT_EQ(plain->intervals.size(), 3u);
  EXPECT_EQ(plain->intervals[0].travelTime, -1.0f);
  EXPECT_EQ(GetPathVolume(*plain, 100), 0u);
  SetPathEvaluation(*plain, 1, 1, 3, 7.0);
  EXPECT_EQ(GetPathEvaluation(*plain, 1, 1, 3), 0.0);

  settings.countVehicleTypes = true;
  auto counted = path({edge(2, 3, 5.0)});
  EXPECT_EQ(counted->vehicleTypeCounts.size(), 3u) << "all types and the two vehicle types";
  // Two rows, one per set, of three intervals each.
  EXPECT_EQ(counted->evaluations.size(), 6u);
  counted->previousVehicleTypeCounts = {5, 2, 3};
  EXPECT_EQ(GetPathVolume(*counted, 0), 5u);
  EXPECT_EQ(GetPathVolume(*counted, 200), 3u);
  // The position is row x interval count + interval, here 1 x 3 + 2 = 5, the last of the 6 values.
  // Row 2 with interval 0 gives 6 and lies beyond the end.
  SetPathEvaluation(*counted, 1, 2, 3, 7.0);
  EXPECT_EQ(counted->evaluations[5], 7.0);
  EXPECT_EQ(GetPathEvaluation(*counted, 1, 2, 3), 7.0);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(GetPathVolume(*counted, 300), 0u);
  EXPECT_EQ(GetPathEvaluation(*counted, 2, 0, 3), 0.0);
  EXPECT_EQ(reports_.size(), 2u) << "unknown vehicle type, index beyond the evaluations";
}

TEST_F(PathSetsTest, RemovalDeletesAnUnusedPathAndMarksOneInUse) {
  // Declared before the list so that it is destroyed after it, because a deleted path still
  // removes its mirror from the manager.
  CPathManagerBase manager;
  TLink* e = edge(1, 2, 5.0);
  TListeWege list;
  TWeg* used = WegAnhaengen(list, path({e}));
  TWeg* unused = WegAnhaengen(list, path({e}));
  MirrorPath(*used, manager);
  const uint32_t unusedKey = MirrorPath(*unused, manager);
  // A path is in use while more vehicles have entered than left: 2 - 1 = 1 is still under way
  // here, whereas 4 - 4 = 0 frees the other path.
  used->vehiclesIn = 2;
  used->vehiclesOut = 1;
  unused->vehiclesIn = unused->vehiclesOut = 4;

  auto it = list.begin();
  EXPECT_FALSE(WegEntfernen(list, it));
  EXPECT_TRUE(used->markedForRemoval);
  // The refused removal leaves the element in the list, so the iterator is still valid and can
  // step on to the second path.
  ++it;
  EXPECT_TRUE(WegEntfernen(list, it));
  EXPECT_EQ(list.size(), 1u);
  // The unused path no longer exists at this point, which is why its key was kept beforehand.
  EXPECT_FALSE(manager.Contains(unusedKey)) << "a deleted path takes its mirror with it";
  EXPECT_EQ(manager.GetNextKey(), unusedKey) << "the freed key is the first free one";
}

TEST_F(PathSetsTest, CostFromEdgeValuesFallsBackToOneWithoutValues) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // The cost is the sum of the edge values, 12.5 + 7.5 = 20, and a sum of 0 is replaced by 1.
  EXPECT_DOUBLE_EQ(WegKostenAusKantenwerten(*path({edge(1, 2, 5.0, 12.5), edge(2, 3, 5.0, 7.5)})), 20.0);
  EXPECT_DOUBLE_EQ(WegKostenAusKantenwerten(*path({edge(3, 4, 5.0, 0.0)})), 1.0);
}

TEST_F(PathSetsTest, VehicleTypeIndexTableListsTypesAfterAllTypes) {
  // The count leaves out position 0, which stands for all types, so the last valid position equals
  // the count.
  EXPECT_EQ(VehicleTypeIndexCount(), 2u);
  EXPECT_EQ(VehicleTypeIndexPosition(0), 0);
  EXPECT_EQ(VehicleTypeIndexPosition(200), 2);
  EXPECT_EQ(VehicleTypeIndexPosition(300), -1);
  FreeVehicleTypeIndexTable();
  EXPECT_FALSE(HasVehicleTypeIndexTable());
  EXPECT_EQ(VehicleTypeIndexCount(), 0u);
}

}  // namespace
}  // namespace zolvan::assignment
