/*
 * Exercises the ways in which a path is judged superfluous: a route closure on it, a detour, the
 * worst cost, costs above a threshold or closed edges. Removal follows one rule throughout: a path
 * that a vehicle is still driving is marked and stays in its list, an idle one leaves it, and a
 * later sweep clears the marked ones. Most cases work on the relation from lot 10 to lot 20, and
 * path numbers there keep counting up even after paths are deleted.
 */
#include "assignment/poor_paths.h"

#include "platform/opcore/node_graph_events.h"
#include "tests/assignment/path_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

namespace zolvan::assignment {
namespace {

class PoorPathsTest : public zolvan::testing::PathFixture {};

TEST_F(PoorPathsTest, KnuthMorrisPrattReportsOverlappingOccurrences) {
  std::vector<std::size_t> positions;
  // The pattern starts at indexes 0, 1 and 4 of the text, and each reported position is one more
  // than that. The first two share an element, so the search must not skip ahead by the pattern
  // length after a hit.
  EXPECT_EQ(knuth_morris_pratt(positions, 10, {1, 1}, {1, 1, 1, 2, 1, 1}), 3u);
  EXPECT_EQ(positions, (std::vector<std::size_t>{1, 2, 5}));
  EXPECT_TRUE(reports_.empty());
  // The first number is the room for results; the return value stops there and the third
  // occurrence is reported as an error.
  EXPECT_EQ(knuth_morris_pratt(positions, 2, {1, 1}, {1, 1, 1, 2, 1, 1}), 2u);
  EXPECT_EQ(reports_.size(), 1u) << "more occurrences than room";
}

TEST_F(PoorPathsTest, RouteClosureIsContainedOnlyWithinThePathsPositions) {
  CLink* link3 = zolvan::testing::AddStraightLink(net, 3, 200.0);
  // Edge 1 drives link 1 from 0 to 100 m; edge 2 links 2 and 3.
  TLink* e1 = edgeOn(1, 2, {{link1, 0.0, 100.0}});
  TLink* e2 = edgeOn(2, 3, {{link2, 0.0, 100.0}, {link3, 0.0, 100.0}});
  auto p = path({e1, e2});
  RouteClosure closure;
  closure.number = 8;
  closure.startLink = 1;
  closure.startPos = 30.0;
  // Holds just the links between the first and the last one, so the full sequence to be found is
  // 1, 2, 3.
  closure.links = {2};
  closure.destinationLink = 3;
  closure.destinationPos = 60.0;
  struct Row {
    const char* why;
    double originPos, destinationPos;
    bool contained;
  };
  const Row rows[] = {
      {"the path drives the whole closure", 10.0, 90.0, true},
      {"the path starts after the closure's start on the first link", 40.0, 90.0, false},
      {"the path ends before the closure's end on the last link", 10.0, 50.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::vector<uint32_t> matched;
    // The closure list is a temporary that ends with this statement, so the result is compared
    // with null and not read any further.
    const RouteClosure* found = FindRouteClosureOnPath(*p, row.originPos, row.destinationPos, {closure}, &matched);
    EXPECT_EQ(found != nullptr, row.contained);
    // Filled also when the positions rule the closure out, so the returned pointer decides and not
    // this list.
    EXPECT_EQ(matched, (std::vector<uint32_t>{1, 2}));
  }
}

TEST_F(PoorPathsTest, DetourIsASectionLongerThanFactorTimesTheOneItReplaces) {
  TLink* b1 = edge(1, 2, 10.0);
  TLink* b2 = edge(2, 3, 10.0);
  TLink* b3 = edge(3, 4, 50.0);
  TLink* b4 = edge(4, 1, 50.0);
  TLink* b5 = edge(1, 3, 10.0);
  TLink* x = edge(3, 2, 60.0);
  TLink* y = edge(2, 4, 60.0);
  // Both paths share b1, b2 and b5; the section between them is b3 and b4 with 100 m here and x
  // and y with 120 m in the other.
  auto base = path({b1, b2, b3, b4, b5});
  auto around = path({b1, b2, x, y, b5});
  EXPECT_FALSE(is_path_a_detour_of(*around, *base, 1.2)) << "120 m against 1.2 x 100 m";
  // The limit itself still passes; with 121 m against 120 m the section is a detour. The other way
  // round, 100 m stays below 1.2 x 121 m.
  y->length = 61.0;
  EXPECT_TRUE(is_path_a_detour_of(*around, *base, 1.2));
  EXPECT_FALSE(is_path_a_detour_of(*base, *around, 1.2));
}

TEST_F(PoorPathsTest, DetourAcceptanceRejectsNewDetoursAndDropsOldOnes) {
  TLink* b1 = edge(1, 2, 10.0);
  TLink* shortcut = edge(2, 3, 10.0);
  TLink* longWay = edge(2, 4, 100.0);
  TLink* b3 = edge(3, 4, 10.0);
  TListeWege removed;
  TListeWege empty;
  EXPECT_TRUE(AcceptDetour(*path({b1}), empty, 2.0, removed)) << "an empty list accepts";

  TListeWege list;
  WegAnhaengen(list, path({b1, shortcut, b3}));
  // The new section is 100 m long against 10 m, far beyond the factor of 2, so the new path is
  // refused.
  EXPECT_FALSE(AcceptDetour(*path({b1, longWay, b3}), list, 2.0, removed));

  TListeWege old;
  TWeg* inUse = WegAnhaengen(old, path({b1, longWay, b3}));
  // One vehicle has entered and none has left, so this path may not be taken out of the list.
  inUse->vehiclesIn = 1;
  WegAnhaengen(old, path({b1, longWay, b3}));
  EXPECT_TRUE(AcceptDetour(*path({b1, shortcut, b3}), old, 2.0, removed));
  EXPECT_EQ(removed.size(), 1u) << "the unused detour moves out";
  ASSERT_EQ(old.size(), 1u);
  EXPECT_TRUE(inUse->markedForRemoval) << "the used one is marked";

  TListeWege closed;
  // Comes last because the cases above share this edge and need it open.
  shortcut->closedSets = {1};
  WegAnhaengen(closed, path({b1, shortcut, b3}));
  EXPECT_TRUE(AcceptDetour(*path({b1, longWay, b3}), closed, 2.0, removed))
      << "the existing path is closed for a set the new one serves";
}

TEST_F(PoorPathsTest, WorstPathIsMarkedWhenDrivenAndDeletedOtherwise) {
  TWeg* cheap = add({edge(1, 2, 10.0, 10.0)});
  TWeg* dear = add({edge(2, 3, 10.0, 30.0)});
  add({edge(3, 4, 10.0, 30.0)});
  dear->vehiclesIn = 2;
  CPathDynamicData& set = *pathSets().FindLot(10);
  // The result is the number of the path concerned. With costs of 10, 30 and 30 the tie goes to
  // path 2, which vehicles are driving, so the list keeps its three entries.
  EXPECT_EQ(EliminateWorstPath(set, 20, nullptr), 2u) << "the first of equally dear paths";
  EXPECT_TRUE(dear->markedForRemoval);
  EXPECT_EQ(relation().paths.size(), 3u);
  // The path already marked is passed over, otherwise the same one would be chosen again and
  // nothing would shrink.
  EXPECT_EQ(EliminateWorstPath(set, 20, nullptr), 3u);
  EXPECT_EQ(relation().paths.size(), 2u);
  // One entry more than there are edges, because the values are indexed by edge numbers that start
  // at 1.
  std::vector<double> values(graph.CountAllEdges() + 1, 0.0);
  values[1] = 50.0;
  EXPECT_EQ(EliminateWorstPath(set, 20, &values), 1u) << "costs from the given values";
  EXPECT_EQ(relation().paths.size(), 1u);
  (void)cheap;
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PoorPathsTest, SweepDeletesMarkedPathsNoVehicleDrivesAndTellsOnce) {
  int events = 0;
  // The listener is shared by the whole program and refers to a local counter, so the previous one
  // is put back at the end.
  const auto previous = CNodeGraphEvents::SetListener([&](CNodeGraphEvents::Event) { ++events; });
  TWeg* driven = add({edge(1, 2, 10.0)});
  driven->markedForRemoval = true;
  driven->vehiclesIn = 1;
  EXPECT_FALSE(SweepMarkedPaths(pathSets()));
  EXPECT_EQ(events, 0);
  driven->vehiclesOut = 1;
  // With the first path now idle, two marked paths go in one sweep, and the listener still hears
  // of it once.
  add({edge(2, 3, 10.0)})->markedForRemoval = true;
  EXPECT_TRUE(SweepMarkedPaths(pathSets()));
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(relation().paths.empty());
  CNodeGraphEvents::SetListener(previous);
}

TEST_F(PoorPathsTest, PoorPathsAreThoseAtOrAboveTheThresholdEverywhere) {
  struct Row {
    const char* why;
    double secondCostInInterval1;
    bool closeBestForSet2;
    bool secondStays;
  };
  const Row rows[] = {
      {"50 % dearer everywhere is not below 0.5", 150.0, false, false},
      {"40 % dearer in one interval keeps it", 140.0, false, true},
      {"a path closed for set 2 sets no best value of set 2's rows", 150.0, true, true},
  };
  settings.intervalCount = 2;
  settings.setCount = 3;
  settings.keepEvaluations = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Clearing the list does not reset the numbering, so the later check works out the first
    // path's number from lastPathNumber.
    relation().paths.clear();
    TLink* e1 = edge(1, 2, 10.0);
    TLink* e2 = edge(2, 3, 10.0);
    if (row.closeBestForSet2) e1->closedSets = {2};
    add({e1});
    add({e2});
    // A path stays if its excess over the best is below the threshold in at least one row and
    // interval: (150 - 100) / 100 = 0.5 is not below 0.5, but 0.4 is. With the first path closed
    // for set 2, the second is itself the best there.
    const SetEdgeCosts costs = [&](const TFahrzeugtypmenge&, uint32_t interval) {
      e1->currentValue = 100.0;
      e2->currentValue = interval == 1 ? row.secondCostInInterval1 : 150.0;
    };
    EXPECT_TRUE(RemovePoorPaths(pathSets(), 0.5, costs));
    ASSERT_FALSE(relation().paths.empty());
    EXPECT_EQ(relation().paths.front()->number, relation().lastPathNumber - 1) << "the best path stays";
    EXPECT_EQ(relation().paths.size(), row.secondStays ? 2u : 1u);
  }
}

TEST_F(PoorPathsTest, ClosedPathsOfAReadFileAreDroppedWithAWarningWhenNoneIsLeft) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TLink* closed = edge(3, 4, 10.0);
  closed->closed = 1;
  // The sole path of this relation contains the closed edge, so nothing is left and the warning is
  // due. The relation to lot 30 loses one path of two.
  add({edge(1, 2, 10.0), closed});
  auto& toLot30 = pathSets().FindLot(10)->FindDestination(30)->paths;
  WegAnhaengen(toLot30, path({closed}));
  WegAnhaengen(toLot30, path({edge(2, 3, 10.0)}));
  const auto lines = WarningsOf([&] { CleanClosedPaths(pathSets(), L"net.weg"); });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Alle Wege vom Parkplatz 10 zum Parkplatz 20 aus der Datei net.weg werden verworfen, wegen "
                       "Sperrung der folgenden Kanten:",
                       "\tvom Knoten 3 nach Knoten 4"}));
  EXPECT_TRUE(relation().paths.empty());
  EXPECT_EQ(toLot30.size(), 1u) << "a relation that keeps a path gets no warning";
}

TEST_F(PoorPathsTest, ClosureWarningWithOnlyEdgesClosedForAll) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TLink* closed = edge(1, 2, 10.0);
  closed->closed = 1;
  add({closed});
  // The edge is closed for all sets and none is closed for just one, so a single line is expected.
  const auto lines =
      WarningsOf([&] { WarnPathClosures(net, 10, relation(), *FahrzeugmengeNr(1), false); });
  EXPECT_EQ(lines, (std::vector<std::string>{"\toder wegen Sperrungen der folgenden Kanten: 1"}));
}

}  // namespace
}  // namespace zolvan::assignment
