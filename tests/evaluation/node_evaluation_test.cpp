#include "evaluation/node_evaluation.h"

#include "services/runtime_warnings.h"
#include "evaluation/vehicle_travel_time.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/common/sqlite_query.h"
#include "tests/common/corridor_network.h"
#include "tests/common/global_run.h"
#include "tests/evaluation/automation_run.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

using kernel::TLetzteReisezeit;

TEST(NodeLinkSequences, TheTurnsLinksMustBeginTheVehiclesOwn) {
  struct Row {
    const char* why;
    std::vector<uint32_t> vehicle;
    std::vector<uint32_t> edge;
    CompareLinkSequences_Result expected;
  };
  const Row rows[] = {
      {"equal", {3, 102, 2}, {3, 102, 2}, CompareLinkSequencesEqual},
      {"the vehicle came from further upstream", {3, 102, 2, 7}, {3, 102, 2}, CompareLinkSequencesEqual},
      {"another connector", {3, 101, 1}, {3, 102, 2}, CompareLinkSequencesDifferent},
      {"the vehicle recalls too few links", {3, 102}, {3, 102, 2}, CompareLinkSequencesVehicleShorter},
      {"a difference beyond the vehicle's links does not matter", {3}, {3, 102}, CompareLinkSequencesVehicleShorter},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(CompareLinkSequences(row.vehicle, row.edge), row.expected);
  }
}

// Links 1 to 40 with one lane each (and lane records), node 7, and a vehicle
// whose recent links and open travels each case sets. Every turn ends on
// link 3 at 15 m, so every internal measurement shares one end section.
class NodeTurnChoice : public ::testing::Test {
 protected:
  static constexpr double kDt = 0.1;
  static constexpr double kNow = 50.0;
  static constexpr uint32_t kLinks = 40;

  void SetUp() override {
    zolvan::testing::ResetRunState();
    node_.no = 7;
    for (uint32_t n = 1; n <= kLinks; ++n) {
      auto link = std::make_unique<CLink>();
      link->no = n;
      CLane& lane = link->AddLane(3.5);
      laneRecords_[n] = std::make_unique<simdata::CLaneSimData>(&lane, 1, CNetObjectRef(&lane));
      links_[n] = std::move(link);
    }
    vehicle_.kind = kernel::kKindCar;
    vehicle_.number = 12;
    vehicle_.simVehicle = &sim_;
    sim_.travelTimeRecords = kernel::TakeTravelTimeRecord();
    app::SetRuntimeWarningsFileName(std::filesystem::path(folder_ / "warnings").wstring());
  }
  void TearDown() override {
    for (auto& measurement : measurements_) DeleteTravelTimeMeasurementRecords(*measurement);
    kernel::ReleaseTravelTimeRecords(sim_.travelTimeRecords);
    app::SetRuntimeWarningsFileName(L"");
    app::CloseRuntimeWarningsFile();
    zolvan::testing::ResetRunState();
  }

  // The vehicle is on the first link and drove the others before, newest first.
  void drove(const std::vector<uint32_t>& links) {
    vehicle_.lane = laneRecords_.at(links.front()).get();
    sim_.passedLanes = decltype(sim_.passedLanes)::Array{};
    const int32_t older = static_cast<int32_t>(links.size()) - 1;
    // Start the ring off its first slot, so the walk wraps around it.
    sim_.ringStart = 7;
    sim_.ringCount = older;
    for (int32_t k = 0; k < older; ++k)
      sim_.passedLanes[static_cast<std::size_t>((sim_.ringStart + k) % kernel::kPassedLanesRingSize)].lane =
          laneRecords_.at(links[static_cast<std::size_t>(older - k)]).get();
  }

