/*
 * Checks how parking lots appear in a run: as elements in the lane lists, as occupancy figures, as
 * targets of the assignment's routing decisions and as holders of parked vehicles. Each test
 * builds its own ParkingRun and takes the parking lot handler or the lots' records from it. The
 * occupancy and decision tests write straight into the records or the handler's decision list and
 * then ask the handler, so no simulation step is needed. The last test creates vehicles in the
 * lots and destroys the registry with them still inside.
 */
#include "simdata/parking_lot_sim_data.h"

#include "assignment/parking.h"
#include "demand/trip_chain.h"
#include "kernel/following/parking_stop.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/zone_sim_data_handler.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace zolvan::simdata {
namespace {

using testing::ParkingRun;

// Walks the lane list from the element behind the head up to the closing sentinel and keeps the
// elements whose object is the given lot, so the result is in list order. It is empty if the lot
// has nothing on that lane. The lane must already have its record, since the pointer is used
// without a check.
std::vector<const kernel::TFahrzeug*> elementsOf(const CLink* link, std::size_t lane, const CParkingLot* lot) {
  std::vector<const kernel::TFahrzeug*> found;
  const auto* record = link->GetLane(lane)->GetSimDataAs<CLaneSimData>();
  for (const kernel::TFahrzeug* e = record->head()->next; !e->isSentinel(); e = e->next)
    if (e->object.Get<CParkingLot>() == lot) found.push_back(e);
  return found;
}

TEST(ParkingLotRunTime, RealSpacesAndPointLotsStandInTheLaneLists) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  ASSERT_TRUE(run.built);
  CParkingLotSimDataHandlerImpl* handler = run.registry->GetParkingLotSimDataHandler();
  ASSERT_NE(handler, nullptr);

  // Four 5 m spaces from 100 m: one element 0.01 m short of each space's end.
  const auto spaces = elementsOf(run.lots.link1, 1, run.lots.spaces);
  ASSERT_EQ(spaces.size(), 4u);
  // The first space runs from 100 to 105 m, which gives 105 - 0.01 = 104.99; the fourth ends at
  // 120 m, which gives 119.99.
  const double expected[] = {104.99, 109.99, 114.99, 119.99};
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    EXPECT_NEAR(spaces[i]->position, expected[i], 1e-9);
    EXPECT_EQ(spaces[i]->kind, kernel::kKindStopObject);
    EXPECT_EQ(spaces[i]->code, kernel::kCodeRealParkingSpace);
    // The element's reserved space is the index of the space within the lot, counted from 0.
    EXPECT_EQ(spaces[i]->simVehicle->reservedParkingSpace, static_cast<int32_t>(i));
  }
  std::vector<std::pair<uint32_t, double>> decisions;
  std::vector<double> positions;
  handler->GetRealParkingSpaceData(*run.lots.spaces, decisions, positions);
  // The two outputs are filled independently: no decision leads to the lot yet, but its four
  // positions are reported.
  EXPECT_TRUE(decisions.empty());
  EXPECT_EQ(positions.size(), 4u);
  EXPECT_EQ(GetParkingLotSimData(*run.lots.spaces)->spaceOccupants.size(), 4u);

  // A zone connector 20 m long from 50 m on three lanes: one element per lane at 60 m.
  const CParkingLotSimData* connector = GetParkingLotSimData(*run.lots.connector);
  ASSERT_EQ(connector->laneMarkers.size(), 3u);
  // Lanes are numbered from 1 and laneMarkers is indexed from 0, hence lane - 1 below. The element
  // stands in the middle of the connector, 50 + 20 / 2 = 60 m, and the record must point to the
  // very element found in the lane list.
  for (std::size_t lane = 1; lane <= 3; ++lane) {
    SCOPED_TRACE(lane);
    const auto markers = elementsOf(run.lots.link2, lane, run.lots.connector);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]->position, 60.0);
    EXPECT_EQ(markers[0]->code, kernel::kCodeZoneConnector);
    EXPECT_EQ(connector->laneMarkers[lane - 1], markers[0]);
  }
  EXPECT_EQ(elementsOf(run.lots.link2, 1, run.lots.abstract).at(0)->code, kernel::kCodeAbstractParkingLot);
  // A lot of real spaces without spaces has no elements.
  EXPECT_TRUE(elementsOf(run.lots.link1, 1, run.lots.empty).empty());
  EXPECT_EQ(handler->GetGroup(9).size(), 2u);

  // Every zone draws the same sequence, whatever its number.
  CZone& zone = *run.network->GetManager<CZone>().GetNoThrow(1);
  ASSERT_NE(GetZoneSimData(zone), nullptr);
  // Comparing the first draw with a fresh generator works only while nothing has drawn from the
  // zone's generator during the build.
  ZUtils::CSimpleRandomNumberGenerator seededWithZero(0);
  EXPECT_EQ(GetZoneSimData(zone)->generator.GetRandomUnsignedLong(), seededWithZero.GetRandomUnsignedLong());
}

