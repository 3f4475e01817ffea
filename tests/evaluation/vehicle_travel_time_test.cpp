/*
 * Follows travel times from a single open record up to the evaluated results. The first tests work
 * directly on a vehicle's chain of open travels, then send hand-made start and end crossings
 * through the handler; the corridor tests run 200 s of simulation and hold the raw file, the
 * database table, the automation answers and the result store against each other. Chain records
 * come from the kernel's pools and are released again by the tests. Run state is shared by the
 * whole process, so each fixture resets it before and after, and a corridor test reads its files
 * only once the run has ended.
 */
#include "evaluation/vehicle_travel_time.h"

#include "entry/automation.h"
#include "app/file_tasks.h"
#include "services/runtime_warnings.h"
#include "evaluation/evaluation_database.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/run_control.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/common/sqlite_query.h"
#include "tests/evaluation/automation_run.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

using kernel::TLetzteReisezeit;

std::vector<std::string> lines(const std::string& text) { return testing::TextLines(text); }

// The start times of the open travels of a chain, head first.
std::vector<double> openStarts(const TLetzteReisezeit* head) {
  // Stops at the first record whose `active` is 0, so a null head and a cleared head both count as
  // no open travels. While a travel is open, measurementValue holds its start time.
  std::vector<double> out;
  for (const TLetzteReisezeit* t = head; t && t->active != 0; t = t->next) out.push_back(t->measurementValue);
  return out;
}

class TravelRecords : public ::testing::Test {
 protected:
  void SetUp() override { zolvan::testing::ResetRunState(); }
  void TearDown() override { zolvan::testing::ResetRunState(); }
};

TEST_F(TravelRecords, OpeningAndDeletingKeepTheHeadInPlace) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  CVehicleTravelTimeMeasurement a;
  CVehicleTravelTimeMeasurement b;
  CVehicleTravelTimeMeasurement c;
  struct Row {
    const char* why;
    std::vector<double> starts;  // travels opened, of a, b, c in turn
    int deleteIndex;             // which one is deleted
    std::vector<double> left;
  };
  // Deleting index 0 of 1.0, 2.0, 3.0 is the special case: the chain keeps the head's address, so
  // the content of the second record has to move there, leaving 2.0, 3.0 in order.
  const Row rows[] = {
      {"the only travel: the head is cleared, not freed", {1.0}, 0, {}},
      {"the head with others: the next one moves into it", {1.0, 2.0, 3.0}, 0, {2.0, 3.0}},
      {"a middle record is unlinked", {1.0, 2.0, 3.0}, 1, {1.0, 3.0}},
      {"the last record is unlinked", {1.0, 2.0, 3.0}, 2, {1.0, 2.0}},
  };
  CVehicleTravelTimeMeasurement* measurements[] = {&a, &b, &c};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A fresh record from the pool serves as the empty head, the state of a chain with no travel
    // open.
    TLetzteReisezeit* head = kernel::TakeTravelTimeRecord();
    TLetzteReisezeit* const originalHead = head;
    std::vector<TLetzteReisezeit*> opened;
    for (std::size_t i = 0; i < row.starts.size(); ++i) {
      ASSERT_TRUE(StartTravelTimeRecord(*measurements[i], row.starts[i], 1, head));
      // New travels are appended, so the one just opened is at the tail; for the first travel that
      // is the head itself.
      TLetzteReisezeit* t = head;
      while (t->next) t = t->next;
      opened.push_back(t);
    }
    EXPECT_EQ(head, originalHead) << "the empty head is reused";
    // The pointers in `opened` must not be used after this: when the head is deleted, the next
    // travel lives on in the head's record and not in its own.
    delete_lrz_from_data(opened[row.deleteIndex], head);
    EXPECT_EQ(head, originalHead);
    EXPECT_EQ(openStarts(head), row.left);
    // The empty list above only proves that `active` is 0; the reused head must not keep pointing
    // at its old measurement either.
    if (row.left.empty()) {
      EXPECT_EQ(head->measurement, nullptr);
    }
    kernel::ReleaseTravelTimeRecords(head);
  }
}