  // A turn over `links` (travel order) whose travel the vehicle opened at
  // `start`; `from` and `to` are the from-position of its first section and
  // the to-position of its last.
  CVehicleTravelTimeMeasurement& turn(const std::vector<uint32_t>& links, double start, double from = 5.0) {
    std::vector<TLinkSection> sections;
    for (uint32_t n : links) sections.push_back({links_.at(n).get(), 0.0, 10.0});
    sections.front().fromPos = from;
    sections.back().toPos = 15.0;
    edges_.push_back(std::make_unique<CEdge>(node_, static_cast<uint32_t>(edges_.size() + 1), sections));
    auto measurement = std::make_unique<CVehicleTravelTimeMeasurement>();
    measurement->no = node_.GetNo();
    measurement->endLink.Set(links_.at(links.back()).get());
    measurement->endPos = 15.0;
    CreateTravelTimeMeasurementRecords(*measurement, true, edges_.back().get());
    EXPECT_TRUE(StartTravelTimeRecord(*measurement, start, 1, sim_.travelTimeRecords));
    measurements_.push_back(std::move(measurement));
    return *measurements_.back();
  }

  // The front crosses the shared end section, seen by the first turn's measurement.
  void crossEnd() {
    auto* record = measurements_.front()->GetSimDataAs<CVehicleTravelTimeMeasurementSimData>();
    HandleTravelTimeMeasurement(record->GetEndSection(), kNow - 0.05, vehicle_, kNow, kDt);
  }

  // Index of the turn whose list got the completion; -1 for none.
  int completedTurn() const {
    int completed = -1;
    for (std::size_t i = 0; i < measurements_.size(); ++i) {
      const auto& list = measurements_[i]->GetSimDataAs<CVehicleTravelTimeMeasurementSimData>()->GetVehicleList();
      if (list.empty()) continue;
      EXPECT_EQ(completed, -1) << "one completion only";
      EXPECT_EQ(list.size(), 1u);
      completed = static_cast<int>(i);
    }
    return completed;
  }

  std::string warnings() {
    app::FlushRuntimeWarningsFile();
    return app::testing::ReadFile(folder_ / "warnings.err");
  }

  app::testing::TempFolder folder_;
  CNode node_;
  std::map<uint32_t, std::unique_ptr<CLink>> links_;
  std::map<uint32_t, std::unique_ptr<simdata::CLaneSimData>> laneRecords_;
  std::vector<std::unique_ptr<CEdge>> edges_;
  std::vector<std::unique_ptr<CVehicleTravelTimeMeasurement>> measurements_;
  kernel::TSimFahrzeug sim_{1};
  kernel::TFahrzeug vehicle_;
};

std::vector<uint32_t> range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> links(last - first + 1);
  std::iota(links.begin(), links.end(), first);
  return links;
}

std::vector<uint32_t> reversed(std::vector<uint32_t> links) { return {links.rbegin(), links.rend()}; }

