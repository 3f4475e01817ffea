/*
 * Writes path files, reads them back and checks which rows become paths in the path sets, which
 * are dropped with a warning and which end the read with an error. The fixture builds a grid
 * network, its node graph and path sets with two intervals, and most tests append hand-made rows
 * to a valid file head. Reading adds paths to sets that Prepare has already placed on the current
 * edges, so a changed network needs a rebuilt graph and fresh sets first. The file, the
 * runtime-warnings name and the volumes-from-file flag are shared state that the helpers reset.
 */
#include "assignment/path_file_reader.h"
#include "assignment/dynamic_data_handler.h"
#include "assignment/path_file_writer.h"

#include "services/runtime_warnings.h"
#include "assignment/edges_at_position.h"
#include "assignment/path_volumes.h"
#include "assignment/parking_lot_paths.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/opcore/node_graph.h"
#include "simdata/sim_data_handler.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/message_capture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

using zolvan::testing::MessageCapture;

constexpr uint32_t kDecision = 7;

// Lot 1 on the grid's link from node 1 to node 2, lot 2 on the link from
// node 2 to node 3; decision 7 on the first of them. The path from either
// runs over edge 1 -> 2, the turn in node 2 and edge 2 -> 3.
class PathFileTest : public ::testing::Test {
 protected:
  // The network and its graph come first, because Prepare looks up decision 7 and finds edges in
  // the graph.
  void SetUp() override {
    BuildNetwork();
    // The process id keeps test processes that run side by side from writing to the same file.
    file = std::filesystem::temp_directory_path() / ("zolvan_path_file_" + std::to_string(::getpid()) + ".weg");
    warnings = file.string() + "_warnings";
    Prepare(sets);
    // The flag lives outside the fixture, so it is cleared here and again in TearDown to keep one
    // test from affecting the next.
    SetPathVolumesFromFile(false);
  }
  void TearDown() override {
    std::filesystem::remove(file);
    std::filesystem::remove(warnings.string() + ".err");
    SetPathVolumesFromFile(false);
  }

  // The grid with decision 7 and its node graph; `edges` the path from
  // lot 1 to lot 2.
  void BuildNetwork() {
    grid = zolvan::testing::AddAssignmentGrid(net);
    ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
    edges = CurrentEdges();
    // The rest of the tests take lots[0] as lot 1 at the path's start and lots[1] as lot 2 at its
    // end. A different grid layout stops here rather than in a confusing later failure.
    ASSERT_EQ(grid.lots[0]->GetLink(), grid.Link(1, 2));
    ASSERT_EQ(grid.lots[1]->GetLink(), grid.Link(2, 3));
    // The decision gets its link and position before it is moved into the manager, which owns it
    // from then on.
    auto decision = net.GetManager<CVehicleRoutingDecisionDynamic>().New(kDecision);
    decision->link.Set(grid.Link(1, 2));
    decision->pos = 50.0;
    net.GetManager<CVehicleRoutingDecisionDynamic>().Insert(std::move(decision));
  }
  // The current numbers of the edges over link 1 -> 2, the turn in node 2
  // towards node 3 and link 2 -> 3.
  std::vector<uint32_t> CurrentEdges() const {
    // Asks the graph each time, since rebuilding it after a network change can give the same edges
    // other numbers.
    const NodeGraph& graph = NodeGraph::ForNetwork(net);
    return {static_cast<uint32_t>(graph.KantenZwischenKnoten(1, 2).at(0)->number),
            static_cast<uint32_t>(graph.AbbiegeImKnoten(2, 1, 3).at(0)->number),
            static_cast<uint32_t>(graph.KantenZwischenKnoten(2, 3).at(0)->number)};
  }
  // Replaces word `index` (from 0) of the first row of the lot section.
  static void ReplaceInLotRow(std::string& text, std::size_t index, const std::string& by) {
    // Word 0 is the origin, 1 the destination, 2 the edge count and the edges follow from word 3,
    // so index 5 is the third edge. The new word may be longer or shorter than the old one,
    // because the reader goes by words and not by columns.
    std::size_t at = text.find("\nParkplatzwege\n") + std::string("\nParkplatzwege\n").size();
    for (std::size_t i = 0;; ++i) {
      at = text.find_first_not_of(' ', at);
      const std::size_t end = text.find_first_of(" \n", at);
      if (i == index) {
        text.replace(at, end - at, by);
        return;
      }
      at = end;
    }
  }
  // Takes link `link` out of the network with the connectors to and from it.
  void RemoveLink(CLink* link) {
    // The numbers are gathered before anything is taken out, so no connector is asked for its
    // number after it has gone. The node graph is not rebuilt here; the caller has to do that
    // before using edges again.
    std::vector<uint32_t> gone{link->GetNo()};
    for (const auto& [ends, connector] : grid.connectors)
      if (ends.first == link || ends.second == link) gone.push_back(connector->GetNo());
    for (uint32_t number : gone) net.GetLinkManager().TakeOut(number);
  }