TEST_F(TravelRecords, AnEmptyPoolGrowsInsteadOfEndingTheMeasurement) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // Drops whatever the pools hold in reserve, so that the travels below have to make them grow.
  kernel::FreeReservePools();
  constexpr int kTravels = 1000;
  // One measurement for each travel, so that no two open travels share one. The vector gets its
  // full size at once because the records point to its elements, which must not move.
  std::vector<CVehicleTravelTimeMeasurement> measurements(kTravels);
  // Starts from null, unlike the test above, so the first call also has to supply the head.
  TLetzteReisezeit* head = nullptr;
  for (int i = 0; i < kTravels; ++i)
    ASSERT_TRUE(StartTravelTimeRecord(measurements[i], i, 1, head)) << "travel " << i;
  EXPECT_EQ(openStarts(head).size(), static_cast<std::size_t>(kTravels));
  kernel::ReleaseTravelTimeRecords(head);
}

// One vehicle and one measurement from 10 m to 400 m, steps of 0.1 s.
class TravelHandling : public ::testing::Test {
 protected:
  static constexpr double kDt = 0.1;

  void SetUp() override {
    zolvan::testing::ResetRunState();
    measurement_.no = 4;
    measurement_.startPos = 10.0;
    measurement_.endPos = 400.0;
    // Built after the positions are set, since it is made from the measurement; the measurement
    // then gets a plain pointer while record_ stays the owner.
    record_ = std::make_unique<CVehicleTravelTimeMeasurementSimData>(measurement_, true);
    measurement_.SetSimData(record_.get());
    vehicle_.kind = kernel::kKindCar;
    vehicle_.number = 7;
    vehicle_.simVehicle = &sim_;
    // Read back below as the number of persons in each completed travel.
    sim_.occupancy = 2;
    sim_.travelTimeRecords = kernel::TakeTravelTimeRecord();
    // The name is given without an extension; the file the test reads is warnings.err.
    app::SetRuntimeWarningsFileName(std::filesystem::path(folder_ / "warnings").wstring());
  }
  void TearDown() override {
    // record_ is declared after measurement_ and so destroyed before it; without this the
    // measurement would be left with a pointer to a record that is gone.
    measurement_.SetSimData(nullptr);
    kernel::ReleaseTravelTimeRecords(sim_.travelTimeRecords);
    app::SetRuntimeWarningsFileName(L"");
    app::CloseRuntimeWarningsFile();
    zolvan::testing::ResetRunState();
  }
  // Plays one crossing of the start or end section. `entryTime` is the moment within the step and
  // `now` the step's end, so with steps of 0.1 s a crossing at 10.33 belongs to the step ending at
  // 10.4.
  void cross(bool start, double entryTime, double now) {
    HandleTravelTimeMeasurement(start ? record_->GetStartSection() : record_->GetEndSection(), entryTime, vehicle_,
                                now, kDt);
  }

  app::testing::TempFolder folder_;
  CVehicleTravelTimeMeasurement measurement_;
  std::unique_ptr<CVehicleTravelTimeMeasurementSimData> record_;
  kernel::TSimFahrzeug sim_{1};
  kernel::TFahrzeug vehicle_;
};

