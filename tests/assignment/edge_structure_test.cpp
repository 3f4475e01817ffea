/*
 * Checks how a network's edges are written as a text block, read back from one and matched against
 * the edges the network has now. The fixture builds the grid and its edges first, because writing
 * and matching both work on them. WrittenBlock gives the block as text, and Proof takes a text
 * through reading, matching and release. The match tests alter that block line by line to reach
 * the different results, while the refusal tests feed short broken blocks and expect a null
 * structure and a German message.
 */
#include "assignment/edge_structure.h"

#include "platform/opcore/node_graph.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/message_capture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

using zolvan::testing::MessageCapture;

// A temporary file that goes with the object.
struct TempFile {
  TempFile() : file(std::tmpfile()) {}
  explicit TempFile(const std::string& text) : file(std::tmpfile()) {
    // The text goes in first and the position is set back to the start, so that the reader under
    // test begins at the first byte.
    std::fputs(text.c_str(), file);
    std::rewind(file);
  }
  ~TempFile() {
    if (file) std::fclose(file);
  }
  // Copying is off because two objects with the same stream would close it twice.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string Text() const {
    // The rewind gives the whole content wherever the position was, and C also asks for a
    // repositioning between writing and reading the same stream.
    std::rewind(file);
    std::string text;
    // `c` stays an int until EOF is ruled out; as a char, a byte of 0xFF could be taken for the
    // end of the file.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
    return text;
  }
  std::FILE* file;
};

class EdgeStructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid = testing::AddAssignmentGrid(net);
    // A fatal failure here keeps the test body from running on a network without edges.
    ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
    ASSERT_TRUE(NodeGraph::GetGraphIsValid(net, EdgeTypeDynamicAssignment));
  }

  // The block of the grid as written.
  std::string WrittenBlock() {
    TempFile out;
    EXPECT_TRUE(Edges_WriteEdgeStructure(net, out.file));
    return out.Text();
  }

  // Reads `text` and matches it; -1 when the read fails.
  int Proof(const std::string& text, TEdgeStructure** kept = nullptr) {
    TempFile in(text);
    TEdgeStructure* structure = nullptr;
    if (!Edges_ReadEdgeStructure(net, in.file, structure)) return -1;
    const int result = Edges_ProofEdgeStructureConsistency(net, *structure);
    // With `kept` the structure passes to the caller, who then has to free it; without it, it is
    // released here once the result is known.
    if (kept)
      *kept = structure;
    else
      Edges_FreeEdgeStructure(structure);
    return result;
  }

  CNetwork net;
  testing::AssignmentGrid grid;
};

TEST_F(EdgeStructureTest, GridBlockReadsBackEqualAndLeavesTheFileAfterIt) {
  const std::string block = WrittenBlock();
  EXPECT_EQ(block.substr(0, block.find('\n') + 1), "Linksanzahl 268\n");
  const std::size_t second = block.find('\n') + 1;
  // The columns are edge number, from node, to node, number of links and then the links
  // themselves. The length runs from `second` to the next newline, and the + 1 takes that newline
  // in.
  EXPECT_EQ(block.substr(second, block.find('\n', second) + 1 - second),
            "     1          1          2          1          1\n")
      << "edge 1 from node 1 to node 2 over link 1";

  TempFile in(block + "rest");
  TEdgeStructure* structure = nullptr;
  ASSERT_TRUE(Edges_ReadEdgeStructure(net, in.file, structure));
  // The reader stops right behind the last number, so the newline that ends the block is still in
  // the stream, and the text after it follows.
  EXPECT_EQ(std::fgetc(in.file), '\n');
  EXPECT_EQ(std::fgetc(in.file), 'r') << "the caller reads on after the block";
  EXPECT_EQ(structure->format, EdgeStructureFormatZolvan);
  // This has to be fatal, since the loop below indexes the entries up to 268.
  ASSERT_EQ(structure->count, 268u);
  // A node is listed once, however many of the 268 edges name it.
  EXPECT_EQ(structure->nodes.size(), 25u);
  EXPECT_EQ(Edges_ProofEdgeStructureConsistency(net, *structure), EdgeStructureEqual);
  const NodeGraph& graph = NodeGraph::ForNetwork(net);
  // Entries are numbered from 1, so the loop includes `count` itself.
  for (uint32_t j = 1; j <= structure->count; ++j) {
    const TEdgeStructureEntry& entry = structure->entries[j];
    EXPECT_EQ(entry.match, graph.LinkNr(entry.edge.number)) << "line " << j;
  }
  Edges_FreeEdgeStructure(structure);
  EXPECT_EQ(structure, nullptr);
}

