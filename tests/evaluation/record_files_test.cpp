// The vehicle record of a corridor run: read back and checked against what
// the same run measured otherwise (the travel-time raw data), and against
// itself (every vehicle in every step from its entry to its exit, positions
// that follow from the speeds); the same file at 1 and 8 threads.

#include "evaluation/record_files.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/run_control.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/evaluation/automation_run.h"
#include "entry/automation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr int32_t kPeriodS = 120;
constexpr double kStepS = 0.1;  // the corridor's 10 steps per s
constexpr const char* kDefaultColumns =
    "simSec;no;link;lane;pos;speed;acceleration;coordFrontX;coordFrontY;coordRearX;coordRearY";

struct RecordRow {
  double second = 0.0;
  int vehicle = 0;
  int link = 0;
  int lane = 0;
  double pos = 0.0;
  double speedKmh = 0.0;
};

class CorridorVehicleRecord : public ::testing::Test {
 protected:
  void SetUp() override { zolvan::testing::ResetRunState(); }
  void TearDown() override {
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    std::filesystem::current_path(workingFolder_);
    zolvan::testing::ResetRunState();
  }

  // The corridor with the vehicle record written, its travel-time raw data
  // (measurement 1 from link 1 at 10 m to link 2 at 490 m) and `cores`
  // threads, written as `name`.inpx.
  std::string writeCorridor(const std::string& name, uint32_t cores) {
    CNetwork net;
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = kPeriodS;
    sim.useMaxSimSpeed = true;
    sim.useAllCores = false;
    sim.numCores = cores;
    CEvaluation& eval = net.GetEvaluation();
    eval.vehRecActive = true;
    eval.vehRecWriteFile = true;
    eval.vehRecToTime = kPeriodS;
    eval.vehTravTmActive = true;
    eval.vehTravTmRawWriteFile = true;
    auto intervals = net.GetTimeIntervalSetManager().New(101);
    intervals->AddInterval(0.0);
    net.GetTimeIntervalSetManager().Insert(std::move(intervals));
    const std::string path = folder_ / (name + ".inpx");
    net.Write(path);
    return path;
  }

  // The data lines of a file: those after the line `columns`.
  std::vector<std::string> dataLines(const std::string& file, const std::string& columns) {
    const std::vector<std::string> all = zolvan::testing::TextLines(app::testing::ReadFile(folder_ / file));
    std::vector<std::string> data;
    bool seen = false;
    for (const std::string& line : all) {
      if (seen) data.push_back(line);
      seen = seen || line == columns;
    }
    EXPECT_TRUE(seen) << file << " has the column line";
    return data;
  }

  static std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> values;
    std::istringstream in(line);
    for (std::string v; std::getline(in, v, ';');) values.push_back(v);
    return values;
  }

  std::filesystem::path workingFolder_ = std::filesystem::current_path();
  app::testing::TempFolder folder_;
};