  // Path sets of every lot and of decision 7, each on the edges of the
  // graph that its position lies on, as the run start places them.
  void Prepare(PathSets& s) {
    // The tests of rows count on exactly two intervals: a row with three has one too many, and a
    // path's interval 1 is its last.
    s.settings.intervalCount = 2;
    CreateParkingLotPathSets(s, net, 1);
    const NodeGraph& graph = NodeGraph::ForNetwork(net);
    demand::ParkingLotEdgeFinder finder;
    // The finder fills the set of edges and returns whether the position lies inside a node. The
    // lambda holds the graph by reference, which is enough because the finder does not outlive
    // this function.
    finder.find = [&graph](const CLink& link, double position, bool asDestination, std::set<uint32_t>& found) {
      bool insideNode = false;
      FindEdgesAtLinkPosition(graph, link, position, asDestination, true, true, found, insideNode);
      return insideNode;
    };
    for (const auto& lot : s.lots) demand::CollectParkingLotEdges(*lot, finder);
    const CVehicleRoutingDecisionDynamic& placed =
        *net.GetManager<CVehicleRoutingDecisionDynamic>().GetNoThrow(kDecision);
    // Link and position come from the network at this moment. A decision or lot that a test has
    // moved is therefore placed on its new edges by the next Prepare.
    auto decision = std::make_unique<CDecisionPathDynamicData>(kDecision, placed.GetLink(), placed.GetPosition(), net,
                                                               1, CollectZoneLots(net));
    FindEdgesAtLinkPosition(graph, *decision->link, decision->position, false, true, true, decision->startEdges,
                            decision->onTurnEdge);
    // The decision is appended, while Insert and Paths use entry 0. Prepare is meant to run once
    // on each fresh PathSets.
    s.decisions.push_back(std::move(decision));
  }
  // A path of `s` from `origin` (a lot, or the decision) to lot 2.
  TWeg* Insert(PathSets& s, bool decision, std::vector<uint32_t> numbers = {}) {
    // Without numbers the path runs over the fixture's three edges. The path is first built from
    // the numbers and then handed to the origin's sets, and a path that cannot be built gives null
    // after a recorded test failure.
    const NodeGraph& graph = NodeGraph::ForNetwork(net);
    CPathDynamicData* origin = decision ? static_cast<CPathDynamicData*>(s.decisions[0].get()) : s.FindLot(1);
    const uint32_t originNumber = decision ? kDecision : 1;
    auto path = BaueWeg(graph, s.settings, numbers.empty() ? edges : numbers, 1, grid.lots[1]->GetLink()->GetNo(),
                        decision ? 50.0 : ParkingLotPathPosition(*grid.lots[0]),
                        ParkingLotPathPosition(*grid.lots[1]));
    EXPECT_NE(path, nullptr);
    if (!path) return nullptr;
    const int n = CreateNewPath(s, *origin, decision ? kPathOriginDynamicDecision : kPathOriginParkingLot,
                                originNumber, 2, path, 0);
    EXPECT_GT(n, 0);
    // The pointer is fetched from the list, where the new path is the last one. The path set owns
    // it, so it is valid only as long as the set keeps the path.
    return GetPathsToParkingLot(*origin, 2)->back().get();
  }
  TListeWege& Paths(PathSets& s, bool decision) {
    CPathDynamicData* origin = decision ? static_cast<CPathDynamicData*>(s.decisions[0].get()) : s.FindLot(1);
    return *GetPathsToParkingLot(*origin, 2);
  }
  std::string Text() const {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteText(const std::string& text) const { std::ofstream(file, std::ios::trunc) << text; }
  // The head of a file of the grid: its block and the lot section head.
  std::string Head() {
    // Empty path sets give a file with the edge block and the two section heads. Cutting it before
    // the second head leaves a text to which rows of the lot section can be appended. The call
    // overwrites the test's file, so a test takes the head before it writes its own text.
    EXPECT_TRUE(WegeDateiSchreiben(net, PathSets{}, nullptr, file.wstring(), 0.5));
    std::string text = Text();
    return text.substr(0, text.find(kPathFileDecisionSection));
  }
  std::string Edges() const {
    std::string text;
    for (uint32_t e : edges) text += " " + std::to_string(e);
    return text;
  }
  bool Read(PathSets& into, PathFileReadCounters* counters = nullptr) {
    CProgress progress;
    // The context is a member, so a test can set a cancel function before it calls Read.
    return WegeDateiLesen(net, into, file.wstring(), context, progress, counters);
  }
  // The lines that `f` writes to the runtime-warnings file.
  std::vector<std::string> WarningsOf(const std::function<void()>& f) {
    // The name is set before the call and the file closed after it, so that the lines are on disk
    // when they are read back. If nothing was warned about, the file cannot be opened, the loop
    // does not run and the result is empty. Removing the file keeps lines from reaching the next
    // call.
    app::SetRuntimeWarningsFileName(warnings.wstring());
    f();
    app::CloseRuntimeWarningsFile();
    app::SetRuntimeWarningsFileName(L"");
    std::vector<std::string> lines;
    std::ifstream in(warnings.string() + ".err");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(warnings.string() + ".err");
    return lines;
  }

  CNetwork net;
  zolvan::testing::AssignmentGrid grid;
  PathSets sets;
  PathFileReadContext context;
  std::vector<uint32_t> edges;
  std::filesystem::path file;
  std::filesystem::path warnings;
};

std::vector<uint32_t> NumbersOf(const TWeg& path) {
  std::vector<uint32_t> numbers;
  // Follows the linked list of the path in travel order, so turns appear between the edges they
  // join.
  for (const TListeLinks* e = path.edges; e != nullptr; e = e->next)
    numbers.push_back(static_cast<uint32_t>(e->pathLink->number));
  return numbers;
}

TEST_F(PathFileTest, RowsHaveFixedWidthsOneDecimalAndTheIntervalPart) {
  TWeg* path = Insert(sets, false);
  ASSERT_NE(path, nullptr);
  path->intervals[0].volume = 3.0;
  // 2.25 lies exactly between 2.2 and 2.3 and is exact in binary, so printing with one decimal
  // rounds to the even digit and gives 2.2.
  path->intervals[1].volume = 2.25;
  char expected[200];
  // The columns are origin, destination, edge count, the edges and the interval count, followed by
  // the volumes and then the travel times without fixed width. The -1.0 stands for an interval
  // without a travel time.
  std::snprintf(expected, sizeof expected, " %10u %10u %5u %5u %5u %5u %10u 3.0 2.2 12.5 -1.0\n", 1u, 2u, 3u, edges[0],
                edges[1], edges[2], 2u);
  EXPECT_EQ(FormatPathRow(1, 2, *path, {12.5, -1.0}), expected);
}

TEST_F(PathFileTest, WrittenFileReadsBackIntoEqualPathSets) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TWeg* lotPath = Insert(sets, false);
  TWeg* decisionPath = Insert(sets, true);
  ASSERT_TRUE(lotPath && decisionPath);
  // The third value is the travel time of this run and the fourth the stored one. Interval 0 has
  // both, so the written time comes from PathTravelTime with the factor 0.5. Interval 1 has -1 for
  // this run, so the stored 50 is written.
  lotPath->intervals[0] = {4.0, 0, 20.0f, 30.0f, 1};
  lotPath->intervals[1] = {1.0, 0, -1.0f, 50.0f, 1};
  decisionPath->intervals[0].volume = 2.0;
  decisionPath->intervals[0].travelTime = 33.5f;
  // The mark must not keep a decision's path out of the file, unlike the path of a parking lot.
  decisionPath->markedForRemoval = true;
  ASSERT_TRUE(WegeDateiSchreiben(net, sets, nullptr, file.wstring(), 0.5));
  EXPECT_NE(Text().find("\nParkplatzwege\n"), std::string::npos);
  EXPECT_NE(Text().find("\nRoutenentscheidungswege\n"), std::string::npos);

