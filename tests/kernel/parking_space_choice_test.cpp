/*
 * Checks how a vehicle picks a run of free parking spaces, reserves it and gets a route to it, in
 * a small network built afresh for each case. A case marks spaces as taken, puts a vehicle on a
 * lane and runs the choice, which writes the reservation both into the vehicle and into the lot's
 * occupant list, so the tests look at both sides. Later cases choose again when the reserved space
 * is blocked, and follow the way back into the route the vehicle left. Occupants and parked state
 * live in the run's sim data, so they can be set only once the run has started.
 */
#include "kernel/routes/parking_space_choice.h"

#include "car_following_fixture.h"
#include "demand/trip_chain.h"
#include "kernel/following/relation.h"
#include "kernel/lanechange/lane_change_decision.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/routing_decision_sim_data_handler.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/internal_parking_space_decision.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

using zolvan::testing::AddParkingLot;
using zolvan::testing::AddStraightLink;

// Length of one space. Space k of a lot starting at p covers p + 6k to p + 6(k + 1), so space 6 of
// a lot at 200 m lies from 236 to 242 m. The expected positions below rest on this.
constexpr double kSpaceM = 6.0;
constexpr double kDecisionAtM = 50.0;

// Joins lane 1 of `from` to lane 1 of `to`. The connector is drawn straight on from `fromX`; `toX`
// is only the position where it enters the target link and does not shape the geometry.
CLink* addConnector(CNetwork& net, uint32_t number, CLink* from, double fromX, CLink* to, double toX, double length) {
  auto connector = net.GetLinkManager().New(number);
  connector->isConn = true;
  connector->polyline.points = {{fromX, 0.0, 0.0}, {fromX + length, 0.0, 0.0}};
  connector->AddLane(zolvan::testing::kTestLaneWidthM);
  connector->fromLink.Set(from);
  connector->fromLane = 1;
  connector->fromPos = fromX;
  connector->toLink.Set(to);
  connector->toLane = 1;
  connector->toPos = toX;
  // Taken before the move, which leaves `connector` empty; the network owns the link from then on.
  CLink* raw = connector.get();
  net.GetLinkManager().Insert(std::move(connector));
  return raw;
}

// Link 1 (400 m, three lanes) with lot A (10 spaces of 6 m from 200 m on
// lane 1), lot B (5 spaces from 300 m on lane 1) and lot C (10 spaces from
// 200 m on lane 2, so that lane 3 is the driving lane); link 2 (100 m)
// joined by connector 4 (30 m, from 350 m) and connector 5 (0.15 m, from
// 360 m). Decision 1 at 50 m offers A, decision 2 offers A and B.
struct ChoiceNetwork {
  // Plain pointers into the network, valid as long as the run lives. Lot C has none here; a test
  // that needs it looks it up by its number, 3.
  CLink* link1 = nullptr;
  CLink* link2 = nullptr;
  CLink* longConnector = nullptr;
  CLink* shortConnector = nullptr;
  CParkingLot* a = nullptr;
  CParkingLot* b = nullptr;
  CVehicleRoutingDecisionParking* toA = nullptr;
  CVehicleRoutingDecisionParking* toAOrB = nullptr;
};

// Makes the lot exactly as long as its spaces together, so 10 spaces give 60 m and the lot from
// 200 m ends at 260 m.
CParkingLot* addLot(CNetwork& net, uint32_t number, CLink* link, uint32_t lane, double pos, uint32_t spaces) {
  CParkingLot* lot =
      AddParkingLot(net, number, ParkingLotTypeRealParkingSpace, link, pos, kSpaceM * spaces, spaces);
  lot->spaceLen = kSpaceM;
  lot->lane = lane;
  return lot;
}

