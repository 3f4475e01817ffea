/*
 * Runs an adapted copy of the corridor example through the automation interface and checks data
 * collection from two sides: the answers to AttValue questions and the raw .mer file written by
 * the run. The fixture saves the copy in a temporary folder, run() loads it and runs it to its
 * end, and the tests then read the answers or the file beside the network. Run state, network,
 * layout and working folder belong to the whole process, so the fixture puts them back after each
 * test.
 */
#include "evaluation/data_collection.h"

#include "entry/automation.h"
#include "app/file_tasks.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/run_control.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/evaluation/automation_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr int32_t kPeriodS = 120;
constexpr double kSecondIntervalStartS = 60.0;

std::vector<std::string> lines(const std::string& text) { return testing::TextLines(text); }

// The corridor for 120 s on `cores` threads with data collection in two
// intervals of 60 s, for cars (class 10) and HGVs (class 20), and its raw
// file; its data-collection point 1 lies 250 m along the one-lane link.
class CorridorCounts : public ::testing::Test {
 protected:
  void SetUp() override { zolvan::testing::ResetRunState(); }
  // The simulation is stopped before the global network and layout are taken away. folder_ is
  // destroyed only after this, when the process is back in the folder it started from.
  void TearDown() override {
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    app::SetGlobalLayout(nullptr);
    std::filesystem::current_path(workingFolder_);
    zolvan::testing::ResetRunState();
  }

  // Changes the example only in memory and saves the result under a new name, so the shipped
  // network stays as it is. Returns the path that LoadNet needs.
  std::string writeCorridor(const std::string& name, uint32_t cores, UnitType units = UnitType::Metric) {
    CNetwork net;
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = kPeriodS;
    sim.useMaxSimSpeed = true;
    // Has to be off for numCores to set the thread count; RunToEndThen compares that count with
    // the threads the run really had.
    sim.useAllCores = false;
    sim.numCores = cores;
    CNetPara& para = net.GetNetPara();
    para.unitLengthShort = para.unitSpeed = para.unitAccel = units;
    CEvaluation& eval = net.GetEvaluation();
    eval.dataCollRawWriteFile = true;
    eval.vehClasses = {10, 20};
    // Intervals are given by their starts alone: 0 and 60 in a run of 120 s make 0 to 60 and 60 to
    // 120.
    auto set = net.GetTimeIntervalSetManager().New(103);
    set->AddInterval(0.0);
    set->AddInterval(kSecondIntervalStartS);
    net.GetTimeIntervalSetManager().Insert(std::move(set));
    const std::string path = folder_ / name;
    net.Write(path);
    return path;
  }

  // Runs the script after loading `network` and running it to its end;
  // the answers of the script's lines.
  std::vector<std::string> run(const std::string& network, const std::string& script) {
    return testing::RunToEndThen(network, script);
  }

  // Taken when the fixture is constructed, before a run can change the working folder.
  std::filesystem::path workingFolder_ = std::filesystem::current_path();
  app::testing::TempFolder folder_;
};

// Skips the three characters of "OK ", so "OK 12" gives 12. Use it only on answers with a value: a
// bare "OK" is shorter than the offset and substr throws.
double number(const std::string& answer) { return std::stod(answer.substr(3)); }

