/*
 * Checks how equipped vehicles get new paths while they drive. The fixture builds a small node
 * graph and starts each vehicle on its lot's path; most tests then call NeueZFWegeSetzen with the
 * shared context and look at the path the vehicle follows afterwards. The path manager's size
 * tells how many guidance paths have a mirror there. The link value mode and the graph event
 * listener outlive a test, so SetUp sets them and TearDown puts them back.
 */
#include "assignment/route_guidance.h"

#include "assignment/edge_values.h"
#include "demand/demand.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/step/pending_sub_steps.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/opcore/node_graph_events.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/lane_sim_data.h"
#include "tests/assignment/path_fixture.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

// A vehicle at 20 m on link 1 (edge 1) heads for lot 20 on link 2; it can go
// over link 3 (edge 2) or link 4 (edge 3), and reach link 2 as edge 4 or as
// edge 5 (both over link 2):
//   node 1 --e1--> node 2 --e2 / e3--> node 3 --e4 / e5--> node 4
// Costs are the values of guidance system 1: e2 10, e3 20, e5 100 unless a
// case changes them.
class RouteGuidanceTest : public zolvan::testing::PathFixture {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    zolvan::testing::ResetKernelRunState();
    link3 = zolvan::testing::AddStraightLink(net, 3, 200.0);
    link4 = zolvan::testing::AddStraightLink(net, 4, 300.0);
    e1 = edgeOn(1, 2, {{link1, 0.0, 100.0}}, 100.0);
    e2 = edgeOn(2, 3, {{link3, 0.0, 100.0}}, 100.0);
    e3 = edgeOn(2, 3, {{link4, 0.0, 100.0}}, 100.0);
    e4 = edgeOn(3, 4, {{link2, 0.0, 100.0}}, 100.0);
    e5 = edgeOn(3, 4, {{link2, 0.0, 100.0}}, 100.0);
    for (TLink* middle : {e2, e3}) {
      // With a turn value of 1.0 the way over edge 2 costs 10 + 1 + 10 + 1 + 10 = 32, and the way
      // over edge 3 costs 10 + 1 + 20 + 1 + 10 = 42.
      graph.AddTurn(e1, middle, {})->routeGuidanceValue[0] = 1.0;
      for (TLink* last : {e4, e5}) graph.AddTurn(middle, last, {})->routeGuidanceValue[0] = 1.0;
    }
    for (TLink* e : {e1, e2, e4}) e->routeGuidanceValue[0] = 10.0;
    e3->routeGuidanceValue[0] = 20.0;
    e5->routeGuidanceValue[0] = 100.0;
    // These lots end at edge 4, so edge 5 joins the choice only where a test adds it to a lot's
    // end edges.
    for (uint32_t lot : {20u, 30u, 40u}) pathSets().FindLot(lot)->endEdges = {4};
    // The second argument picks the slot of routeGuidanceValue: 0 for system 1, 1 for system 2.
    SetLinkValueMode(1, 0);
    net.GetDynamicAssignment().routeGuid1Strategy = RouteGuidanceStrategyNewRouteToDestinationParkingLot;
    net.GetVehicleTypeManager().GetNoThrow(100)->equipment = VehicleTypeEquipmentRouteGuidance1;
    lane = std::make_unique<simdata::CLaneSimData>(link1->GetLane(1), 1, CNetObjectRef());
    context.network = &net;
    context.graph = &graph;
    context.sets = &pathSets();
    context.now = 100.0;
    context.seed = 42;
    // Reads the member at the time of the call, so vehicles made after SetUp are seen too.
    context.elements = [this] { return elements; };
    previousListener = CNodeGraphEvents::SetListener([this](CNodeGraphEvents::Event e) { events.push_back(e); });
  }
  // Vehicles go first, because they point at the position lists and the lane freed after them. The
  // listener is swapped back later, so events raised by these releases still land in the fixture's
  // vector.
  void TearDown() override {
    for (kernel::TFahrzeug* e : elements) kernel::VehicleLifetimeManager::Freigeben(e, false);
    for (TListeLinks*& position : positions) ListeLinksFree(position);
    lane.reset();
    CNodeGraphEvents::SetListener(previousListener);
    SetLinkValueMode(0, 0);
    zolvan::testing::ResetKernelRunState();
    PathFixture::TearDown();
  }

  // An equipped car of type 100 on edge 1, bound for lot 20 in zone 2 for a
  // stay of `stay` s, following a path of lot 10.
  kernel::TFahrzeug* vehicle(int32_t number, uint32_t stay = 600) {
    // The elements vector keeps the vehicle for the guidance step and for TearDown. A test that
    // releases the vehicle itself has to empty that vector, or the vehicle would be released
    // twice.
    kernel::TFahrzeug* e = kernel::CreateLaneElement(CNetObjectRef(link1), kernel::kKindCar, number);
    e->simVehicle = kernel::CreateSimFahrzeug(nullptr, false, number);
    e->lane = lane.get();
    e->position = 20.0;
    e->tripData = demand::TripChain_Create(number, 100, 1, false);
    e->tripData->trips.push_back({0.0, 2, stay});
    e->tripData->currentTrip = 1;
    kernel::TSimFahrzeug& record = *e->simVehicle;
    record.vehicleType = net.GetVehicleTypeManager().GetNoThrow(100);
    positions.push_back(ListeLinksCreate(e1));
    record.routePosition = positions.back();
    record.routeChoice.edit().parkingPath = lotPath();
    record.parkingDestination = lot20;
    record.destinationZone = 2;
    record.exitPosition = -1.0;
    elements.push_back(e);
    return e;
  }
  // Creates the path over edges 1, 2 and 4 on first use and returns the same object afterwards, so
  // tests can compare pointers to see whether a vehicle kept its present path.
  TWeg* lotPath() {
    if (relation().paths.empty()) add({e1, e2, e4});
    return relation().paths.front().get();
  }
  static TWeg* pathOf(const kernel::TFahrzeug* e) { return e->simVehicle->routeChoice.view().parkingPath; }
  // Numbers of the path's edges between nodes.
  static std::vector<int32_t> edgesOf(const TWeg* path) {
    std::vector<int32_t> numbers;
    // A null path gives an empty vector. Turns start and end at the same node and drop out, so
    // edge 1, turn, edge 2, turn, edge 4 yields 1, 2, 4.
    for (const TListeLinks* l = path ? path->edges : nullptr; l; l = l->next)
      if (l->pathLink->fromNode != l->pathLink->toNode) numbers.push_back(l->pathLink->number);
    return numbers;
  }
  // Counts what was recorded since the last clear of the vector, so expected numbers add up over
  // several guidance steps.
  int count(CNodeGraphEvents::Event event) const {
    int n = 0;
    for (CNodeGraphEvents::Event e : events) n += e == event ? 1 : 0;
    return n;
  }

  CLink* link3 = nullptr;
  CLink* link4 = nullptr;
  TLink *e1 = nullptr, *e2 = nullptr, *e3 = nullptr, *e4 = nullptr, *e5 = nullptr;
  std::unique_ptr<simdata::CLaneSimData> lane;
  std::vector<kernel::TFahrzeug*> elements;
  std::vector<TListeLinks*> positions;
  std::vector<CNodeGraphEvents::Event> events;
  CNodeGraphEvents::Listener previousListener;
  RouteGuidanceContext context;
};