TEST_F(CorridorVehicleRecord, AgreesWithTheTravelTimesAndDoesNotDependOnTheThreadCount) {
  zolvan::testing::RunToEndThen(writeCorridor("one", 1), "");
  zolvan::testing::RunToEndThen(writeCorridor("eight", 8), "");
  const std::vector<std::string> one = dataLines("one_001.vrec", kDefaultColumns);
  EXPECT_EQ(dataLines("eight_001.vrec", kDefaultColumns), one) << "the same file at 1 and 8 threads";
  const std::string head = app::testing::ReadFile(folder_ / "one_001.vrec");
  EXPECT_NE(head.find("Vehicle record"), std::string::npos) << "the result files' common header";

  std::map<int, std::vector<RecordRow>> byVehicle;
  for (const std::string& line : one) {
    const std::vector<std::string> v = split(line);
    ASSERT_EQ(v.size(), 11u) << line;
    const RecordRow row{std::stod(v[0]), std::stoi(v[1]), std::stoi(v[2]), std::stoi(v[3]), std::stod(v[4]),
                        std::stod(v[5])};
    byVehicle[row.vehicle].push_back(row);
  }
  ASSERT_GT(byVehicle.size(), 20u);
  for (const auto& [vehicle, rows] : byVehicle) {
    SCOPED_TRACE("vehicle " + std::to_string(vehicle));
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // In every step from its first line to its last.
      ASSERT_NEAR(rows[i].second - rows[i - 1].second, kStepS, 1e-6) << "at " << rows[i].second;
      // On one link the position follows from the speeds of the step's ends.
      if (rows[i].link != rows[i - 1].link) continue;
      const double travelled = rows[i].pos - rows[i - 1].pos;
      const double fromSpeeds = (rows[i].speedKmh + rows[i - 1].speedKmh) / 2.0 / 3.6 * kStepS;
      EXPECT_NEAR(travelled, fromSpeeds, 0.06) << "at " << rows[i].second;
    }
  }

  // Each travel of the raw data: the record's vehicle passes the start and
  // the end of the measurement in the steps the travel time says.
  std::size_t travels = 0;
  for (const std::string& line : zolvan::testing::TextLines(app::testing::ReadFile(folder_ / "one_001.rsr"))) {
    const std::vector<std::string> v = split(line);
    if (v.size() != 6 || v[0].find_first_not_of(" 0123456789.-") != std::string::npos) continue;
    const int vehicle = std::stoi(v[2]);
    const double endTime = std::stod(v[0]);
    const double travelTime = std::stod(v[4]);
    SCOPED_TRACE("travel of vehicle " + std::to_string(vehicle));
    const std::vector<RecordRow>& rows = byVehicle[vehicle];
    double passedStart = -1.0, passedEnd = -1.0;
    for (const RecordRow& r : rows) {
      if (passedStart < 0 && r.link == 1 && r.pos >= 10.0) passedStart = r.second;
      if (passedEnd < 0 && r.link == 2 && r.pos >= 490.0) passedEnd = r.second;
    }
    ASSERT_GE(passedStart, 0.0);
    ASSERT_GE(passedEnd, 0.0);
    // The raw data interpolate inside the step; the record shows its end.
    EXPECT_NEAR(passedEnd, endTime, kStepS + 0.051);
    EXPECT_NEAR(passedEnd - passedStart, travelTime, kStepS + 0.051);
    ++travels;
  }
  EXPECT_GT(travels, 5u);
}

// The record's coordinates are those of the step they are written in: the
// run pauses at 10 s and steps on, and at each second automation's coordFront
// and coordRear of a vehicle are its record's front and rear of that second,
// moving on from step to step; at 1 and 8 threads alike.
TEST_F(CorridorVehicleRecord, CoordinatesAreThoseOfTheirStep) {
  constexpr int kVehicle = 1;
  constexpr int kSteps = 5;
  for (const uint32_t cores : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(cores) + " threads");
    const std::string name = "coords" + std::to_string(cores);
    const std::string network = writeCorridor(name, cores);
    std::string script = "LoadNet " + network + "\nAttValue simulation 0 simBreakAt 10\nRunContinuous\n";
    for (int k = 0; k <= kSteps; ++k) {
      script += "SimulationSecond\nAttValue vehicle " + std::to_string(kVehicle) + " coordFront\nAttValue vehicle " +
                std::to_string(kVehicle) + " coordRear\n";
      if (k < kSteps) script += "RunSingleStep\n";
    }
    script += "Stop\n";
    const std::vector<std::string> answers = app::testing::AutomationAnswers(script);
    ASSERT_EQ(answers.size(), 3u + 3u * (kSteps + 1) + kSteps + 1u);
    // The record's rows of the vehicle by second ("10.00").
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : dataLines(name + "_001.vrec", kDefaultColumns)) {
      const std::vector<std::string> v = split(line);
      if (v.size() == 11 && std::stoi(v[1]) == kVehicle) rows[v[0]] = v;
    }
    std::vector<double> frontX;
    for (int k = 0; k <= kSteps; ++k) {
      const std::size_t at = 3 + 4 * static_cast<std::size_t>(k);  // SimulationSecond, then the two points
      const double second = std::stod(answers[at].substr(3));
      char key[16];
      std::snprintf(key, sizeof key, "%.2f", second);
      SCOPED_TRACE(std::string("at ") + key + " s");
      ASSERT_EQ(rows.count(key), 1u) << "the record has the vehicle's row";
      const std::vector<std::string>& row = rows[key];
      std::istringstream front(answers[at + 1].substr(3));
      std::istringstream rear(answers[at + 2].substr(3));
      double fx = 0.0, fy = 0.0, rx = 0.0, ry = 0.0;
      ASSERT_TRUE(front >> fx >> fy) << answers[at + 1];
      ASSERT_TRUE(rear >> rx >> ry) << answers[at + 2];
      // The record writes three decimals.
      EXPECT_NEAR(std::stod(row[7]), fx, 0.0011);
      EXPECT_NEAR(std::stod(row[8]), fy, 0.0011);
      EXPECT_NEAR(std::stod(row[9]), rx, 0.0011);
      EXPECT_NEAR(std::stod(row[10]), ry, 0.0011);
      if (!frontX.empty()) EXPECT_GT(std::stod(row[7]), frontX.back()) << "moved on from the step before";
      frontX.push_back(std::stod(row[7]));
    }
  }
}

