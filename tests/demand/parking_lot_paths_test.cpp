/*
 * These tests check the link between parking lots and the path graph: the edges a lot lies on, the
 * destination lots that can be reached, the reports on missing paths, and lookups by edge, link or
 * node. The fixture supplies a small network with lots 10, 20 and 30 and their path sets, and each
 * test adds the edges, turns or paths it needs. Path sets hold the state: checks and updates write
 * edges and usable lots into them, and reports and lookups read them. Results are checked through
 * return values, warning lines and recorded messages.
 */
#include "assignment/parking_lot_paths.h"

#include "simdata/abort_flag.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/recording_writer.h"
#include "tests/assignment/path_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <map>

namespace zolvan::demand {
namespace {

using assignment::PathSets;

class ParkingLotPathsTest : public zolvan::testing::PathFixture {
 protected:
  // The abort flag is not part of the fixture, so it would carry over into the next test if it
  // were not reset here.
  void TearDown() override {
    run::SetAbortFlag(run::kAbortNone);
    PathFixture::TearDown();
  }
  // A finder that places each lot on the edges given per lot number.
  ParkingLotEdgeFinder finder(std::map<uint32_t, std::pair<std::set<uint32_t>, std::set<uint32_t>>> edgesOfLot) {
    ParkingLotEdgeFinder f;
    // The map is captured by value because the finder is used after this function has returned. A
    // lot is recognised by its link and start position, so two listed lots at the same place could
    // not be told apart and the higher number would win. Each listed number must exist in the
    // fixture's network, as the pointer is used unchecked. Without a match the edge set stays as
    // it was.
    f.find = [this, edgesOfLot](const CLink& link, double position, bool asDestination, std::set<uint32_t>& edges) {
      for (const auto& [lot, pair] : edgesOfLot) {
        const CParkingLot* l = net.GetManager<CParkingLot>().GetNoThrow(lot);
        if (l->GetLink() == &link && l->GetStartPosition() == position) edges = asDestination ? pair.second : pair.first;
      }
      return false;
    };
    return f;
  }
};

TEST_F(ParkingLotPathsTest, EveryLotWithAZoneMustLieOnAnEdge) {
  struct Row {
    const char* why;
    std::set<uint32_t> starts, ends;
    bool result;
    std::size_t critical, system;
  };
  const Row rows[] = {
      {"one edge either way", {1}, {1}, true, 0, 0},
      {"two edges as destination: reported, still used", {1}, {1, 2}, true, 0, 1},
      {"no edge at all stops the run", {}, {}, false, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    PathSets sets;
    // New path sets for each row keep the edges stored by one row out of the next.
    assignment::CreateParkingLotPathSets(sets, net, 3);
    ZMessaging::ScopedRecordingWriter recorder;
    ZMessaging::MessageContext context;
    const std::pair<std::set<uint32_t>, std::set<uint32_t>> ok{{3}, {3}};
    // Lots 20 and 30 get exactly one edge each way, so any message or failure comes from lot 10.
    EXPECT_EQ(CheckParkingLotEdges(sets, finder({{10, {row.starts, row.ends}}, {20, ok}, {30, ok}}), context),
              row.result);
    EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::Critical).size(), row.critical);
    EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::System).size(), row.system);
    if (row.result) {
      // Both edges are kept when a destination lot lies on two; the message does not reduce them
      // to one.
      EXPECT_EQ(sets.FindLot(10)->endEdges, row.ends);
    }
  }
}

