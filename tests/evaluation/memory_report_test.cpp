/*
 * Checks the text report on memory use, written at a run's end when memUsageReport is set, or
 * directly by SchreibeSpeicherWerte. The report goes into the current folder, so the tests enter a
 * folder of their own through InFolder and read the file back from there. Lines are checked by
 * position: seven record sizes, a blank line, then nodes, paths, parked vehicles and vehicles on
 * lanes, each with count, bytes and mean. A line added near the top therefore shifts the indices
 * 8, 9 and 10 used by the later tests.
 */
#include "evaluation/memory_report.h"

#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/link_eval_segment.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/assignment_grid.h"
#include "tests/common/parking_network.h"
#include "tests/evaluation/evaluation_run.h"
#include "tests/common/german_texts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

using testing::EvaluationRun;

// Makes `folder` the current folder while it lives.
class InFolder {
 public:
  // The old folder is stored in the initializer list, before the body changes it. Copying is
  // deleted because a second object would restore the folder a second time, at the wrong moment.
  explicit InFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

std::string sizeLine(const char* label, std::size_t size) { return std::string(label) + std::to_string(size); }

// The corridor run for a few seconds with the report switched on; the run's
// end writes it into the current folder.
TEST(MemoryReport, RunEndWritesTheReportLines) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  constexpr int kSteps = 100;
  auto net = testing::LoadCorridor();
  net->GetEvaluation().memUsageReport = true;
  EvaluationRun run(std::move(net));
  // Has to be in place before Stop, which writes the report. Declared after run, it is destroyed
  // first, so the old folder is current again when run is cleaned up.
  InFolder here(run.folder);
  ASSERT_TRUE(run.Start());
  for (int i = 1; i < kSteps; ++i) ASSERT_TRUE(run.Step());
  // The vehicle count and the reserve text have to be taken before Stop: they are the state the
  // report should show, and the run is over afterwards.
  const int32_t vehicles = kernel::LiveVehicleCount();
  ASSERT_GT(vehicles, 0);
  const std::string reserves = kernel::ReserveStatistics();
  run.Stop();

  std::vector<std::filesystem::path> reports;
  for (const auto& entry : std::filesystem::directory_iterator(run.folder))
    if (entry.path().filename().string().rfind("ZOLVAN_Memory_Usage_", 0) == 0) reports.push_back(entry.path());
  ASSERT_EQ(reports.size(), 1u);
  // The last two digits stay open because the number moves on with each report.
  EXPECT_TRUE(std::regex_match(reports[0].filename().string(), std::regex(R"(ZOLVAN_Memory_Usage_340\d\d\.txt)")));
  const std::vector<std::string> lines = testing::ReadLines(reports[0]);

  std::vector<std::string> reserveLines;
  std::istringstream reserveText(reserves);
  for (std::string line; std::getline(reserveText, line);) reserveLines.push_back(line);