// Offers the lots as routes in the order given, so `routes.front()` belongs to the first of them.
CVehicleRoutingDecisionParking* addDecision(CNetwork& net, uint32_t number, CLink* link,
                                            const std::vector<CParkingLot*>& lots) {
  auto decision = net.GetManager<CVehicleRoutingDecisionParking>().New(number);
  decision->link.Set(link);
  decision->pos = kDecisionAtM;
  for (CParkingLot* lot : lots) decision->AddRoute(lot);
  CVehicleRoutingDecisionParking* raw = decision.get();
  net.GetManager<CVehicleRoutingDecisionParking>().Insert(std::move(decision));
  return raw;
}

// A started run on the network above, with helpers to place vehicles, occupy spaces and call the
// choice. The network has to be complete before the base class takes it and before `Start()`, so a
// static function builds it and a private constructor passes it on.
class ChoiceRun : public zolvan::testing::GlobalKernelRun {
 public:
  using Extra = void (*)(CNetwork&, ChoiceNetwork&);
  // `extra` may add to the network before the run starts, for objects that need sim data of their
  // own, such as a static route with its link sequence.
  explicit ChoiceRun(Extra extra = nullptr) : ChoiceRun(build(extra)) {}

  // A car (`length` m) at 60 m on lane `lane` of link 1, driving at 10 m/s.
  TFahrzeug* addVehicle(double length, std::size_t lane = 3, double position = 60.0, double speed = 10.0) {
    // The vehicle is filled in before it enters the lane: `InsertSorted` needs its position to
    // find its place.
    TFahrzeug* v = CreateSimulationVehicle(nullptr, kKindCar, 0);
    v->position = position;
    v->simVehicle->length = length;
    v->simVehicle->speed = speed;
    // A stay of 60 unless a test sets another; the lot's opening times and longest stay are
    // compared with it.
    v->simVehicle->parking.edit().parkingDuration = 60.0;
    v->laneNumber = static_cast<int32_t>(lane);
    lots.link1->GetLane(lane)->GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(v);
    return v;
  }
  // Marks spaces of `lot` as taken by a vehicle outside the lanes.
  void take(CParkingLot* lot, const std::vector<int>& spaces) {
    // Only the address of `other_` matters here. It is on no lane, so it fills a space without
    // standing in anyone's way.
    for (int k : spaces) simdata::GetParkingLotSimData(*lot)->spaceOccupants[k] = &other_;
  }
  // Entry k is the vehicle holding space k, or null when the space is free.
  std::vector<TFahrzeug*>& occupants(CParkingLot* lot) {
    return simdata::GetParkingLotSimData(*lot)->spaceOccupants;
  }
  // Calls the choice as for a vehicle passing a parking decision. The iterator over the decision's
  // routes is made anew for each call, so a second choice sees every lot again.
  void choose(TFahrzeug& v, CVehicleRoutingDecisionParking& decision, bool rechoice = false) {
    CVehicleRoutesRealParkingSpaceIterator it(decision);
    select_best_parking_space(v, kDecisionTypeParking, decision.GetPosition(), it, rechoice);
  }

  ChoiceNetwork lots;

 private:
  // Carries the network together with the pointers into it from `build` to the constructor.
  struct Built {
    std::unique_ptr<CNetwork> network;
    ChoiceNetwork lots;
  };
  // Moving the network out of `built` leaves the pointers in `built.lots` valid, since the objects
  // themselves stay where they are.
  explicit ChoiceRun(Built built) : GlobalKernelRun(std::move(built.network)), lots(built.lots) { Start(); }

