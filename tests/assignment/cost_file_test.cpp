/*
 * Checks that edge values survive the way into the cost file and back, and that damaged files are
 * refused with a message. A file holds an edge block, the interval and blocks of values headed by
 * an interval's end; value lines carry no edge number and find their edge by its place in the edge
 * block. The tests up to the last use NumberBlock for that block, the last one the network's own.
 * CostFileCase gives each test its own folder, network and graph, and read() runs the reader on
 * them.
 */
#include "assignment/cost_file.h"

#include "assignment/edge_values.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/node_graph.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/message_capture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace zolvan::assignment {
namespace {

// A stand-in for the edge graph's block: "Linksanzahl <n>" and one line per
// edge with its number; entries go to the current edges with those numbers.
class NumberBlock : public CostFileEdgeBlock {
 public:
  explicit NumberBlock(const NodeGraph& graph) : graph_(graph) {}
  bool Write(std::FILE* file) override {
    std::fprintf(file, "Linksanzahl %u\n", graph_.CountAllEdges());
    for (const CNodeDynamicData& node : graph_.GetNodes()) {
      // The order of these lines decides which value belongs to which edge when the file is read
      // again.
      for (const auto* list : {&node.firstList, &node.secondList}) {
        for (const TLink* edge : *list) std::fprintf(file, " %d\n", edge->number);
      }
    }
    // A stream keeps its error mark, so one look at the end covers the prints above.
    return std::ferror(file) == 0;
  }
  bool Read(std::FILE* file, const std::wstring&, bool, std::vector<TLink*>& targets) override {
    unsigned count = 0;
    // The limit stops a damaged count such as 5000 before the loop asks for that many lines.
    if (std::fscanf(file, "Linksanzahl %u", &count) != 1 || count > 1000) return false;
    targets.clear();
    for (unsigned i = 0; i < count; ++i) {
      unsigned number = 0;
      if (std::fscanf(file, "%u", &number) != 1) return false;
      // A number the graph does not know still takes its place, or the value lines after it would
      // move to the wrong edges.
      targets.push_back(graph_.LinkNr(number));
    }
    // fscanf stops before that line feed, and the caller would meet it as the rest of a line.
    std::fgetc(file);  // the line feed of the last line
    return true;
  }