std::vector<uint32_t> concat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(NodeTurnChoice, TheLinksDrivenTellWhichTurnTheVehicleTook) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Turn {
    std::vector<uint32_t> links;  // travel order
    double start;
    double from = 5.0;
  };
  struct Row {
    const char* why;
    std::vector<Turn> turns;
    std::vector<uint32_t> driven;  // newest first
    int expected;                  // index of the turn completed, -1 none
    const char* warning;           // a part of the one warning line; null: none
  };
  // Twelve links, more than the vehicle recalls, from link 20 (or 21) to link 3.
  const std::vector<uint32_t> longTurn = concat(range(20, 30), {3});
  const std::vector<uint32_t> otherEntry = concat(range(21, 30), {3});
  const Row rows[] = {
      {"turns into one exit that differ in their entry link",
       {{{1, 10, 3}, 40.0}, {{2, 11, 3}, 41.0}},
       {3, 11, 2, 9},
       1,
       nullptr},
      {"the only turn, driven", {{{2, 11, 3}, 41.0}}, {3, 11, 2}, 0, nullptr},
      {"the only turn, not driven: nothing", {{{2, 11, 3}, 41.0}}, {3, 10, 1}, -1, nullptr},
      {"two full matches: the longer turn", {{{11, 3}, 44.0}, {{2, 11, 3}, 41.0}}, {3, 11, 2, 9}, 1, nullptr},
      {"equally long full matches: the earlier start",
       {{{2, 11, 3}, 42.0}, {{2, 11, 3}, 41.0}},
       {3, 11, 2},
       1,
       nullptr},
      {"a long turn that can only match in part, beside a parallel one: no warning",
       {{longTurn, 30.0}, {longTurn, 29.0}},
       concat({3}, reversed(range(21, 30))),
       1,
       nullptr},
      {"long turns with different entries: the earlier start, with a warning",
       {{concat({20}, otherEntry), 29.0}, {concat({31}, otherEntry), 30.0}},
       concat({3}, reversed(range(21, 30))),
       0,
       "Simulation time 50.0 node 7 edge 20 - 3: edge contains more than 10 links. Vehicle 12 might be counted for "
       "a wrong movement in node evaluation.\n"},
      {"a short turn the vehicle recalls only in part: nothing, with a warning",
       {{{2, 11, 3}, 41.0}, {{1, 10, 3}, 40.0}},
       {3, 11},
       -1,
       "Internal error simulation time 50.0 node 7 edge 2 - 3: link sequence of vehicle incomplete? Vehicle 12 "
       "cannot be considered in node evaluation!\n"},
      {"no turn driven: nothing, with a warning",
       {{{2, 11, 3}, 41.0}, {{1, 10, 3}, 40.0}},
       {3, 12, 5},
       -1,
       "Simulation time 50.0 node 7: failed to determine internal travel time measurement! Vehicle 12 cannot be "
       "considered in node evaluation!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string before = warnings();
    for (const Turn& t : row.turns) turn(t.links, t.start, t.from);
    drove(row.driven);
    crossEnd();
    EXPECT_EQ(completedTurn(), row.expected);
    const std::string added = warnings().substr(before.size());
    EXPECT_EQ(added, row.warning ? row.warning : "");
    if (row.expected >= 0) {
      const auto& list = measurements_[static_cast<std::size_t>(row.expected)]
                             ->GetSimDataAs<CVehicleTravelTimeMeasurementSimData>()
                             ->GetVehicleList();
      ASSERT_EQ(list.size(), 1u);
      EXPECT_DOUBLE_EQ(list.front().startTime, row.turns[static_cast<std::size_t>(row.expected)].start);
      EXPECT_EQ(sim_.travelTimeRecords->active, 0) << "the node's other travels end with it";
    }
    for (auto& measurement : measurements_) DeleteTravelTimeMeasurementRecords(*measurement);
    measurements_.clear();
    edges_.clear();
    kernel::TLetzteReisezeit* next = sim_.travelTimeRecords->next;
    sim_.travelTimeRecords->next = nullptr;
    kernel::ReleaseTravelTimeRecords(next);
    *sim_.travelTimeRecords = TLetzteReisezeit{};
  }
}

// The corridor for 200 s with node 1 over its lane drop: link 1 enters the
// node's square at 1480 m, connector 10000 leads to link 2, which leaves it
// at 20 m. Travel-time measurement 2 and queue counter 2 are placed where
// the node's turn starts measuring (50 m upstream) and where its internal
// queue counter stands (the turn's entry, no stop object on the way).
class CorridorNode : public ::testing::Test {
 protected:
  static constexpr double kSecondIntervalS = 300.0;  // beyond the run: one interval
  void TearDown() override {
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    zolvan::testing::ResetRunState();
  }

