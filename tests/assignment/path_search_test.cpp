/*
 * Runs the path search NeueWegeSetzen on the two-route network, where a path from lot 10 can only
 * choose between edge 2 and edge 3, so the number of its middle edge tells which way the search
 * went. Each test sets the price of edge 2 per vehicle-type set, adjusts the search context,
 * searches one or more times and then reads the relation's paths and the counters. Paths stay in
 * the fixture's path sets between searches, so later steps of a test build on what earlier ones
 * left. The last test bypasses the search and builds paths directly from lists of edge and turn
 * numbers.
 */
#include "assignment/path_search.h"

#include "demand/path_set_rows.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "tests/assignment/path_fixture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace zolvan::assignment {
namespace {

class PathSearchTest : public zolvan::testing::TwoRoutePathFixture {
 protected:
  void SetUp() override {
    TwoRoutePathFixture::SetUp();
    context.graph = &graph;
  }
  // Edge 2 costs `forSet1` for set 1 and `forSet2` for set 2.
  void costs(double forSet1, double forSet2) {
    // Edge 3 keeps its base value of 20, so a price below 20 sends a set over edge 2 and one above
    // 20 over edge 3. The prices are captured by value; calling costs again replaces the callback
    // for later searches.
    context.edgeCosts = [=, this](const TFahrzeugtypmenge& set, uint32_t) {
      e2->currentValue = set.number == 1 ? forSet1 : forSet2;
    };
  }
  std::vector<uint32_t> numbersTo(uint32_t lot) {
    std::vector<uint32_t> numbers;
    // Numbers are listed in stored order, so the expectations check the order of the paths as well
    // as which ones exist.
    for (const auto& p : pathSets().FindLot(10)->FindDestination(lot)->paths) numbers.push_back(p->number);
    return numbers;
  }

