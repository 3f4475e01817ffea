/*
 * Tests the steps that turn assigned paths into static routing decisions, on a small network built
 * in memory. Vehicle types are parted into classes, each class is found or made in the network,
 * and origin lots then get one decision per class with a route for each open path. The steps are
 * tested alone first, and the last test runs them together through createRouteDecisions. The path
 * data comes from plain structs, so a test can write down closures, volumes and links directly
 * without running an assignment. Each test builds its own Fixture, so no state passes between
 * tests.
 */
#include "assignment/static_routing_decisions.h"

#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// The smallest path set the operations read, in place of the assignment's.
namespace standin_static {

struct Interval {
  double volume = 0.0;
};
// The tests brace-initialise this struct in member order: closures, volume records, end link, link
// sequence. A new order of members would have to be carried into those initialisers.
struct Path {
  std::set<uint32_t> closedForSets;
  std::vector<Interval> intervals;
  CLink* end = nullptr;
  std::vector<uint32_t> links;
};
// The code under test sees only these structs, so it has to reach this and the other free
// functions here through argument-dependent lookup; they must stay in the namespace of the
// structs. Set number 0 is never closed: with closedForSets {1}, set 1 gives true, sets 2 and 0
// give false.
bool IsPathClosedForVehicleType(const Path& path, uint32_t setNumber) {
  return setNumber != 0 && path.closedForSets.count(setNumber) != 0;
}
CLink* PathDestinationLink(const Path& path) { return path.end; }
std::vector<uint32_t> PathLinkSequence(const Path& path) { return path.links; }

struct Destination {
  // Borrowed from the network, which must outlive the path set.
  CParkingLot* lot = nullptr;
  std::vector<Path> paths;
};
const std::vector<Path>& PathsOf(const Destination& entry) { return entry.paths; }

struct PathSet {
  std::vector<Destination> destinations;
};

}  // namespace standin_static

