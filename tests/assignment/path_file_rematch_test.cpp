/*
 * Checks how rows of edge numbers from a path file are translated to the edges of the current
 * network, and how rows that cannot be translated are reported. The fixture writes the grid's edge
 * structure, swaps two numbers in the text and reads it back, so that old and current numbers
 * differ. correct_path_edges then maps a row in place, or returns false with a status and the
 * edges involved. The state gathers traces and failure records, which ReportLines turns into text.
 * The last test leaves the grid aside and builds a small graph by hand to bound the effort of the
 * search.
 */
#include "assignment/path_file_rematch.h"

#include "platform/opcore/node_graph.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

// The grid with its block re-read after edges 1 and 2 swapped numbers in
// the file: old number 2 stands for current edge 1 and the other way round.
class PathRematchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid = testing::AddAssignmentGrid(net);
    // The order matters: the block describes the edges of the node graph, so the graph is built
    // before writing, and the text can be edited only between writing and reading back.
    ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(Edges_WriteEdgeStructure(net, file));
    std::rewind(file);
    std::string block;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) block.push_back(static_cast<char>(c));
    std::fclose(file);
    const auto swap = [&](const std::string& from, const std::string& to) {
      // A text that is not found makes find return npos, and replace then throws, so a changed
      // column layout fails the test instead of leaving the numbers unswapped.
      block.replace(block.find(from), from.size(), to);
    };
    // The edge 1 -> 2 goes from number 1 to 2 by way of X, and the edge 1 -> 6 from 2 to 1. The
    // placeholder keeps two rows from bearing the same number in between.
    swap("\n     1          1          2", "\n     X          1          2");
    swap("\n     2          1          6", "\n     1          1          6");
    swap("\n     X          1          2", "\n     2          1          2");
    file = std::tmpfile();
    std::fputs(block.c_str(), file);
    std::rewind(file);
    ASSERT_TRUE(Edges_ReadEdgeStructure(net, file, structure));
    std::fclose(file);
    ASSERT_EQ(Edges_ProofEdgeStructureConsistency(net, *structure), EdgeStructureNumbersDiffer);

    // Lot k starts and ends on the edge over the link it lies on.
    for (const CParkingLot* lot : grid.lots)
      lotEdge.push_back(edgeOver(lot->GetLink()));
    // The flag for start or end is ignored, because a lot here starts and ends on the same edge.
    // Index k stands for lot k + 1.
    lookups.parkingLotsOnEdge = [this](uint32_t edge, bool) {
      std::vector<uint32_t> lots;
      for (std::size_t k = 0; k < lotEdge.size(); ++k)
        if (lotEdge[k] == edge) lots.push_back(static_cast<uint32_t>(k + 1));
      return lots;
    };
    lookups.decisionsOnEdge = [](uint32_t) { return std::vector<uint32_t>{}; };
  }
  // The structure comes from Edges_ReadEdgeStructure as a raw pointer that the fixture has to
  // free.
  void TearDown() override { Edges_FreeEdgeStructure(structure); }

  // Compares the first segment only, so it expects edges with at least one segment. The result 0
  // means that no edge begins on the link.
  uint32_t edgeOver(const CLink* link) const {
    for (const CNodeDynamicData& node : graph().GetNodes())
      for (const TLink* e : node.firstList)
        if (e->segments.front().link == link) return static_cast<uint32_t>(e->number);
    return 0;
  }
  const NodeGraph& graph() const { return NodeGraph::ForNetwork(net); }
  // The lookup takes the middle node first, unlike this helper. A turn that does not exist makes
  // at(0) throw.
  uint32_t turn(uint32_t from, uint32_t via, uint32_t to) const {
    return static_cast<uint32_t>(graph().AbbiegeImKnoten(via, from, to).at(0)->number);
  }

  CNetwork net;
  testing::AssignmentGrid grid;
  TEdgeStructure* structure = nullptr;
  std::vector<uint32_t> lotEdge;  // by lot number - 1
  PathRematchLookups lookups;
};