  // Corridor: no nodes, no parking lots; links 1 (1500 m, 2 lanes), 2
  // (500 m, 1 lane) and connector 10000 (15 m, 1 lane).
  std::vector<std::string> expected = {
      sizeLine("TFahrzeug:        ", sizeof(kernel::TFahrzeug)),
      sizeLine("TLink:            ", sizeof(TLink)),
      sizeLine("TSimFahrzeug:     ", sizeof(kernel::TSimFahrzeug)),
      sizeLine("TStreckenfolge:   ", sizeof(TStreckenfolge)),
      sizeLine("TStreckensegment: ", sizeof(CLinkEvalSegment)),
      sizeLine("TSpurInfo:        ", sizeof(TSpurInfo)),
      sizeLine("TWeg:             ", sizeof(TWeg)),
      "",
      "Knoten:           0  0  0.0",
      "Wege:             0  0  0.0",
      "Fahrzeuge (PP):   0  0  0.0",
  };
  // Guards the unchecked lines[at++] below. After the 11 fixed lines come one for the vehicles on
  // lanes, the reserve lines and 8 more: four on the network, the active lanes, a blank and two
  // addresses.
  ASSERT_GE(lines.size(), expected.size() + 1 + reserveLines.size() + 8);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  std::size_t at = expected.size();
  unsigned count = 0;
  std::size_t bytes = 0;
  double perVehicle = 0.0;
  ASSERT_EQ(std::sscanf(lines[at].c_str(), "Fahrzeuge (Str):  %u  %zu  %lf", &count, &bytes, &perVehicle), 3)
      << lines[at];
  EXPECT_EQ(count, static_cast<unsigned>(vehicles)) << "every vehicle on the lanes at the run's end";
  // A lower bound only: the two records are the least a vehicle takes, and the report may count
  // more for it.
  EXPECT_GE(bytes, count * (sizeof(kernel::TFahrzeug) + sizeof(kernel::TSimFahrzeug)));
  ++at;
  for (const std::string& line : reserveLines) EXPECT_EQ(lines[at++], line);
  // Links: 1500 + 500 + 15 = 2015 m, shown as 2.0 km. Lanes: 2 * 1500 + 500 + 15 = 3515 m, shown
  // as 3.5 km, with the connector counted in both.
  const std::vector<std::string> network = {"", "     3 Links / Link km:      2.0",
                                            "     4 Lanes / Lane km:      3.5", ""};
  for (const std::string& line : network) EXPECT_EQ(lines[at++], line);
  unsigned activeLanes = 0;
  ASSERT_EQ(std::sscanf(lines[at++].c_str(), "%u Active Lanes", &activeLanes), 1);
  EXPECT_GE(activeLanes, 1u);
  EXPECT_LE(activeLanes, 2u) << "only lanes of link 1 hold vehicles this early";
  EXPECT_EQ(lines[at++], "");
  EXPECT_TRUE(std::regex_match(lines[at++], std::regex("Minimum application address: 0x[0-9a-f]+")));
  EXPECT_TRUE(std::regex_match(lines[at++], std::regex("Maximum application address: 0x[0-9a-f]+")));
  // Nothing may follow the addresses, so a line added at the end of the report fails here.
  EXPECT_EQ(at, lines.size());
}

TEST(MemoryReport, EveryReportTakesTheNextNumber) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EvaluationRun run(std::make_unique<CNetwork>());
  InFolder here(run.folder);
  // No run is started; the report can be written for an empty network at any time. The result is
  // the bare file name, relative to the current folder, which is why the checks below put
  // run.folder before it.
  const std::filesystem::path first = SchreibeSpeicherWerte(*run.network);
  const std::filesystem::path second = SchreibeSpeicherWerte(*run.network);
  int a = 0;
  int b = 0;
  ASSERT_EQ(std::sscanf(first.string().c_str(), "ZOLVAN_Memory_Usage_%d.txt", &a), 1) << first;
  ASSERT_EQ(std::sscanf(second.string().c_str(), "ZOLVAN_Memory_Usage_%d.txt", &b), 1) << second;
  EXPECT_GE(a, kFirstMemoryReportNumber);
  EXPECT_EQ(b, a + 1);
  EXPECT_TRUE(std::filesystem::exists(run.folder / first));
  EXPECT_TRUE(std::filesystem::exists(run.folder / second));
  const std::vector<std::string> lines = testing::ReadLines(run.folder / first);
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[8], "Knoten:           0  0  0.0") << "without nodes 0.0 per node";
}

// Vehicles parked in any lot are counted with their element, a route record
// and their run-time record.
TEST(MemoryReport, ParkedVehiclesOfAllLotsAreCounted) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  testing::ParkingRun run;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zolvan_memory_parked_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  kernel::TFahrzeug* a = kernel::CreateSimulationVehicle(run.lots.type, kernel::kKindCar, 0);
  kernel::TFahrzeug* b = kernel::CreateSimulationVehicle(run.lots.type, kernel::kKindCar, 0);
  kernel::TFahrzeug* c = kernel::CreateSimulationVehicle(run.lots.type, kernel::kKindCar, 0);
  // The vehicles are spread over two lots, so a report that looked at one lot only would count 2
  // or 1 instead of 3.
  simdata::GetParkingLotSimData(*run.lots.abstract)->parked = {a, b};
  simdata::GetParkingLotSimData(*run.lots.connector)->parked = {c};
  std::vector<std::string> lines;
  {
    // The inner block ends the stay in the folder before remove_all deletes it; otherwise the
    // process would be left in a folder that is gone.
    InFolder here(folder);
    lines = testing::ReadLines(folder / SchreibeSpeicherWerte(*run.network));
  }
  std::filesystem::remove_all(folder);
  const std::size_t perVehicle = sizeof(kernel::TFahrzeug) + sizeof(TStreckenfolge) + sizeof(kernel::TSimFahrzeug);
  char expected[128];
  // All three vehicles take the same size, so the mean equals the size of one, printed with one
  // decimal.
  std::snprintf(expected, sizeof expected, "Fahrzeuge (PP):   3  %zu  %.1f", 3 * perVehicle,
                static_cast<double>(perVehicle));
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[10], expected);
  // The lots' lists are emptied before the vehicles are released, so that no lot is left holding
  // pointers to released vehicles.
  for (CParkingLot* lot : {run.lots.abstract, run.lots.connector}) simdata::GetParkingLotSimData(*lot)->parked.clear();
  for (kernel::TFahrzeug* v : {a, b, c}) kernel::VehicleLifetimeManager::Freigeben(v, false);
}