 private:
  const NodeGraph& graph_;
};

using zolvan::testing::MessageCapture;

// Two nodes, an edge each way and a turn, two evaluation intervals of 600 s.
struct CostFileCase : ::testing::Test {
  CostFileCase() {
    graph.AddNode(1);
    graph.AddNode(2);
    // The graph numbers these 1, 2 and 3 in the order they are added, which the files written by
    // hand rely on.
    there = graph.AddEdge(1, 2, {});
    back = graph.AddEdge(2, 1, {});
    uTurn = graph.AddTurn(there, back, {});
    ResetEdgeIntervalRecords(graph, 2);
    // Process number and test name keep tests that run at the same time out of each other's
    // folder.
    folder = std::filesystem::temp_directory_path() / ("zolvan_cost_file_" + std::to_string(::getpid()) + "_" +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    file = folder / "net.bew";
    network.GetDynamicAssignment().costFile = file.string();
  }
  ~CostFileCase() override { std::filesystem::remove_all(folder); }

  void writeText(const std::string& text) const { std::ofstream(file) << text; }
  // 0 takes the interval the file states; another value must agree with it, or the read fails.
  bool read(uint32_t expectedInterval = 0) {
    return BewertungsDateiLeseBewertungen(network, block, {}, expectedInterval, kPeriod);
  }

  static constexpr int32_t kPeriod = 1200;  // s: two intervals of 600 s
  CNetwork network;
  NodeGraph graph;
  TLink* there;
  TLink* back;
  TLink* uTurn;
  // Stays below graph: members are built in the order of declaration, and the block keeps a
  // reference to the graph.
  NumberBlock block{graph};
  std::filesystem::path folder;
  std::filesystem::path file;
};

TEST_F(CostFileCase, WrittenValuesReadBackToAThousandth) {
  there->intervalRecords[0] = {10.0, 12.34567, 4, 3};
  uTurn->intervalRecords[1] = {0.01, 2.5, kNoEdgeCount, 7};
  back->intervalRecords[0] = {1.0, 1e300, 0, kNoEdgeCount};  // the widest line the writer makes
  ASSERT_TRUE(BewertungsDateiSchreibeBewertungen(network, graph, block, 2));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left";

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // A line gives new value, old value and new count, while the record lists the old value first;
  // 12.34567 is rounded to 12.346.
  EXPECT_NE(text.str().find("\nZeitintervall        600\n\nBewertung        600\n   12.346    10.000          3\n"),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("\nBewertung       1200\n"), std::string::npos);

  // Clears the records, so that the values checked below can come from the file alone.
  ResetEdgeIntervalRecords(graph, 2);
  uint32_t interval = 0;
  ASSERT_TRUE(BewertungsDateiLeseKopf(file.wstring(), block, true, interval));
  EXPECT_EQ(interval, 600u);
  ASSERT_TRUE(read(600));
  EXPECT_DOUBLE_EQ(there->intervalRecords[0].newValue, 12.346);
  EXPECT_DOUBLE_EQ(there->intervalRecords[0].oldValue, 10.0);
  EXPECT_EQ(there->intervalRecords[0].newCount, 3u);
  EXPECT_EQ(there->intervalRecords[0].oldCount, kNoEdgeCount) << "the old count is not in the file";
  EXPECT_DOUBLE_EQ(back->intervalRecords[0].newValue, 1e300);
  EXPECT_EQ(back->intervalRecords[0].newCount, kNoEdgeCount);
  // The last interval is read too.
  EXPECT_DOUBLE_EQ(uTurn->intervalRecords[1].newValue, 2.5);
  EXPECT_EQ(uTurn->intervalRecords[1].newCount, 7u);
  EXPECT_DOUBLE_EQ(uTurn->currentValue, 2.5);
}

TEST_F(CostFileCase, ShortValueLinesAndMissingEdges) {
  // One number is the value, two are value and count, three are value, old value and count. The
  // middle line belongs to edge 9, so 7.25 goes to edge 3, the turn, with count 0.
  writeText("Linksanzahl 3\n 1\n 9\n 3\n\nZeitintervall 600\n\nBewertung 600\n12.500 3\n1 2 3\n7.25\n");
  ASSERT_TRUE(read());
  EXPECT_DOUBLE_EQ(there->intervalRecords[0].newValue, 12.5);
  EXPECT_EQ(there->intervalRecords[0].newCount, 3u);
  EXPECT_DOUBLE_EQ(uTurn->intervalRecords[0].newValue, 7.25);
  EXPECT_EQ(uTurn->intervalRecords[0].newCount, 0u);
  EXPECT_DOUBLE_EQ(back->intervalRecords[0].newValue, 0.01) << "edge 9 does not exist: its line is skipped";
}

TEST_F(CostFileCase, AFileWithoutBlocksChangesNoValue) {
  writeText("Linksanzahl 3\n 1\n 2\n 3\n\nZeitintervall 600\n");
  there->currentValue = 5.0;
  // Value blocks may be missing altogether: the read succeeds, and 5.0 stays instead of a value
  // from the records.
  EXPECT_TRUE(read());
  EXPECT_DOUBLE_EQ(there->currentValue, 5.0);
}

TEST_F(CostFileCase, AnotherIntervalIsRefusedOrTakenOver) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  writeText("Linksanzahl 3\n 1\n 2\n 3\n\nZeitintervall 300\n\nBewertung 300\n1\n2\n3\n");
  {
    MessageCapture messages(ZMessaging::MessagePriority::Warning);
    // 600 is expected and the file states 300; the refusal also leaves evalInt as it was.
    EXPECT_FALSE(read(600));
    EXPECT_TRUE(messages.Has(L"stimmt mit dem Zeitintervall aus der Bewertungsdatei"));
  }
  EXPECT_EQ(network.GetDynamicAssignment().evalInt, 600);
  ASSERT_TRUE(read(0));
  EXPECT_EQ(network.GetDynamicAssignment().evalInt, 300);
  EXPECT_DOUBLE_EQ(back->intervalRecords[0].newValue, 2.0);
  network.GetCommandProcessor().Undo();
  EXPECT_EQ(network.GetDynamicAssignment().evalInt, 600) << "the change is one undoable command";
}

TEST_F(CostFileCase, ADamagedFileIsRefusedNamingTheLine) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::string head = "Linksanzahl 3\n 1\n 2\n 3\n\n";  // 5 lines
  struct Case {
    const char* name;
    std::string text;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"a block cut short", "Linksanzahl 3\n 1\n 2\n", L"in Zeile 3 beschädigt"},
      {"a block count beyond any network", "Linksanzahl 5000\n 1\n", L"in Zeile 1 beschädigt"},
      {"no interval line", head, L"Das Zeitintervall in der Bewertungsdatei"},
      {"an interval line that is no interval line", head + "Zeitintervall 600 600\n", L"in Zeile 6 beschädigt"},
      {"interval not a number", head + "Zeitintervall x\n", L"Das Zeitintervall in der Bewertungsdatei"},
      {"interval 0", head + "Zeitintervall 0\n", L"Das eingegebene Zeitintervall"},
      {"a header that is no header", head + "Zeitintervall 600\n\nBewertng 600\n", L"in Zeile 8 beschädigt"},
      {"a block beyond the period", head + "Zeitintervall 600\n\nBewertung 1800\n1\n2\n3\n",
       L"The time interval 1800 of the cost file"},
      {"a block before the first interval", head + "Zeitintervall 600\n\nBewertung 599\n1\n2\n3\n",
       L"The time interval 599 of the cost file"},
      {"a block cut short", head + "Zeitintervall 600\n\nBewertung 600\n1\n2\n",
       L"Wert des Zeitintervalls 600 in Bewertungsdatei"},
      {"a value that is no number", head + "Zeitintervall 600\n\nBewertung 600\n1\nzwei\n3\n", L"(Zeile 10)"},
      {"a value that is not finite", head + "Zeitintervall 600\n\nBewertung 600\n1\nnan\n3\n", L"(Zeile 10)"},
      {"a count beyond 32 bits", head + "Zeitintervall 600\n\nBewertung 600\n1\n2 4294967296\n3\n", L"(Zeile 10)"},
      {"a negative count", head + "Zeitintervall 600\n\nBewertung 600\n1\n2 -1\n3\n", L"(Zeile 10)"},
      {"four numbers", head + "Zeitintervall 600\n\nBewertung 600\n1\n2 2 2 2\n3\n", L"(Zeile 10)"},
      {"an endless line", head + "Zeitintervall 600\n\nBewertung 600\n1\n" + std::string(100000, '7') + "\n3\n",
       L"(Zeile 10)"},
      {"an endless header", head + "Zeitintervall 600\n" + std::string(100000, ' ') + "x\n", L"in Zeile 7 beschädigt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(c.text);
    // Made anew for each case, so a message of an earlier case cannot satisfy the checks.
    MessageCapture messages(ZMessaging::MessagePriority::Warning);
    EXPECT_FALSE(read());
    EXPECT_TRUE(messages.Has(c.expected)) << messages.All();
    EXPECT_TRUE(messages.Has(L"An error occurred while reading the cost file"));
  }
}