  PathSets back;
  // The second sets share nothing with the first but the network, so the paths found in them can
  // only come from the file.
  Prepare(back);
  PathFileReadCounters counters;
  std::vector<std::string> lines;
  bool ok = false;
  lines = WarningsOf([&] { ok = Read(back, &counters); });
  ASSERT_TRUE(ok);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(lines.empty()) << lines.front();
  EXPECT_EQ(counters.lotRows, 1u);
  EXPECT_EQ(counters.decisionRows, 1u) << "a marked decision path is written";
  ASSERT_EQ(Paths(back, false).size(), 1u);
  const TWeg& lot = *Paths(back, false).front();
  EXPECT_EQ(NumbersOf(lot), edges);
  EXPECT_DOUBLE_EQ(lot.intervals[0].volume, 4.0);
  EXPECT_DOUBLE_EQ(lot.intervals[1].volume, 1.0);
  // The file keeps one decimal, so a time used here must not need more digits to come back equal.
  EXPECT_FLOAT_EQ(lot.intervals[0].storedTravelTime, static_cast<float>(PathTravelTime(*lotPath, 0, 0.5)));
  EXPECT_FLOAT_EQ(lot.intervals[1].storedTravelTime, 50.0f);
  ASSERT_EQ(Paths(back, true).size(), 1u);
  const TWeg& decision = *Paths(back, true).front();
  EXPECT_EQ(NumbersOf(decision), edges);
  EXPECT_EQ(decision.originType, kPathOriginDynamicDecision);
  EXPECT_DOUBLE_EQ(decision.intervals[0].volume, 2.0);
  EXPECT_FLOAT_EQ(decision.intervals[0].storedTravelTime, 33.5f) << "a decision writes this run's measurement";
  EXPECT_EQ(GetPathFileIntervalCount(), 2u);
}