  PathSearchContext context;
  // Counts for relations that start at a parking lot; those that start at a routing decision go
  // into the second set of counters.
  PathSearchCounters lots;
  PathSearchCounters decisions;
};

TEST_F(PathSearchTest, EachSetsShortestPathJoinsOnceAndDuplicatesAreCounted) {
  costs(10.0, 10.0);
  EXPECT_TRUE(NeueWegeSetzen(pathSets(), context, 0, &lots, &decisions));
  EXPECT_EQ(lots.relations, 2u) << "lots 20 and 30; not the origin, not lot 40 without zone";
  EXPECT_EQ(lots.samePaths, 2u) << "set 2 finds what set 1 inserted";
  EXPECT_EQ(numbersTo(20), (std::vector<uint32_t>{1}));
  EXPECT_EQ(numbersTo(40), (std::vector<uint32_t>{}));
  const TWeg& path = *relation().paths.front();
  EXPECT_EQ(middleEdgeOf(path), 2u);
  EXPECT_EQ(path.originType, kPathOriginParkingLot);
  EXPECT_EQ(path.originNumber, 10u);
  EXPECT_EQ(path.destinationLotNumber, 20u);
  EXPECT_NE(path.networkPath, 0u);
  EXPECT_EQ(path.startElement, e1->linkSequence);
  EXPECT_EQ(path.endElement, e4->linkSequence);
  // The return value reports whether the search added something: the same costs lead to the path
  // already held, so the second run returns false.
  EXPECT_FALSE(NeueWegeSetzen(pathSets(), context, 0, &lots, &decisions)) << "nothing new";
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PathSearchTest, SetsWithDifferentCostsGetTheirOwnPaths) {
  // Set 1 compares 10 with 20 and takes edge 2; set 2 compares 50 with 20 and takes edge 3.
  costs(10.0, 50.0);
  EXPECT_TRUE(NeueWegeSetzen(pathSets(), context, 0, &lots, &decisions));
  // Lots 20 and 30 each end up with two paths, so this counter is not the total of paths inserted.
  EXPECT_EQ(lots.newPaths, 2u);
  EXPECT_EQ(numbersTo(20), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(middleEdgeOf(*relation().paths.back()), 3u);
}

TEST_F(PathSearchTest, PathLimitRemovesTheWorstPathAfterInserting) {
  costs(10.0, 50.0);
  context.limitPaths = true;
  context.maxPaths = 1;
  // Both paths are inserted before the limit applies. By then edge 2 carries set 2's price of 50
  // against 20 for edge 3, and the rest of the route is shared, so path 1 goes in each relation.
  NeueWegeSetzen(pathSets(), context, 0, &lots, &decisions);
  EXPECT_EQ(lots.newPaths, 2u);
  EXPECT_EQ(lots.deletedPaths, 2u);
  EXPECT_EQ(numbersTo(20), (std::vector<uint32_t>{2})) << "at set 2's costs the path over edge 2 is the dearest";
}

TEST_F(PathSearchTest, AMarkedEqualPathIsNotTheSameAndNumbersAreNotReused) {
  costs(10.0, 10.0);
  NeueWegeSetzen(pathSets(), context, 0);
  TWeg& first = *relation().paths.front();
  first.markedForRemoval = true;
  // One vehicle in and none out means the path is still being driven, which keeps it in the list
  // despite the mark.
  first.vehiclesIn = 1;
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  EXPECT_EQ(numbersTo(20), (std::vector<uint32_t>{1, 2}));
  first.vehiclesOut = 1;
  // With as many vehicles out as in, the marked path is removed here, so the reference to it must
  // not be used after this call.
  NeueWegeSetzen(pathSets(), context, 0);
  EXPECT_EQ(numbersTo(20), (std::vector<uint32_t>{2})) << "swept after the search";
}

TEST_F(PathSearchTest, RouteClosurePathOnlyWhileASetHasNoOpenPath) {
  RouteClosure closure;
  closure.number = 5;
  // Edge 2 covers link 3 from 0 to 100, so the closed stretch from 10 to 20 lies on every path
  // over edge 2 and on none over edge 3.
  closure.startLink = 3;
  closure.startPos = 10.0;
  closure.destinationLink = 3;
  closure.destinationPos = 20.0;
  context.closures = {closure};
  costs(10.0, 10.0);
  // The search has to run inside the callback, because the warnings file is closed and read as
  // soon as it returns.
  const auto warnings = WarningsOf([&] { NeueWegeSetzen(pathSets(), context, 0, &lots); });
  ASSERT_EQ(relation().paths.size(), 1u);
  EXPECT_EQ(relation().paths.front()->routeClosure, 5u);
  ASSERT_EQ(warnings.size(), 2u) << "one line per relation";
  EXPECT_EQ(warnings[0],
            "A path from parking lot 10 to parking lot 20 that includes the route closure 5 is used because it is the "
            "only path for this relation that has been found so far for the following vehicle types: 100");
  EXPECT_EQ(lots.closedPaths, 2u) << "set 2: the closure path of set 1 is open for it";

  costs(50.0, 50.0);  // now edge 3 is the shortest and avoids the closure
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  EXPECT_EQ(numbersTo(20), (std::vector<uint32_t>{2})) << "the closure path gave way";
}

// The closures the search avoids are the network's: link 3 closed, the
// relation's paths keep off it as soon as another path is found; lifted,
// it carries paths again.
TEST_F(PathSearchTest, TheNetworksRouteClosuresAreAvoidedWhileTheyStand) {
  auto closure = net.GetManager<CVehicleRouteClosure>().New(5);
  closure->link.Set(link3);
  closure->pos = 10.0;
  closure->destLink.Set(link3);
  closure->destPos = 20.0;
  net.GetManager<CVehicleRouteClosure>().Insert(std::move(closure));
  ApplyAssignmentSettings(context, net.GetDynamicAssignment(), &net);
  ASSERT_EQ(context.closures.size(), 1u);
  EXPECT_EQ(context.closures[0].number, 5u);
  EXPECT_EQ(context.closures[0].startLink, 3u);
  EXPECT_EQ(context.closures[0].destinationLink, 3u);
  EXPECT_DOUBLE_EQ(context.closures[0].destinationPos, 20.0);

  costs(10.0, 10.0);
  WarningsOf([&] { NeueWegeSetzen(pathSets(), context, 0, &lots); });
  ASSERT_EQ(relation().paths.size(), 1u);
  EXPECT_EQ(relation().paths.front()->routeClosure, 5u) << "kept only while the relation has no other path";
  costs(50.0, 50.0);
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  ASSERT_EQ(relation().paths.size(), 1u);
  EXPECT_EQ(middleEdgeOf(*relation().paths.front()), 3u) << "link 4 carries the relation while link 3 is closed";
  // Edge 2 is cheaper again at 10 against 20, but the relation now has an open path, so the one
  // through the closure is not taken.
  costs(10.0, 10.0);
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  EXPECT_EQ(relation().paths.size(), 1u) << "the cheaper path over the closure does not come back";

  net.GetManager<CVehicleRouteClosure>().Clear();
  // The context works on its own list of closures, so clearing the network's has no effect on the
  // search until the settings are applied again. The list is replaced, not extended.
  ApplyAssignmentSettings(context, net.GetDynamicAssignment(), &net);
  EXPECT_TRUE(context.closures.empty());
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  ASSERT_EQ(relation().paths.size(), 2u) << "lifted, link 3 carries a path again";
  EXPECT_EQ(middleEdgeOf(*relation().paths.back()), 2u);
  EXPECT_EQ(relation().paths.back()->routeClosure, 0u);
}

TEST_F(PathSearchTest, DetoursAreRejectedAndRememberedWithTheDetourOption) {
  demand::NetworkPathSets registry(pathSets().pathManager, false, 0);
  context.detour = true;
  context.detourFactor = 2.0;
  // The context holds just the address of this local registry, so no search may use the context
  // once the test body has ended.
  context.detourRegistry = &registry;
  // Over edge 3 the whole path measures 500 against 300, a ratio of about 1.7 and within the
  // factor of 2. Only the stretch where the routes differ, 300 against 100, exceeds it, so the
  // detour is judged there.
  e3->length = 300.0;
  costs(10.0, 50.0);
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  EXPECT_EQ(lots.detourPaths, 2u);
  EXPECT_EQ(numbersTo(20), (std::vector<uint32_t>{1}));
  EXPECT_EQ(registry.LotPaths().size(), 2u);
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  EXPECT_EQ(lots.detourPaths, 2u) << "known detours are not judged again";
}

TEST_F(PathSearchTest, DemandFilterAndDecisionOrigins) {
  costs(10.0, 10.0);
  // The filter drops lot 30 for lot origins only; the decision below still counts it among its
  // three relations.
  context.hasNoDemand = [](const CParkingLot&, const CParkingLot& to, uint32_t) { return to.GetNo() == 30; };
  auto decision = std::make_unique<CDecisionPathDynamicData>(7, link1, 50.0, net, 3, CollectZoneLots(net));
  // The fixture assigns start edges to lots only, so the decision needs its own before the search
  // can leave from it.
  decision->startEdges = {1};
  pathSets().decisions.push_back(std::move(decision));
  NeueWegeSetzen(pathSets(), context, 0, &lots, &decisions);
  EXPECT_EQ(lots.relations, 1u) << "lot 30 has no demand";
  EXPECT_EQ(decisions.relations, 3u) << "every lot with end edges, also lot 40 without zone";
  EXPECT_EQ(pathSets().FindDecision(7)->FindDestination(40)->paths.front()->originType, kPathOriginDynamicDecision);
  // This overrides the demand filter, so lot 30 counts again. The result of 2 rather than 3 also
  // shows that the relation count starts afresh with each search.
  context.allRelations = true;
  NeueWegeSetzen(pathSets(), context, 0, &lots, &decisions);
  EXPECT_EQ(lots.relations, 2u);
}

TEST_F(PathSearchTest, SettingsOfTheAssignmentSwitchTheLimit) {
  // A reference to the network's own settings, which hides the fixture member of the same name;
  // the limits must be set before they are applied to the context.
  CDynamicAssignment& settings = net.GetDynamicAssignment();
  settings.limitPaths = true;
  settings.maxPaths = 1;
  ApplyAssignmentSettings(context, settings);
  costs(10.0, 50.0);
  NeueWegeSetzen(pathSets(), context, 0, &lots);
  EXPECT_EQ(lots.deletedPaths, 2u);
  EXPECT_EQ(relation().paths.size(), 1u);
}

// The alternative path searches the user defined reach the search; a
// search count of 0 still searches once.
TEST_F(PathSearchTest, TheNetworksAlternativeSearchesReachTheSearch) {
  auto betweenZones = net.GetManager<CAlternativePathSearch>().New(1);
  betweenZones->fromZone = 1;
  betweenZones->toZone = 2;
  betweenZones->factor = 2.0;
  betweenZones->searches = 3;
  net.GetManager<CAlternativePathSearch>().Insert(std::move(betweenZones));
  auto fromDecision = net.GetManager<CAlternativePathSearch>().New(2);
  fromDecision->decision = 7;
  fromDecision->toZone = 2;
  // The origin zone is left unset as well, and the definition should carry it as 0 beside decision
  // 7.
  fromDecision->searches = 0;
  net.GetManager<CAlternativePathSearch>().Insert(std::move(fromDecision));
  ApplyAssignmentSettings(context, net.GetDynamicAssignment(), &net);
  ASSERT_EQ(context.alternativeSearches.size(), 2u);
  const AlternativeSearchDefinition& zones = context.alternativeSearches[0];
  EXPECT_EQ(std::make_tuple(zones.originZone, zones.decisionNumber, zones.destinationZone, zones.factor, zones.searches),
            std::make_tuple(1u, 0u, 2u, 2.0, 3u));
  const AlternativeSearchDefinition& decision = context.alternativeSearches[1];
  EXPECT_EQ(std::make_tuple(decision.originZone, decision.decisionNumber, decision.destinationZone, decision.searches),
            std::make_tuple(0u, 7u, 2u, 1u));
}

TEST_F(PathSearchTest, BuildingAPathChecksTheEdgeChain) {
  struct Row {
    const char* why;
    std::vector<uint32_t> numbers;
    uint32_t originLink, destinationLink;
    double originPos, destinationPos;
    bool built;
  };
  // Turn numbers follow the order in which the fixture adds turns: e1 to e2, then e2 to e4, then
  // the two over e3. Changing that order would make these two constants name other turns.
  const uint32_t t12 = graph.ErsteAbbiegeNr();  // e1 to e2
  const uint32_t t24 = t12 + 1;                 // e2 to e4
  // A valid list alternates edges and turns, and each turn must leave the edge before it and enter
  // the edge after it. In the last two rows t24 leaves e2 although the chain stands on e1, and t12
  // enters e2 although e4 follows.
  const Row rows[] = {
      {"no edges", {}, 1, 2, 0.0, 0.0, false},
      {"single edge backwards on one link", {1}, 1, 1, 120.0, 80.0, false},
      {"single edge forwards", {1}, 1, 1, 20.0, 80.0, true},
      {"joined edges and turns", {1, t12, 2, t24, 4}, 1, 2, 10.0, 52.5, true},
      {"a turn that does not leave the edge", {1, t24, 4}, 1, 2, 10.0, 52.5, false},
      {"an edge that does not follow", {1, t12, 4}, 1, 2, 10.0, 50.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto path = BaueWeg(graph, settings, row.numbers, row.originLink, row.destinationLink, row.originPos,
                        row.destinationPos);
    EXPECT_EQ(path != nullptr, row.built);
  }
}

}  // namespace
}  // namespace zolvan::assignment