namespace zolvan::assignment {
namespace {

// Vehicle types 100, 200, 300; links 1 to 3; matrix demands whose
// compositions are given per test.
struct Fixture {
  // Owns all inserted objects, so raw pointers to them are valid only as long as the Fixture
  // lives.
  CNetworkBase net;
  Fixture() {
    for (uint32_t number : {100u, 200u, 300u}) {
      auto type = net.GetVehicleTypeManager().New(number);
      net.InsertObject(std::move(type), "");
    }
    for (uint32_t number : {1u, 2u, 3u}) {
      auto link = net.GetLinkManager().New(number);
      // Link n runs straight along y = 10n and is 200 long, which leaves room for the lots in the
      // tests; the farthest one reaches from 100 to 130.
      link->polyline.points = {{0, 10.0 * number, 0}, {200, 10.0 * number, 0}};
      link->AddLane(3.5);
      net.InsertObject(std::move(link), "");
    }
  }
  // Composition and demand share the number, so each call needs one that is still free in this
  // network. Flows count only relative to each other: 1 and 2 describe the same mix as 2 and 4.
  void addDemand(uint32_t number, const std::map<uint32_t, double>& flows) {
    auto composition = net.GetManager<CVehicleComposition>().New(number);
    for (const auto& [type, flow] : flows)
      composition->AddRelFlow(net.GetVehicleTypeManager().GetNoThrow(type), nullptr, flow);
    // Taken before the move, because the demand must point at the object that the network owns
    // from then on.
    CVehicleComposition* raw = composition.get();
    net.InsertObject(std::move(composition), "");
    auto demand = net.GetManager<CDynAssignDemand>().New(number);
    demand->vehComp.Set(raw);
    net.InsertObject(std::move(demand), "");
  }
  // The lot gets no zone here. A test that needs it to count as an origin sets the zone
  // afterwards.
  CParkingLot* addLot(uint32_t number, uint32_t link, double pos, double length) {
    auto lot = net.GetManager<CParkingLot>().New(number);
    lot->link.Set(&net.GetLinkManager().Get(link));
    lot->pos = pos;
    lot->length = length;
    CParkingLot* raw = lot.get();
    net.InsertObject(std::move(lot), "");
    return raw;
  }
};

// Two types go together when their flows keep one ratio over the demands that hold either of them:
// 1:2 and 2:4 give 0.5 twice, while 1:2 and 1:3 give 0.5 and 0.33 and part them. A demand with
// only one of the two breaks the ratio as well.
TEST(StaticRoutingDecisions, TypesShareAClassOnlyWithOneDemandRatio) {
  using Demands = std::vector<std::map<uint32_t, double>>;
  using Classes = std::vector<std::vector<uint32_t>>;
  struct Row {
    const char* why;
    // One map per matrix demand, from vehicle type number to relative flow.
    Demands demands;
    bool tripChains;
    Classes classes;
    // Cost weights of type 200 when it leaves a lot and at a dynamic decision.
    double departureCost200 = 0.0;
    double decisionCost200 = 0.0;
  };
  const Row rows[] = {
      {"a constant 1:2 ratio makes one class", {{{100, 1}, {200, 2}}, {{100, 2}, {200, 4}}}, false, {{100, 200}}},
      {"ratios 1:2 and 1:3 make a class each", {{{100, 1}, {200, 2}}, {{100, 1}, {200, 3}}}, false, {{100}, {200}}},
      {"only one type in every demand that has either", {{{100, 1}}, {{100, 5}, {300, 1}}}, false, {{100}, {300}}},
      {"a mixture of both and one only differs", {{{100, 1}, {200, 2}}, {{100, 1}}}, false, {{100}, {200}}},
      {"a demand without either is ignored", {{{100, 1}, {200, 2}}, {{300, 4}}}, false, {{100, 200}, {300}}},
      {"a type without demand gets no class", {{{200, 1}}}, false, {{200}}},
      {"with trip chains every type is used and none shares", {}, true, {{100}, {200}, {300}}},
      {"other weights for leaving a lot part a constant ratio",
       {{{100, 1}, {200, 2}}}, false, {{100}, {200}}, -0.5, 0.0},
      {"other weights at a dynamic decision do not", {{{100, 1}, {200, 2}}}, false, {{100, 200}}, 0.0, -0.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A new network per row, because demands and weights of an earlier row would change the ratios
    // of the next.
    Fixture f;
    uint32_t number = 1;
    for (const auto& flows : r.demands) f.addDemand(number++, flows);
    f.net.GetDynamicAssignment().useTripChains = r.tripChains;
    CVehicleType& type200 = *f.net.GetVehicleTypeManager().GetNoThrow(200);
    // Type 100 keeps its initial weights, so a row that expects {100, 200} relies on them matching
    // the zeros set here for leaving a lot.
    type200.SetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot, r.departureCost200, 0, 0, 0, 0);
    type200.SetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision, r.decisionCost200, 0, 0, 0, 0);
    EXPECT_EQ(VehicleClassMembers(f.net, {1, {100, 200, 300}}), r.classes);
  }
}

TEST(StaticRoutingDecisions, AClassOfExactlyTheTypesIsFoundOrMade) {
  Fixture f;
  auto existing = f.net.GetVehicleClassManager().New(4);
  // A superset of {100, 200}, so it must not be accepted for that request, and the new class gets
  // the next number, 5. The order differs from the last request below, which must find this class
  // all the same.
  existing->vehTypes = {200, 100, 300};
  f.net.InsertObject(std::move(existing), "");
  CVehicleClass* made = FindOrCreateVehicleClass(f.net, {100, 200});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetNo(), 5u);
  EXPECT_EQ(made->name, "VehTypes 100+200");
  EXPECT_EQ(FindOrCreateVehicleClass(f.net, {200, 100}), made);
  EXPECT_EQ(FindOrCreateVehicleClass(f.net, {100, 200, 300}), f.net.GetVehicleClassManager().GetNoThrow(4));
}

