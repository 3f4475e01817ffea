/*
 * Checks how the paths of one relation get their shares for a vehicle type set and how a path is
 * then picked and handed to a vehicle. The shares are cumulative: each path's entry holds the sum
 * up to and including its own part, and ChoosePath compares the drawn number with these bounds.
 * Costs feed the shares through a Kirchhoff exponent, with volumes or overlap factors coming in
 * where a test asks for them. The later tests follow the counters of a given path and the global
 * abort flag, which must be reset after use.
 */
#include "assignment/path_choice.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/link_sequence.h"
#include "tests/assignment/path_fixture.h"

#include <gtest/gtest.h>

namespace zolvan::assignment {
namespace {

class PathChoiceTest : public zolvan::testing::PathFixture {
 protected:
  // Shares of the fixture's relation for set 1 without overlap correction.
  void shares(const PathChoiceParameters& parameters) {
    // The null argument is the place of the scratch array, which is needed once overlap is
    // switched on. The results land in each path's shares, indexed by set number, so the tests
    // read shares[1].
    destination_paths_percentils(relation(), *FahrzeugmengeNr(1), nullptr, parameters);
  }
  PathChoiceParameters kirchhoff2() {
    PathChoiceParameters p;
    p.kirchhoffExp = 2.0;
    p.overlap = false;
    return p;
  }
};

TEST_F(PathChoiceTest, KirchhoffSharesAreCumulativeAndTiesGoToTheEarlierPath) {
  // With exponent 2 the weights are 1/100² and 1/200², a ratio of 4 to 1, which gives parts 0.8
  // and 0.2 and the bounds 0.8 and 1.0. A draw equal to a bound still belongs to the path that
  // ends there.
  TWeg* cheap = add({edge(1, 2, 10.0)}, 100.0);
  TWeg* dear = add({edge(1, 3, 10.0)}, 200.0);
  shares(kirchhoff2());
  EXPECT_DOUBLE_EQ(cheap->shares[1], 0.8);
  EXPECT_DOUBLE_EQ(dear->shares[1], 1.0);
  EXPECT_EQ(ChoosePath(relation().paths, 1, 0.8), cheap);
  EXPECT_EQ(ChoosePath(relation().paths, 1, 0.80001), dear);
  EXPECT_EQ(ChoosePath(relation().paths, 2, 0.1), nullptr) << "set 2 has no shares yet";
}

TEST_F(PathChoiceTest, UnusablePathsKeepShareZeroAndAreNeverChosen) {
  struct Row {
    const char* why;
    bool closeFirst;
    bool markFirst;
  };
  const Row rows[] = {{"closed for the set by an edge closure", true, false}, {"marked for removal", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    relation().paths.clear();
    TLink* e = edge(1, 2, 10.0);
    if (row.closeFirst) e->closedSets = {1};
    // At 10 against 500 this path would take nearly the whole share if it were usable, so a missed
    // exclusion shows clearly.
    TWeg* first = add({e}, 10.0);
    first->markedForRemoval = row.markFirst;
    TWeg* second = add({edge(2, 3, 10.0)}, 500.0);
    shares(kirchhoff2());
    EXPECT_EQ(first->shares[1], 0.0);
    EXPECT_DOUBLE_EQ(second->shares[1], 1.0);
    // The draw 0.0 equals the unusable path's share of 0.0, so a bare comparison with the bound
    // would pick the wrong path.
    EXPECT_EQ(ChoosePath(relation().paths, 1, 0.0), second);
  }
}

TEST_F(PathChoiceTest, WithoutWeightsTheSharesDependOnTheVolumeSource) {
  settings.intervalCount = 2;
  TWeg* a = add({edge(1, 2, 10.0)}, 10.0);
  TWeg* b = add({edge(2, 3, 10.0)}, 10.0);
  PathChoiceParameters fromFile = kirchhoff2();
  fromFile.volumesFromFile = true;
  fromFile.volumeInterval = 1;
  shares(fromFile);
  EXPECT_DOUBLE_EQ(a->shares[1], 0.5) << "read volumes all 0: every usable path 1 / m";
  EXPECT_DOUBLE_EQ(b->shares[1], 1.0);

  // Volumes 1 and 3 give the first path 1/4. The costs are equal at 10, so a split by cost would
  // give 0.5 instead.
  b->intervals[1].volume = 3.0;
  a->intervals[1].volume = 1.0;
  a->shares.assign(3, 0.0);
  b->shares.assign(3, 0.0);
  shares(fromFile);
  EXPECT_DOUBLE_EQ(a->shares[1], 0.25);

  relation().paths.clear();
  shares(kirchhoff2());
  EXPECT_EQ(ChoosePath(relation().paths, 1, 0.0), nullptr) << "no usable path chooses nothing";
}

TEST_F(PathChoiceTest, OverlapFactorsDampSharedEdgesAndKeepTheTotal) {
  TLink* shared = edge(1, 2, 100.0);
  TLink* own = edge(3, 4, 100.0);
  TWeg* a = add({shared}, 100.0);
  TWeg* b = add({shared}, 100.0);
  TWeg* c = add({own}, 100.0);
  // Edge numbers start at 1 and serve as index, hence one entry more than there are edges.
  std::vector<int32_t> scratch(graph.CountAllEdges() + 1, 0);
  PathChoiceParameters p = kirchhoff2();
  p.overlap = true;
  destination_paths_percentils(relation(), *FahrzeugmengeNr(1), &scratch, p);
  EXPECT_DOUBLE_EQ(a->overlapFactor, 0.5);
  EXPECT_DOUBLE_EQ(b->overlapFactor, 0.5);
  EXPECT_DOUBLE_EQ(c->overlapFactor, 1.0);
  // Shares 1/3 each become 1/6, 1/6, 1/3 of 2/3, rescaled to 1/4, 1/4, 1/2.
  EXPECT_DOUBLE_EQ(a->shares[1], 0.25);
  EXPECT_DOUBLE_EQ(b->shares[1], 0.5);
  EXPECT_DOUBLE_EQ(c->shares[1], 1.0);
}

TEST_F(PathChoiceTest, RecomputationCostsEveryPathAndStoresItsEvaluationPerSet) {
  settings.intervalCount = 2;
  settings.setCount = 3;
  settings.keepEvaluations = true;
  TLink* e1 = edge(1, 2, 10.0);
  TLink* e2 = edge(2, 3, 10.0);
  TWeg* a = add({e1});
  TWeg* b = add({e2});
  std::vector<uint32_t> costedSets;
  // Set 1 sees costs 100 and 200, so the first path gets 0.8; set 2 sees 200 and 200, so it gets
  // 0.5. Set 0 is not costed.
  const SetEdgeCosts costs = [&](const TFahrzeugtypmenge& set, uint32_t interval) {
    EXPECT_EQ(interval, 1u);
    costedSets.push_back(set.number);
    e1->currentValue = 100.0 * set.number;
    e2->currentValue = 200.0;
  };
  WegePercentileBerechnen(pathSets(), graph, 1, kirchhoff2(), costs);
  EXPECT_EQ(costedSets, (std::vector<uint32_t>{1, 2}));
  EXPECT_DOUBLE_EQ(GetPathEvaluation(*a, 1, 1, 2), 100.0);
  EXPECT_DOUBLE_EQ(GetPathEvaluation(*a, 2, 1, 2), 200.0);
  EXPECT_DOUBLE_EQ(a->shares[1], 0.8);
  EXPECT_DOUBLE_EQ(a->shares[2], 0.5);
  EXPECT_DOUBLE_EQ(b->shares[2], 1.0);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PathChoiceTest, CountingInAddsToTheIntervalAndTheTypeEntries) {
  settings.intervalCount = 2;
  settings.countVehicleTypes = true;
  TWeg* p = add({edge(1, 2, 10.0)});
  PathSetCountVehicleIn(*p, 200, 2, 1);
  PathSetCountVehicleIn(*p, 0, 1, 1);
  EXPECT_EQ(p->vehiclesIn, 3u);
  EXPECT_EQ(p->intervals[1].volume, 3.0);
  EXPECT_EQ(p->vehicleTypeCounts, (std::vector<uint32_t>{3, 0, 2})) << "entry 0 counts once for all types";
  PathSetCountVehicleIn(*p, 999, 1, 1);
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(PathChoiceTest, GivingAPathSetsTheVehiclesRouteAndCountsIt) {
  settings.intervalCount = 1;
  TStreckenfolge* start = AllocateLinkSequence(link1);
  TWeg* p = add({edge(1, 2, 10.0)});
  kernel::TSimFahrzeug vehicle(1);
  ApplyPathToVehicle(vehicle, *p, *lot20, 100, 0.0, 0);
  EXPECT_EQ(vehicle.routeChoice.view().parkingPath, nullptr) << "no start element: not given";
  EXPECT_EQ(reports_.size(), 1u);

  p->startElement = start;
  ApplyPathToVehicle(vehicle, *p, *lot20, 100, 42.0, 0);
  EXPECT_EQ(vehicle.routeChoice.view().parkingPath, p);
  EXPECT_EQ(vehicle.route, start);
  EXPECT_EQ(vehicle.routePosition, p->edges);
  EXPECT_EQ(vehicle.parkingDestination, lot20);
  EXPECT_DOUBLE_EQ(vehicle.routeEnd, 52.5) << "a zone connector is reached at its middle";
  // The refused call above must not have counted, otherwise this would be 2.
  EXPECT_EQ(p->vehiclesIn, 1u);
  FreigebenStreckenfolge(start);
}

TEST_F(PathChoiceTest, NothingIsChosenWhileTheRunIsAborted) {
  TWeg* p = add({edge(1, 2, 10.0)}, 10.0);
  p->shares[1] = 1.0;
  // The flag is global to the process. It has to be put back below, or later tests would choose
  // nothing.
  zolvan::run::SetAbortFlag(zolvan::run::kAbortRun);
  EXPECT_EQ(ChoosePath(relation().paths, 1, 0.5), nullptr);
  zolvan::run::SetAbortFlag(zolvan::run::kAbortNone);
  EXPECT_EQ(ChoosePath(relation().paths, 1, 0.5), p);
}

}  // namespace
}  // namespace zolvan::assignment
