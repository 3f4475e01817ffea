#include "exchange/mervo_export.h"

#include "exchange/export_text_file.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/exchange/exchange_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zolvan::exchange {
namespace {

using testing::ReadWholeFile;

// The assignment example read from its file, its matrix named with its
// full path (the program reads it relative to the network's folder).
class ExampleExport : public ::testing::Test {
 protected:
  void SetUp() override {
    Translator::ClearTranslations();
    const std::filesystem::path example = std::filesystem::path(ZOLVAN_SOURCE_DIR) / "examples" / "assignment";
    net_.Read((example / "assignment.inpx").string());
    for (CDynAssignDemand& demand : net_.GetManager<CDynAssignDemand>())
      demand.matrixFile = (example / demand.matrixFile).string();
  }
  void TearDown() override { NodeGraph::ForNetwork(net_).Clear(); }
  std::wstring out(const std::string& name) const { return ZUtils::Utf8ToWide((folder_.Path() / name).string()); }
  std::string read(const std::string& name) const { return ReadWholeFile((folder_.Path() / name).string()); }

  CNetwork net_;
  testing::TempFolder folder_;
};

// The unattended export writes the net file and one matrix per vehicle-type
// set, names them after the net file, and hands the matrices back by code.
TEST_F(ExampleExport, UnattendedExportWritesNetAndMatrices) {
  std::map<std::wstring, std::wstring> matrices;
  testing::MessageCapture messages;
  ASSERT_TRUE(ExportMervoNetworkForAssignment(net_, out("start.net"), matrices, 2.0)) << messages.All();
  ASSERT_EQ(matrices.size(), 1u);
  EXPECT_EQ(matrices.begin()->first, L"001");
  EXPECT_EQ(matrices.begin()->second, out("start_001.mtx"));
  const std::string net = read("start.net");
  EXPECT_EQ(net.rfind("$ORVANE\n$VERSION:VERSNR;FILETYPE;LANGUAGE;UNIT\n6,000;Net;ENG;KM\n*\n* Generiert von", 0), 0u);
  EXPECT_NE(net.find("$TSYS:CODE;NAME;TYPE;PCU\n001;All vehicle types;PRT;1.0\n*\n"), std::string::npos);
  // 16 nodes, the 48 edges between neighbours as 24 links, 8 zones.
  EXPECT_NE(net.find("16;;750.0000;750.0000\n*\n$LINK:"), std::string::npos);
  EXPECT_NE(net.find("\n24;;15;16;001;0;1;"), std::string::npos);
  EXPECT_NE(net.find("$ZONE:NO;NAME;XCOORD;YCOORD\n1;Parking lot 1;"), std::string::npos);
  EXPECT_NE(net.find("$CONNECTOR:ZONENO;NODENO;DIRECTION;TSYSSET\n1;3;O;001\n"), std::string::npos);
  // The matrix's first hour inside the first 15 minutes: a quarter of its
  // volumes, times the factor 2.
  EXPECT_NE(read("start_001.mtx").find("* Zone 1  = 128.000\n"), std::string::npos);
}

TEST_F(ExampleExport, UnattendedExportWithoutDemandTypesWritesNothing) {
  for (CDynAssignDemand& demand : net_.GetManager<CDynAssignDemand>()) demand.vehComp.Set(nullptr);
  std::map<std::wstring, std::wstring> matrices;
  testing::MessageCapture messages;
  EXPECT_FALSE(ExportMervoNetworkForAssignment(net_, out("start.net"), matrices, 2.0));
  EXPECT_TRUE(messages.Has(L"Fahrzeugtypen können nicht bestimmt werden"));
  EXPECT_TRUE(matrices.empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "start.net"));
}

// The interactive export in its default answers: the dialog's path, the
// demand, the completion note; a cancelled dialog writes nothing.
TEST_F(ExampleExport, InteractiveExportAndCancel) {
  testing::MessageCapture messages;
  std::wstring shown;
  EXPECT_FALSE(ExportToMervo(net_, [&](const std::wstring& text, bool&, std::wstring&) {
    shown = text;
    return false;
  }, nullptr));
  EXPECT_EQ(shown, L"Exportzeitintervall von 00:00:00 bis 00:15:00 (Startuhrzeit + Simulationsdauer 900 s).");
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
  ASSERT_TRUE(ExportToMervo(net_, [&](const std::wstring&, bool& routes, std::wstring& path) {
    routes = false;
    path = out("a.ver");
    return true;
  }, nullptr)) << messages.All();
  EXPECT_TRUE(messages.Has(L"MERVO export completed!"));
  EXPECT_TRUE(messages.Has(L"Failed to create MERVO version file")) << "no converter on this machine";
  EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "a.net"));
  EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "a_001.mtx"));
}