TEST_F(PathFileTest, MarkedParkingLotPathIsLeftOutAndAnEmptyNetworkGivesTheHeadsOnly) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TWeg* path = Insert(sets, false);
  ASSERT_NE(path, nullptr);
  path->markedForRemoval = true;
  // Set beforehand so that the check below shows the write clearing it, not a flag that was false
  // anyway.
  SetPathVolumesFromFile(true);
  ASSERT_TRUE(WegeDateiSchreiben(net, sets, nullptr, file.wstring(), 0.5));
  EXPECT_FALSE(PathVolumesFromFile()) << "a successful write clears the flag";
  const std::string text = Text();
  // The comparison runs to the end of the text, so a row of the marked path in either section
  // would show.
  EXPECT_EQ(text.substr(text.find("\nParkplatzwege\n")), "\nParkplatzwege\n\nRoutenentscheidungswege\n");
}

TEST_F(PathFileTest, UnwritableFileFails) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  MessageCapture messages;
  // The directory part of this name does not exist, so opening the file for writing fails.
  EXPECT_FALSE(WegeDateiSchreiben(net, sets, nullptr, (file / "x" / "y.weg").wstring(), 0.5));
  EXPECT_EQ(messages.Count(L"konnte zum Schreiben nicht geöffnet werden."), 1);
}

// Rows after the grid's head and what the read makes of them.
TEST_F(PathFileTest, RowsOfTheFileAreReadOrRefused) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::string e = Edges();
  // Ends at lot 2 but runs over an edge that does not exist.
  const std::string broken = std::to_string(edges[0]) + " 99999 " + std::to_string(edges[2]);
  struct Case {
    const char* name;
    std::string rows;
    bool ok;
    const wchar_t* message;      // posted once when given
    int lotPaths;                // paths from lot 1 to lot 2 afterwards
    double volume0;              // of the first path's interval 0
    float storedTravelTime1;     // of its interval 1
  };
  // A row lists its volumes for each interval and then its travel times. With three intervals, 5 6
  // 7 are volumes and 8 9 10 times; the path keeps two of each, so interval 1 has the time 9. An
  // edge count of -3 is taken as 3. If the count says 2, the third edge is read as the interval
  // count and the values after it are missing. Damaged numbers end the read with an error, while
  // unknown lots and unbuildable paths just lose their rows, and a repeated message is posted
  // once.
  const std::vector<Case> cases = {
      {"section heads only", "\nRoutenentscheidungswege\n", true, nullptr, 0, 0.0, 0.0f},
      {"detour row without intervals", " 1 2 3" + e + "\n", true, nullptr, 1, 0.0, -1.0f},
      {"detour row at the end of the file", " 1 2 3" + e, true, nullptr, 1, 0.0, -1.0f},
      {"volumes without travel times", " 1 2 3" + e + " 2 5.0 6.0\n", true, nullptr, 1, 5.0, -1.0f},
      {"more intervals than the path has", " 1 2 3" + e + " 3 5 6 7 8 9 10\n", true, nullptr, 1, 5.0, 9.0f},
      {"negative edge count", " 1 2 -3" + e + " 2 5 6 7 8\n", true, nullptr, 1, 5.0, 8.0f},
      {"unknown origin lot", " 99 2 3" + e + "\n 99 2 3" + e + "\n", true, L"Die Ortnummer 99 ist kein Parkplatz.",
       0, 0.0, 0.0f},
      {"unknown destination lot", " 1 98 3" + e + "\n", true, L"Die Zielnummer 98 ist kein Parkplatz.", 0, 0.0,
       0.0f},
      {"word instead of origin", " x 2 3" + e + "\n", false,
       L"Von-Parkplatz in der Wegedatei", 0, 0.0, 0.0f},
      {"origin 0", " 0 2 3" + e + "\n", false, L"Von-Parkplatz in der Wegedatei", 0, 0.0, 0.0f},
      {"decision 0", "Routenentscheidungswege\n 0 2 3" + e + "\n", false,
       L"Parkplatznummern müssen größer als 0 sein.", 0, 0.0, 0.0f},
      {"destination 0", " 1 0 3" + e + "\n", false, L"Parkplatznummern müssen größer als 0 sein.", 0, 0.0, 0.0f},
      {"destination missing", " 1", false, L"Nach-Parkplatz in der Wegedatei", 0, 0.0, 0.0f},
      {"edge count not a number", " 1 2 x\n", false, L"Linkanzahl in der Wegedatei", 0, 0.0, 0.0f},
      {"edge count beyond every edge", " 1 2 4000000000" + e + "\n", false, L"Linkanzahl in der Wegedatei", 0,
       0.0, 0.0f},
      {"truncated edges", " 1 2 5" + e, false, L"Link-Nummer in der Wegedatei", 0, 0.0, 0.0f},
      {"truncated volumes", " 1 2 3" + e + " 2 5.0", false, L"Link-Nummer in der Wegedatei", 0, 0.0, 0.0f},
      {"truncated travel times", " 1 2 3" + e + " 2 5.0 6.0 7.0", false, L"Link-Nummer in der Wegedatei", 0, 0.0,
       0.0f},
      {"interval count beyond any run", " 1 2 3" + e + " 999999999 1\n", false, L"Link-Nummer in der Wegedatei", 0,
       0.0, 0.0f},
      {"volume not a number", " 1 2 3" + e + " 1 nan\n", false, L"Link-Nummer in der Wegedatei", 0, 0.0, 0.0f},
      {"unknown edge", " 1 2 3 1 2 99999\n", true, nullptr, 0, 0.0, 0.0f},
      {"paths that cannot be built warn once", " 1 2 3 " + broken + "\n 1 2 3 " + broken + " 1 1.0\n", true,
       L"werden nicht weiter verwendet", 0, 0.0, 0.0f},
      {"first word longer than any number", " " + std::string(300, '1') + " 2 3" + e + "\n", false,
       L"Von-Parkplatz in der Wegedatei", 0, 0.0, 0.0f},
      {"edge number beyond 32 bits", " 1 2 3 4294967296 1 1\n", false, L"Link-Nummer in der Wegedatei", 0, 0.0,
       0.0f},
      {"volume beyond any real", " 1 2 3" + e + " 1 1e999\n", false, L"Link-Nummer in der Wegedatei", 0, 0.0, 0.0f},
      {"volume beyond any count", " 1 2 3" + e + " 1 1e300\n", false, L"Link-Nummer in der Wegedatei", 0, 0.0, 0.0f},
      {"fewer edges counted than the row has", " 1 2 2" + e + "\n", false, L"Link-Nummer in der Wegedatei", 0, 0.0,
       0.0f},
      {"good row after a decision head is a decision row", "Routenentscheidungswege 7 2 3" + e + "\n", true, nullptr,
       0, 0.0, 0.0f},
  };
  // Taken once before the loop, because Head writes to the same file that each case then fills.
  const std::string head = Head();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh sets for each case, so the number of paths afterwards comes from this case's rows
    // alone.
    PathSets into;
    Prepare(into);
    WriteText(head + c.rows);
    MessageCapture messages;
    bool ok = false;
    // The lines are not compared here; the wrapper sends them to a temporary file and removes it.
    WarningsOf([&] { ok = Read(into, nullptr); });
    EXPECT_EQ(ok, c.ok) << messages.All();
    if (c.message != nullptr) {
      EXPECT_EQ(messages.Count(c.message), 1) << messages.All();
    }
    if (!c.ok) {
      EXPECT_EQ(messages.Count(L"ist in Zeile"), 1) << "the damaged line is named: " << messages.All();
    }
    // Has to stop the test on a mismatch, since the code below takes the first path of the list.
    ASSERT_EQ(static_cast<int>(Paths(into, false).size()), c.lotPaths);
    if (c.lotPaths > 0) {
      const TWeg& path = *Paths(into, false).front();
      EXPECT_DOUBLE_EQ(path.intervals[0].volume, c.volume0);
      EXPECT_FLOAT_EQ(path.intervals[1].storedTravelTime, c.storedTravelTime1);
    }
  }
}