TEST(StaticRoutingDecisions, OneDecisionPerLotWithARoutePerOpenPath) {
  Fixture f;
  CVehicleClass* vehicleClass = FindOrCreateVehicleClass(f.net, {100});
  ASSERT_NE(vehicleClass, nullptr);
  // Positions 25 and 0.4 lie on either side of the 1 m limit. The decision goes to the smaller of
  // 1 m and the lot's position, hence 1.0 for lot 1 and 0.4 for lot 2.
  CParkingLot* origin = f.addLot(1, 1, 25.0, 10.0);
  CParkingLot* near = f.addLot(2, 1, 0.4, 10.0);
  // Routes end at the middle of this lot: 100 + 30 / 2 = 115.
  CParkingLot* target = f.addLot(3, 3, 100.0, 30.0);
  standin_static::Path open{{}, {{12.0}, {0.0}}, &f.net.GetLinkManager().Get(3), {2}};
  // Closed for set 1, the set number passed to createOneDecisionAndRoutes below. Under another
  // number this path would count as open.
  standin_static::Path closed{{1}, {{7.0}}, &f.net.GetLinkManager().Get(3), {2}};
  standin_static::Path shortRecords{{}, {{5.0}}, &f.net.GetLinkManager().Get(3), {2}};

  // Filled before any decision is made, because the route flows are read back by interval number.
  // The starts 0 and 600 match the two pairs below.
  ASSERT_TRUE(f.net.GetTimeIntervalSetManager()
                  .GetOrInsert(TimeIntervalSetNoVehicleRouteStatic)
                  .CreateTimeIntervalsFromVector({0, 600}));
  const std::vector<std::pair<int32_t, int32_t>> pairs = {{0, 600}, {600, 1200}};

  EXPECT_EQ(PathVolumeVector(open, 2), (std::vector<double>{12.0, 0.0}));
  // A path may hold fewer records than there are intervals; the rest is filled with zeros.
  EXPECT_EQ(PathVolumeVector(shortRecords, 3), (std::vector<double>{5.0, 0.0, 0.0}));

  struct Row {
    const char* why;
    CParkingLot* lot;
    std::vector<standin_static::Path> paths;
    std::size_t routes;
    double position;
  };
  const Row rows[] = {
      {"open paths become routes, closed ones are left out", origin, {open, closed, shortRecords}, 2, 1.0},
      {"a lot before 1 m puts the decision at its position", near, {open}, 1, 0.4},
      {"a lot whose paths are all closed gets no decision", origin, {closed}, 0, 0.0},
  };
  // The network is kept across the rows and still holds earlier decisions, so the checks look only
  // at those returned in the row's own vector.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    standin_static::PathSet paths{{{target, r.paths}}};
    std::vector<CVehicleRoutingDecisionStatic*> decisions;
    // True also when no decision comes out, as in the third row: a lot with all paths closed is
    // not a failure.
    ASSERT_TRUE(createOneDecisionAndRoutes(f.net, 1, *r.lot, &paths, *vehicleClass, pairs, decisions));
    ASSERT_EQ(decisions.size(), r.routes ? 1u : 0u);
    if (!r.routes) continue;
    const CVehicleRoutingDecisionStatic& decision = *decisions[0];
    EXPECT_EQ(decision.name, "Parking Lot " + std::to_string(r.lot->GetNo()));
    EXPECT_EQ(decision.GetLink(), r.lot->GetLink());
    EXPECT_DOUBLE_EQ(decision.GetPosition(), r.position);
    EXPECT_FALSE(decision.allVehTypes);
    EXPECT_EQ(decision.vehClasses, std::vector<uint32_t>{vehicleClass->GetNo()});
    ASSERT_EQ(decision.routes.size(), r.routes);
    for (std::size_t k = 0; k < r.routes; ++k) {
      // The numbers have no gap for closed paths: in the first row the third path becomes route 2.
      EXPECT_EQ(decision.routes[k]->GetNo(), k + 1);
      EXPECT_EQ(decision.routes[k]->GetDestinationLink(), &f.net.GetLinkManager().Get(3));
      EXPECT_DOUBLE_EQ(decision.routes[k]->GetDestinationPosition(), 115.0);
      EXPECT_EQ(decision.routes[k]->linkSeq, std::vector<uint32_t>{2});
    }
    // In the first row the two routes carry 12 and 5 in interval 1, so a share would be 12 / 17,
    // about 0.71.
    EXPECT_DOUBLE_EQ(decision.routes[0]->relFlow, 12.0);
    // The raw path volumes per interval, not shares.
    EXPECT_DOUBLE_EQ(decision.routes[0]->GetRelativeFlow(1), 12.0);
    EXPECT_DOUBLE_EQ(decision.routes[0]->GetRelativeFlow(2), 0.0);
  }
}

