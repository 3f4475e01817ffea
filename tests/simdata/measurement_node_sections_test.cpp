/*
 * Tests where the measuring sections of a node begin and where vehicles on a turn have to stop. A
 * turn is given as an edge of link sections; the stop point is searched along these in driving
 * order, while the start points are found by walking upstream from the turn through connectors
 * until the distance is used up. Inputs, parking lots and the assignment's node graph change where
 * that walk starts a section. The last test runs the whole node setup and reads the resulting
 * measurements from the node's record. Small networks are built anew for each case, so no object
 * carries over.
 */
#include "evaluation/measurement_sim_data_handler.h"

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/opcore/node_graph.h"
#include "simdata/node_sim_data.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/parking_network.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zolvan::simdata {
namespace {

// A straight link or connector of one lane from (x0, y) to (x1, y).
CLink* addLink(CNetwork& net, uint32_t no, double x0, double x1, double y = 0.0) {
  auto link = net.GetLinkManager().New(no);
  link->polyline.points = {{x0, y}, {x1, y}};
  link->AddLane(3.5);
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

// The connector's own geometry serves only to give it its length; the links it joins and the
// positions on them are set separately. The offset from its number keeps connectors apart from
// each other.
CLink* addConnector(CNetwork& net, uint32_t no, CLink* from, double fromPos, CLink* to, double toPos, double length) {
  CLink* connector = addLink(net, no, 0.0, length, 50.0 + no);
  connector->isConn = true;
  connector->fromLink.Set(from);
  connector->fromPos = fromPos;
  connector->toLink.Set(to);
  connector->toPos = toPos;
  return connector;
}

// The turn runs from 5 m on link 1 over connector 10 to 15 m on link 2. Sections are searched in
// this order, so an object on the connector counts only when link 1 offers none.
TEST(NodeTurnStopPoint, TheFirstSectionWithAStopObjectGivesItsNearestOne) {
  enum class Extra { None, HeadAndRule, HeadBeforeTheTurn, YieldingConflict, UndeterminedConflict };
  struct Row {
    const char* why;
    Extra extra;
    uint32_t link;
    double position;
  };
  const Row rows[] = {
      {"no stop object: the start of the turn", Extra::None, 1, 5.0},
      {"a signal head at 12.5 m and a stop line at 30 m: the head", Extra::HeadAndRule, 1, 12.5},
      {"a signal head before the turn starts does not count", Extra::HeadBeforeTheTurn, 1, 5.0},
      {"the yielding side of a conflict area on the connector", Extra::YieldingConflict, 10, 8.0},
      {"an undetermined conflict area is no stop object", Extra::UndeterminedConflict, 1, 5.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CNetwork net;
    CLink* link1 = addLink(net, 1, 0.0, 100.0);
    CLink* link2 = addLink(net, 2, 200.0, 300.0);
    CLink* connector = addConnector(net, 10, link1, 100.0, link2, 0.0, 20.0);
    if (row.extra == Extra::HeadAndRule || row.extra == Extra::HeadBeforeTheTurn) {
      auto head = net.GetManager<CSignalHead>().New(1);
      head->link.Set(link1);
      // 12.5 m lies inside the first section, which begins at 5 m, while 2 m lies upstream of it.
      head->pos = row.extra == Extra::HeadAndRule ? 12.5 : 2.0;
      net.GetManager<CSignalHead>().Insert(std::move(head));
    }
    if (row.extra == Extra::HeadAndRule) {
      auto rule = net.GetManager<CPriorityRule>().New(1);
      rule->link.Set(link1);
      rule->pos = 30.0;
      net.GetManager<CPriorityRule>().Insert(std::move(rule));
    }
    if (row.extra == Extra::YieldingConflict || row.extra == Extra::UndeterminedConflict) {
      CLink* crossing = addLink(net, 3, 0.0, 100.0, -50.0);
      auto area = net.GetManager<CConflictArea>().New(1);
      area->link1.Set(crossing);
      area->link2.Set(connector);
      // The connector is the area's second link, so this status makes the turn the yielding side.
      area->status = row.extra == Extra::YieldingConflict ? ConflictAreaStatusTwoYieldsOne
                                                          : ConflictAreaStatusUndetermined;
      area->AddLaneConflict(1, 1, LaneConflictTypeCrossing, 40.0, 44.0, 8.0, 12.0);
      // A second conflict starting at 9 m on the connector, behind the first at 8 m: the nearer
      // start must win. The 40 and 60 m values belong to the crossing link.
      area->AddLaneConflict(1, 1, LaneConflictTypeCrossing, 60.0, 64.0, 9.0, 13.0);
      net.GetManager<CConflictArea>().Insert(std::move(area));
    }
    CNode node;
    // The edge is built with a reference to the node, so the node is declared first and outlives
    // it.
    const CEdge edge(node, 1, {{link1, 5.0, 100.0}, {connector, 0.0, 20.0}, {link2, 0.0, 15.0}});
    const LinkPoint stop = GetTurnStopPoint(net, edge);
    ASSERT_NE(stop.link, nullptr);
    EXPECT_EQ(stop.link->GetNo(), row.link);
    EXPECT_DOUBLE_EQ(stop.position, row.position);
  }
}

TEST(NodeUpstreamStartPoints, TheWalkGoesThroughConnectorsWithTheDistanceLeft) {
  // Link 5 is fed by connector 11 (50 m, from link 6 at 200 m) ending at
  // 10 m and connector 12 (30 m, from link 7 at 100 m) ending at 35 m; the
  // turn starts at 40 m on link 5, 100 m are measured.
  for (const bool input : {false, true}) {
    SCOPED_TRACE(input ? "a vehicle input on the link" : "no input");
    CNetwork net;
    CLink* link5 = addLink(net, 5, 0.0, 100.0);
    CLink* link6 = addLink(net, 6, 0.0, 300.0, 20.0);
    CLink* link7 = addLink(net, 7, 0.0, 300.0, 30.0);
    addConnector(net, 11, link6, 200.0, link5, 10.0, 50.0);
    addConnector(net, 12, link7, 100.0, link5, 35.0, 30.0);
    // An input adds a start of its own at the beginning of link 5, though only 40 of the 100 m are
    // covered there; the walk through the connectors goes on regardless.
    if (input) {
      auto vehicleInput = net.GetManager<CVehicleInput>().New(1);
      vehicleInput->link.Set(link5);
      net.GetManager<CVehicleInput>().Insert(std::move(vehicleInput));
    }
    std::vector<LinkPoint> points;
    // Via connector 11, 30 m are used on link 5 and 50 m on the connector, which leaves 20 m
    // before 200 m on link 6. Via connector 12 it is 5 m and 30 m, leaving 65 m before 100 m on
    // link 7.
    CollectUpstreamStartPoints(net, *link5, 40.0, 100.0, points);
    std::vector<std::pair<uint32_t, double>> found;
    for (const LinkPoint& p : points) found.push_back({p.link->GetNo(), p.position});
    // 70 m left on connector 11 reach 20 m into link 6; 95 m left on
    // connector 12 reach 65 m into link 7.
    std::vector<std::pair<uint32_t, double>> expected = {{6, 180.0}, {7, 35.0}};
    // Placed first because the comparison depends on order, and the start on the link itself is
    // found before those behind the connectors.
    if (input) expected.insert(expected.begin(), {5, 0.0});
    EXPECT_EQ(found, expected);
  }
}

TEST(NodeUpstreamStartPoints, APointAtTheSameLocationIsAddedOnce) {
  CNetwork net;
  CLink* link5 = addLink(net, 5, 0.0, 100.0);
  std::vector<LinkPoint> points;
  CollectUpstreamStartPoints(net, *link5, 60.0, 50.0, points);
  // Points are collected across calls. This start at 10.004 m is only 4 mm from the one already
  // there, so it is taken as the same and the first position stays.
  CollectUpstreamStartPoints(net, *link5, 60.004, 50.0, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_DOUBLE_EQ(points[0].position, 10.0);
}

// Link 5 (100 m) is fed by connector 11 (50 m) ending at 10 m; the turn
// starts at 80 m and 100 m are measured, so without a lot the walk runs
// through the connector to 20 m on it.
TEST(NodeUpstreamStartPoints, WithAssignmentDemandTheWalkStartsPastAParkingLot) {
  enum class Demand { None, Matrices, TripChains };
  struct Row {
    const char* why;
    Demand demand;
    double lotEnd;  // m on link 5
    std::pair<uint32_t, double> start;
  };
  const Row rows[] = {
      {"matrix demand: a lot ending at 60 m moves the start to 61 m", Demand::Matrices, 60.0, {5, 61.0}},
      {"trip chains likewise", Demand::TripChains, 60.0, {5, 61.0}},
      {"without assignment demand the lot is passed", Demand::None, 60.0, {11, 20.0}},
      {"a lot ending behind the turn's start changes nothing", Demand::Matrices, 85.0, {11, 20.0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CNetwork net;
    CLink* link5 = addLink(net, 5, 0.0, 100.0);
    CLink* link6 = addLink(net, 6, 0.0, 300.0, 20.0);
    addConnector(net, 11, link6, 200.0, link5, 10.0, 50.0);
    // The lot is 20 m long, so it is placed by its end: for 60 m it covers 40 to 60 m.
    testing::AddParkingLot(net, 1, ParkingLotTypeZoneConnector, link5, r.lotEnd - 20.0, 20.0, 10);
    // Either flag alone is enough to make the lot count, so the rows set at most one.
    net.GetDynamicAssignment().useMatrices = r.demand == Demand::Matrices;
    net.GetDynamicAssignment().useTripChains = r.demand == Demand::TripChains;
    std::vector<LinkPoint> points;
    CollectUpstreamStartPoints(net, *link5, 80.0, 100.0, points);
    // Exactly one start: a lot that counts replaces the walk beyond it and does not add to it.
    // Otherwise 70 m are used on link 5 and the remaining 30 m end at 20 m on the 50 m connector.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(std::make_pair(points[0].link->GetNo(), points[0].position), r.start);
  }
}

// Node 2 of the grid: every turn begins where its arriving link enters the
// square (170 m), and the assignment's edge leading there starts 160 m
// before, where the link leaves the node before. The internal measurements
// reach back no further than that edge, nor further than the distance.
TEST(NodeInternalTravelTimeSections, TheShortestEdgeLeadingInCapsTheDistance) {
  struct Row {
    const char* why;
    bool graphBuilt;
    double distance;
    double startOnArrivingLink;  // m; < 0: the walk leaves the arriving link
  };
  // The edge covers 160 m, so 500 m are cut to that and the start falls at 170 - 160 = 10 m, while
  // 50 m fit and give 120 m.
  const Row rows[] = {
      {"the edge from the node before caps 500 m", true, 500.0, testing::kGridLinkExitM},
      {"a shorter distance stays", true, 50.0, testing::kGridLinkEntryM - 50.0},
      {"without the assignment's graph the walk goes on upstream", false, 500.0, -1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CNetwork net;
    const testing::AssignmentGrid grid = testing::AddAssignmentGrid(net);
    CNode& node = *grid.nodes[1];
    // The node has to be chosen for evaluation and the node results switched on before the setup
    // below reads them.
    node.useForEval = true;
    net.GetEvaluation().nodeResActive = true;
    net.GetEvaluation().nodeEvalDist = r.distance;
    if (r.graphBuilt) {
      // Built before the node evaluation is set up, which looks for the edge leading to the node
      // in this graph.
      ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
    }
    CMeasurementSimDataHandlerImpl handler(net);
    ASSERT_TRUE(handler.SetUpNodeEvaluation());
    // Links are keyed by the nodes at their ends; those whose second node is this one arrive here.
    std::set<const CLink*> arrivingLinks;
    for (const auto& [ends, link] : grid.links)
      if (ends.second == node.GetNo()) arrivingLinks.insert(link);
    const CNodeSimData* record = node.GetSimDataAs<CNodeSimData>();
    ASSERT_NE(record, nullptr);
    // Without this check an empty list would let the loop below pass with nothing tested.
    ASSERT_FALSE(record->GetMeasurements().empty());
    for (const auto& measurement : record->GetMeasurements()) {
      const CLink* start = measurement->GetStartLink();
      ASSERT_NE(start, nullptr);
      const bool arriving = arrivingLinks.count(start) > 0;
      // Only the link is checked in this case: the walk has left the arriving link, and where it
      // ends depends on the grid further upstream.
      if (r.startOnArrivingLink < 0.0) {
        EXPECT_FALSE(arriving) << "link " << start->GetNo();
      } else {
        EXPECT_TRUE(arriving) << "link " << start->GetNo();
        EXPECT_NEAR(measurement->startPos, r.startOnArrivingLink, 1e-6);
      }
    }
    // Clears the node's record while the network is still there.
    handler.ClearSimData();
  }
}

}  // namespace
}  // namespace zolvan::simdata