TEST_F(PathRematchTest, RowsAreMappedToCurrentEdgesOrDroppedWithTheReason) {
  // Lot 1 lies on the edge 1 -> 2 (file number 2), lot 2 on 2 -> 3.
  const uint32_t e23 = edgeOver(grid.Link(2, 3));
  const uint32_t t123 = turn(1, 2, 3);
  const uint32_t t127 = turn(1, 2, 7);
  // This turn lies in node 7, while the first edge of the row ends in node 2, so the two cannot
  // join.
  const uint32_t t6711 = turn(6, 7, 12);
  struct Row {
    const char* why;
    std::vector<uint32_t> edges;
    uint32_t origin, destination;
    bool ok;
    PathFailureKind status;
    std::vector<uint32_t> mapped;
  };
  // Origin or destination 0 leaves that end unchecked. File number 2 becomes 1 in the good rows;
  // the turn and the last edge keep their numbers, since just 1 and 2 were swapped. Origin 5 fails
  // because the first edge carries lot 1, and destination 7 because the last edge carries lot 2.
  const Row rows[] = {
      {"every edge maps; the first takes its current number", {2, t123, e23}, 1, 2, true, kPathFailureNone,
       {1, t123, e23}},
      {"any origin and destination", {2, t123, e23}, 0, 0, true, kPathFailureNone, {1, t123, e23}},
      {"a first edge the file does not know", {9999, t123, e23}, 1, 2, false, kPathFailureNoCounterpart, {}},
      {"another lot's first edge", {2, t123, e23}, 5, 2, false, kPathFailureOrigin, {}},
      {"the turn leads elsewhere", {2, t127, e23}, 1, 2, false, kPathFailureNotJoined, {}},
      {"a turn of another node", {2, t6711, e23}, 1, 2, false, kPathFailureNotJoined, {}},
      {"another lot at the end", {2, t123, e23}, 1, 7, false, kPathFailureDestination, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    PathRematchState state(L"grid.weg", 16, 16);
    // The function rewrites the row in place, so each case works on a copy. What a failed call
    // leaves in it is not checked.
    std::vector<uint32_t> edges = row.edges;
    const TLink* current = nullptr;
    TEdge old;
    PathFailureKind status = kPathFailureNone;
    EXPECT_EQ(correct_path_edges(state, lookups, edges, *structure, false, current, old, status, row.origin,
                                 row.destination),
              row.ok);
    EXPECT_EQ(status, row.status);
    if (row.ok) {
      EXPECT_EQ(edges, row.mapped);
    }
  }
}

TEST_F(PathRematchTest, ProblemsAreReportedOnceEachAndGroupedByOrigin) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  PathRematchState state(L"grid.weg", 16, 16);
  std::vector<uint32_t> edges{9999, 5};
  const TLink* current = nullptr;
  TEdge old;
  PathFailureKind status = kPathFailureNone;
  // The failed call itself leaves the trace for edge 9999 in the state; the record built from its
  // status and old edge adds a separate line.
  EXPECT_FALSE(correct_path_edges(state, lookups, edges, *structure, false, current, old, status, 1, 2));
  PathFailureRecord record;
  record.kind = status;
  record.origin = 12;
  record.destination = 2;
  record.oldEdge = old;
  EXPECT_TRUE(state.RecordFailure(record));
  EXPECT_TRUE(state.RecordFailure(record)) << "the same again is dropped";
  PathFailureRecord ends;
  ends.kind = kPathFailureEnds;
  ends.origin = 3;
  ends.destination = 9;
  ends.edgeCount = 5;
  EXPECT_TRUE(state.RecordFailure(ends));

  // Edge 1 carries lot 1 only; edge 2 (1 -> 6) carries none.
  uint32_t origin = 4;
  // These two calls take current edge numbers, where 1 is the edge 1 -> 2. A start edge with
  // another lot is accepted and traced, but an end edge without a lot fails and sets the
  // destination to 0.
  EXPECT_TRUE(correct_parkp_origin(state, lookups, origin, {1}));
  EXPECT_EQ(state.TraceList(kTraceStartOtherLot), std::vector<uint32_t>{1});
  uint32_t destination = 2;
  EXPECT_FALSE(correct_parkp_destination(state, lookups, destination, {2}));
  EXPECT_EQ(destination, 0u);
  EXPECT_EQ(state.TraceList(kTraceEndWithoutLot), std::vector<uint32_t>{2});

  const std::vector<std::wstring> lines = state.ReportLines(structure);
  // Traces of single edges come before the failure records. The nodes are 0 in the last line
  // because edge 9999 has no entry from which they could be filled.
  const std::vector<std::wstring> expected = {
      L"Alte Kantenstruktur in grid.weg: Die gelesene Kante 9999 stimmt mit keiner aktuellen Kante überein.",
      L"Alte Kantenstruktur in grid.weg: Die gelesene Kante 1 am Anfang eines Weges hat einen unterschiedlichen "
      L"Parkplatz.",
      L"Alte Kantenstruktur in grid.weg: Die gelesene Kante 2 am Ende eines Weges hat keinen Parkplatz.",
      L"Der Weg von Parkplatz 3 zum Parkplatz 9 mit 5 Kanten konnte nicht rekonstruiert werden.",
      L"Keine Abbiegebeziehung im Knoten 0 vom Knoten 0 nach Knoten 0 konnte gefunden werden.",
  };
  EXPECT_EQ(lines, expected) << "origin 3 goes to an earlier group than origin 12";
  state.Clear();
  EXPECT_TRUE(state.ReportLines(structure).empty());
}