TEST_F(ParkingLotPathsTest, ReachableDestinationsNeedAnOpenPathAndCapacity) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  lot30->capacity = 0;
  TLink* closed = edge(2, 3, 10.0);
  // The edge is closed before its path is added, so the path to lot 20 exists but cannot be used.
  closed->closed = 1;
  add({closed});
  auto& toLot30 = pathSets().FindLot(10)->FindDestination(30)->paths;
  assignment::WegAnhaengen(toLot30, path({edge(1, 2, 10.0)}));
  // The callback answers whether a zone has no demand, so false means that there is demand and
  // missing paths are reported.
  const ZoneHasNoDemand demand = [](uint32_t, uint32_t, uint32_t) { return false; };
  const std::vector<std::string> warnings =
      WarningsOf([&] { ActualizeParkinglotDestinations(net, pathSets(), false, demand); });
  const assignment::TZielBezirk& zone2 = *pathSets().FindLot(10)->FindZoneDestination(2);
  // Six bits stand for two destination lots times three vehicle-type sets. Lot 30 has an open path
  // but no capacity, so its bits stay false as well.
  EXPECT_EQ(zone2.usableLots, std::vector<bool>(6, false)) << "lot 20 closed, lot 30 without capacity";
  EXPECT_EQ(warnings, (std::vector<std::string>{"\toder wegen Sperrungen der folgenden Kanten: 1",
                                                "\toder wegen Sperrungen der folgenden Kanten: 1"}))
      << "lot 20's closure, once per vehicle-type set";

  lot30->capacity = 5;
  WarningsOf([&] { ActualizeParkinglotDestinations(net, pathSets(), false, demand); });
  // Bit lot index x 3 + set position: lot 30 (index 1) for both sets.
  EXPECT_EQ(zone2.usableLots, (std::vector<bool>{false, false, false, true, true, false}));
  // Lot 20 is still closed here, so the only reason for silence is the callback's answer that
  // there is no demand.
  EXPECT_TRUE(WarningsOf([&] {
                ActualizeParkinglotDestinations(net, pathSets(), false,
                                                [](uint32_t, uint32_t, uint32_t) { return true; });
              }).empty())
      << "no demand: no report";
}

TEST_F(ParkingLotPathsTest, LotsWithFlowButNoPathAreListedInLinesOfAtMost240Characters) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    uint32_t lots;
    std::vector<std::size_t> lineLengths;
  };
  const Row rows[] = {
      {"60 lots: 48 numbers fill a line of 241 characters", 60, {241, 61}},
      {"48 lots: the line just completed is the last", 48, {241}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CNetwork lotsNet;
    CLink* link = zolvan::testing::AddStraightLink(lotsNet, 1, 0.0);
    lotsNet.GetManager<CZone>().Insert(lotsNet.GetManager<CZone>().New(1));
    // Numbers from 100 on have three digits, so each entry with its comma and blank takes 5
    // characters. After the tab, 48 entries give 1 + 240 = 241 characters, and the remaining 12 of
    // 60 lots give 1 + 60 = 61. The row with 48 lots checks that a list ending exactly at a full
    // line adds no empty one.
    for (uint32_t n = 100; n < 100 + row.lots; ++n) {
      CParkingLot* lot = zolvan::testing::AddParkingLot(lotsNet, n, ParkingLotTypeZoneConnector, link, 1.0, 1.0, 10);
      lot->zone.Set(lotsNet.GetManager<CZone>().GetNoThrow(1));
      lot->relFlow = 1.0;
    }
    PathSets sets;
    assignment::CreateParkingLotPathSets(sets, lotsNet, 3);
    ZMessaging::ScopedRecordingWriter recorder;
    const auto lines = WarningsOf([&] {
      CheckParkingLotRelativeFlowsHavePaths(lotsNet, sets, [](uint32_t) { return true; });
    });
    // The extra line is the heading, which comes before the lists of numbers.
    ASSERT_EQ(lines.size(), row.lineLengths.size() + 1);
    EXPECT_EQ(lines[0], "Folgende Parkplätze verfügen über relative Belastungen aber nicht die passenden Wege:");
    for (std::size_t i = 0; i < row.lineLengths.size(); ++i) EXPECT_EQ(lines[i + 1].size(), row.lineLengths[i]);
    EXPECT_EQ(lines[1].substr(0, 11), "\t100, 101, ");
    // The message names only the first two lots and refers to the error file, where the full list
    // stands.
    EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::Warning),
              std::vector<std::wstring>{L"Parkplätze 100, 101... haben relative Belastungen, aber keine passenden "
                                        L"Wege; s. Fehlermeldung in *.err-Datei."});
  }
}

TEST_F(ParkingLotPathsTest, OneLotWithoutPathIsNamedInTheTextsPlaceholder) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // Lot 10 is the only lot given a flow here, which selects the singular text instead of the one
  // that lists two lots.
  lot10->relFlow = 1.0;
  ZMessaging::ScopedRecordingWriter recorder;
  WarningsOf([&] { CheckParkingLotRelativeFlowsHavePaths(net, pathSets(), [](uint32_t) { return true; }); });
  EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::Warning),
            std::vector<std::wstring>{
                L"Parkplatz 10 hat eine relative Belastung, aber keinen passenden Weg; s. Fehlermeldung in *.err-Datei."});
}