  static Built build(Extra extra) {
    Built built{std::make_unique<CNetwork>(), {}};
    CNetwork& net = *built.network;
    CSimulation& simulation = net.GetSimulation();
    simulation.simRes = zolvan::testing::kShortRunResolution;
    simulation.randSeed = zolvan::testing::kShortRunSeed;
    simulation.useAllCores = false;
    simulation.numCores = 1;
    simulation.SetState(SimulationState::Started);
    ChoiceNetwork& n = built.lots;
    n.link1 = AddStraightLink(net, 1, 0.0, 400.0);
    // The link comes with one lane; these two make it three.
    n.link1->AddLane(zolvan::testing::kTestLaneWidthM);
    n.link1->AddLane(zolvan::testing::kTestLaneWidthM);
    n.link2 = AddStraightLink(net, 2, 100.0);
    n.longConnector = addConnector(net, 4, n.link1, 350.0, n.link2, 10.0, 30.0);
    n.shortConnector = addConnector(net, 5, n.link1, 360.0, n.link2, 20.0, 0.15);
    n.a = addLot(net, 1, n.link1, 1, 200.0, 10);
    n.b = addLot(net, 2, n.link1, 1, 300.0, 5);
    addLot(net, 3, n.link1, 2, 200.0, 10);
    n.toA = addDecision(net, 1, n.link1, {n.a});
    n.toAOrB = addDecision(net, 2, n.link1, {n.a, n.b});
    // Called last, so that `extra` can use every link, lot and decision already in `n`.
    if (extra) extra(net, n);
    return built;
  }

  TFahrzeug other_;
};

