// The assignment example run headless by an automation client as a
// multi-run: each run reads what the one before left and writes the cost
// and path files again, and the convergence file shows the runs settling.

#include "app/automation.h"
#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/opcore/liste_links.h"
#include "run/run_init.h"
#include "run/simulati.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;


// The duality gaps of a convergence file, one per evaluation interval.
std::vector<double> dualityGaps(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && line.find("Duality gap") == std::string::npos) {
  }
  std::vector<double> gaps;
  while (std::getline(in, line)) {
    double from = 0.0;
    double to = 0.0;
    char gap[32] = {};
    if (std::sscanf(line.c_str(), "%lf; %lf; %31[^;]", &from, &to, gap) == 3) gaps.push_back(std::strtod(gap, nullptr));
  }
  return gaps;
}

// Edge entries of a convergence file whose travel time changed by 10 % or
// more against the run before, summed over the evaluation intervals.
int edgesThatMovedTenPercent(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && line.find("Reisezeitdifferenz") == std::string::npos) {
  }
  while (std::getline(in, line) && line != "Kanten:") {
  }
  int moved = 0;
  while (std::getline(in, line) && line != "Wege:") {
    std::istringstream fields(line);
    std::string field;
    for (int column = 0; std::getline(fields, field, ';'); ++column)
      if (column >= 3 && field.find_first_not_of(' ') != std::string::npos) moved += std::stoi(field);
  }
  return moved;
}

using PathRow = std::tuple<uint32_t, uint32_t, std::vector<uint32_t>>;  // origin, destination lot, edges

// The parking-lot path rows of a path file.
std::vector<PathRow> pathFileRows(const fs::path& file) {
  std::ifstream in(file);
  std::vector<PathRow> rows;
  bool inLots = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Routenentscheidungswege") break;
    if (line == "Parkplatzwege") {
      inLots = true;
      continue;
    }
    if (!inLots || line.empty()) continue;
    std::istringstream fields(line);
    uint32_t origin = 0;
    uint32_t destination = 0;
    uint32_t count = 0;
    fields >> origin >> destination >> count;
    std::vector<uint32_t> edges(count);
    for (uint32_t& edge : edges) fields >> edge;
    rows.emplace_back(origin, destination, edges);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The parking-lot paths that a run start reads from the path file, with
// the path search switched off.
std::vector<PathRow> pathsReadBack(const fs::path& network) {
  // Loading makes the network's folder the working folder; the caller
  // removes that folder, and a working folder that no longer exists would
  // fail every later test of this process that names a relative file.
  struct WorkingFolder {
    fs::path previous = fs::current_path();
    ~WorkingFolder() { fs::current_path(previous); }
  } keep;
  std::istringstream in("LoadNet " + network.string() + "\n");
  std::ostringstream out;
  zolvan::app::RunAutomation(in, out);
  std::vector<PathRow> rows;
  CNetwork* loaded = GetGlobalNetwork();
  EXPECT_EQ(out.str(), "OK\n");
  if (!loaded) return rows;
  loaded->GetDynamicAssignment().searchNewPaths = false;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(zolvan::run::StartSimulationRun(context));
  for (const auto& set : zolvan::assignment::RunPathSets().lots)
    for (const zolvan::assignment::TParkpZiel& destination : set->destinations)
      for (const auto& path : destination.paths) {
        std::vector<uint32_t> edges;
        for (const TListeLinks* e = path->edges; e; e = e->next)
          edges.push_back(static_cast<uint32_t>(e->pathLink->number));
        rows.emplace_back(set->lot->GetNo(), destination.lot->GetNo(), edges);
      }
  zolvan::run::CleanUpSimulationData();
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(AssignmentExample, AMultiRunWritesTheCostAndPathFiles) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const fs::path folder = fs::temp_directory_path() / ("zolvan_assignment_example_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* extension : {".inpx", ".layx", ".fma"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment" / (std::string("assignment") + extension),
                  folder / (std::string("assignment") + extension));
  const fs::path previous = fs::current_path();

  std::istringstream in("LoadNet " + (folder / "assignment.inpx").string() +
                        "\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\nExit\n");
  std::ostringstream out;
  zolvan::app::RunAutomation(in, out);
  fs::current_path(previous);
  // What the program does once the session ends: the reserves, which hold
  // every record the runs released, go with the network data.
  zolvan::run::FreeNetworkData();

  std::istringstream answers(out.str());
  std::string line;
  for (const char* command : {"LoadNet", "AttValue", "RunContinuous"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(std::getline(answers, line));
    EXPECT_EQ(line, "OK");
  }
  EXPECT_TRUE(fs::exists(folder / "assignment.bew"));
  // The path file, named after the network, carries the run's parking-lot
  // paths to the next run.
  std::ifstream pathFile(folder / "assignment.weg");
  ASSERT_TRUE(pathFile.is_open());
  bool inLotSection = false;
  std::size_t lotPaths = 0;
  while (std::getline(pathFile, line)) {
    if (line == "Routenentscheidungswege") break;
    if (inLotSection && !line.empty()) ++lotPaths;
    if (line == "Parkplatzwege") inLotSection = true;
  }
  EXPECT_TRUE(inLotSection);
  EXPECT_GT(lotPaths, 0u);

  // One convergence file per run; the runs move towards equilibrium.
  std::vector<fs::path> convergence;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".cva") convergence.push_back(entry.path());
  std::sort(convergence.begin(), convergence.end());
  ASSERT_EQ(convergence.size(), 10u);
  // The first run measures edges it only knew by their lengths; from then
  // on the edges' travel times settle from run to run.
  const int movedFirst = edgesThatMovedTenPercent(convergence.front());
  const int movedLast = edgesThatMovedTenPercent(convergence.back());
  EXPECT_GT(movedFirst, 0);
  EXPECT_LT(movedLast * 10, movedFirst) << "the last run moved the edges' travel times far less than the first";
  // Every interval of the last run has vehicles on usable paths: its duality
  // gap is a number, and the paths' costs lie close together.
  const std::vector<double> gaps = dualityGaps(convergence.back());
  EXPECT_EQ(gaps.size(), 3u);
  for (double gap : gaps) {
    EXPECT_TRUE(std::isfinite(gap));
    EXPECT_LT(gap, 0.1);
  }
  // The first run knows one path per relation, so its gap is 0 where
  // vehicles drove; the second is the first to choose between paths. From
  // there the gap falls.
  const std::vector<double> secondGaps = dualityGaps(convergence[1]);
  ASSERT_EQ(secondGaps.size(), gaps.size());
  double second = 0.0;
  double last = 0.0;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    EXPECT_LE(gaps[i], secondGaps[i]) << "interval " << i + 1;
    second += secondGaps[i];
    last += gaps[i];
  }
  EXPECT_LT(last, second) << "the last run's duality gaps lie below the second run's";

  // The next run starts from the paths the file carries.
  const std::vector<PathRow> written = pathFileRows(folder / "assignment.weg");
  EXPECT_EQ(pathsReadBack(folder / "assignment.inpx"), written);
  // The read-back run released its vehicles into the reserves.
  zolvan::run::FreeNetworkData();
  fs::remove_all(folder);
  std::error_code error;
  EXPECT_TRUE(fs::exists(fs::current_path(error))) << "the working folder outlives the test's folder";
}

}  // namespace