// The configured columns in their order, the resolution and the time
// window; a link whose record flag is off is left out.
TEST_F(CorridorVehicleRecord, WritesTheConfiguredColumnsStepsAndLinks) {
  CNetwork net;
  ReadNetworkFile(writeCorridor("configured", 1), net);
  CEvaluation& eval = net.GetEvaluation();
  eval.vehRecAttributes = "no; simSec;link;nonsense";
  eval.vehRecResolution = 5;
  eval.vehRecFromTime = 30;
  eval.vehRecToTime = 60;
  net.GetLinkManager().Get(2).vehRecActive = false;
  net.Write(folder_ / "configured.inpx");
  zolvan::testing::RunToEndThen(folder_ / "configured.inpx", "");
  const std::vector<std::string> lines = dataLines("configured_001.vrec", "no;simSec;link");
  ASSERT_FALSE(lines.empty());
  std::map<std::string, int> perSecond;
  for (const std::string& line : lines) {
    const std::vector<std::string> v = split(line);
    ASSERT_EQ(v.size(), 3u) << line;
    EXPECT_EQ(v[2], "1") << "only link 1 collects";
    const double second = std::stod(v[1]);
    EXPECT_GE(second, 30.0 - 1e-6);
    EXPECT_LE(second, 60.0 + 1e-6);
    ++perSecond[v[1]];
  }
  // From 30.0 every fifth step: 30.0, 30.5, ..., 60.0.
  EXPECT_EQ(perSecond.size(), 61u);
  EXPECT_EQ(perSecond.begin()->first, "30.00");
}

// A record file that cannot be opened (a folder stands in its place) asks,
// as the other result files do, whether to go on without it: no refuses the
// start, yes runs without the record.
TEST_F(CorridorVehicleRecord, AFileThatCannotBeOpenedStopsTheStartUnlessTheUserGoesOn) {
  const std::string network = writeCorridor("blocked", 1);
  std::filesystem::create_directories(folder_ / "blocked_001.vrec");
  for (const int answer : {0, 1}) {
    SCOPED_TRACE(answer == 0 ? "no: the run does not start" : "yes: the run goes on without the record");
    int asked = 0;
    ZMessaging::MessageBus::Instance().SetAnswerer([&](const ZMessaging::Question& question) {
      if (question.message->Get().find(L"blocked_001.vrec") != std::wstring::npos) ++asked;
      return answer;
    });
    const std::vector<std::string> answers =
        app::testing::AutomationAnswers("LoadNet " + network + "\nRunContinuous\n");
    ZMessaging::MessageBus::Instance().SetAnswerer({});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(asked, 1) << "asked once, about the record file";
    EXPECT_EQ(answers[1] == "OK", answer == 1) << answers[1];
    if (answer == 1) {
      const std::string travelTimes = app::testing::ReadFile(folder_ / "blocked_001.rsr");
      EXPECT_NE(travelTimes.find(";     1;"), std::string::npos) << "the run's other results:\n" << travelTimes;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "blocked_001.vrec")) << "what stood there stays";
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    zolvan::testing::ResetRunState();
  }
}