// Node numbers above the planning product's limit get the free numbers from
// 1 up, the same one wherever they are written.
TEST(MervoNodeNumberingTest, RenumbersAboveTheLimit) {
  CNetwork net;
  for (const uint32_t number : {1u, 2u, 4u, 2147483647u, 2147483648u, 4000000000u}) {
    auto node = net.GetManager<CNode>().New(number);
    node->useForDynAssign = true;
    net.GetManager<CNode>().Insert(std::move(node));
  }
  EXPECT_EQ(GetMaxDTANodeNumber(net), 4000000000u);
  MervoNodeNumbering numbering(net);
  EXPECT_EQ(numbering.GetNumber(2147483647u), 2147483647u);
  EXPECT_EQ(numbering.GetNumber(2147483648u), 3u);
  EXPECT_EQ(numbering.GetNumber(4000000000u), 5u) << "4 is taken";
  EXPECT_EQ(numbering.GetNumber(2147483648u), 3u);
  testing::MessageCapture messages;
  numbering.LogRenumbered();
  EXPECT_TRUE(messages.Has(L"[MERVO Export] ZOLVAN node 2147483648 => MERVO node 3."));
}

class ExportTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto node = net_.GetManager<CNode>().New(1);
    node->useForDynAssign = true;
    net_.GetManager<CNode>().Insert(std::move(node));
  }
  CNetwork net_;
};

TEST_F(ExportTexts, CodesNamesAndFileNames) {
  net_.GetSimulation().simPeriod = 3600;
  net_.GetDynamicAssignment().evalInt = 900;
  testing::MessageCapture messages;  // the preparation fails without a graph: only the texts are used
  MervoExportHandler handler(net_, kMervoModeDemand, false, true, ZUtils::FilePath(L"/w/base.net"), nullptr);
  EXPECT_EQ(MervoExportHandler::FormatSetCode(7), L"007");
  EXPECT_EQ(MervoExportHandler::FormatSetCode(1234), L"1234");
  EXPECT_EQ(handler.FormatIntervalTime(901), L"0901");
  EXPECT_EQ(handler.IntervalDemandSegmentName(1, 900), L"ZOLVAN 0001-0900");
  EXPECT_EQ(handler.MatrixFileName(7), L"/w/base_007.mtx");
  EXPECT_EQ(handler.NetFileName(), L"/w/base.net");
  net_.GetSimulation().simPeriod = 86400;
  EXPECT_EQ(handler.FormatIntervalTime(1), L"00001");
}

// The worked example of a route line: edges 12-15, a turn inside 15 and
// 15-20, from zone 3 to zone 8 with 12.5 vehicles; a route within one zone
// is never written.
TEST_F(ExportTexts, RouteLine) {
  TLink first;
  first.fromNode = 12;
  first.toNode = 15;
  TLink turn;
  turn.fromNode = 15;
  turn.toNode = 15;
  TLink second;
  second.fromNode = 15;
  second.toNode = 20;
  TWeg path;
  path.edges = ListeLinksCreate(&first);
  path.edges->next = ListeLinksCreate(&turn);
  path.edges->next->next = ListeLinksCreate(&second);
  testing::TempFolder folder;
  testing::MessageCapture messages;
  MervoExportHandler handler(net_, kMervoModeRoutes, false, true, ZUtils::FilePath(L"/w/base.net"), nullptr);
  ExportTextFile file;
  ASSERT_TRUE(file.Open(ZUtils::Utf8ToWide((folder.Path() / "r.rim").string())));
  EXPECT_TRUE(handler.WriteRimRoute(file, 3, 8, &path, 12.5));
  EXPECT_FALSE(handler.WriteRimRoute(file, 3, 3, &path, 12.5));
  EXPECT_FALSE(handler.WriteRimRoute(file, 3, 8, &path, 0.0));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadWholeFile((folder.Path() / "r.rim").string()), "3;8;12.500;12;15;20;-1\n");
}

// Three open edges from 5 to 9 give one message for the pair; 9 to 5 is no
// repetition; a closed edge back to 5 none.
TEST_F(ExportTexts, NodeGraphCheck) {
  NodeGraph& graph = NodeGraph::ForNetwork(net_);
  graph.AddNode(5);
  graph.AddNode(9);
  graph.AddEdge(9, 5, {});
  EXPECT_TRUE(CheckDTANodesEdges(net_));
  for (int i = 0; i < 3; ++i) graph.AddEdge(5, 9, {});
  testing::MessageCapture messages;
  EXPECT_FALSE(CheckDTANodesEdges(net_));
  EXPECT_EQ(messages.Count(L"More than one edge"), 1);
  EXPECT_TRUE(messages.Has(L"[MERVO Export] More than one edge from ZOLVAN node 5 to ZOLVAN node 9."));
  testing::MessageCapture automatic;
  EXPECT_TRUE(CheckDTANodesEdgesAndAsk(net_, true)) << "the unattended export logs and goes on";
  EXPECT_TRUE(automatic.Has(L"Zolvan network contains edges, which cannot be exported to Mervo."));
  graph.Clear();
}

}  // namespace
}  // namespace zolvan::exchange