TEST_F(ParkingLotPathsTest, RunEndListsTheZonesVehiclesFoundNoPathTo) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  assignment::ZielBezirkMelden(*pathSets().FindLot(10), 2, 2);
  // Set position 2 is recorded before position 0, yet the report lists 0 first, so its order does
  // not depend on the order of the calls. The text shows the vehicle type and not the position:
  // position 2 appears as type 200.
  assignment::ZielBezirkMelden(*pathSets().FindLot(10), 2, 0);
  const auto lines = WarningsOf([&] { ReportParkingLotsWithoutPaths(pathSets(), 3600, 100.0); });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Vom Parkplatz 10 zum Bezirk 2 wurde für den Fahrzeugtyp 0 kein Weg gefunden.",
                       "Vom Parkplatz 10 zum Bezirk 2 wurde für den Fahrzeugtyp 200 kein Weg gefunden."}));
}

TEST_F(ParkingLotPathsTest, EdgesAndNodesOfLots) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TLink* in = edge(1, 2, 10.0);
  TLink* out = edge(2, 3, 10.0);
  TLink* dead = edge(3, 4, 10.0);
  // This is the only turn. The edges run 1 to 2, 2 to 3 and 3 to 4, but meeting at node 3 does not
  // connect the last two: successors and predecessors come from turns.
  graph.AddTurn(in, out, {});
  PathSets& sets = pathSets();
  sets.FindLot(10)->startEdges = {1};
  sets.FindLot(20)->endEdges = {2};
  sets.FindLot(30)->endEdges = {3};
  EXPECT_TRUE(ExistLinkSuccessors(*in));
  EXPECT_FALSE(ExistLinkSuccessors(*dead));
  EXPECT_TRUE(ExistLinkPredecessors(*out));
  EXPECT_FALSE(ExistLinkPredecessors(*in));

  std::vector<uint32_t> lots;
  // The flag selects whether lots are looked up by their destination edges or their origin edges.
  // Lot 20 ends on edge 2 and lot 10 starts on edge 1. Edge 3 is only a destination edge of lot
  // 30, so asking for an origin there gives 0, which means no lot.
  EXPECT_EQ(ParkplatzAufLink(sets, graph, 2, true, &lots), 20u);
  EXPECT_EQ(ParkplatzAufLink(sets, graph, 1, false, nullptr), 10u);
  EXPECT_EQ(ParkplatzAufLink(sets, graph, 3, false, nullptr), 0u);

  EXPECT_TRUE(GetParkingLotOriginZoneConnectorNodes(sets, graph, *lot10).empty()) << "relative flow 0";
  lot10->relFlow = 1.0;
  // An origin lot connects at the end of its start edge and a destination lot at the beginning of
  // its end edge. Edge 1 ends and edge 2 begins at node 2, so both lookups give that node.
  EXPECT_EQ(GetParkingLotOriginZoneConnectorNodes(sets, graph, *lot10), (std::vector<uint32_t>{2}));
  EXPECT_EQ(GetParkingLotDestinationZoneConnectorNodes(sets, graph, *lot20), (std::vector<uint32_t>{2}));
  EXPECT_TRUE(GetParkingLotDestinationZoneConnectorNodes(sets, graph, *lot30).empty()) << "no way into edge 3";
}

TEST_F(ParkingLotPathsTest, LotsOnLinksAndBetweenNodes) {
  lot20->relFlow = 1.0;
  lot30->relFlow = 1.0;
  std::set<uint32_t> lots;
  EXPECT_TRUE(CollectParkingLotsOnLinkSections(net, {{link2, 0.0, 60.0}}, lots));
  // The section from 0 to 60 takes in lot 20 only; lot 30 is on none of the sections passed.
  EXPECT_EQ(lots, (std::set<uint32_t>{20}));
  edgeOn(1, 2, {{link2, 0.0, 100.0}});
  // The same nodes and zone give lot 30 or lot 20 depending on the last argument. With the nodes
  // swapped there is no edge to search, and the result is null.
  EXPECT_EQ(FindZoneParkingLotBetweenNodes(net, graph, 1, 2, 2, false), lot30);
  EXPECT_EQ(FindZoneParkingLotBetweenNodes(net, graph, 1, 2, 2, true), lot20);
  EXPECT_EQ(FindZoneParkingLotBetweenNodes(net, graph, 2, 1, 2, false), nullptr);
  // The number passed to the link check is compared with the lot's group, not its own number:
  // group 4 finds lot 20 on the link, and 5 finds nothing.
  lot20->group = 4;
  EXPECT_TRUE(LinkHasParkingLot(net, 4, *link2));
  EXPECT_FALSE(LinkHasParkingLot(net, 5, *link2));
}

}  // namespace
}  // namespace zolvan::demand