// The pedestrian record of the pedestrians example: at the second the run
// pauses in, its lines are the pedestrians automation names, where
// automation says they are and on the area it says they walk on.
TEST(PedestrianRecord, ItsLinesAreThePedestriansOfTheRun) {
  zolvan::testing::ResetRunState();
  app::testing::TempFolder folder;
  const std::string network = folder / "walk.inpx";
  std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/pedestrians/pedestrians.inpx", network);
  const std::string setUp = "LoadNet " + network +
                            "\nAttValue simulation 0 simPeriod 30\nAttValue simulation 0 useMaxSimSpeed true\n"
                            "AttValue simulation 0 simBreakAt 20\nAttValue evaluation 0 pedRecActive true\n"
                            "AttValue evaluation 0 pedRecWriteFile true\nRunContinuous\n";
  std::vector<std::string> answers = app::testing::AutomationAnswers(setUp + "PedestrianNumbers\n");
  ASSERT_EQ(answers.size(), 8u);
  std::vector<int> numbers;
  std::istringstream words(answers.back().substr(answers.back().find(' ') + 1));
  for (int n; words >> n;) numbers.push_back(n);
  ASSERT_GT(numbers.size(), 3u) << answers.back();
  std::string asked;
  for (int n : numbers) asked += "AttValue pedestrian " + std::to_string(n) + " pos\nAttValue pedestrian " +
                                 std::to_string(n) + " area\n";
  answers = app::testing::AutomationAnswers(setUp + asked + "RunContinuous\n");
  ASSERT_EQ(answers.size(), 7u + 2 * numbers.size() + 1);
  ASSERT_EQ(answers.back(), "OK");
  run::StopSimulation();
  SetGlobalNetwork(nullptr);
  zolvan::testing::ResetRunState();

  // The lines of second 20: no, level, area, ramp, x, y, z, speed.
  std::map<int, std::vector<std::string>> atBreak;
  bool data = false;
  for (const std::string& line : zolvan::testing::TextLines(app::testing::ReadFile(folder / "walk_001.prec"))) {
    if (data && line.rfind("20.00;", 0) == 0) {
      std::vector<std::string> v;
      std::istringstream in(line);
      for (std::string value; std::getline(in, value, ';');) v.push_back(value);
      atBreak[std::stoi(v.at(1))] = v;
    }
    data = data || line == "simSec;no;level;area;ramp;coordX;coordY;coordZ;speed";
  }
  ASSERT_TRUE(data) << "the column line";
  ASSERT_EQ(atBreak.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    SCOPED_TRACE("pedestrian " + std::to_string(numbers[i]));
    ASSERT_EQ(atBreak.count(numbers[i]), 1u);
    const std::vector<std::string>& row = atBreak[numbers[i]];
    std::istringstream pos(answers[7 + 2 * i].substr(3));
    double x = 0.0, y = 0.0;
    pos >> x >> y;
    EXPECT_NEAR(std::stod(row[5]), x, 0.0006);
    EXPECT_NEAR(std::stod(row[6]), y, 0.0006);
    const std::string area = answers[8 + 2 * i].size() > 3 ? answers[8 + 2 * i].substr(3) : std::string();
    EXPECT_EQ(row[3], area);
  }
}

// The pedestrian record of the same run at 1 and at 8 threads: the same
// lines, header aside.
TEST(PedestrianRecord, DoesNotDependOnTheThreadCount) {
  zolvan::testing::ResetRunState();
  app::testing::TempFolder folder;
  std::vector<std::string> records;
  for (const char* cores : {"1", "8"}) {
    const std::string network = folder / (std::string("walk") + cores + ".inpx");
    std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/pedestrians/pedestrians.inpx", network);
    const std::vector<std::string> answers = app::testing::AutomationAnswers(
        "LoadNet " + network +
        "\nAttValue simulation 0 simPeriod 20\nAttValue simulation 0 useMaxSimSpeed true\n"
        "AttValue simulation 0 useAllCores false\nAttValue simulation 0 numCores " + cores +
        "\nAttValue evaluation 0 pedRecActive true\nAttValue evaluation 0 pedRecWriteFile true\nRunContinuous\n");
    ASSERT_EQ(answers, std::vector<std::string>(8, "OK"));
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    zolvan::testing::ResetRunState();
    const std::string text = app::testing::ReadFile(folder / (std::string("walk") + cores + "_001.prec"));
    const std::size_t columns = text.find("simSec;no;level;area;ramp;coordX;coordY;coordZ;speed\n");
    ASSERT_NE(columns, std::string::npos);
    records.push_back(text.substr(columns));
  }
  EXPECT_GT(std::count(records[0].begin(), records[0].end(), '\n'), 20) << "pedestrians walked";
  EXPECT_EQ(records[1], records[0]);
}

}  // namespace
}  // namespace zolvan::evaluation
