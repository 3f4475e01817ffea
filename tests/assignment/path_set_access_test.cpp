/*
 * Exercises how decisions and paths are read through a path set. Edges and paths are built first,
 * then the tests look at the usability bits of a zone's lots, the route numbers found on a link,
 * and the links between a path's two ends. The decision and the test share one path set, so
 * results are read back from the test's own pointer.
 */
#include "assignment/path_set_access.h"

#include "assignment/dyn_decisions.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/opcore/link_sequence.h"
#include "tests/assignment/path_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::assignment {
namespace {

class PathSetAccessTest : public testing::PathFixture {
 protected:
  CVehicleRoutingDecisionDynamic& decision(std::shared_ptr<CPathDynamicData> data) {
    auto d = net.GetManager<CVehicleRoutingDecisionDynamic>().New(7);
    d->link.Set(link1);
    d->strategy = DynamicRoutingStrategySameZoneDifferentParkingLotRandom;
    d->SetInternal(std::move(data));
    // The reference is taken before the move, since d is null afterwards and the network owns the
    // decision.
    CVehicleRoutingDecisionDynamic& raw = *d;
    net.GetManager<CVehicleRoutingDecisionDynamic>().Insert(std::move(d));
    return raw;
  }
};

TEST_F(PathSetAccessTest, DecisionDestinationsFollowTheOpenPathsOfItsOwnSet) {
  auto data = std::make_shared<CPathDynamicData>(net, 3, CollectZoneLots(net));
  decision(data);
  TLink* open = edge(1, 2, 10.0);
  TLink* closed = edge(2, 3, 10.0);
  closed->closedSets = {2};
  WegAnhaengen(data->FindDestination(20)->paths, path({open}));
  WegAnhaengen(data->FindDestination(30)->paths, path({closed}));
  // Runs after both paths are appended, because the bits are derived from the paths present. Lot
  // 30 is at index 1, so its bit for set 2 is 1 x 3 + 2 = 5.
  ActualizeDynDecisionDestinations(net, DecisionPathSetOf{});
  const TZielBezirk* zone = data->FindZoneDestination(2);
  ASSERT_NE(zone, nullptr);
  ASSERT_EQ(zone->lots, (std::vector<uint32_t>{20, 30}));
  // Bit lot index x 3 + set number, for sets 1 and 2.
  EXPECT_TRUE(zone->usableLots[0 * 3 + 1]);
  EXPECT_TRUE(zone->usableLots[0 * 3 + 2]);
  EXPECT_TRUE(zone->usableLots[1 * 3 + 1]);
  EXPECT_FALSE(zone->usableLots[1 * 3 + 2]) << "the only path to lot 30 is closed for set 2";
}

TEST_F(PathSetAccessTest, ADecisionWithoutPathSetIsSkipped) {
  decision(nullptr);
  std::vector<uint32_t> numbers;
  DynRouteEntAufLink(1, numbers, net, DecisionPathSetOf{}, graph);
  EXPECT_TRUE(numbers.empty());
}

TEST_F(PathSetAccessTest, ALinkSequenceLiesBetweenTheEndLinks) {
  CLink* link3 = testing::AddStraightLink(net, 3, 200.0);
  TLink* first = edgeOn(1, 2, {{link1, 10.0, 100.0}, {link2, 0.0, 40.0}});
  TLink* second = edgeOn(2, 3, {{link2, 40.0, 100.0}, {link3, 0.0, 30.0}});
  std::unique_ptr<TWeg> p = path({first, second});
  p->startElement = first->linkSequence;
  p->endElement = second->linkSequence->next;
  EXPECT_EQ(PathDestinationLink(*p), link3);
  // Link 2 ends the first edge and begins the second, yet it is listed once.
  EXPECT_EQ(PathLinkSequence(*p), (std::vector<uint32_t>{2}));
  // Both elements are part of the edges' sequences, so the path lets go of them before it is
  // destroyed.
  p->startElement = nullptr;
  p->endElement = nullptr;
}

}  // namespace
}  // namespace zolvan::assignment
