/*
 * Checks the kernel's route functions on a hand-built network of two links and a connector:
 * finding the route element that covers a link position, measuring along a route, copying, joining
 * and cutting link sequences, and keeping lists of link numbers. One fixture owns the network and,
 * where a test sets it, a route over it; a second adds a static routing decision with its run-time
 * record. The recorded assertion lines and the kernel's greatest lane change distance live outside
 * the fixtures, so code that touches them has to clear or restore them.
 */
#include "simdata/route_positions.h"

#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/route_length.h"
#include "kernel/routes/route_operations.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/routing_decision_sim_data_handler.h"
#include "tests/kernel/car_following_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::kernel {
namespace {

// Link A (80 m), connector C (15 m) leaving A at `leave` and arriving on
// link B (200 m) at `arrive`.
struct RouteNetwork {
  RouteNetwork(double leave, double arrive) {
    a = add(1, 80.0);
    b = add(2, 200.0);
    c = add(3, 15.0);
    c->isConn = true;
    c->fromLink.Set(a);
    c->fromLane = 1;
    c->fromPos = leave;
    c->toLink.Set(b);
    c->toLane = 1;
    c->toPos = arrive;
  }
  // Runs before the network member is destroyed, so the elements go while the links they point to
  // still exist. In tests that set no route it passes null.
  ~RouteNetwork() { FreigebenStreckenfolge(route); }
  CLink* add(uint32_t number, double length) {
    auto link = network.GetLinkManager().New(number);
    link->polyline.points = {CWorldPoint(0.0, number * 10.0), CWorldPoint(length, number * 10.0)};
    link->AddLane(3.5);
    CLink* raw = link.get();
    network.GetLinkManager().Insert(std::move(link));
    return raw;
  }
  // Counts from 0 and does not look for the end, so index must be below the number of elements.
  TStreckenfolge* element(int index) const {
    TStreckenfolge* e = route;
    while (index-- > 0) e = e->next;
    return e;
  }
  CNetwork network;
  CLink *a, *b, *c;
  TStreckenfolge* route = nullptr;
};

// The route uses A up to 50 m, then C, then B from 10 m to the end passed in, 70 m. An element
// followed by a connector ends where that connector leaves, so A gives 50 and not 70; the last
// element takes the passed end.
TEST(RoutePositionsTest, FindsTheElementThatCoversALinkPosition) {
  RouteNetwork net(50.0, 10.0);
  net.route = CreateLinkSequence({net.a, net.c, net.b});
  EXPECT_DOUBLE_EQ(von_x_naechste_verbindung(net.route, 70.0), 50.0);
  EXPECT_DOUBLE_EQ(nach_x_naechste_verbindung(net.route), 0.0);
  EXPECT_DOUBLE_EQ(nach_x_naechste_verbindung(net.element(1)), 10.0);
  EXPECT_DOUBLE_EQ(von_x_naechste_verbindung(net.element(2), 70.0), 70.0);

  struct Row {
    const char* why;
    const CLink* link;
    double x;
    int element;  // -1: not on the route
  };
  // B is 200 m long, but the route covers it only between 10 and 70 m, so 5 and 80 both miss. The
  // arrival position itself is left out.
  const Row rows[] = {
      {"on A before the connector leaves", net.a, 30.0, 0},
      {"on A beyond the connector's start", net.a, 60.0, -1},
      {"on the connector", net.c, 7.0, 1},
      {"on B between arrival and route end", net.b, 40.0, 2},
      {"on B before the connector arrives", net.b, 5.0, -1},
      {"exactly at B's entry is not covered", net.b, 10.0, -1},
      {"on B beyond the route end", net.b, 80.0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TStreckenfolge* found = nullptr;
    const bool covered = str_pos_auf_route(r.link, r.x, 0.0, net.route, 70.0, found);
    EXPECT_EQ(covered, r.element >= 0);
    EXPECT_EQ(found, r.element >= 0 ? net.element(r.element) : nullptr);
  }
}

TEST(RoutePositionsTest, RoutePassingALinkTwiceFindsThePassThatCoversThePosition) {
  // A, C (leaves A at 50, arrives on A at 10? no: a loop back onto A) is built
  // as A -> C -> A with C arriving on A at 60 m.
  RouteNetwork net(50.0, 60.0);
  // The connector now arrives on A itself, so the route covers A up to 50 m and again from 60 m
  // on.
  net.c->toLink.Set(net.a);
  net.route = CreateLinkSequence({net.a, net.c, net.a});
  TStreckenfolge* found = nullptr;
  ASSERT_TRUE(str_pos_auf_route(net.a, 30.0, 0.0, net.route, 75.0, found));
  EXPECT_EQ(found, net.element(0));
  ASSERT_TRUE(str_pos_auf_route(net.a, 70.0, 0.0, net.route, 75.0, found));
  EXPECT_EQ(found, net.element(2));
  // The range 55 to 65 m starts beyond the first pass, which ends at 50 m, and reaches over the
  // start of the second at 60 m, hence the third element.
  EXPECT_EQ(find_route_element_in_range(1, 55.0, 65.0, 0.0, net.route), net.element(2));
}

// At namespace scope because the handler that fills it is a lambda without captures.
std::vector<int> gRouteAssertLines;

// Collects the lines of the kernel's internal assertions while in scope.
class RouteAssertions {
 public:
  // Keeps the handler it replaces for the destructor to put back, and drops lines left by an
  // earlier scope.
  RouteAssertions()
      : previous_(setKernelReportHandler(
            {nullptr, [](const char*, int line, const char*, const char*) { gRouteAssertLines.push_back(line); }})) {
    gRouteAssertLines.clear();
  }
  ~RouteAssertions() { setKernelReportHandler(previous_); }

 private:
  KernelReportHandler previous_;
};

// The route network with a static routing decision on A at 20 m whose route
// leads over C to B at 70 m; the route's link sequence as a run gives it.
struct StaticRouteNetwork : RouteNetwork {
  static constexpr double kDecisionAtM = 20.0;
  static constexpr double kDestinationM = 70.0;
  // When the body runs, the base has built the links and the record already holds its own sequence
  // A, C, B. The base's route stays null.
  StaticRouteNetwork() : RouteNetwork(50.0, 10.0) {
    auto owned = network.GetManager<CVehicleRoutingDecisionStatic>().New(1);
    decision = owned.get();
    decision->link.Set(a);
    decision->pos = kDecisionAtM;
    staticRoute = &decision->AddRoute(b, kDestinationM, 1.0, {c->GetNo()});
    network.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(owned));
    staticRoute->SetSimData(&record);
  }
  // The record is destroyed before the base's network, which owns the route object; without this
  // line the route would be left pointing at a dead record.
  ~StaticRouteNetwork() { staticRoute->SetSimData(nullptr); }
  TStreckenfolge* sequenceElement(int index) const {
    TStreckenfolge* e = record.GetLinkSequence();
    while (index-- > 0) e = e->next;
    return e;
  }
  CVehicleRoutingDecisionStatic* decision = nullptr;
  CVehicleRouteStatic* staticRoute = nullptr;
  simdata::CVehicleRouteSimData record{CreateLinkSequence({a, c, b})};
};

// Start and end are not passed in but come from the decision (20 m on A) and the destination (70 m
// on B). So 10 m on A misses although the sequence begins with A.
TEST(RoutePositionsTest, RouteObjectFormSearchesAStaticRouteFromItsDecisionToItsDestination) {
  StaticRouteNetwork net;
  RouteAssertions assertions;
  EXPECT_EQ(CNetObjectRef(net.staticRoute).GetTypeNumber(), 11130);
  struct Row {
    const char* why;
    const CLink* link;
    double x;
    int element;  // -1: not on the route
  };
  const Row rows[] = {
      {"on A upstream of the decision", net.a, 10.0, -1},
      {"on A between the decision and the connector", net.a, 30.0, 0},
      {"on B before the destination", net.b, 40.0, 2},
      {"on B beyond the destination", net.b, 80.0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TStreckenfolge* found = nullptr;
    EXPECT_EQ(str_pos_auf_route(r.link, r.x, CNetObjectRef(net.staticRoute), found), r.element >= 0);
    EXPECT_EQ(found, r.element >= 0 ? net.sequenceElement(r.element) : nullptr);
  }
  // A position off the route is an ordinary answer; the two calls below, which have no usable
  // route, raise two assertions between them.
  EXPECT_TRUE(gRouteAssertLines.empty());

  // A reference to no route, and a route without its run-time link sequence.
  TStreckenfolge* found = nullptr;
  EXPECT_FALSE(str_pos_auf_route(net.a, 30.0, CNetObjectRef(net.a), found));
  EXPECT_EQ(found, nullptr);
  net.staticRoute->SetSimData(nullptr);
  EXPECT_FALSE(str_pos_auf_route(net.a, 30.0, CNetObjectRef(net.staticRoute), found));
  EXPECT_EQ(gRouteAssertLines.size(), 2u);
}

// The continuations form a stack with top in front of older. In the third row top names a link
// while older still names the static route, and the answer is null: the search does not go on to
// older entries.
TEST(RoutePositionsTest, OriginalStaticRouteIsTheOneTheVehicleLeftLast) {
  StaticRouteNetwork net;
  RouteAssertions assertions;
  testing::TestVehicle vehicle;
  RouteContinuation older{nullptr, 0.0, CNetObjectRef(net.staticRoute), nullptr};
  RouteContinuation top{nullptr, 0.0, CNetObjectRef(net.staticRoute), &older};
  struct Row {
    const char* why;
    RouteContinuation* continuation;
    CNetObjectRef topRoute;
    const CLink* link;
    double x;
    int element;  // -1: none
  };
  const Row rows[] = {
      {"the static route left last covers the position", &top, CNetObjectRef(net.staticRoute), net.b, 40.0, 2},
      {"it does not cover the position", &top, CNetObjectRef(net.staticRoute), net.a, 10.0, -1},
      {"the route left last is no static route", &top, CNetObjectRef(net.a), net.b, 40.0, -1},
      {"the vehicle left no route", nullptr, CNetObjectRef(), net.b, 40.0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    top.routeObject = r.topRoute;
    vehicle.record.routeContinuation = r.continuation;
    EXPECT_EQ(FindOnOriginalStaticRoute(vehicle.element, r.link, r.x),
              r.element >= 0 ? net.sequenceElement(r.element) : nullptr);
  }
  // top and older are destroyed before vehicle, so the record lets go of them first.
  vehicle.record.routeContinuation = nullptr;
  // A reference to something other than a static route gives null without an assertion here,
  // whereas str_pos_auf_route reports one.
  EXPECT_TRUE(gRouteAssertLines.empty());
}

// On a single link the length is the difference of the positions, 350 - 100 = 250, and is not cut
// to B's 200 m.
TEST(RouteLengthTest, MeasuresAlongLinksAndConnectors) {
  RouteNetwork net(80.0, 5.0);
  TStreckenfolge* single = CreateLinkSequence({net.b});
  EXPECT_DOUBLE_EQ(CalculateRouteLength(single, 100.0, 350.0), 250.0);
  FreigebenStreckenfolge(single);
  EXPECT_DOUBLE_EQ(CalculateRouteLength(nullptr, 100.0, 350.0), 0.0);

  net.route = CreateLinkSequence({net.a, net.c, net.b});
  // (80 - 20) + 15 + (105 - 5)
  EXPECT_DOUBLE_EQ(CalculateRouteLength(net.route, 20.0, 105.0), 175.0);

  double toX = 0.0;
  double fromX = 0.0;
  // At 10 m along the connector, (80 - 20) + 10 = 70 lie behind and (15 - 10) + (105 - 5) = 105
  // ahead, together the 175 of the whole route.
  EXPECT_TRUE(CalculateRouteLength2(net.route, 20.0, 105.0, net.element(1), 10.0, toX, fromX));
  EXPECT_DOUBLE_EQ(toX, 70.0);
  EXPECT_DOUBLE_EQ(fromX, 105.0);

  // An element for link B that is not part of this route: the search goes by the element, not by
  // its link, and a miss sets both lengths to -1.
  TStreckenfolge* elsewhere = CreateLinkSequence({net.b});
  EXPECT_FALSE(CalculateRouteLength2(net.route, 20.0, 105.0, elsewhere, 10.0, toX, fromX));
  EXPECT_DOUBLE_EQ(toX, -1.0);
  EXPECT_DOUBLE_EQ(fromX, -1.0);
  FreigebenStreckenfolge(elsewhere);
}

TEST(LinkSequenceTest, CopyAppendAndNumberLists) {
  RouteNetwork net(50.0, 10.0);
  net.route = CreateLinkSequence({net.a, net.c});
  // The copy must carry this value over in lane data of its own, so that changing one sequence
  // leaves the other alone.
  net.route->laneInfo[1] = {42, 7};
  TStreckenfolge* copy = nullptr;
  ASSERT_TRUE(CopyLinkSequence(net.route, copy));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->laneInfo[1].distance, 42);
  EXPECT_NE(copy->laneInfo, net.route->laneInfo);
  EXPECT_EQ(copy->next->link, net.c);

  TStreckenfolge* tail = CreateLinkSequence({net.c, net.b});
  // Both sequences hold C where they meet. The elements pass to copy and tail becomes null, so one
  // sequence is left to free.
  LinkSequence_AppendSequence(copy, tail);
  EXPECT_EQ(tail, nullptr);
  EXPECT_EQ(copy->next->link, net.c);
  EXPECT_EQ(copy->next->next->link, net.b);  // the duplicate connector element was dropped
  EXPECT_EQ(LinkSequence_LastLink(copy), net.b);
  EXPECT_TRUE(LinkSequence_CutAfter(copy, net.c));
  EXPECT_EQ(LinkSequence_LastLink(copy), net.c);
  FreigebenStreckenfolge(copy);

  TListeLinks* numbers = nullptr;
  // New numbers go in front, so 9 ends up as the head. The second 4 is refused and the list stays
  // at two entries.
  EXPECT_TRUE(LinkList_AddNumber(numbers, 4));
  EXPECT_TRUE(LinkList_AddNumber(numbers, 9));
  EXPECT_FALSE(LinkList_AddNumber(numbers, 4));
  EXPECT_EQ(numbers->number, 9);
  EXPECT_EQ(numbers->next->next, nullptr);
  EXPECT_TRUE(LinkList_HasNumber(numbers, 4));
  LinkList_FreeAll(numbers);
  EXPECT_EQ(numbers, nullptr);
}

TEST(LinkSequenceTest, NumberListsAgainstAssignmentEdges) {
  RouteNetwork net(50.0, 10.0);
  TLink edge;
  edge.segments = {{net.a, 20.0, 50.0}, {net.c, 0.0, 10.0}, {net.b, 0.0, 30.0}};
  // Appends, so the list keeps the given order, which the comparison depends on. No numbers give a
  // null list; the caller frees the result.
  const auto listOf = [](std::vector<int32_t> numbers) {
    TListeLinks* list = nullptr;
    for (int32_t n : numbers) LinkList_AppendNumber(list, n);
    return list;
  };
  const int32_t a = static_cast<int32_t>(net.a->GetNo());
  const int32_t b = static_cast<int32_t>(net.b->GetNo());
  const int32_t c = static_cast<int32_t>(net.c->GetNo());
  struct Row {
    const char* why;
    std::vector<int32_t> numbers;
    bool equal;
  };
  const Row rows[] = {
      {"the edge's links in order", {a, c, b}, true},
      {"one link short", {a, c}, false},
      {"one link more", {a, c, b, a}, false},
      {"another order", {a, b, c}, false},
      {"empty list", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TListeLinks* list = listOf(row.numbers);
    EXPECT_EQ(LinkList_EqualsEdgeLinks(list, edge), row.equal);
    LinkList_FreeAll(list);
  }

  // Both ends of A's segment, 20 and 50 m, count, unlike the arrival position in
  // str_pos_auf_route.
  EXPECT_TRUE(LinkList_EdgeHoldsPosition(edge, a, 50.0)) << "the end counts";
  EXPECT_TRUE(LinkList_EdgeHoldsPosition(edge, a, 20.0)) << "the start counts";
  EXPECT_FALSE(LinkList_EdgeHoldsPosition(edge, a, 19.9));
  EXPECT_FALSE(LinkList_EdgeHoldsPosition(edge, b, 31.0));

  // Sorted by the number as key; equal keys keep the order they came in.
  TListeLinks* sorted = nullptr;
  // The key is the tens digit, so 30 and 31 are equal, as are 10 and 11; the one inserted later
  // must stay behind.
  const auto key = [](const TListeLinks& e) { return static_cast<uint64_t>(e.number / 10); };
  for (int32_t n : {30, 10, 31, 20, 11}) LinkList_InsertSorted(sorted, ListeLinksCreate(n), key);
  std::vector<int32_t> order;
  for (const TListeLinks* e = sorted; e; e = e->next) order.push_back(e->number);
  EXPECT_EQ(order, (std::vector<int32_t>{10, 11, 20, 30, 31}));
  LinkList_FreeAll(sorted);
}

TEST(LinkSequenceTest, MaxLaneChangeDistanceOverConnectors) {
  RouteNetwork net(50.0, 10.0);
  net.a->AddLane(3.5);
  net.a->AddLane(3.5);  // A has 3 lanes; the connector leaves from lane 1
  net.c->lnChgDist = 150.0;
  net.c->lnChgDistIsPerLn = true;
  // 2 x 150 m, since the distance counts per lane. The call also stores the result kernel-wide,
  // which the next line reads back.
  EXPECT_DOUBLE_EQ(ComputeMaxLaneChangeDistance(net.network), 300.0);  // two lanes to its left
  EXPECT_DOUBLE_EQ(GetMaxLaneChangeDistance(), 300.0);
  // The stored value outlives the test; without this, later tests in the same process would work
  // with 300 m.
  SetMaxLaneChangeDistance(kDefaultMaxLaneChangeDistance);
}

}  // namespace
}  // namespace zolvan::kernel