TEST_F(CostFileCase, MissingFilesAndUnwritableOnes) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  {
    MessageCapture messages(ZMessaging::MessagePriority::Warning);
    EXPECT_FALSE(read());
    uint32_t interval = 0;
    EXPECT_FALSE(BewertungsDateiLeseKopf(file.wstring(), block, false, interval));
    EXPECT_TRUE(messages.Empty()) << "a missing cost file is no error";
  }
  network.GetDynamicAssignment().costFile = (folder / "no_such_folder" / "net.bew").string();
  MessageCapture messages(ZMessaging::MessagePriority::Warning);
  // The folder for the file does not exist, so opening it for writing fails, and unlike the
  // missing file above this is reported.
  EXPECT_FALSE(BewertungsDateiSchreibeBewertungen(network, graph, block, 2));
  EXPECT_TRUE(messages.Has(L"konnte zum Schreiben nicht geöffnet werden"));
}

// The grid network with its own node graph and block: values find their
// edges by the block, also when the file's edges no longer all exist.
TEST_F(CostFileCase, ANetworkFileCarriesItsValuesByTheEdgeStructure) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // Inside zolvan, testing means zolvan::testing; the gtest namespace is therefore written
  // ::testing in this file.
  testing::AddAssignmentGrid(network);
  network.GetSimulation().simPeriod = kPeriod;
  // Builds the edges, and has to come before their records are reset and edges are looked up by
  // number.
  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(network, nullptr, true));
  NodeGraph& grid = NodeGraph::ForNetwork(network);
  ResetEdgeIntervalRecords(grid, 2);
  TLink* first = grid.LinkNr(1);
  TLink* turn = grid.LinkNr(grid.ErsteAbbiegeNr());
  first->intervalRecords[1] = {3.0, 41.5, 2, 6};
  turn->intervalRecords[0] = {1.0, 4.25, 0, 1};
  // This overload takes the edge block from the network's own graph instead of a NumberBlock.
  ASSERT_TRUE(BewertungsDateiSchreibeBewertungen(network));

  ResetEdgeIntervalRecords(grid, 2);
  uint32_t interval = 0;
  ASSERT_TRUE(BewertungsDateiLeseKopf(network, file.wstring(), true, interval));
  EXPECT_EQ(interval, 600u);
  ASSERT_TRUE(BewertungsDateiLeseBewertungen(network, {}, 600));
  EXPECT_DOUBLE_EQ(first->intervalRecords[1].newValue, 41.5);
  EXPECT_EQ(first->intervalRecords[1].newCount, 6u);
  EXPECT_DOUBLE_EQ(turn->intervalRecords[0].newValue, 4.25);

  // Edge 1 of the file now runs over a link that does not exist: with the
  // edge check it matches no current edge and is reported, the others keep
  // their values.
  std::string text;
  {
    std::ifstream in(file);
    std::stringstream whole;
    whole << in.rdbuf();
    text = whole.str();
  }
  const std::string edgeOne = "     1          1          2          1          1\n";
  const std::size_t at = text.find(edgeOne);
  // The line must match the written layout exactly; after a change of layout, replace would throw
  // on npos without this check.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, edgeOne.size(), "     1          1          2          1       9999\n");
  writeText(text);
  network.GetDynamicAssignment().edgeCheck = true;
  ResetEdgeIntervalRecords(grid, 2);
  MessageCapture messages(ZMessaging::MessagePriority::Warning);
  ASSERT_TRUE(BewertungsDateiLeseBewertungen(network, {}, 600));
  EXPECT_TRUE(messages.Has(L"stimmt nicht mit der aktuellen überein"));
  // 0.01 is the value from the reset, not the 41.5 in the file.
  EXPECT_DOUBLE_EQ(first->intervalRecords[1].newValue, 0.01);
  EXPECT_DOUBLE_EQ(turn->intervalRecords[0].newValue, 4.25);
}

}  // namespace
}  // namespace zolvan::assignment