  std::string writeNetwork(bool database) {
    std::unique_ptr<CNetwork> net = zolvan::testing::LoadCorridorWithExactInput(1200.0);
    CSimulation& sim = net->GetSimulation();
    sim.simPeriod = 200;
    sim.useMaxSimSpeed = true;
    CEvaluation& eval = net->GetEvaluation();
    eval.outputDir = folder_.Path().string();
    eval.nodeResActive = true;
    eval.nodeRawActive = true;
    eval.nodeRawWriteFile = true;
    eval.nodeRawWriteDatabase = database;
    eval.databaseActive = database;
    eval.vehTravTmRawWriteFile = true;
    eval.queueActive = true;
    auto node = net->GetManager<CNode>().New(1);
    node->useForEval = true;
    node->polygon = {{1480, -20}, {1530, -20}, {1530, 20}, {1480, 20}};
    net->GetManager<CNode>().Insert(std::move(node));
    auto travel = net->GetManager<CVehicleTravelTimeMeasurement>().New(2);
    travel->startLink.Set(net->GetLinkManager().GetNoThrow(1));
    travel->startPos = 1430.0;
    travel->endLink.Set(net->GetLinkManager().GetNoThrow(2));
    travel->endPos = 20.0;
    net->GetManager<CVehicleTravelTimeMeasurement>().Insert(std::move(travel));
    auto counter = net->GetManager<CQueueCounter>().New(2);
    counter->link.Set(net->GetLinkManager().GetNoThrow(1));
    counter->pos = 1480.0;
    net->GetManager<CQueueCounter>().Insert(std::move(counter));
    // Node movements in the intervals of the corridor's queue counters.
    auto intervals = net->GetTimeIntervalSetManager().New(111);
    intervals->AddInterval(0.0);
    intervals->AddInterval(kSecondIntervalS);
    net->GetTimeIntervalSetManager().Insert(std::move(intervals));
    const std::string path = folder_ / "corridor.inpx";
    net->Write(path);
    return path;
  }

  // The data lines of a raw file, split at ';' and trimmed.
  std::vector<std::vector<std::string>> rows(const std::string& file, std::size_t fields) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : testing::TextLines(app::testing::ReadFile(folder_ / file))) {
      std::vector<std::string> values;
      std::istringstream in(line);
      for (std::string v; std::getline(in, v, ';');) {
        const std::size_t first = v.find_first_not_of(' ');
        values.push_back(first == std::string::npos ? std::string() : v.substr(first));
      }
      if (values.size() >= fields && values[0].find_first_not_of("0123456789.-") == std::string::npos)
        out.push_back({values.begin(), values.begin() + static_cast<std::ptrdiff_t>(fields)});
    }
    return out;
  }

  app::testing::TempFolder folder_;
};

TEST_F(CorridorNode, EveryVehicleThroughTheNodeIsOneRawLineAndCountsInItsMovement) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::vector<std::string> answers = testing::RunToEndThen(
      writeNetwork(false), "AttValue movement 1-1-2 Vehicles(1,Sum,All)\n"
                           "AttValue movement 1-1-2 VehicleDelay(1,1,All)\n"
                           "AttValue movement 1-1-2 QueueLength(1,1,All)\n"
                           "AttValue queueCounter 2 QueueLength(1,1,All)\n"
                           "AttValue movement 1-1-2 QueueLengthMax(1,Max,All)\n"
                           "AttValue queueCounter 2 QueueLengthMax(1,Max,All)\n"
                           "AttValue movement 1-1-3 Vehicles(1,1,All)\n"
                           "AttValue movement 2-1-2 Vehicles(1,1,All)\n");
  ASSERT_EQ(answers.size(), 8u);

  const std::vector<std::string> file = testing::TextLines(app::testing::ReadFile(folder_ / "corridor_001.knr"));
  ASSERT_GT(file.size(), 10u);
  EXPECT_EQ(file[1], "Knotenauswertung (Rohdaten)");
  EXPECT_NE(std::find(file.begin(), file.end(),
                      "VehNo; VehType; TStart; TEnd; StartLink; StartLane; StartPos; NodeNo; Movement_node_§; "
                      "FromLink; ToLink; ToLane; ToPos; Delay; TStopd; Stops; No_Pers; "),
            file.end());

  // Every travel of measurement 2, which has the sections of the node's
  // turn, is one line of the node's movement with the same times and delay.
  std::map<std::string, std::vector<std::string>> travels;  // vehicle -> end time, travel time, delay
  for (const auto& row : rows("corridor_001.rsr", 6))
    if (row[1] == "2") travels[row[2]] = {row[0], row[4], row[5]};
  const auto lines = rows("corridor_001.knr", 17);
  ASSERT_GT(lines.size(), 5u);
  double delaySum = 0.0;
  int firstInterval = 0;
  for (const auto& line : lines) {
    SCOPED_TRACE(line[0]);
    EXPECT_EQ(std::vector<std::string>(line.begin() + 4, line.begin() + 13),
              (std::vector<std::string>{"1", line[5], "1430.000", "1", "1-2", "1", "2", "1", "20.000"}));
    EXPECT_TRUE(line[5] == "1" || line[5] == "2") << "start lane " << line[5];
    ASSERT_EQ(travels.count(line[0]), 1u);
    const std::vector<std::string>& travel = travels[line[0]];
    EXPECT_EQ(line[3], travel[0]);
    EXPECT_NEAR(std::stod(line[3]) - std::stod(line[2]), std::stod(travel[1]), 0.11);
    EXPECT_EQ(line[13], travel[2]);
    EXPECT_GE(std::stod(line[14]), 0.0);
    EXPECT_LE(std::stod(line[14]), std::stod(line[13]) + 0.05) << "stopped delay is part of the delay";
    if (std::stod(line[3]) < kSecondIntervalS) {
      delaySum += std::stod(line[13]);
      ++firstInterval;
    }
  }
  EXPECT_EQ(lines.size(), travels.size());

  EXPECT_EQ(answers[0], "OK " + std::to_string(lines.size()));
  ASSERT_GT(firstInterval, 0);
  EXPECT_NEAR(std::stod(answers[1].substr(3)), delaySum / firstInterval, 0.051) << "the mean of the first interval";
  // The queue of the movement is that of a counter at the turn's entry.
  EXPECT_EQ(answers[2], answers[3]);
  EXPECT_EQ(answers[4], answers[5]);
  EXPECT_GT(std::stod(answers[5].substr(3)), 0.0) << "the lane drop holds a queue";
  EXPECT_EQ(answers[6], "OK") << "no such movement";
  EXPECT_EQ(answers[7].rfind("ERROR", 0), 0u) << "no node 2: " << answers[7];
}