TEST_F(PathRematchTest, NotJoinedNamesBothEdges) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  PathRematchState state(L"grid.weg", 16, 16);
  std::vector<uint32_t> edges{2, turn(1, 2, 7), edgeOver(grid.Link(2, 3))};
  const TLink* current = nullptr;
  TEdge old;
  PathFailureKind status = kPathFailureNone;
  ASSERT_FALSE(correct_path_edges(state, lookups, edges, *structure, false, current, old, status, 1, 2));
  ASSERT_EQ(status, kPathFailureNotJoined);
  PathFailureRecord record;
  record.kind = status;
  record.origin = 1;
  // After a failed join, current is the edge already mapped, here the turn towards node 7, and old
  // is the file's edge that does not continue it. The message needs both.
  record.currentEdge = current;
  record.oldEdge = old;
  ASSERT_TRUE(state.RecordFailure(record));
  const std::vector<std::wstring> lines = state.ReportLines(structure);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            L"Folgende Kanten sind nicht verbunden: Die Abbiegebeziehung im Knoten 2 vom Knoten 1 nach Knoten 7 mit der "
            L"Kante vom Knoten 2 nach Knoten 3.");
}

// Rows a damaged or hostile file may hold: nodes 1 and 2 joined both ways
// by `parallel` edges each, with every turn between them. The old edges 1
// to 4 stand for the edges 1 -> 2, the turns in 2, the edges 2 -> 1 and the
// turns in 1; a row runs round that loop.
TEST(PathRematchHostileRows, EndWithoutExhaustingTheStackOrTryingEveryCombination) {
  struct Case {
    const char* name;
    int parallel;
    std::size_t rounds;
    bool destinationOnLastEdge;
    bool ok;
    PathFailureKind status;
  };
  // A row holds 4 * rounds + 1 edges: 200001 in the first case, where recursion once per edge
  // would go too deep, and 81 in the second. There each round leaves 2 * 2 choices after the first
  // edge, so 20 rounds give 4^20 = 2^40.
  const Case cases[] = {
      {"a row of 200000 edges maps", 1, 50000, true, true, kPathFailureNone},
      // 2^40 ways through the candidates, none ending at the destination.
      {"a row with two candidates per edge fails", 2, 20, false, false, kPathFailureDestination},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeGraph graph;
    graph.AddNode(1);
    graph.AddNode(2);
    std::vector<TLink*> there;
    std::vector<TLink*> back;
    for (int i = 0; i < c.parallel; ++i) there.push_back(graph.AddEdge(1, 2, {}));
    for (int i = 0; i < c.parallel; ++i) back.push_back(graph.AddEdge(2, 1, {}));
    std::vector<TLink*> turnsIn2;
    std::vector<TLink*> turnsIn1;
    for (TLink* a : there)
      for (TLink* b : back) turnsIn2.push_back(graph.AddTurn(a, b, {}));
    for (TLink* b : back)
      for (TLink* a : there) turnsIn1.push_back(graph.AddTurn(b, a, {}));
    TEdgeStructure structure;
    structure.count = 4;
    // Entries are indexed by old edge number, so entry 0 stays unused and four edges need five
    // entries.
    structure.entries.resize(5);
    const std::vector<TLink*>* candidates[] = {&there, &turnsIn2, &back, &turnsIn1};
    for (uint32_t j = 1; j <= 4; ++j) {
      structure.entries[j].edge.number = j;
      structure.entries[j].candidates = *candidates[j - 1];
    }
    std::vector<uint32_t> edges;
    for (std::size_t r = 0; r < c.rounds; ++r)
      for (uint32_t j = 1; j <= 4; ++j) edges.push_back(j);
    edges.push_back(1);
    const uint32_t lastEdge = static_cast<uint32_t>(there.front()->number);
    PathRematchLookups lookups;
    // Lot 1 starts on any edge, so the origin never stops a row. Lot 2 ends on the last edge only
    // in the first case; in the second the search has to give up at the destination.
    lookups.parkingLotsOnEdge = [&](uint32_t edge, bool atEnd) {
      if (!atEnd) return std::vector<uint32_t>{1};
      return c.destinationOnLastEdge && edge == lastEdge ? std::vector<uint32_t>{2} : std::vector<uint32_t>{};
    };
    lookups.decisionsOnEdge = [](uint32_t) { return std::vector<uint32_t>{}; };

    PathRematchState state(L"loop.weg", 2, 2);
    const TLink* current = nullptr;
    TEdge old;
    PathFailureKind status = kPathFailureNone;
    EXPECT_EQ(correct_path_edges(state, lookups, edges, structure, false, current, old, status, 1, 2), c.ok);
    EXPECT_EQ(status, c.status);
    if (c.ok) {
      EXPECT_EQ(edges[1], static_cast<uint32_t>(turnsIn2.front()->number));
      EXPECT_EQ(edges.back(), lastEdge);
    }
  }
}

}  // namespace
}  // namespace zolvan::assignment