// The search wants the run of free spaces farthest along the lot that is long enough for the
// vehicle: one space for 4.5 m, two side by side for 10 m. The reservation is stored as the index
// of the run's last space, or -1 for none. With 8 and 6 taken, 9 and 7 are free but alone, so the
// van gets 4 and 5.
TEST(ParkingSpaceChoice, TheFarthestFreeRunIsReserved) {
  struct Row {
    const char* why;
    double length;
    std::vector<int> taken;
    int32_t last;
    std::vector<int> reserved;
  } rows[] = {
      {"a car: 7 to 9 taken", 4.5, {7, 8, 9}, 6, {6}},
      {"a van needing 2: 8 and 6 taken", 10.0, {8, 6}, 5, {4, 5}},
      {"every space taken", 4.5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, {}},
      {"a van, no two free side by side", 10.0, {1, 3, 5, 7, 9}, -1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ChoiceRun run;
    // Before the choice, which reads the occupants.
    run.take(run.lots.a, row.taken);
    TFahrzeug* v = run.addVehicle(row.length);
    run.choose(*v, *run.lots.toA);
    TSimFahrzeug& r = *v->simVehicle;
    EXPECT_EQ(r.reservedParkingSpace, row.last);
    for (int k : row.reserved) EXPECT_EQ(run.occupants(run.lots.a)[k], v) << "space " << k;
    // A choice without result must leave the vehicle as it was, so the checks of the new route
    // below do not apply.
    if (row.last < 0) {
      EXPECT_EQ(r.parkingDestination, nullptr);
      EXPECT_EQ(r.route, nullptr) << "nothing changes";
      continue;
    }
    EXPECT_EQ(r.parkingDestination, run.lots.a);
    EXPECT_EQ(r.parkingLot, run.lots.a);
    EXPECT_EQ(r.routeObject, CNetObjectRef(run.lots.toA->routes.front().get()));
    // For the car, whose last space is 6, this is 200 + 7 x 6 = 242 m; for the van with last space
    // 5 it is 236 m.
    EXPECT_DOUBLE_EQ(r.routeEnd, 200.0 + (row.last + 1) * kSpaceM) << "without a way back: the end of the run";
    ASSERT_NE(r.route, nullptr);
    // The new route ends in an element for the lot itself, which names the lot and the space but
    // still lies on link 1.
    const TStreckenfolge* atLot = LinkSequence_Last(r.route);
    EXPECT_EQ(atLot->objectRef, CNetObjectRef(run.lots.a));
    EXPECT_EQ(atLot->spaceIndex, row.last);
    EXPECT_EQ(atLot->link, run.lots.link1);
  }
}

// A parking-space decision of a vehicle that holds a run: only a run further
// on replaces it, and the old run is given back.
TEST(ParkingSpaceChoice, AHeldRunIsLeftOnlyForOneFurtherOn) {
  struct Row {
    const char* why;
    bool twoLots;
    // A pointer to member, because the lots exist only once the row's own run has been built.
    CParkingLot* ChoiceNetwork::*expected;
    int32_t last;
  } rows[] = {
      {"the same lot offers nothing further on", false, &ChoiceNetwork::a, 6},
      {"the other lot lies further on", true, &ChoiceNetwork::b, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ChoiceRun run;
    // Leaves space 6 as the farthest free one, ending at 242 m. Lot B's space 4 ends at 330 m, so
    // only B can offer something further on.
    run.take(run.lots.a, {7, 8, 9});
    TFahrzeug* v = run.addVehicle(4.5);
    run.choose(*v, *run.lots.toA);
    ASSERT_EQ(v->simVehicle->reservedParkingSpace, 6);
    CVehicleRoutesRealParkingSpaceIterator it(row.twoLots ? *run.lots.toAOrB : *run.lots.toA);
    // Passed as a parking-space decision, unlike the first choice: this type compares the offer
    // with the run already held.
    select_best_parking_space(*v, kDecisionTypeParkingSpace, kDecisionAtM, it, false);
    EXPECT_EQ(v->simVehicle->parkingDestination, run.lots.*row.expected);
    EXPECT_EQ(v->simVehicle->reservedParkingSpace, row.last);
    // Space 6 of A stays with the vehicle if it keeps its run and is free again if it moved to B.
    EXPECT_EQ(run.occupants(run.lots.a)[6] == v, !row.twoLots);
  }
}

// The stay has to end before the lot closes: 60 is refused with closing at 60 and accepted with
// closing at 61. It must also not exceed the longest stay allowed, and the lot must already be
// open.
TEST(ParkingSpaceChoice, OnlyOpenLotsThatKeepTheStayAreChosen) {
  struct Row {
    const char* why;
    int32_t openFrom, openUntil, maxStay;
    double duration;
    bool chosen;
  } rows[] = {
      {"open all day", 0, 99999, 99999, 60.0, true},
      {"closes before the stay ends", 0, 60, 99999, 60.0, false},
      {"closes just after the stay ends", 0, 61, 99999, 60.0, true},
      {"stay longer than allowed", 0, 99999, 59, 60.0, false},
      {"not yet open", 10, 99999, 99999, 60.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ChoiceRun run;
    // Set after the run has started, so the choice has to read the times from the lot when it is
    // called.
    run.lots.a->openFrom = row.openFrom;
    run.lots.a->openUntil = row.openUntil;
    run.lots.a->maxParkDur = row.maxStay;
    TFahrzeug* v = run.addVehicle(4.5);
    v->simVehicle->parking.edit().parkingDuration = row.duration;
    run.choose(*v, *run.lots.toA);
    EXPECT_EQ(v->simVehicle->parkingDestination == run.lots.a, row.chosen);
    // All ten spaces are free, so an accepted lot gives its last one, index 9.
    EXPECT_EQ(v->simVehicle->reservedParkingSpace, row.chosen ? 9 : -1);
  }
}

TEST(ParkingSpaceChoice, TheRunFurtherOnWinsAmongLots) {
  ChoiceRun run;
  TFahrzeug* v = run.addVehicle(4.5);
  run.choose(*v, *run.lots.toAOrB);
  EXPECT_EQ(v->simVehicle->parkingDestination, run.lots.b) << "B's last space lies at 324 m, A's at 254 m";
  EXPECT_EQ(v->simVehicle->reservedParkingSpace, 4);

  TFahrzeug* w = run.addVehicle(4.5, 3, 55.0);
  // The first vehicle already holds space 4, so these four fill B's five spaces.
  run.take(run.lots.b, {0, 1, 2, 3});
  run.choose(*w, *run.lots.toAOrB);
  EXPECT_EQ(w->simVehicle->parkingDestination, run.lots.a) << "B is full";
  EXPECT_EQ(w->simVehicle->reservedParkingSpace, 9);
}

// Lane 2 lies between lot A's lane and the driving lane: a vehicle standing
// there beside the reserved space makes it unreachable.
TEST(ParkingSpaceChoice, ABlockedReservedSpaceIsChosenAgain) {
  ChoiceRun run;
  run.take(run.lots.a, {7, 8, 9});
  TFahrzeug* v = run.addVehicle(4.5);
  run.choose(*v, *run.lots.toA);
  ASSERT_EQ(v->simVehicle->reservedParkingSpace, 6);
  EXPECT_TRUE(IsParkingSpaceAccessible(v, *run.lots.a, 6, false));

  // Goes over the vehicles of the run by itself and replaces only reservations that can no longer
  // be reached.
  RechooseParkingSpaces();
  EXPECT_EQ(v->simVehicle->reservedParkingSpace, 6) << "nothing blocks it: no re-choice";

  // The position is the vehicle's front: at 241.5 m with 4.5 m length its rear is at 237 m, beside
  // space 6 but past the end of space 5 at 236 m.
  TFahrzeug* moving = run.addVehicle(4.5, 2, 241.5, 5.0);
  EXPECT_TRUE(IsParkingSpaceAccessible(v, *run.lots.a, 6, false)) << "a moving vehicle beside does not block";
  // Only the speed changes between the two checks, so standing still is what makes the difference.
  moving->simVehicle->speed = 0.0;
  EXPECT_FALSE(IsParkingSpaceAccessible(v, *run.lots.a, 6, false)) << "standing beside space 6 (236 to 242 m)";
  EXPECT_TRUE(IsParkingSpaceAccessible(v, *run.lots.a, 5, false)) << "its rear at 237 m leaves space 5 clear";

  RechooseParkingSpaces();
  // 7 to 9 are taken and 6 is blocked, which leaves 5 as the farthest space in reach.
  EXPECT_EQ(v->simVehicle->reservedParkingSpace, 5);
  EXPECT_EQ(run.occupants(run.lots.a)[6], nullptr) << "the old space is given back";
  EXPECT_EQ(run.occupants(run.lots.a)[5], v);
  EXPECT_DOUBLE_EQ(v->simVehicle->routeEnd, 236.0);
}

// The last argument decides whether taken spaces of other lots count as obstacles. Lot C starts at
// 200 m on lane 2 with spaces of the same length, so its space k lies exactly beside A's space k,
// between A and the driving lane.
TEST(ParkingSpaceChoice, OccupiedSpacesOfOtherLotsBlockOnlyWhenAsked) {
  ChoiceRun run;
  CParkingLot* c = run.network->GetManager<CParkingLot>().GetNoThrow(3);
  run.take(c, {6});
  TFahrzeug* v = run.addVehicle(4.5);
  EXPECT_FALSE(IsParkingSpaceAccessible(v, *run.lots.a, 6, true)) << "lot C's space 6 lies beside it, taken";
  EXPECT_TRUE(IsParkingSpaceAccessible(v, *run.lots.a, 6, false));
  EXPECT_TRUE(IsParkingSpaceAccessible(v, *run.lots.a, 4, true)) << "two spaces before it";
  run.choose(*v, *run.lots.toA);
  // Nothing is taken beside A's last space, so the farthest run is chosen as usual.
  EXPECT_EQ(v->simVehicle->reservedParkingSpace, 9);
}

// The vehicle's old route leaves link 1 over a connector; after parking it
// drives back into that connector and resumes its old route there.
TEST(ParkingSpaceChoice, TheWayBackLeadsIntoTheOldRoutesConnector) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    bool longConnector;
    double target;
  } rows[] = {
      {"30 m connector: 0.1 m into it", true, 0.1},
      {"0.15 m connector: half its length", false, 0.075},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ChoiceRun run;
    CLink* connector = row.longConnector ? run.lots.longConnector : run.lots.shortConnector;
    // The route the vehicle is on before it parks, created here and freed at the end of the row.
    TStreckenfolge* old = CreateLinkSequence({run.lots.link1, connector, run.lots.link2});
    TFahrzeug* v = run.addVehicle(4.5);
    TSimFahrzeug& r = *v->simVehicle;
    r.route = old;
    // A position on link 2, the old route's last link. It has to reappear unchanged in the
    // continuation record.
    r.routeEnd = 50.0;
    run.choose(*v, *run.lots.toA);
    ASSERT_EQ(r.reservedParkingSpace, 9);
    // The route now ends inside the connector, so its end counts from the connector's start and
    // not along link 1. On the short one 0.1 m would lie past the middle, and 0.15 / 2 = 0.075 m
    // is used.
    EXPECT_NEAR(r.routeEnd, row.target, 1e-9);
    std::vector<CLink*> links;
    for (const TStreckenfolge* e = r.route; e; e = e->next) links.push_back(e->link);
    const std::vector<CLink*> expected = {run.lots.link1, run.lots.link1, run.lots.link1, connector};
    EXPECT_EQ(links, expected) << "to the lot, the lot's element, back over link 1 into the connector";
    ASSERT_NE(r.routeContinuation, nullptr);
    EXPECT_EQ(r.routeContinuation->resumeAt, old->next) << "the old route resumes in its connector";
    EXPECT_DOUBLE_EQ(r.routeContinuation->routeEnd, 50.0);
    // Released before the old route, since the record's `resumeAt` points into that sequence.
    ReleaseRouteContinuations(r.routeContinuation);
    FreigebenStreckenfolge(old);  // the route to the spaces is the vehicle's own
  }
}

// A car on static route 1 (link 1, connector 4, link 2 to 80 m) parks: its
// way back leads into connector 4. When its space is blocked it chooses
// again: the way back from the new space is found on the route it left,
// whose record it still holds.
TEST(ParkingSpaceChoice, AReChoiceKeepsTheWayBackToTheRouteItLeft) {
  // Captures nothing, so it converts to the plain function pointer that `ChoiceRun` takes. The 4
  // is the number of the connector the route runs over.
  auto routes = [](CNetwork& net, ChoiceNetwork& n) {
    auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(1);
    decision->link.Set(n.link1);
    decision->pos = 10.0;
    decision->AddRoute(n.link2, 80.0, 1.0, {4});
    net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  };
  ChoiceRun run(routes);
  CVehicleRouteStatic* route =
      run.network->GetManager<CVehicleRoutingDecisionStatic>().GetNoThrow(1)->routes.front().get();
  // Comes from the route's own sim data and is not created here, so the test does not free it.
  TStreckenfolge* sequence = route->GetSimDataAs<simdata::CVehicleRouteSimData>()->GetLinkSequence();
  ASSERT_NE(sequence, nullptr);
  TFahrzeug* v = run.addVehicle(4.5);
  TSimFahrzeug& r = *v->simVehicle;
  // These three together put the vehicle on the static route, as if it had passed that decision at
  // 10 m.
  r.routeObject = CNetObjectRef(route);
  r.route = sequence;
  r.routeEnd = 80.0;
  run.choose(*v, *run.lots.toA);
  ASSERT_EQ(r.reservedParkingSpace, 9);
  ASSERT_NE(r.routeContinuation, nullptr);
  EXPECT_EQ(r.routeContinuation->resumeAt, sequence->next) << "connector 4 of the static route";
  EXPECT_EQ(r.routeContinuation->routeObject, CNetObjectRef(route));

  // Its front at 259 m puts its rear at 254.5 m: it stands beside space 9 (254 to 260 m) and clear
  // of space 8, which ends at 254 m.
  TFahrzeug* standing = run.addVehicle(4.5, 2, 259.0, 0.0);
  ASSERT_FALSE(IsParkingSpaceAccessible(v, *run.lots.a, 9, false));
  RechooseParkingSpaces();
  EXPECT_EQ(r.reservedParkingSpace, 8);
  EXPECT_NEAR(r.routeEnd, 0.1, 1e-9) << "back into connector 4";
  ASSERT_NE(r.routeContinuation, nullptr);
  // Records are chained through `next`. A second choice that added one instead of replacing it
  // would make the vehicle resume the route to its first space.
  EXPECT_EQ(r.routeContinuation->next, nullptr) << "the record took the place of the old one";
  EXPECT_EQ(r.routeContinuation->resumeAt, sequence->next);
  EXPECT_DOUBLE_EQ(r.routeContinuation->routeEnd, 80.0);
  EXPECT_EQ(r.routeContinuation->routeObject, CNetObjectRef(route));
  standing->simVehicle->speed = 1.0;
}

TEST(ParkingSpaceChoice, ABrokenOldRouteIgnoresTheDecision) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  zolvan::testing::WarningCapture warnings;
  ChoiceRun run;
  // Link 1 is followed directly by link 2, with no connector between them, so there is no
  // connector for a way back to lead into.
  TStreckenfolge* old = CreateLinkSequence({run.lots.link1, run.lots.link2});
  TFahrzeug* v = run.addVehicle(4.5);
  v->simVehicle->route = old;
  v->simVehicle->routeEnd = 50.0;
  run.choose(*v, *run.lots.toA);
  EXPECT_EQ(v->simVehicle->reservedParkingSpace, -1);
  // The vehicle goes on along its old route, the very same sequence and not a copy.
  EXPECT_EQ(v->simVehicle->route, old);
  for (TFahrzeug* occupant : run.occupants(run.lots.a)) EXPECT_EQ(occupant, nullptr) << "no space stays reserved";
  ASSERT_EQ(zolvan::testing::WarningCapture::Lines().size(), 1u);
  // Looks for the German wording, which is why the texts are switched above.
  EXPECT_NE(zolvan::testing::WarningCapture::Lines().front().find("ignoriert die Parkplatz-Entscheidung (Route "),
            std::string::npos);
  // Cleared before the sequence is freed, so that the vehicle holds no pointer to it when the run
  // is taken down.
  v->simVehicle->route = nullptr;
  FreigebenStreckenfolge(old);
}