TEST_F(TravelHandling, CompletionsNeedAStartCrossingInAnEarlierStep) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Crossing {
    bool start;
    double entryTime;
    double now;  // end of the step
  };
  struct Row {
    const char* why;
    std::vector<Crossing> crossings;
    std::vector<std::pair<double, double>> completions;  // start and end times
  };
  // Whether a travel counts depends on the step and not on the entry times: 10.31 and 10.38 are
  // 0.07 s apart but share the step ending at 10.4, so nothing is listed. The end crossing still
  // closes that travel, as the check for open travels after each row shows.
  const Row rows[] = {
      {"start, then end a step later: the entry times within the steps", {{true, 10.33, 10.4}, {false, 25.77, 25.8}},
       {{10.33, 25.77}}},
      {"start and end in the same step: no travel time", {{true, 10.31, 10.4}, {false, 10.38, 10.4}}, {}},
      {"end without start: nothing", {{false, 25.77, 25.8}}, {}},
      {"a second start keeps the first start time",
       {{true, 10.33, 10.4}, {true, 12.05, 12.1}, {false, 25.77, 25.8}},
       {{10.33, 25.77}}},
      {"the travel is closed at the end: a second end gives nothing",
       {{true, 10.33, 10.4}, {false, 25.77, 25.8}, {false, 30.01, 30.1}},
       {{10.33, 25.77}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The list belongs to the measurement and would otherwise carry the completions of one row
    // into the next.
    record_->ClearVehicleList();
    for (const Crossing& c : row.crossings) {
      sim_.travelTimeRecords->delay += 1.5;  // as the movement adds it to open travels
      cross(c.start, c.entryTime, c.now);
    }
    const std::vector<VehicleTravelTimeRecord>& done = record_->GetVehicleList();
    ASSERT_EQ(done.size(), row.completions.size());
    for (std::size_t i = 0; i < done.size(); ++i) {
      EXPECT_DOUBLE_EQ(done[i].startTime, row.completions[i].first);
      EXPECT_DOUBLE_EQ(done[i].endTime, row.completions[i].second);
      EXPECT_EQ(done[i].vehicleNumber, 7);
      EXPECT_EQ(done[i].persons, 2u);
    }
    EXPECT_TRUE(openStarts(sim_.travelTimeRecords).empty()) << "no travel stays open";
    *sim_.travelTimeRecords = TLetzteReisezeit{};
  }
  // Written out first, because the text is read from the file while the warnings are still open.
  app::FlushRuntimeWarningsFile();
  const std::string warnings = app::testing::ReadFile(folder_ / "warnings.err");
  // Comes from the row with two starts. The time it names is the first start, 10.33 shown with one
  // decimal, which is also the start time the completed travel keeps.
  EXPECT_NE(warnings.find("Simulation time 12.1: vehicle 7 already passed start of travel time section 4 at simulation "
                          "time 10.3\n"),
            std::string::npos)
      << warnings;
}

TEST_F(TravelHandling, CompletionsAreListedByEndTimeThenVehicleNumber) {
  // Vehicle 3 appears twice with end time 20.0, the later start first. std::sort does not keep the
  // order of equal elements, so the comparison itself has to put start 1.0 before 2.0.
  std::vector<VehicleTravelTimeRecord> list = {{9, nullptr, 1.0, 20.0}, {3, nullptr, 2.0, 20.0},
                                               {5, nullptr, 0.5, 19.5}, {3, nullptr, 1.0, 20.0}};
  std::sort(list.begin(), list.end());
  std::vector<std::pair<int32_t, double>> order;
  for (const VehicleTravelTimeRecord& r : list) order.push_back({r.vehicleNumber, r.startTime});
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, double>>{{5, 0.5}, {3, 1.0}, {3, 2.0}, {9, 1.0}}));
}

// The corridor for 200 s with travel-time measurement 1 ending at
// data-collection point 1 (250 m along the one-lane link), its raw file, and
// delay measurement 1 over it.
class CorridorTravelTimes : public ::testing::Test {
 protected:
  static constexpr int32_t kPeriodS = 200;

  void SetUp() override { zolvan::testing::ResetRunState(); }
  // The simulation is stopped before the network it runs on is taken away. The working folder is
  // process-wide as well and goes back to where it was before the test.
  void TearDown() override {
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    app::SetGlobalLayout(nullptr);
    std::filesystem::current_path(workingFolder_);
    zolvan::testing::ResetRunState();
  }

  // Changes the example network in memory and writes the result to the temporary folder, so the
  // example itself stays untouched. `name` also determines the output: corridor.inpx leads to
  // corridor_001.rsr and corridor_001.mer.
  std::string writeCorridor(const std::string& name, uint32_t cores, bool database = false) {
    CNetwork net;
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = kPeriodS;
    sim.useMaxSimSpeed = true;
    // Switched off so that numCores decides, which the comparison of thread counts depends on.
    sim.useAllCores = false;
    sim.numCores = cores;
    CEvaluation& eval = net.GetEvaluation();
    eval.dataCollRawWriteFile = true;
    eval.vehTravTmActive = true;
    eval.delayActive = true;
    eval.vehTravTmRawWriteFile = true;
    eval.vehTravTmRawWriteDatabase = database;
    eval.databaseActive = database;
    CVehicleTravelTimeMeasurement& tt = *net.GetManager<CVehicleTravelTimeMeasurement>().GetNoThrow(1);
    // Moved to the position of data-collection point 1, so that a vehicle ends its travel at the
    // moment it is counted there.
    tt.endPos = 250.0;
    auto delay = net.GetManager<CDelayMeasurement>().New(1);
    // Filled in before the insertion, which takes the object over.
    delay->vehicleTravelTimeMeasurements = {1};
    net.GetManager<CDelayMeasurement>().Insert(std::move(delay));
    for (uint32_t set : {101u, 102u}) {
      auto intervals = net.GetTimeIntervalSetManager().New(set);
      intervals->AddInterval(0.0);
      net.GetTimeIntervalSetManager().Insert(std::move(intervals));
    }
    const std::string path = folder_ / name;
    net.Write(path);
    return path;
  }