// The nodes count with the path links of the assignment's graph they hold,
// the lots' paths of the run with their edges and interval records.
TEST(MemoryReport, PathDataOfNodesAndParkingLotsIsEstimated) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  CNetwork net;
  testing::AddAssignmentGrid(net);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zolvan_memory_paths_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The lines are read while the folder is still current, as the return value is built before here
  // is destroyed. Each call writes a new report, so the state before and after the paths are added
  // can be compared.
  auto reportLines = [&] {
    InFolder here(folder);
    return testing::ReadLines(folder / SchreibeSpeicherWerte(net));
  };
  struct Counted {
    unsigned count = 0;
    std::size_t bytes = 0;
  };
  // The format must hold exactly an unsigned, a size_t and a double, in this order. A line that
  // does not match fails the expectation, and the values not read stay 0.
  auto counted = [](const std::string& line, const char* format) {
    Counted c;
    double perItem = 0.0;
    EXPECT_EQ(std::sscanf(line.c_str(), format, &c.count, &c.bytes, &perItem), 3) << line;
    return c;
  };

  std::vector<std::string> lines = reportLines();
  ASSERT_GT(lines.size(), 9u);
  EXPECT_EQ(lines[8], "Knoten:           25  0  0.0") << "no graph built yet";
  EXPECT_EQ(lines[9], "Wege:             0  0  0.0");

  ASSERT_TRUE(NodeGraph::InitializeDTANodeEdges(net, nullptr, true));
  const uint32_t edges = NodeGraph::ForNetwork(net).CountAllEdges();
  ASSERT_GT(edges, 0u);
  assignment::PathSets& sets = assignment::RunPathSets();
  assignment::CreateParkingLotPathSets(sets, net, 1);
  const std::size_t intervals = 3;
  // Adds two paths from lot 1 to destination 2, each with two edges and three interval records.
  // WegAnhaengen takes over the path, so the pointer is built anew in each round.
  for (const double cost : {1.0, 2.0}) {
    std::unique_ptr<TWeg> path = std::make_unique<TWeg>();
    path->edges = ListeLinksCreate(NodeGraph::ForNetwork(net).LinkNr(1));
    path->edges->next = ListeLinksCreate(NodeGraph::ForNetwork(net).LinkNr(2));
    path->intervals.resize(intervals);
    path->cost = cost;
    assignment::WegAnhaengen(sets.FindLot(1)->FindDestination(2)->paths, std::move(path));
  }

  lines = reportLines();
  ASSERT_GT(lines.size(), 9u);
  const Counted nodes = counted(lines[8], "Knoten:           %u  %zu  %lf");
  EXPECT_EQ(nodes.count, 25u);
  // With the graph built, the same 25 nodes that took 0 bytes before now account for at least one
  // TLink per edge.
  EXPECT_GE(nodes.bytes, edges * sizeof(TLink));
  const Counted paths = counted(lines[9], "Wege:             %u  %zu  %lf");
  EXPECT_EQ(paths.count, 2u);
  EXPECT_GE(paths.bytes, 2 * (sizeof(TWeg) + 2 * sizeof(TListeLinks) + intervals * sizeof(TWegIntervall)));

  // The path sets come from RunPathSets and are not owned by this test, so they are deleted here,
  // while net still exists.
  assignment::DeleteParkingLotPathData(net);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zolvan::evaluation