TEST_F(CorridorCounts, AttValueAnswersTheCountsOfTheRawFilePerIntervalAndClass) {
  // The arguments in brackets are the run, the interval and the vehicle class; answers[i] belongs
  // to the i-th question, counted from 0.
  const std::vector<std::string> answers = run(writeCorridor("corridor.inpx", 1),
                                               "AttValue dataCollectionMeasurement 1 Vehicles(1,1,All)\n"
                                               "AttValue dataCollectionMeasurement 1 Speed(1,1,All)\n"
                                               "AttValue dataCollectionMeasurement 1 Vehicles(1,2,All)\n"
                                               "AttValue dataCollectionMeasurement 1 Vehicles(1,2,10)\n"
                                               "AttValue dataCollectionMeasurement 1 Vehicles(1,2,20)\n"
                                               "AttValue dataCollectionMeasurement 1 Speed(1,2,All)\n"
                                               "AttValue dataCollectionMeasurement 1 OccupancyTime(1,2,All)\n"
                                               "AttValue dataCollectionMeasurement 1 Vehicles(1,Sum,All)\n"
                                               "AttValue dataCollectionMeasurement 1 Vehicles(2,Sum,All)\n"
                                               "AttValue dataCollectionMeasurement 9 Vehicles(1,1,All)\n"
                                               "AttValue dataCollectionMeasurement 1 Vehicles(1,1)\n"
                                               "AttValue dataCollectionMeasurement 1 Volume(1,1,All)\n");
  ASSERT_EQ(answers.size(), 12u);
  // 1750 m from the input to the point: nobody arrives in the first minute.
  EXPECT_EQ(answers[0], "OK 0");
  EXPECT_EQ(answers[1], "OK") << "no vehicle, no mean speed";
  const double vehicles = number(answers[2]);
  EXPECT_GT(vehicles, 0.0);
  EXPECT_EQ(number(answers[3]) + number(answers[4]), vehicles) << "every vehicle is a car or an HGV";
  EXPECT_GT(number(answers[5]), 50.0);
  EXPECT_LT(number(answers[5]), 120.0);
  EXPECT_GT(number(answers[6]), 0.0);
  // The sum over both intervals equals the second one because the first counted nobody.
  EXPECT_EQ(number(answers[7]), vehicles);
  EXPECT_EQ(answers[8], "ERROR There is no simulation run 2 in the network.") << "no run 2";
  EXPECT_EQ(answers[9].rfind("ERROR", 0), 0u) << answers[9];
  EXPECT_EQ(answers[10].rfind("ERROR", 0), 0u) << answers[10];
  EXPECT_EQ(answers[11], "ERROR The specified attribute Volume is unknown.");

  // The raw file has one line per front crossing (entry time not -1).
  const std::vector<std::string> raw = lines(app::testing::ReadFile(folder_ / "corridor_001.mer"));
  // A line starts with the point number, padded to 8 characters, and a semicolon. The entry time
  // therefore begins at offset 9 and takes 11 characters with its own semicolon.
  int fronts = 0;
  for (const std::string& line : raw)
    if (line.rfind("       1;", 0) == 0 && line.substr(9, 11) != "     -1.00;") ++fronts;
  EXPECT_EQ(fronts, vehicles);
}

TEST_F(CorridorCounts, TheRawFileDoesNotDependOnTheThreadCount) {
  std::vector<std::string> files[2];
  const uint32_t cores[] = {1, 4};
  for (int i = 0; i < 2; ++i) {
    const std::string name = "corridor" + std::to_string(cores[i]);
    run(writeCorridor(name + ".inpx", cores[i]), "");
    files[i] = lines(app::testing::ReadFile(folder_ / (name + "_001.mer")));
    // The header names the network file and the time of the run.
    ASSERT_GT(files[i].size(), 5u);
    // Drops the lines at index 3 to 5, which differ between any two runs; the size check before it
    // keeps the range inside the file.
    files[i].erase(files[i].begin() + 3, files[i].begin() + 6);
  }
  // Without this, two files that are both nearly empty would pass as equal.
  EXPECT_GT(files[0].size(), 20u);
  EXPECT_EQ(files[0], files[1]);
}

TEST_F(CorridorCounts, TheRawFileShowsPositionsSpeedsAndLengthsInTheUsersUnits) {
  run(writeCorridor("corridor.inpx", 1, UnitType::Imperial), "");
  const std::string raw = app::testing::ReadFile(folder_ / "corridor_001.mer");
  // 250 m = 820.210 ft; a car of 4.5 m is 14.76 ft long.
  EXPECT_NE(raw.find("Data collection point        1: Link     2 lane 1 at     820.210 ft.\n"), std::string::npos)
      << raw;
  // The column line in the user's language (English by default), with the units.
  EXPECT_NE(raw.find("   Point;  t(Entry);   t(Exit);    VehNo;     VehType;     Line; v[mph]; a[ft/s²];   Occ; Pers; "
                     "tQueue; VehLength[ft];\n"),
            std::string::npos)
      << raw;
  // The line break directly after the value ties the match to the last column, the vehicle length.
  EXPECT_NE(raw.find("    14.76;\n"), std::string::npos);
}

}  // namespace
}  // namespace zolvan::evaluation