  // Returns one answer for each line of the script; an empty script just runs to the end. The name
  // does not get in the way of run::StopSimulation above, because a name before :: is looked up
  // among namespaces and types only.
  std::vector<std::string> run(const std::string& network, const std::string& script) {
    return testing::RunToEndThen(network, script);
  }

  // The data lines of a raw file, split at ';'.
  std::vector<std::vector<std::string>> rawRows(const std::string& file, std::size_t fields) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines(app::testing::ReadFile(folder_ / file))) {
      std::vector<std::string> values;
      std::istringstream in(line);
      for (std::string v; std::getline(in, v, ';');) values.push_back(v);
      // The column line has to be caught by its text: "  Zeit;   Nr.;    Fz; FzTyp;  Rsz.; Verl.;"
      // also splits into six values, as getline yields no empty one after the last ';'. Its first
      // value contains letters and is rejected, while "  25.8" passes.
      if (values.size() == fields && values[0].find_first_not_of(" 0123456789.-") == std::string::npos)
        rows.push_back(values);
    }
    return rows;
  }

  std::filesystem::path workingFolder_ = std::filesystem::current_path();
  app::testing::TempFolder folder_;
};

TEST_F(CorridorTravelTimes, VehiclesCountedAtTheEndPointAreTheTravelTimeRows) {
  const std::vector<std::string> answers = run(writeCorridor("corridor.inpx", 1),
                                               "AttValue vehicleTravelTimeMeasurement 1 Vehicles(1,1,All)\n"
                                               "AttValue vehicleTravelTimeMeasurement 1 TravelTime(1,1,All)\n"
                                               "AttValue vehicleTravelTimeMeasurement 1 TravelTime(1,Avg,All)\n"
                                               "AttValue vehicleTravelTimeMeasurement 9 Vehicles(1,1,All)\n"
                                               "AttValue vehicleTravelTimeMeasurement 1 Speed(1,1,All)\n");
  ASSERT_EQ(answers.size(), 5u);

  // Every front crossing of the data-collection point (entry time not -1)
  // is the end of one travel, at the same interpolated time; the files
  // round it to 0.01 s and 0.1 s.
  std::map<int, double> counted;  // vehicle -> entry time
  // Column 0 is the data-collection point, 1 the entry time and 3 the vehicle. Keyed by vehicle,
  // the map can be matched with the travels whatever the order of the rows.
  for (const auto& row : rawRows("corridor_001.mer", 12))
    if (std::stoi(row[0]) == 1 && std::stod(row[1]) != -1.0) counted[std::stoi(row[3])] = std::stod(row[1]);
  std::map<int, double> ended;
  double travelTimeSum = 0.0;
  const auto travels = rawRows("corridor_001.rsr", 6);
  for (const auto& row : travels) {
    EXPECT_EQ(std::stoi(row[1]), 1);
    ended[std::stoi(row[2])] = std::stod(row[0]);
    const double travelTime = std::stod(row[4]);
    const double delay = std::stod(row[5]);
    travelTimeSum += travelTime;
    // Delay is the travel time less the time at the desired speed: 1490 m
    // and 250 m between the sections, at 75 to 110 km/h, plus a step at
    // either end.
    constexpr double kDistanceM = 1490.0 + 250.0;
    // In numbers: 1740 m take about 56.9 s at 110 km/h and 83.5 s at 75 km/h, so with the margin
    // the difference must lie between about 56.7 and 83.7 s.
    EXPECT_GE(travelTime - delay, kDistanceM / (110.0 / 3.6) - 0.2) << row[2];
    EXPECT_LE(travelTime - delay, kDistanceM / (75.0 / 3.6) + 0.2) << row[2];
  }
  EXPECT_GT(counted.size(), 10u);
  // Equal sizes, together with the search for each counted vehicle below, prove that both files
  // name the same vehicles; neither check would do so alone.
  ASSERT_EQ(ended.size(), counted.size());
  for (const auto& [vehicle, time] : counted) {
    SCOPED_TRACE(vehicle);
    ASSERT_EQ(ended.count(vehicle), 1u);
    EXPECT_NEAR(ended[vehicle], time, 0.051);
  }

  EXPECT_EQ(answers[0], "OK " + std::to_string(travels.size()));
  // substr(3) cuts off the leading "OK " so that the number can be parsed.
  EXPECT_NEAR(std::stod(answers[1].substr(3)), travelTimeSum / travels.size(), 0.05);
  EXPECT_EQ(answers[2], answers[1]) << "one interval";
  EXPECT_EQ(answers[3].rfind("ERROR", 0), 0u) << answers[3];
  EXPECT_EQ(answers[4], "ERROR The specified attribute Speed is unknown.");
}