// Replaces the line of edge `number` (as written) by `line`.
std::string WithLine(const std::string& block, uint32_t number, const std::string& line) {
  char prefix[16];
  // The prefix has the padded form the writer uses, so edge 1 is looked for as a newline, five
  // blanks, "1" and a blank. Starting at the newline ties the match to the first column; a node or
  // link with the same number further along a line is not hit. The line must be present in this
  // padded form.
  std::snprintf(prefix, sizeof prefix, "\n %5u ", number);
  const std::size_t at = block.find(prefix);
  const std::size_t end = block.find('\n', at + 1);
  // The old line's own newline is kept with the rest, so `line` is passed without one.
  return block.substr(0, at + 1) + line + block.substr(end);
}

TEST_F(EdgeStructureTest, MatchingTellsHowFarTheFileIsFromTheCurrentEdges) {
  const std::string block = WrittenBlock();
  std::string renumberedNodes = "Linksanzahl 268\n";
  {
    // Every node number + 100: the nodes are found again by their edges.
    TempFile in(block);
    TEdgeStructure* s = nullptr;
    ASSERT_TRUE(Edges_ReadEdgeStructure(net, in.file, s));
    for (uint32_t j = 1; j <= s->count; ++j) {
      // `e` refers into the structure, so the new text must be complete before the structure is
      // freed.
      const TEdge& e = s->entries[j].edge;
      renumberedNodes += " " + std::to_string(e.number) + " " + std::to_string(e.fromNode + 100) + " " +
                         std::to_string(e.toNode + 100) + " " + std::to_string(e.links.size());
      for (uint32_t link : e.links) renumberedNodes += " " + std::to_string(link);
      renumberedNodes += "\n";
    }
    Edges_FreeEdgeStructure(s);
  }
  // Builds a line with single blanks in place of the padded columns; the reader takes both forms.
  const auto line = [](uint32_t number, uint32_t from, uint32_t to, std::vector<uint32_t> links) {
    std::string text = " " + std::to_string(number) + " " + std::to_string(from) + " " + std::to_string(to) + " " +
                       std::to_string(links.size());
    for (uint32_t l : links) text += " " + std::to_string(l);
    return text;
  };
  struct Row {
    const char* why;
    std::string text;
    int expected;
  };
  // In the swap row the inner call leaves an unpadded line for number 2, so the outer search for
  // the padded 2 still finds the original second line. A link count of 0 marks the planning
  // product's form. There a line with equal nodes is a turn followed by the nodes before and after
  // it: "2 2 2 0 1 3" turns at node 2 from 1 to 3. Its number differs because edge 2 of the grid
  // runs from 1 to 6.
  const Row rows[] = {
      {"the block as written", block, EdgeStructureEqual},
      {"all node numbers changed", renumberedNodes, EdgeStructureEqual},
      {"edges 1 and 2 swapped their numbers",
       WithLine(WithLine(block, 1, line(2, 1, 2, {1})), 2, line(1, 1, 6, {2})), EdgeStructureNumbersDiffer},
      {"edge 1 moved to other nodes", WithLine(block, 1, line(1, 7, 2, {1})), EdgeStructureNodesDiffer},
      {"edge 1 runs over a link that is gone", WithLine(block, 1, line(1, 1, 2, {9999})), EdgeStructureEdgeMissing},
      {"the planning product's edge and turn", "Linksanzahl 2\n 1 1 2 0\n 2 2 2 0 1 3\n", EdgeStructureNumbersDiffer},
      {"the planning product's edge between unjoined nodes", "Linksanzahl 1\n 1 1 25 0\n", EdgeStructureEdgeMissing},
      {"an edge with node 0 is not counted", "Linksanzahl 1\n 1 0 2 1 1\n", EdgeStructureEqual},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Proof(row.text), row.expected);
  }
}

TEST_F(EdgeStructureTest, StarredHeaderReadsLikeThePlainOneWithANote) {
  std::string block = WrittenBlock();
  // The star takes the place of the blank, so the count follows it directly, as in
  // "Linksanzahl*268".
  block.replace(0, std::string("Linksanzahl ").size(), "Linksanzahl*");
  MessageCapture messages;
  EXPECT_EQ(Proof(block), EdgeStructureEqual);
  EXPECT_TRUE(messages.Has(L"are not from the last iteration")) << messages.All();
}