// A vehicle on lane 2 beside its lot on lane 1, its next route element the
// lot's: a wanted change to the right goes on only towards its own space.
TEST(ParkingSpaceChoice, BesideItsLotAVehicleChangesOnlyTowardsItsOwnSpace) {
  struct Row {
    const char* why;
    int space;
    bool accepted;
  } rows[] = {
      {"its own space ahead on the target lane", 9, true},
      {"another space of its lot", 8, false},
  };
  CDrivingBehavior behavior;
  behavior.CarFollowingModelType = CarFollowingModelTypeW99;
  testing::setW99Example(behavior);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ChoiceRun run;
    // On lane 2 within the length of lot A (200 to 260 m), one lane away from its spaces.
    TFahrzeug* v = run.addVehicle(4.5, 2, 230.0, 5.0);
    run.choose(*v, *run.lots.toA);
    ASSERT_EQ(v->simVehicle->reservedParkingSpace, 9);
    v->simVehicle->desiredSpeed = 5.0;
    // Declared before the two lists so that it outlives them; their nodes belong to it.
    NeighbourNodePool pool;
    Vordermaenner leaders(pool);
    Vordermaenner followers(pool);
    // Each space has a marker that can stand in a neighbour list like a vehicle. As leader on the
    // target lane it tells the lane change which space lies ahead, and it is all that differs
    // between the rows.
    leaders.Append(simdata::GetParkingLotSimData(*run.lots.a)->spaceMarkers[row.space], 0.0);
    Relation own;
    InitRelation(own);
    LaneChangeInputs in;
    in.targetLeaders = &leaders;
    // No followers, and the lane end is 1000 m away, so neither decides the outcome.
    in.targetFollowers = &followers;
    in.relation = &own;
    in.wanted = true;
    in.laneEndDistance = 1000.0;
    TaskSpecificData task;
    int32_t prepared = 0;
    double demanded = 0.0;
    EXPECT_EQ(FzWechseltSpur(*v, in, kLaneChangeWishRight, behavior, prepared, demanded, task), row.accepted);
  }
}