TEST_F(CorridorTravelTimes, TheRawFileHasItsHeadAndDoesNotDependOnTheThreadCount) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  std::vector<std::string> files[2];
  const uint32_t cores[] = {1, 4};
  for (int i = 0; i < 2; ++i) {
    // Each thread count gets a network name of its own, so the second run does not overwrite the
    // first one's files.
    const std::string name = "corridor" + std::to_string(cores[i]);
    run(writeCorridor(name + ".inpx", cores[i]), "");
    files[i] = lines(app::testing::ReadFile(folder_ / (name + "_001.rsr")));
    ASSERT_GT(files[i].size(), 10u);
    EXPECT_EQ(files[i][1], "Reisezeitenprotokoll");
    // The header names the network file and the time of the run.
    files[i].erase(files[i].begin() + 3, files[i].begin() + 6);
  }
  const auto head = std::find(files[0].begin(), files[0].end(), "  Zeit;   Nr.;    Fz; FzTyp;  Rsz.; Verl.;");
  ASSERT_NE(head, files[0].end());
  // Compares whole lines in order, so four threads must produce the same rows in the same sequence
  // as one, not just the same set.
  EXPECT_EQ(files[0], files[1]);
}

// In English: the file's column line follows the language, the table keeps
// the names a query is written with in every language.
TEST_F(CorridorTravelTimes, TheDatabaseHoldsTheRowsOfTheFileWithTheRunNumber) {
  run(writeCorridor("corridor.inpx", 1, true), "");
  CloseEvaluationDatabase();  // commits what the run left open
  const auto fileLines = lines(app::testing::ReadFile(folder_ / "corridor_001.rsr"));
  EXPECT_NE(std::find(fileLines.begin(), fileLines.end(), "  Time;   No.;   Veh;VehType; TTime; Delay;"),
            fileLines.end());
  const auto file = rawRows("corridor_001.rsr", 6);
  ASSERT_FALSE(file.empty());
  const zolvan::testing::SqlRows rows = zolvan::testing::QuerySqliteFile(
      folder_ / "corridor.db", "SELECT SimRunID, Zeit, \"Nr.\", Fz, FzTyp, \"Rsz.\", \"Verl.\" FROM VehicleTravelTimeRawData");
  ASSERT_EQ(rows.size(), file.size()) << (rows.empty() ? std::string() : rows[0].back());
  // Rows are paired by index although the query names no order, so the table has to return them in
  // the order of the file.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rows[i].size(), 7u);
    EXPECT_EQ(rows[i][0], "1");
    // The run number takes the first column of the query, so column c of the file is found at c +
    // 1.
    for (std::size_t c = 0; c < 6; ++c) EXPECT_NEAR(std::stod(rows[i][c + 1]), std::stod(file[i][c]), 0.051);
  }
}

TEST_F(CorridorTravelTimes, DelaysAreTheMeansOfTheRawRows) {
  run(writeCorridor("corridor.inpx", 1), "");
  double delaySum = 0.0;
  const auto travels = rawRows("corridor_001.rsr", 6);
  // Also protects the division by travels.size() below.
  ASSERT_FALSE(travels.empty());
  for (const auto& row : travels) delaySum += std::stod(row[5]);
  // Passed for both selector arguments below: item 1 itself, without any aggregate.
  const ResultSelector first{Aggregate::None, 1};
  const auto vehicles = Results().Read(kKindDelays, 1, first, first, kAllVehicleTypesClass, kDelayVehicles);
  const auto delay = Results().Read(kKindDelays, 1, first, first, kAllVehicleTypesClass, kDelayVehicleDelay);
  // A missing result shows here, before either value is dereferenced.
  ASSERT_TRUE(vehicles && delay);
  EXPECT_EQ(*vehicles, static_cast<double>(travels.size()));
  // The mean is taken from printed, rounded delays while the store computes its own, hence a
  // tolerance instead of equality.
  EXPECT_NEAR(*delay, delaySum / travels.size(), 0.05);
  EXPECT_GT(*delay, 0.0) << "the lane drop holds vehicles up";
}

}  // namespace
}  // namespace zolvan::evaluation