TEST(ParkingLotRunTime, OccupancyQuestions) {
  ParkingRun run;
  CParkingLotSimDataHandlerImpl& handler = *run.registry->GetParkingLotSimDataHandler();
  CParkingLotSimData& spaces = *GetParkingLotSimData(*run.lots.spaces);
  CParkingLotSimData& abstract = *GetParkingLotSimData(*run.lots.abstract);
  kernel::TFahrzeug someone;

  // Having no spaces is answered differently for a lot and for a group, so one question cannot
  // stand in for the other.
  EXPECT_TRUE(handler.IsFull(*run.lots.empty)) << "no spaces: full";
  EXPECT_FALSE(handler.IsGroupFull({})) << "an empty group is not full";
  // For real spaces the count comes from the occupied entries: three of the four are set, which
  // gives 3 occupied and 1 free.
  spaces.spaceOccupants = {&someone, nullptr, &someone, &someone};
  EXPECT_EQ(handler.GetOccupiedSpaces(*run.lots.spaces), 3u);
  EXPECT_EQ(handler.GetFreeSpaces(*run.lots.spaces), 1u);
  EXPECT_FALSE(handler.IsFull(*run.lots.spaces));
  // Group 9 has two lots, and its sum equals the free space of this lot alone, so the other lot
  // adds 0. One free space in any member keeps the group from being full, until the next
  // assignment fills it.
  EXPECT_EQ(handler.GetGroupFreeSpaces(handler.GetGroup(9)), 1u);
  EXPECT_FALSE(handler.IsGroupFull(handler.GetGroup(9)));
  spaces.spaceOccupants[1] = &someone;
  EXPECT_TRUE(handler.IsGroupFull(handler.GetGroup(9)));

  // 10 - 12 would wrap around to a huge number in unsigned arithmetic, so the free count has to
  // stop at 0.
  abstract.occupiedCount = 12;  // more than its capacity of 10
  EXPECT_EQ(handler.GetFreeSpaces(*run.lots.abstract), 0u);
  EXPECT_TRUE(handler.IsFull(*run.lots.abstract));
  // 6 of 10 taken leaves 4 free, and 4 / 8 gives the 0.5 of the last row. With a most free of 0
  // the quotient does not exist: the abstract lot then gets 0.0 and the zone connector keeps its
  // 1.0.
  abstract.occupiedCount = 6;

  struct Row {
    const char* why;
    CParkingLot* lot;
    uint32_t maxFree;
    double share;
  } rows[] = {{"a zone connector is always free", run.lots.connector, 0, 1.0},
              {"no free spaces anywhere", run.lots.abstract, 0, 0.0},
              {"free spaces over the most free", run.lots.abstract, 8, 0.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    handler.SetRelativeFreeShare(*r.lot, r.maxFree);
    EXPECT_EQ(handler.GetRelativeFreeShare(*r.lot), r.share);
    // The share is also written to the lot itself, which is part of the network, and not only kept
    // for the handler's own answer.
    EXPECT_EQ(r.lot->availability, r.share);
  }
  // The entries point to a local vehicle that is destroyed before the run, so they are emptied
  // before the run's teardown can meet them.
  spaces.spaceOccupants.assign(4, nullptr);
}

TEST(ParkingLotRunTime, TheAssignmentsDecisionsLeadingToALotAreReportedWithIt) {
  ParkingRun run;
  CParkingLotSimDataHandlerImpl& handler = *run.registry->GetParkingLotSimDataHandler();
  auto& decisions = handler.InternalDecisions();
  const auto addDecision = [&](CLink* link, double position, std::vector<CParkingLot*> lots) {
    // The running number is the list size before the insertion plus 1, so the three decisions get
    // 1, 2 and 3.
    decisions.push_back(std::make_unique<CVehicleInternalRoutingDecisionRealParkingSpace>(
        *link, position, run.registry->DecisionMarkerList(), static_cast<uint32_t>(decisions.size() + 1)));
    for (CParkingLot* lot : lots) decisions.back()->AddRoute(*lot, nullptr);
  };
  addDecision(run.lots.link1, 40.0, {run.lots.spaces});
  addDecision(run.lots.link2, 30.0, {run.lots.empty});
  // The lot is the second route here, so the search must go through all routes of a decision and
  // not stop at the first.
  addDecision(run.lots.link1, 70.0, {run.lots.empty, run.lots.spaces});

  std::vector<std::pair<uint32_t, double>> found;
  std::vector<double> positions;
  handler.GetRealParkingSpaceData(*run.lots.spaces, found, positions);
  // The second decision leads only to the other lot and is left out. The first value is 1 in both
  // pairs although the decisions have the running numbers 1 and 3, so it is not that number; both
  // stand on link1.
  const std::vector<std::pair<uint32_t, double>> expected = {{1u, 40.0}, {1u, 70.0}};
  EXPECT_EQ(found, expected) << "only the decisions with a route to the lot, in list order";
  // The decisions' own markers on the lot's lane are no space elements.
  ASSERT_EQ(positions.size(), 4u);
  EXPECT_NEAR(positions.front(), 104.99, 1e-9);
  EXPECT_NEAR(positions.back(), 119.99, 1e-9);
}

TEST(ParkingLotRunTime, VehiclesStillParkedWhenTheRunEndsAreReleasedOnce) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  // Vehicles created in a lot of every kind: the one in a real space also
  // stands in its lane list, the others only in their lots' parked lists.
  for (CParkingLot* lot : {run.lots.spaces, run.lots.connector, run.lots.abstract}) {
    SCOPED_TRACE(lot->GetNo());
    demand::TFahrtkette* chain = demand::TripChain_Create(0, testing::kParkingVehicleType, 1, false);
    chain->trips = {{0.0, 1, 0}, {3600.0, 1, 0}};
    chain->currentTrip = 0;
    ASSERT_NE(demand::NeuerFahrzeugInParkplatzSetzen(*lot, 0, run.lots.type, chain), nullptr);
    EXPECT_EQ(GetParkingLotSimData(*lot)->parked.size(), 1u);
  }
  // Without this check the zeros after the teardown would also hold if no vehicle had been
  // created.
  ASSERT_EQ(kernel::LiveVehicleCount(), 3);
  // The end of the run; the run's own teardown empties the reserves, where
  // a vehicle released twice would be freed twice.
  run.registry.reset();
  EXPECT_EQ(kernel::LiveVehicleCount(), 0);
  EXPECT_EQ(kernel::VehicleNumberMapSize(), 0u);
}

}  // namespace
}  // namespace zolvan::simdata