// In English (the default) the file names the movement column in English;
// the database keeps the column's one name for every language, the one the
// file shows in English ("Movement", not the text key it is translated
// from), so a query can name it.
TEST_F(CorridorNode, WithTheDatabaseTheRawFileLeadsWithTheRunNumber) {
  testing::RunToEndThen(writeNetwork(true), "");
  const std::vector<std::string> file = testing::TextLines(app::testing::ReadFile(folder_ / "corridor_001.knr"));
  EXPECT_NE(std::find(file.begin(), file.end(),
                      "SimRunID; VehNo; VehType; TStart; TEnd; StartLink; StartLane; StartPos; NodeNo; "
                      "Movement; FromLink; ToLink; ToLane; ToPos; Delay; TStopd; Stops; No_Pers; "),
            file.end());
  const auto lines = rows("corridor_001.knr", 18);
  ASSERT_GT(lines.size(), 5u);
  for (const auto& line : lines) EXPECT_EQ(line[0], "1");

  std::vector<std::filesystem::path> databases;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
    if (entry.path().extension() == ".db") databases.push_back(entry.path());
  ASSERT_EQ(databases.size(), 1u);
  std::vector<std::string> columns;
  for (const auto& row : zolvan::testing::QuerySqliteFile(databases[0], "PRAGMA table_info(\"NodeRawData\")"))
    columns.push_back(row.at(1));
  EXPECT_NE(std::find(columns.begin(), columns.end(), "Movement"), columns.end()) << columns.size();
  const zolvan::testing::SqlRows movements =
      zolvan::testing::QuerySqliteFile(databases[0], "SELECT DISTINCT Movement FROM NodeRawData");
  ASSERT_FALSE(movements.empty());
  EXPECT_NE(movements[0][0], "ERROR") << movements[0].back();
  EXPECT_NE(std::find(movements.begin(), movements.end(), std::vector<std::string>{lines[0][9]}), movements.end())
      << "the file's movement text " << lines[0][9];
}

}  // namespace
}  // namespace zolvan::evaluation