TEST_F(EdgeStructureTest, HostileBlocksAreRefusedWithAMessage) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    std::string text;
    std::wstring message;
  };
  // A bad number, from node or to node in the first edge is reported without a line number; later
  // lines and the segment fields carry "(Zeile n)". Segment positions count from 0: "1 1 2 3 1 2"
  // promises three links and gives two, so position 2 is missing. The count 4294967295 still fits
  // in 32 bits and has to be refused for its size, whereas 99999999999 does not fit. A first edge
  // with 0 segments binds the later lines to 0 as well.
  const Row rows[] = {
      {"empty file", "", L"Die Kantenanzahl konnte nicht gelesen werden."},
      {"no header", "Linkzahl 3\n", L"Die Kantenanzahl konnte nicht gelesen werden."},
      {"count beyond any network", "Linksanzahl 4294967295\n 1 1 2 1 1\n", L"Die Kantenanzahl konnte nicht gelesen"},
      {"negative count", "Linksanzahl -1\n", L"Die Kantenanzahl konnte nicht gelesen werden."},
      {"no first edge", "Linksanzahl 1\n", L"Die Kantennummer konnte nicht gelesen werden."},
      {"first edge cut short", "Linksanzahl 1\n 1 1", L"Die Nach-Knotennummer konnte nicht gelesen werden."},
      {"fewer lines than counted", "Linksanzahl 2\n 1 1 2 1 1\n",
       L"Die Kantennummer konnte nicht gelesen werden (Zeile 2)."},
      {"edge number above the count", "Linksanzahl 1\n 5 1 2 1 1\n", L"Inkonsistente Kantenstruktur."},
      {"edge number 0", "Linksanzahl 1\n 0 1 2 1 1\n", L"Inkonsistente Kantenstruktur."},
      {"edge number twice", "Linksanzahl 2\n 1 1 2 1 1\n 1 2 3 1 5\n", L"Inkonsistente Kantenstruktur."},
      {"number beyond 32 bits in the first edge", "Linksanzahl 1\n 1 99999999999 2 1 1\n",
       L"Die Von-Knotennummer konnte nicht gelesen werden."},
      {"number beyond 32 bits later", "Linksanzahl 2\n 1 1 2 1 1\n 2 99999999999 3 1 5\n",
       L"Die Von-Knotennummer konnte nicht gelesen werden (Zeile 2)."},
      {"segment missing", "Linksanzahl 1\n 1 1 2 3 1 2\n",
       L"Die Segmentnummer an der Position 2 konnte nicht gelesen werden (Zeile 1)."},
      {"segment count beyond any edge", "Linksanzahl 1\n 1 1 2 4000000000 1\n",
       L"Die Anzahl von Segmenten konnte nicht gelesen werden (Zeile 1)."},
      {"planning product's block with segments later", "Linksanzahl 2\n 1 1 2 0\n 2 2 3 1 5\n",
       L"muss 0 sein (Zeile 2)."},
      {"planning product's turn without its next node", "Linksanzahl 1\n 1 2 2 0 1\n",
       L"Der folgende Knoten konnte nicht gelesen werden (Zeile 1)."},
      {"planning product's edge number above the count", "Linksanzahl 1\n 3 1 2 0\n",
       L"Inkonsistente Kantenstruktur."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    MessageCapture messages;
    TempFile in(row.text);
    TEdgeStructure unrelated;
    // The pointer starts out at a local object, so the null check proves that a failed read resets
    // it. The reader must not free what it finds there.
    TEdgeStructure* structure = &unrelated;
    EXPECT_FALSE(Edges_ReadEdgeStructure(net, in.file, structure));
    EXPECT_EQ(structure, nullptr);
    EXPECT_TRUE(messages.Has(row.message)) << messages.All();
  }
}

TEST_F(EdgeStructureTest, AFailingWriteIsReported) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  MessageCapture messages;
  // A stream opened for reading refuses output, which makes the write fail without needing a full
  // disk.
  std::FILE* readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(Edges_WriteEdgeStructure(net, readOnly));
  std::fclose(readOnly);
  EXPECT_TRUE(messages.Has(L"Die Kantenstruktur konnte nicht geschrieben werden.")) << messages.All();
}

TEST_F(EdgeStructureTest, CountAndNodeLookUp) {
  EXPECT_EQ(Edges_Count(net), 268u);
  // 99 is no position in a grid of 25 nodes, so the 12 below must come from the call. Positions
  // count from 0, which puts node 13 at 12.
  uint32_t position = 99;
  const CNodeDynamicData* node = getDTANode(net, 13, &position);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->nodeNumber, 13u);
  EXPECT_EQ(position, 12u);
  EXPECT_EQ(getDTANode(net, 77, &position), nullptr);
}

}  // namespace
}  // namespace zolvan::assignment