// Four lots and three type sets give just two decisions, at lot 1 for sets 1 and 2. Lot 2 has its
// only path closed for both sets, lot 3 has an open path but no zone, and lot 4 has a zone but no
// path set.
TEST(StaticRoutingDecisions, EveryClassGetsADecisionAtEveryOriginLotWithOpenPaths) {
  Fixture f;
  // No demands are added. With trip chains the types count as used without them, so there are
  // still classes to make.
  f.net.GetDynamicAssignment().useTripChains = true;
  f.net.GetDynamicAssignment().evalInt = 600;
  auto zone = f.net.GetManager<CZone>().New(1);
  CZone* rawZone = zone.get();
  f.net.InsertObject(std::move(zone), "");
  CParkingLot* open = f.addLot(1, 1, 25.0, 10.0);
  CParkingLot* closedForAll = f.addLot(2, 2, 25.0, 10.0);
  CParkingLot* withoutZone = f.addLot(3, 2, 50.0, 10.0);
  CParkingLot* target = f.addLot(4, 3, 100.0, 30.0);
  for (CParkingLot* lot : {open, closedForAll, target}) lot->zone.Set(rawZone);
  CLink* end = &f.net.GetLinkManager().Get(3);
  std::map<const CParkingLot*, standin_static::PathSet> pathSets = {
      {open, {{{target, {{{}, {{3.0}}, end, {}}}}}}},
      {closedForAll, {{{target, {{{1, 2}, {{3.0}}, end, {}}}}}}},
      {withoutZone, {{{target, {{{}, {{3.0}}, end, {}}}}}}},
  };
  // Hands out pointers into pathSets, so the map must stay unchanged while decisions are made.
  // Null means that the lot has no path set.
  auto pathSetOf = [&](const CParkingLot& lot) -> const standin_static::PathSet* {
    auto it = pathSets.find(&lot);
    return it == pathSets.end() ? nullptr : &it->second;
  };
  std::vector<int> progress;
  std::vector<int> cleared;
  StaticRoutingStatus status{{}, [&](int field) { cleared.push_back(field); }, [&](int p) { progress.push_back(p); }};
  // The path of lot 1 is open for set 0 too, so type 300 goes without a decision because of its
  // set number alone.
  const std::vector<TFahrzeugtypmenge> sets = {{1, {100}}, {2, {200}}, {0, {300}}};
  std::vector<CVehicleRoutingDecisionStatic*> decisions;
  ASSERT_TRUE(createRouteDecisions(f.net, {0, 600}, decisions, pathSetOf, sets, status));
  ASSERT_EQ(decisions.size(), 2u);
  std::vector<std::string> classNames;
  for (const CVehicleRoutingDecisionStatic* d : decisions) {
    EXPECT_EQ(d->name, "Parking Lot 1");
    ASSERT_EQ(d->vehClasses.size(), 1u);
    classNames.push_back(f.net.GetVehicleClassManager().GetNoThrow(d->vehClasses[0])->name);
  }
  EXPECT_EQ(classNames, (std::vector<std::string>{"VehTypes 100", "VehTypes 200"}));
  // Type 300 does not leave an unused class behind either.
  EXPECT_EQ(f.net.GetVehicleClassManager().Size(), 2u);
  EXPECT_EQ(progress, (std::vector<int>{40, 60}));
  EXPECT_EQ(cleared, (std::vector<int>{3, 3, 3}));
  const CTimeIntervalSet* intervals = f.net.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoVehicleRouteStatic);
  ASSERT_NE(intervals, nullptr);
  ASSERT_EQ(intervals->GetNumIntervals(), 2u);
  EXPECT_DOUBLE_EQ(intervals->GetTimeInterval(2)->GetStart(), 600.0);
  EXPECT_DOUBLE_EQ(decisions[0]->routes[0]->GetRelativeFlow(*intervals->GetTimeInterval(1)), 3.0);
  // The path has a single record of 3.0, so the second interval reads 0.
  EXPECT_DOUBLE_EQ(decisions[0]->routes[0]->GetRelativeFlow(*intervals->GetTimeInterval(2)), 0.0);

  // Starts that make no interval set end the creation before anything is made.
  std::vector<CVehicleRoutingDecisionStatic*> none;
  // The interval count is read again below to show that the set from the successful call is left
  // as it was.
  EXPECT_FALSE(createRouteDecisions(f.net, {}, none, pathSetOf, sets));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(intervals->GetNumIntervals(), 2u);
}

}  // namespace
}  // namespace zolvan::assignment