// The network changes after the file was written; with the edge check on,
// every row is mapped onto the current edges, or dropped with the reason.
TEST_F(PathFileTest, RowsOfAChangedNetworkAreMatchedToTheCurrentEdgesOrDropped) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Case {
    const char* name;
    std::function<void()> change;                // of the network, after writing
    std::function<void(std::string&)> edit;      // of the file's text, when given
    int lotPaths;
    int decisionPaths;
    // The runtime-warnings lines with "F" for the file name, "E1" and "E2"
    // for the old numbers of the first edge and of the turn.
    std::vector<std::string> lines;
  };
  // Taking out the link 1 -> 6 shifts the numbers without touching the path. The missing turn is
  // used by both rows, so both are dropped, yet each of its two lines appears once. Moving the
  // origin lot or the decision costs just the row that starts there, while moving the destination
  // lot costs both rows and gives a line for each.
  const std::vector<Case> cases = {
      {"unchanged", [] {}, nullptr, 1, 1, {}},
      {"edges renumbered", [this] { RemoveLink(grid.Link(1, 6)); }, nullptr, 1, 1, {}},
      {"turn gone",
       [this] { net.GetLinkManager().TakeOut(grid.Connector(1, 2, 3)->GetNo()); },
       nullptr,
       0,
       0,
       {"Alte Kantenstruktur in F: Die gelesene Kante E2 (Knoten 2) stimmt mit keiner aktuellen Kante überein.",
        "Keine Abbiegebeziehung im Knoten 2 vom Knoten 1 nach Knoten 3 konnte gefunden werden."}},
      {"origin lot moved away",
       [this] { grid.lots[0]->link.Set(grid.Link(1, 6)); },
       nullptr,
       0,
       1,
       {"Der Parkplatz 1 wurde nicht auf der ersten Kante gefunden."}},
      {"decision moved away",
       [this] { net.GetManager<CVehicleRoutingDecisionDynamic>().GetNoThrow(kDecision)->link.Set(grid.Link(1, 6)); },
       nullptr,
       1,
       0,
       {"Die dynamische Routenentscheidung 7 wurde nicht auf der ersten Kante gefunden."}},
      {"destination lot moved away",
       [this] { grid.lots[1]->link.Set(grid.Link(2, 7)); },
       nullptr,
       0,
       0,
       // one for the lot's row, one for the decision's
       {"Der Parkplatz 2 wurde nicht auf der letzten Kante gefunden.",
        "Der Parkplatz 2 wurde nicht auf der letzten Kante gefunden."}},
      {"row names a lot that is not there",
       [] {},
       [](std::string& text) { ReplaceInLotRow(text, 0, "99"); },
       0,
       1,
       {"Alte Kantenstruktur in F: Die gelesene Kante E1 am Anfang eines Weges hat einen unterschiedlichen Parkplatz.",
        "Der Weg von Parkplatz 99 zum Parkplatz 2 mit 3 Kanten konnte nicht rekonstruiert werden."}},
      {"row names an edge the file does not know",
       [] {},
       [](std::string& text) { ReplaceInLotRow(text, 5, "99999"); },
       0,
       1,
       // The turn before it is kept as it stands in the file.
       {"Alte Kantenstruktur in F: Die gelesene Kante 99999 stimmt mit keiner aktuellen Kante überein.",
        "Folgende Kanten sind nicht verbunden: Die Kante vom Knoten 1 nach Knoten 2 mit der Abbiegebeziehung im "
        "Knoten 2 vom Knoten 0 nach Knoten 0."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the change of the previous case. The graph and the decision are built anew as well.
    net.Clear();
    BuildNetwork();
    // Kept from before the change, since the messages name edges by the numbers the file was
    // written with.
    const std::vector<uint32_t> old = edges;
    std::vector<uint32_t> linksOfPath;
    {
      // The block ends the life of these sets before the network changes, because their paths
      // point to edges of the graph that is rebuilt below.
      PathSets written;
      Prepare(written);
      TWeg* lotPath = Insert(written, false);
      ASSERT_TRUE(lotPath && Insert(written, true));
      // A value to recognise the row by: it has to arrive with the mapped path.
      lotPath->intervals[0].volume = 4.0;
      ASSERT_TRUE(WegeDateiSchreiben(net, written, nullptr, file.wstring(), 0.5));
    }
    c.change();
    if (c.edit) {
      std::string text = Text();
      c.edit(text);
      WriteText(text);
    }
    // The change touched links, lots or the decision only. The graph has to follow before Prepare
    // places the sets on it, and both have to be current before the rows are matched.
    ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
    net.GetDynamicAssignment().edgeCheck = true;
    PathSets into;
    Prepare(into);
    MessageCapture messages;
    bool ok = false;
    const std::vector<std::string> lines = WarningsOf([&] { ok = Read(into); });
    EXPECT_TRUE(ok) << messages.All();

    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      // The placeholders are matched with the blanks or the colon around them, so that letters
      // within the German words stay as they are. One occurrence of each is replaced per line.
      for (const auto& [from, to] : {std::pair<std::string, std::string>{" F:", " " + file.string() + ":"},
                                     {" E1 ", " " + std::to_string(old[0]) + " "},
                                     {" E2 ", " " + std::to_string(old[1]) + " "}}) {
        const std::size_t at = line.find(from);
        if (at != std::string::npos) line.replace(at, from.size(), to);
      }
      expected.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    // However many rows are dropped, the user sees one message; the details are in the warnings
    // file.
    EXPECT_EQ(messages.Count(L"werden nicht weiter verwendet"), expected.empty() ? 0 : 1) << messages.All();
    ASSERT_EQ(static_cast<int>(Paths(into, false).size()), c.lotPaths);
    ASSERT_EQ(static_cast<int>(Paths(into, true).size()), c.decisionPaths);
    for (bool decision : {false, true}) {
      if (Paths(into, decision).empty()) continue;
      const TWeg& path = *Paths(into, decision).front();
      EXPECT_EQ(NumbersOf(path), CurrentEdges()) << "rows carry the current numbers of the same edges";
      if (!decision) {
        EXPECT_DOUBLE_EQ(path.intervals[0].volume, 4.0);
      }
    }
    if (std::string(c.name) == "edges renumbered") {
      // Guards the case itself: if the numbers stayed the same, the mapping would have had nothing
      // to prove.
      EXPECT_NE(CurrentEdges(), old) << "the change renumbers";
    }
  }
}

TEST_F(PathFileTest, DamagedLineIsNamedByItsNumberInTheWholeFile) {
  const std::string head = Head();
  // Counts the complete lines of the head, so the first appended row is line headLines + 1 and the
  // second headLines + 2.
  const auto headLines = static_cast<int>(std::count(head.begin(), head.end(), '\n'));
  struct Case {
    const char* name;
    std::string rows;
    int line;
  };
  const std::vector<Case> cases = {
      {"a word where the origin lot stands", " 1 2 3" + Edges() + "\n x 2 3\n", headLines + 2},
      // The reader runs past the line's end looking for the missing edge:
      // still the row's own line is named.
      {"a row one edge short at the end", " 1 2 3 " + std::to_string(edges[0]) + " " + std::to_string(edges[1]) + "\n",
       headLines + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(head + c.rows);
    MessageCapture messages;
    PathSets into;
    Prepare(into);
    EXPECT_FALSE(Read(into));
    EXPECT_EQ(messages.Count(L"is damaged in line " + std::to_wstring(c.line) + L"."), 1) << messages.All();
  }
}

// A damaged edge-structure block ends the read; the message names the line
// where reading stopped.
TEST_F(PathFileTest, DamagedBlockIsRefusedNamingTheLine) {
  const std::string head = Head();
  // Takes the head up to the end of the line that contains its middle, so the cut falls inside the
  // edge block or right behind a whole line.
  std::string cut = head.substr(0, head.find('\n', head.size() / 2) + 1);
  // Counted before the text is shortened, because the last eight characters include the final line
  // break. The damaged last line still has this number.
  const auto cutLines = static_cast<int>(std::count(cut.begin(), cut.end(), '\n'));
  cut.resize(cut.size() - 8);  // the last line loses its end
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  const std::vector<Case> cases = {
      {"no block", "\nParkplatzwege\n 1 2 3" + Edges() + "\n", 1},
      {"block count beyond any network", "Linksanzahl 4000000000\n", 1},
      {"block count far beyond its lines", "Linksanzahl 50000000\n     1     1     2     1     1\n", 2},
      {"block cut short", cut, cutLines},
      {"edge number beyond the count", "Linksanzahl 1\n     7     1     2     1     1\n", 2},
      {"segment count beyond 32 bits", "Linksanzahl 1\n     1     1     2 4294967296     1\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(c.text);
    PathSets into;
    Prepare(into);
    MessageCapture messages;
    // Starts as true, so the check below can pass only if the read has really returned false.
    bool ok = true;
    WarningsOf([&] { ok = Read(into); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(messages.Count(L"is damaged in line " + std::to_wstring(c.line) + L"."), 1) << messages.All();
    EXPECT_TRUE(Paths(into, false).empty());
  }
}

TEST_F(PathFileTest, RowNotEndingAtItsDestinationLotIsDroppedWithAWarningLine) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // The row is well formed, but its single edge ends in node 2, while lot 2 lies on the link from
  // node 2 to node 3. The read therefore succeeds and just the row is lost.
  WriteText(Head() + " 1 2 1 " + std::to_string(edges[0]) + "\n");
  PathSets into;
  Prepare(into);
  bool ok = false;
  const auto lines = WarningsOf([&] { ok = Read(into); });
  EXPECT_TRUE(ok);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("führt nicht zum Zielparkplatz"), std::string::npos) << lines[0];
  EXPECT_TRUE(Paths(into, false).empty());
}

TEST_F(PathFileTest, MissingFileFailsWithItsMessage) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  MessageCapture messages;
  // SetUp only chooses the file name, so nothing exists under it unless a test writes it.
  EXPECT_FALSE(Read(sets));
  EXPECT_EQ(messages.Count(L"konnte nicht geöffnet werden."), 1);
}

TEST_F(PathFileTest, CancelledReadFails) {
  // The file holds a good row, which leaves the cancel function as the reason for the failure and
  // for the missing path.
  WriteText(Head() + " 1 2 3" + Edges() + "\n");
  context.cancel = [] { return true; };
  PathSets into;
  Prepare(into);
  EXPECT_FALSE(Read(into));
  EXPECT_TRUE(Paths(into, false).empty());
}

}  // namespace
}  // namespace zolvan::assignment

