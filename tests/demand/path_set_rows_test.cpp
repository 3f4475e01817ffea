/*
 * Checks path sets in memory and the text rows they are written to. Paths go in through
 * NSPAddPath, come out as sorted rows through NSPFileWritePaths and are read back with
 * ReadPathRow, and a second writing must give the same text. The fixture supplies one node graph
 * for the edges and one path manager that holds the path objects of the sets created on it. Limits
 * per relation, malformed rows, unknown origin types and the event sent on deletion are covered as
 * well.
 */
#include "demand/path_set_rows.h"

#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_events.h"
#include "tests/common/assert_reports.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace zolvan::demand {
namespace {

// The origin type is part of a path set's key: the same pair of numbers under the other type is a
// different relation.
constexpr int32_t kLots = 10410;
constexpr int32_t kDecisions = 11170;

class PathSetRowsTest : public zolvan::testing::CollectsAssertReports {
 protected:
  void SetUp() override {
    // The base class has to be set up as well, since the tests read its reports_. The nodes come
    // next because path() adds edges between nodes 1 and 2.
    CollectsAssertReports::SetUp();
    for (uint32_t n = 1; n <= 3; ++n) graph.AddNode(n);
  }
  // A path over edges numbered `numbers` (made up to the highest number).
  std::unique_ptr<TWeg> path(const std::vector<uint32_t>& numbers) {
    auto p = std::make_unique<TWeg>();
    // Points at the link to be filled next, first the head and then the last element's next. Edges
    // are thus appended in the given order, and the first one needs no special case.
    TListeLinks** tail = &p->edges;
    for (uint32_t n : numbers) {
      while (graph.GetEdgeCount() < n) graph.AddEdge(1, 2, {});
      *tail = ListeLinksCreate(graph.LinkNr(n));
      tail = &(*tail)->next;
    }
    // The tests pass the result as a temporary that is destroyed at the end of the statement, so a
    // path set must not rely on the object passed in.
    return p;
  }