// The marks are kept by link number. A link not in the map gets 2, a 2 becomes 3, and 1 and 3
// stay. The result is true if the link already had 2 or 3, so a mark of 1 does not count as a
// visit.
TEST(ParkingSpaceChoice, MarkLinkVisit) {
  CLink link;
  link.no = 7;
  struct Row {
    const char* why;
    std::map<uint32_t, int32_t> before;
    bool result;
    int32_t after;
  } rows[] = {
      {"a new link gets mark 2", {}, false, 2},
      {"a link visited before gets 3", {{7, 2}}, true, 3},
      {"a link marked 3 keeps it", {{7, 3}}, true, 3},
      {"a link marked 1 keeps it", {{7, 1}}, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::map<uint32_t, int32_t> marks = row.before;
    EXPECT_EQ(MarkLinkVisit(link, marks), row.result);
    EXPECT_EQ(marks.at(7), row.after);
  }
}

// A vehicle with trip data passes a decision that the assignment placed in
// front of lot A: it reserves a run there when A (or a lot of A's group) is
// its destination.
TEST(ParkingSpaceChoice, TheAssignmentsDecisionReservesForTripChainVehicles) {
  // The destination alone is not enough: the vehicle must carry trip data too. The last row has
  // destination A but no trip data, and reserves nothing.
  struct Row {
    const char* why;
    bool tripData;
    CParkingLot* ChoiceNetwork::*destination;
    bool sameGroup;
    bool reserves;
  } rows[] = {
      {"destination A", true, &ChoiceNetwork::a, false, true},
      {"destination B of A's group", true, &ChoiceNetwork::b, true, true},
      {"destination B elsewhere", true, &ChoiceNetwork::b, false, false},
      {"no trip data", false, &ChoiceNetwork::a, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ChoiceRun run;
    // Puts both lots into one group, so that a vehicle bound for B may park in A.
    if (row.sameGroup) run.lots.a->group = run.lots.b->group = 3;
    std::vector<TFahrzeug*> markers;
    simdata::CVehicleInternalRoutingDecisionRealParkingSpace decision(*run.lots.link1, kDecisionAtM, markers, 1);
    TStreckenfolge* sequence = CreateLinkSequence({run.lots.link1});
    // Computed before the sequence is handed to the decision as its route to the lot.
    BerechneStreckenfolge(sequence, true);
    decision.AddRoute(*run.lots.a, sequence);
    // Left empty: whether the vehicle points to a chain is what separates the rows, not what is in
    // it.
    demand::TFahrtkette chain;
    TFahrzeug* v = run.addVehicle(4.5);
    if (row.tripData) v->tripData = &chain;
    v->simVehicle->parkingDestination = run.lots.*row.destination;
    HandleParkingSpaceDecision(decision, *v);
    EXPECT_EQ(v->simVehicle->reservedParkingSpace, row.reserves ? 9 : -1);
    if (row.reserves) {
      // In the group row the destination was B, so the reservation also changes it to the lot
      // chosen.
      EXPECT_EQ(v->simVehicle->parkingDestination, run.lots.a);
      EXPECT_EQ(v->simVehicle->routeObject.GetTypeNumber(), 14002);
      EXPECT_EQ(run.occupants(run.lots.a)[9], v);
    }
    // `chain` is declared after `run` and is destroyed before it, so the vehicle must not point to
    // it any longer.
    v->tripData = nullptr;
  }
}

}  // namespace
}  // namespace zolvan::kernel