namespace zolvan::assignment {
namespace {

// A file of the planning product names edges by their nodes; its interval
// counts are reals, and equal rows add up their volumes.
TEST_F(PathFileTest, PlanningProductFileAddsUpEqualRows) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // In this block edge 1 runs from node 1 to 2 and edge 3 from node 2 to 3. Edge 2 names node 2
  // twice and then nodes 1 and 3, which makes it the turn from 1 to 3 in node 2. No row lists a
  // segment.
  const std::string block = "Linksanzahl 3\n 1 1 2 0\n 2 2 2 0 1 3\n 3 2 3 0\n\nParkplatzwege\n";
  struct Case {
    const char* name;
    std::string rows;
    bool ok;
    std::size_t lotPaths;
    std::size_t decisionPaths;
    std::vector<double> volumes;   // of the lot's path
    std::vector<std::string> lines;  // in the runtime-warnings file
  };
  // The count 2.9 becomes 2, so 4 and 5 are the volumes and 6 and 7 follow them. Two equal rows
  // make one path with 4 + 1.5 = 5.5 and 5 + 1 = 6. A row without volumes ends the read, whereas a
  // lot on another edge costs the row only.
  const std::vector<Case> cases = {
      {"real interval count is truncated", " 1 2 3 1 2 3 2.9 4.0 5.0 6.0 7.0\n", true, 1, 0, {4.0, 5.0}, {}},
      {"equal rows add up", " 1 2 3 1 2 3 2.0 4.0 5.0\n 1 2 3 1 2 3 2.0 1.5 1.0\n", true, 1, 0, {5.5, 6.0}, {}},
      {"row without volumes", " 1 2 3 1 2 3 2.0\n", false, 0, 0, {}, {}},
      // The rows are tied to their objects while their edges are matched.
      {"decision row", "Routenentscheidungswege\n 7 2 3 1 2 3 1.0 4.0\n", true, 0, 1, {}, {}},
      {"origin lot elsewhere", " 3 2 3 1 2 3 1.0 4.0\n", true, 0, 0, {},
       {"Der Parkplatz 3 wurde nicht auf der ersten Kante gefunden."}},
      {"destination lot elsewhere", " 1 5 3 1 2 3 1.0 4.0\n", true, 0, 0, {},
       {"Der Parkplatz 5 wurde nicht auf der letzten Kante gefunden."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A successful read sets the flag, so it is cleared for each case to show that this read has
    // set it.
    SetPathVolumesFromFile(false);
    WriteText(block + c.rows);
    PathSets into;
    Prepare(into);
    MessageCapture messages;
    bool ok = false;
    const std::vector<std::string> lines = WarningsOf([&] { ok = Read(into); });
    ASSERT_EQ(ok, c.ok) << messages.All();
    if (!ok) {
      EXPECT_EQ(messages.Count(L"Datei enthält keine Belastungen pro Zeitintervall."), 1);
      continue;
    }
    EXPECT_TRUE(PathVolumesFromFile());
    EXPECT_EQ(lines, c.lines);
    ASSERT_EQ(Paths(into, false).size(), c.lotPaths);
    ASSERT_EQ(Paths(into, true).size(), c.decisionPaths);
    for (bool decision : {false, true}) {
      if (!Paths(into, decision).empty()) {
        // The rows use the file's numbers 1 2 3, and the path must carry the current numbers of
        // those edges.
        EXPECT_EQ(NumbersOf(*Paths(into, decision).front()), edges);
      }
    }
    if (c.lotPaths == 0) continue;
    const TWeg& path = *Paths(into, false).front();
    EXPECT_DOUBLE_EQ(path.intervals[0].volume, c.volumes[0]);
    EXPECT_DOUBLE_EQ(path.intervals[1].volume, c.volumes[1]);
  }
}

}  // namespace
}  // namespace zolvan::assignment

namespace zolvan::assignment {
namespace {

TEST_F(PathFileTest, HandlerReadsThePathFileOnlyWithoutPathsOrWhenForced) {
  TWeg* written = Insert(sets, false);
  ASSERT_NE(written, nullptr);
  written->intervals[0].volume = 3.0;
  ASSERT_TRUE(WegeDateiSchreiben(net, sets, nullptr, file.wstring(), 0.5));
  net.GetDynamicAssignment().pathFile = file.string();
  PathSets into;
  Prepare(into);
  // One path of the decision is enough for the handler to count as having paths. The file holds
  // the lot's path instead, so the two sources can be told apart afterwards.
  Insert(into, true);
  CDynamicAssignmentDynamicDataHandlerImpl handler(net, into, nullptr);
  CProgress progress;
  ASSERT_TRUE(handler.HasPaths());
  // Leaving the file unread is a success too, so the return value alone does not tell whether
  // paths were read.
  EXPECT_TRUE(handler.ReadPathFile(progress, false));
  EXPECT_TRUE(Paths(into, false).empty()) << "paths were there: nothing read";
  EXPECT_EQ(Paths(into, true).size(), 1u);
  EXPECT_TRUE(handler.ReadPathFile(progress, true));
  EXPECT_TRUE(Paths(into, true).empty()) << "forced: all path data deleted first";
  ASSERT_EQ(Paths(into, false).size(), 1u);
  // The handler is asked for interval 1 and returns what was stored at intervals[0], so its
  // intervals count from 1. The path is looked up again, because the forced read has replaced the
  // earlier ones.
  EXPECT_EQ(handler.GetPathIntervalVolume(PathReference{Paths(into, false).front().get(), nullptr}, 1), 3);
}

}  // namespace
}  // namespace zolvan::assignment