  NodeGraph graph;
  CPathManagerBase manager;
};

TEST_F(PathSetRowsTest, RowHasFixedWidthsAndReadsBack) {
  std::ostringstream out;
  // Two fields of 11 characters, then the edge count and the edges with 6 each, then the line
  // break: 2 * 11 + 3 * 6 + 1 = 41. Reading gets the first 40, as getline would deliver them.
  WritePathRow(out, 12, 7, {101, 102});
  EXPECT_EQ(out.str(), "         12          7     2   101   102\n");
  EXPECT_EQ(out.str().size(), 41u);
  uint32_t origin = 0;
  uint32_t destination = 0;
  std::vector<uint32_t> edges;
  ASSERT_TRUE(ReadPathRow(out.str().substr(0, 40), origin, destination, edges));
  EXPECT_EQ(origin, 12u);
  EXPECT_EQ(destination, 7u);
  EXPECT_EQ(edges, (std::vector<uint32_t>{101, 102}));
  std::ostringstream wide;
  // Seven digits take 8 characters. The leading blank remains, so neighbouring numbers cannot run
  // together.
  WritePathRow(wide, 1, 2, {1234567});
  EXPECT_EQ(wide.str(), "          1          2     1 1234567\n") << "a wider number widens its field";
}

TEST_F(PathSetRowsTest, MalformedRowsAreRefused) {
  const char* rows[] = {
      "",                              // nothing
      " 1 2 3 4 5",                    // fewer edges than counted
      " 1 2 1 4 5",                    // more
      " 1 2 x",                        // not a number
      " 99999999999 2 0",              // beyond 32 bits
      " 1 2 4294967295",               // a count no row can have
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    uint32_t origin = 0;
    uint32_t destination = 0;
    std::vector<uint32_t> edges;
    // The last count, 4294967295, still fits into 32 bits, so it has to fail because the edges are
    // missing and not as a number out of range.
    EXPECT_FALSE(ReadPathRow(row, origin, destination, edges));
  }
}

TEST_F(PathSetRowsTest, SetsFindEqualEdgeSequencesAndWriteSortedRows) {
  NetworkPathSets sets(manager, false, 0);
  ASSERT_TRUE(sets.NSPAddPath(kLots, 12, 7, *path({1, 2})));
  ASSERT_TRUE(sets.NSPAddPath(kLots, 3, 9, *path({3})));
  ASSERT_TRUE(sets.NSPAddPath(kLots, 12, 5, *path({2})));
  ASSERT_TRUE(sets.NSPAddPath(kLots, 12, 7, *path({1, 3})));
  ASSERT_TRUE(sets.NSPAddPath(kDecisions, 4, 7, *path({2})));
  EXPECT_TRUE(sets.NSPFindPathSet(kLots, 12, 7, *path({1, 2})));
  EXPECT_TRUE(sets.NSPFindPathSet(kLots, 12, 7, *path({1, 3}))) << "differing in the last edge: two entries";
  EXPECT_FALSE(sets.NSPFindPathSet(kLots, 12, 7, *path({1})));
  EXPECT_FALSE(sets.NSPFindPathSet(kDecisions, 12, 7, *path({1, 2})));
  // Five paths in four relations, since 12 to 7 has two. Checked before readBack adds its paths to
  // the same manager.
  EXPECT_EQ(manager.Size(), 5u) << "every entry has its path object";

  std::ostringstream lots;
  EXPECT_TRUE(sets.NSPFileWritePaths(lots, kLots));
  std::ostringstream expected;
  // Rows are ordered by origin and then by destination as numbers, whatever the order of adding: 3
  // comes before 12, and 12 to 5 before 12 to 7.
  WritePathRow(expected, 3, 9, {3});
  WritePathRow(expected, 12, 5, {2});
  WritePathRow(expected, 12, 7, {1, 2});
  WritePathRow(expected, 12, 7, {1, 3});
  EXPECT_EQ(lots.str(), expected.str());

  // The rows read back give the same path sets.
  NetworkPathSets readBack(manager, false, 0);
  std::istringstream in(lots.str());
  for (std::string line; std::getline(in, line);) {
    uint32_t origin = 0;
    uint32_t destination = 0;
    std::vector<uint32_t> edges;
    ASSERT_TRUE(ReadPathRow(line, origin, destination, edges));
    readBack.NSPAddPath(kLots, origin, destination, *path(edges));
  }
  std::ostringstream again;
  readBack.NSPFileWritePaths(again, kLots);
  EXPECT_EQ(again.str(), lots.str());

  std::ostringstream other;
  sets.NSPFileWritePaths(other, 4711);
  EXPECT_TRUE(other.str().empty());
  // The total for the whole test, so it also shows that the earlier calls reported nothing.
  EXPECT_EQ(reports_.size(), 1u) << "an unknown origin type";
}

TEST_F(PathSetRowsTest, LimitRefusesTheFourthPathOfARelationOnly) {
  // With true the last argument is the limit of paths per relation. It counts 1 to 2 separately
  // from 1 to 3, so the refused edge sequence is accepted there.
  NetworkPathSets sets(manager, true, 3);
  for (uint32_t n = 1; n <= 3; ++n) EXPECT_TRUE(sets.NSPAddPath(kLots, 1, 2, *path({n})));
  EXPECT_FALSE(sets.NSPAddPath(kLots, 1, 2, *path({4})));
  EXPECT_TRUE(sets.NSPAddPath(kLots, 1, 3, *path({4})));
}

TEST_F(PathSetRowsTest, DeletingAllRemovesPathObjectsAndTellsOnlyWhenThereWereAny) {
  int events = 0;
  const auto previous = CNodeGraphEvents::SetListener([&](CNodeGraphEvents::Event) { ++events; });
  NetworkPathSets sets(manager, false, 0);
  sets.NSPDeleteAllPaths();
  EXPECT_EQ(events, 0);
  sets.NSPAddPath(kDecisions, 1, 2, *path({1}));
  sets.NSPAddPath(kDecisions, 1, 2, *path({2}));
  sets.NSPDeleteAllPaths();
  // One event for the call, not one for each of the two paths; the call on empty sets before sent
  // none.
  EXPECT_EQ(events, 1);
  EXPECT_EQ(manager.Size(), 0u);
  EXPECT_TRUE(sets.DecisionPaths().empty());
  // The listener captures the local counter by reference, so it must be replaced before this
  // function returns.
  CNodeGraphEvents::SetListener(previous);
}

}  // namespace
}  // namespace zolvan::demand
