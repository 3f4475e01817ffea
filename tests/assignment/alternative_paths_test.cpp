/*
 * Drives the search for alternative paths on a graph where edges 2 and 3 offer two routes. A test
 * resets edge values and path sets with fresh(), fills the search context and calls
 * NeueWegeSetzen, which raises the edges of the best path so that the other route can win the next
 * search. middleEdgesTo() then tells by the middle edge which routes were stored. The context
 * stays with the fixture, so settings made for one call still hold in the next one of the same
 * test.
 */
#include "assignment/alternative_paths.h"

#include "assignment/edge_values.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "tests/assignment/path_fixture.h"

#include <gtest/gtest.h>

namespace zolvan::assignment {
namespace {

class AlternativePathsTest : public zolvan::testing::TwoRoutePathFixture {
 protected:
  void SetUp() override {
    TwoRoutePathFixture::SetUp();
    context.graph = &graph;
    // Each set's costs put back the base values.
    context.edgeCosts = [this](const TFahrzeugtypmenge&, uint32_t) { baseValues(); };
    SetLinkValueMode(0, 0);
  }
  // Empty path sets and the base values: searches raise what they pass.
  PathSets& fresh() {
    baseValues();
    sets_ = PathSets{};
    lotEdges(pathSets());
    return pathSets();
  }
  std::vector<uint32_t> middleEdgesTo(uint32_t lot) {
    std::vector<uint32_t> numbers;
    for (const auto& p : pathSets().FindLot(10)->FindDestination(lot)->paths) numbers.push_back(middleEdgeOf(*p));
    return numbers;
  }

  PathSearchContext context;
};

TEST_F(AlternativePathsTest, RaisingTheBestPathBringsTheSecondPathWithinItsSearches) {
  struct Case {
    const char* name;
    double factor;
    uint32_t searches;
    std::vector<uint32_t> middleEdges;
  };
  // Edge 2 starts at 10 and edge 3 at 20, so raising helps once edge 2 costs more than 20: 10 *
  // 3.0 = 30 does, 10 * 1.5 = 15 does not, and 15 * 1.5 = 22.5 does.
  const Case cases[] = {
      {"one raise past edge 3", 3.0, 1, {2, 3}},
      {"no searches still make one attempt", 3.0, 0, {2, 3}},
      {"one raise to 15 is not enough", 1.5, 1, {2}},
      {"the second raise to 22.5 is", 1.5, 2, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathSets& sets = fresh();
    context.alternativeSearches = {{1, 0, 2, c.factor, c.searches}};
    NeueWegeSetzen(sets, context, 0);
    EXPECT_EQ(middleEdgesTo(20), c.middleEdges);
    EXPECT_EQ(middleEdgesTo(30), c.middleEdges);
    EXPECT_EQ(middleEdgesTo(40), std::vector<uint32_t>{}) << "lot 40 lies in no zone";
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(AlternativePathsTest, DecisionSearchesIgnoreDemandAndLotSearchesHonourIt) {
  PathSets& sets = fresh();
  auto decision = std::make_unique<CDecisionPathDynamicData>(7, link1, 50.0, net, 3, CollectZoneLots(net));
  decision->startEdges = {1};
  sets.decisions.push_back(std::move(decision));
  context.hasNoDemand = [](const CParkingLot&, const CParkingLot&, uint32_t) { return true; };
  context.allRelations = true;  // the plain search fills every relation; the alternative one keeps the filter
  // The first entry searches from lot 10 and meets the demand filter, the second from decision 7,
  // which does not ask it.
  context.alternativeSearches = {{1, 0, 2, 3.0, 1}, {0, 7, 2, 3.0, 1}};
  NeueWegeSetzen(sets, context, 0);
  EXPECT_EQ(middleEdgesTo(20), std::vector<uint32_t>{2}) << "no demand from lot 10";
  std::vector<uint32_t> fromDecision;
  for (const auto& p : sets.FindDecision(7)->FindDestination(30)->paths) {
    // A path alternates edges and turns: start edge, turn, middle edge, hence two steps along the
    // list.
    fromDecision.push_back(static_cast<uint32_t>(p->edges->next->next->pathLink->number));
  }
  EXPECT_EQ(fromDecision, (std::vector<uint32_t>{2, 3}));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(AlternativePathsTest, RaisedValuesStopAtTheCapAndAnEmptyRelationIsLeftAlone) {
  const std::vector<double> zeros(graph.CountAllEdges() + 1, 0.0);
  CParkingLotPathDynamicData& origin = *pathSets().FindLot(10);
  EXPECT_FALSE(alternative_path_search(pathSets(), context, origin, 0, 20, 1, 10.0, 1, zeros, zeros));
  EXPECT_EQ(e1->currentValue, 10.0) << "no best path, nothing raised";

  add({e1, e1->outgoingTurns.front(), e2, e2->outgoingTurns.front(), e4});
  e2->currentValue = 4e8;
  // Ten times 4e8 would be 4e9, above edge 3; the cap stops edge 2 below 1e9, so the search finds
  // the known path again and returns false.
  e3->currentValue = 1e9;
  EXPECT_FALSE(alternative_path_search(pathSets(), context, origin, 0, 20, 1, 10.0, 1, zeros, zeros));
  EXPECT_EQ(e2->currentValue, kMaxRaisedEdgeValue);
  EXPECT_EQ(e1->currentValue, 100.0);
  EXPECT_EQ(middleEdgesTo(20), std::vector<uint32_t>{2}) << "edge 3 stays dearer";
}

TEST_F(AlternativePathsTest, StochasticSearchesRepeatWithTheSameSeed) {
  context.stochastic = true;
  context.stochasticCount = 10;
  // Edge 3 collects the draws of the last set: its value tells the sequence.
  const auto drawnValue = [&](double spread, uint32_t seed, double second) {
    PathSets& sets = fresh();
    context.stochasticSpread = spread;
    context.randomSeed = seed;
    context.simulationSecond = second;
    NeueWegeSetzen(sets, context, 0);
    return e3->currentValue;
  };
  // With spread 0 the draws change nothing, and edge 3 keeps its base value of 20.
  EXPECT_EQ(drawnValue(0.0, 7, 0.0), 20.0);
  EXPECT_EQ(middleEdgesTo(20), std::vector<uint32_t>{2}) << "without spread only duplicates";

  const double first = drawnValue(0.9, 7, 0.0);
  EXPECT_EQ(middleEdgesTo(20), (std::vector<uint32_t>{2, 3})) << "scattered costs find edge 3";
  EXPECT_EQ(drawnValue(0.9, 7, 0.0), first);
  // 6 plus 1.9 cut to 1 gives 7, the seed of the first run.
  EXPECT_EQ(drawnValue(0.9, 6, 1.9), first) << "the second joins the seed truncated";
  EXPECT_NE(drawnValue(0.9, 8, 0.0), first);
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace zolvan::assignment