TEST_F(RouteGuidanceTest, GuidedVehicleGetsItsOwnCheapestPathAndLosesTheOldOne) {
  kernel::TFahrzeug* car = vehicle(7);
  EXPECT_TRUE(NeueZFWegeSetzen(context));
  TWeg* first = pathOf(car);
  ASSERT_NE(first, lotPath());
  EXPECT_EQ(first->originType, kPathOriginRouteGuidance);
  EXPECT_EQ(first->originNumber, 7u);
  EXPECT_EQ(edgesOf(first), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(first->startElement, e1->linkSequence);
  EXPECT_DOUBLE_EQ(first->cost, 32.0) << "system 1's values of edges and turns";
  EXPECT_EQ(car->simVehicle->parkingDestination, lot20);
  EXPECT_EQ(car->simVehicle->previousRoute, first->startElement);
  EXPECT_TRUE(pathSets().pathManager.Contains(first->networkPath));
  EXPECT_EQ(count(CNodeGraphEvents::Event::PathsCreated), 1);
  EXPECT_EQ(relation().paths.size(), 1u) << "the lot's path stays in its path set";

  // Lifts the way over edge 2 to 10 + 1 + 50 + 1 + 10 = 72, so the 42 over edge 3 wins. The
  // vehicle already follows a guidance path here, which has to go when the new one takes its
  // place.
  e2->routeGuidanceValue[0] = 50.0;
  EXPECT_TRUE(NeueZFWegeSetzen(context));
  EXPECT_EQ(edgesOf(pathOf(car)), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(pathSets().pathManager.Size(), 1u) << "the replaced guidance path took its mirror along";
  EXPECT_EQ(count(CNodeGraphEvents::Event::PathsDeleted), 1);
  EXPECT_TRUE(reports_.empty());
}

// Cars of earlier cases stay in the list with their changes and pass through the later steps as
// well, so the size check at the end covers them too.
TEST_F(RouteGuidanceTest, VehiclesThatAreNotGuided) {
  struct Case {
    const char* name;
    std::function<void(kernel::TFahrzeug&)> change;
  };
  const std::vector<Case> cases = {
      {"on a turn",
       [this](kernel::TFahrzeug& e) { e.simVehicle->routePosition->pathLink = e1->outgoingTurns.front(); }},
      {"registered to leave", [](kernel::TFahrzeug& e) { e.simVehicle->exitPosition = 5.0; }},
      {"without trip chain",
       [](kernel::TFahrzeug& e) {
         demand::releaseTripRecord(e.tripData);
         e.tripData = nullptr;
       }},
      {"equipped for the other system",
       [this](kernel::TFahrzeug&) {
         // Changes the vehicle type that the cars share, which is why each pass of the loop first
         // restores the equipment of system 1.
         net.GetVehicleTypeManager().GetNoThrow(100)->equipment = VehicleTypeEquipmentRouteGuidance2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net.GetVehicleTypeManager().GetNoThrow(100)->equipment = VehicleTypeEquipmentRouteGuidance1;
    kernel::TFahrzeug* car = vehicle(static_cast<int32_t>(elements.size() + 1));
    c.change(*car);
    NeueZFWegeSetzen(context);
    EXPECT_EQ(pathOf(car), lotPath());
  }
  EXPECT_EQ(pathSets().pathManager.Size(), 0u);
}

TEST_F(RouteGuidanceTest, EachSystemUsesItsOwnValuesAndEquipment) {
  net.GetVehicleTypeManager().GetNoThrow(100)->equipment = VehicleTypeEquipmentRouteGuidance2;
  net.GetDynamicAssignment().routeGuid2Strategy = RouteGuidanceStrategyNewRouteToDestinationParkingLot;
  for (TLink* e : {e1, e2, e3, e4, e5}) e->routeGuidanceValue[1] = 10.0;
  for (TLink* turn : e1->outgoingTurns) turn->routeGuidanceValue[1] = 1.0;
  for (TLink* e : {e2, e3})
    for (TLink* turn : e->outgoingTurns) turn->routeGuidanceValue[1] = 1.0;
  // In slot 1 the way over edge 2 now costs 10 + 1 + 30 + 1 + 10 = 52 against 32 over edge 3. Slot
  // 0 ranks them the other way round, so reading the wrong slot shows in the path.
  e2->routeGuidanceValue[1] = 30.0;
  kernel::TFahrzeug* car = vehicle(3);
  SetLinkValueMode(1, 1);
  NeueZFWegeSetzen(context);
  EXPECT_EQ(edgesOf(pathOf(car)), (std::vector<int32_t>{1, 3, 4})) << "system 2 finds edge 2 dear";
}

TEST_F(RouteGuidanceTest, CheapestDestinationEdgeAndTies) {
  struct Case {
    const char* name;
    double e5Value;
    std::vector<int32_t> expected;
  };
  const std::vector<Case> cases = {
      {"cheaper second end edge", 5.0, {1, 2, 5}},
      {"equal cost keeps the earlier end edge", 10.0, {1, 2, 4}},
  };
  // The order matters for the tie: ending on edge 5 costs 27 with its value 5, while at 10 both
  // ends cost 32 and edge 4 stands first.
  pathSets().FindLot(20)->endEdges = {4, 5};
  kernel::TFahrzeug* car = vehicle(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e5->routeGuidanceValue[0] = c.e5Value;
    NeueZFWegeSetzen(context);
    EXPECT_EQ(edgesOf(pathOf(car)), c.expected);
  }
}

TEST_F(RouteGuidanceTest, APathThroughARouteClosureIsDropped) {
  struct Case {
    const char* name;
    uint32_t closedLink;
    bool guided;
  };
  const std::vector<Case> cases = {
      {"closure on the cheapest path: the present path stays", 3, false},
      {"closure elsewhere", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RouteClosure closure;
    closure.number = 9;
    // Link 3 carries edge 2 from 0 m to 100 m, so a closure from 10 m to 20 m there lies on the
    // cheapest path. The step then does not fall back on the open way over edge 3 at cost 42; the
    // vehicle gets no new path.
    closure.startLink = closure.destinationLink = c.closedLink;
    closure.startPos = 10.0;
    closure.destinationPos = 20.0;
    context.closures = {closure};
    kernel::TFahrzeug* car = vehicle(static_cast<int32_t>(elements.size() + 1));
    NeueZFWegeSetzen(context);
    if (c.guided) {
      EXPECT_EQ(pathOf(car)->originType, kPathOriginRouteGuidance);
      EXPECT_EQ(edgesOf(pathOf(car)), (std::vector<int32_t>{1, 2, 4}));
    } else {
      EXPECT_EQ(pathOf(car), lotPath());
    }
  }
}

TEST_F(RouteGuidanceTest, NewLotsOfTheDestinationZoneThatFitTheStay) {
  net.GetDynamicAssignment().routeGuid1Strategy = RouteGuidanceStrategyNewDestinationParkingLotInSameZone;
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<uint32_t> lots;
  };
  // The clock stands at 100 s and the stay is 600 s, so parking lasts until 700 s. Lot 30 drops
  // out with a maximum of 599 s, an opening at 101 s or a closing at 699 s; closing at exactly 700
  // s still fits.
  const std::vector<Case> cases = {
      {"both lots of zone 2, the present one too", [] {}, {20, 30}},
      {"stay longer than allowed", [this] { lot30->maxParkDur = 599; }, {20}},
      {"opens later", [this] { lot30->openFrom = 101; }, {20}},
      {"closes during the stay", [this] { lot30->openUntil = 699; }, {20}},
      {"closes at the stay's end", [this] { lot30->openUntil = 700; }, {20, 30}},
  };
  kernel::TFahrzeug* car = vehicle(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lot30->maxParkDur = 99999;
    lot30->openFrom = 0;
    lot30->openUntil = 99999;
    c.change();
    std::vector<edge_plot_pair> candidates;
    get_destination_edges(context, *car, candidates);
    std::vector<uint32_t> lots;
    for (const edge_plot_pair& p : candidates) lots.push_back(p.lot->GetNo());
    EXPECT_EQ(lots, c.lots);
  }
}

TEST_F(RouteGuidanceTest, LogitDrawRepeatsWithTheSameSeed) {
  net.GetDynamicAssignment().routeGuid1Strategy = RouteGuidanceStrategyNewDestinationParkingLotInSameZone;
  // At scale 0 differences in utility vanish: exp(0) = 1 for both lots, so each gets a share of
  // one half.
  net.GetDynamicAssignment().logitScale = 0.0;
  kernel::TFahrzeug* car = vehicle(11);
  // Candidates in reverse walk order: lot 30, then lot 20; each 0.5.
  const double r = ZUtils::CSimpleRandomNumberGenerator(42 + 11).GetRandomDouble();
  CParkingLot* expected = r <= 0.5 ? lot30 : lot20;
  // The seed is the context's seed plus the vehicle number, 42 + 11 = 53, and does not depend on
  // the cycle. With unchanged shares the vehicle therefore does not hop between lots from step to
  // step.
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    NeueZFWegeSetzen(context);
    EXPECT_EQ(car->simVehicle->parkingDestination, expected);
    EXPECT_EQ(pathOf(car)->originType, kPathOriginRouteGuidance);
  }
}

TEST_F(RouteGuidanceTest, UtilitiesWeighTheLots) {
  net.GetDynamicAssignment().routeGuid1Strategy = RouteGuidanceStrategyNewDestinationParkingLotInSameZone;
  net.GetDynamicAssignment().logitScale = 1.0;
  context.selectionParameters = [](const CVehicleType&) {
    demand::ParkingLotSelectionParameters c;
    // With scale 1, a lead of 60 in attraction leaves the other lot a share of about exp(-60),
    // less than 1e-25, so the random draw does not decide the result.
    c.attractionCoefficient = 1.0;
    return c;
  };
  struct Case {
    const char* name;
    double attraction20;
    double attraction30;
    CParkingLot* expected;
  };
  kernel::TFahrzeug* car = vehicle(12);
  for (const auto& [name, a20, a30, lot] : std::vector<Case>{{"lot 30 attracts", 0.0, 60.0, lot30},
                                                            {"lot 20 attracts", 60.0, 0.0, lot20}}) {
    SCOPED_TRACE(name);
    lot20->attraction = a20;
    lot30->attraction = a30;
    NeueZFWegeSetzen(context);
    EXPECT_EQ(car->simVehicle->parkingDestination, lot);
  }
}

TEST_F(RouteGuidanceTest, EveryCandidateBelowTheLowerLimitKeepsThePresentPath) {
  net.GetDynamicAssignment().routeGuid1Strategy = RouteGuidanceStrategyNewDestinationParkingLotInSameZone;
  net.GetDynamicAssignment().logitScale = 0.0;
  // Both lots have a share of 0.5, below this limit of 0.9, so neither is left for the draw.
  net.GetDynamicAssignment().logitLowerLimit = 0.9;
  kernel::TFahrzeug* car = vehicle(13);
  NeueZFWegeSetzen(context);
  EXPECT_EQ(pathOf(car), lotPath());
  EXPECT_EQ(reports_.size(), 1u) << "no candidate reaches the draw";
  EXPECT_EQ(pathSets().pathManager.Size(), 0u);
}

TEST_F(RouteGuidanceTest, ReleaseDeletesOnlyTheGuidancePath) {
  kernel::TFahrzeug* guided = vehicle(21);
  NeueZFWegeSetzen(context);
  ASSERT_EQ(pathSets().pathManager.Size(), 1u);
  events.clear();
  elements.clear();
  kernel::VehicleLifetimeManager::Freigeben(guided, false);
  EXPECT_EQ(pathSets().pathManager.Size(), 0u);
  EXPECT_EQ(count(CNodeGraphEvents::Event::PathsDeleted), 1);

  // This car has not been through a guidance step, so its path is the relation's own. Releasing
  // the car must leave that path alone and raise no event.
  kernel::TFahrzeug* other = vehicle(22);
  elements.clear();
  events.clear();
  kernel::VehicleLifetimeManager::Freigeben(other, false);
  EXPECT_TRUE(events.empty());
  ASSERT_EQ(relation().paths.size(), 1u);
  EXPECT_EQ(edgesOf(relation().paths.front().get()), (std::vector<int32_t>{1, 2, 4}));
}

TEST_F(RouteGuidanceTest, LeavingVehiclesDropTheirGuidancePathsInTheStep) {
  kernel::TFahrzeug* leaving = vehicle(31);
  kernel::TFahrzeug* staying = vehicle(32);
  NeueZFWegeSetzen(context);
  ASSERT_EQ(pathSets().pathManager.Size(), 2u);
  for (kernel::TFahrzeug* e : {leaving, staying}) lane->InsertSorted(e);
  kernel::TListeFahrzeuge* spare = nullptr;
  // Deletion goes by the exit list: a vehicle that merely stands on the lane keeps its path.
  kernel::VehicleList_Push(lane->exitList(), leaving, spare);
  kernel::DeleteAllVehicleSpecificPaths(net);
  EXPECT_EQ(pathOf(leaving), nullptr);
  EXPECT_EQ(pathOf(staying)->originType, kPathOriginRouteGuidance);
  EXPECT_EQ(pathSets().pathManager.Size(), 1u);
  kernel::FreigebenFahrzeugListeFahrzeuge(lane->exitList(), leaving);
  // The vehicles have to be off the lane before TearDown releases them and destroys the lane.
  for (kernel::TFahrzeug* e : {leaving, staying}) e->Unlink();
}

TEST_F(RouteGuidanceTest, PreparedEvaluationClearsOnlyTheCurrentSystem) {
  // Both slots are filled alike, so clearing the wrong slot, or both of them, would show.
  for (TLink* e : {e1, e2}) {
    e->routeGuidanceCount[0] = e->routeGuidanceCount[1] = 3;
    e->routeGuidanceSum[0] = e->routeGuidanceSum[1] = 30.0;
  }
  TLink* turn = e1->outgoingTurns.front();
  // Turns carry counts too, and the reset has to reach them as well as the edges.
  turn->routeGuidanceCount[1] = 2;
  SetLinkValueMode(1, 1);
  PrepareRouteGuidanceEvaluation(graph);
  for (const TLink* e : {e1, e2, turn}) {
    EXPECT_EQ(e->routeGuidanceCount[1], 0u);
    EXPECT_EQ(e->routeGuidanceSum[1], 0.0);
  }
  EXPECT_EQ(e1->routeGuidanceCount[0], 3u);
  EXPECT_EQ(e2->routeGuidanceSum[0], 30.0);
}

}  // namespace
}  // namespace zolvan::assignment
