// The pedestrian example with every pedestrian evaluation on, run through
// the program's run control: the result files come out with their layout,
// and the results agree with what the test sees the pedestrians do: who
// crossed a measurement area, how long the walk took against its length,
// how many stood on a level against the density grid; the thread count
// changes no result file.

#include "evaluation/intervals.h"
#include "evaluation/pedestrian/area_observer_base.h"
#include "evaluation/pedestrian/grid_evaluation.h"
#include "evaluation/result_store.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/section.h"
#include "platform/netmodel/simulation.h"
#include "services/result_file.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scheduler_threads.h"
#include "tests/common/sqlite_query.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";

std::unique_ptr<CNetwork> loadExample(uint32_t threads) {
  auto net = std::make_unique<CNetwork>();
  net->Read(kExample.string());
  net->GetSimulation().useAllCores = false;
  net->GetSimulation().numCores = threads;
  net->GetSimulation().useMaxSimSpeed = true;
  return net;
}

const pedestrians::PedestriansByNumber& pedestriansOf(const CNetwork& network) {
  static const pedestrians::PedestriansByNumber none;
  const auto* handler = pedestrians::GetPedestrianHandler(network);
  return handler ? handler->GetPedestrians() : none;
}

bool onSection(const CPedestrianSimData& p, uint32_t section) {
  for (const CNetObjectRef& o : p.GetNetObjects())
    if (const CSection* s = o.Get<CSection>(); s && s->GetNo() == section) return true;
  return false;
}

// The fields of a value line "a; b; c; ".
std::vector<double> fields(const std::string& line) {
  std::vector<double> values;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ';');)
    if (field.find_first_not_of(' ') != std::string::npos) values.push_back(std::atof(field.c_str()));
  return values;
}

// The lines after the column line(s): those that start with a number.
std::vector<std::vector<double>> valueLines(const fs::path& file, std::size_t columns) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : ReadLines(file)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[first]))) continue;
    std::vector<double> row = fields(line);
    if (row.size() == columns) rows.push_back(row);
  }
  return rows;
}

// Runs the example to its end, calling `afterStep` after every step.
void runExample(EvaluationRun& run, const std::function<void(CNetwork&)>& afterStep) {
  ASSERT_TRUE(run.Start());
  const CSimulation& simulation = run.network->GetSimulation();
  // The last step of the period ends the run; one more would start the next.
  const int64_t steps = static_cast<int64_t>(simulation.simPeriod) * simulation.simRes;
  afterStep(*run.network);
  for (int64_t n = 1; n < steps - 1 && run.Step(); ++n) afterStep(*run.network);
  run.Stop();
}

TEST(PedestrianResultsRun, FilesAndResultsAgreeWithWhatThePedestriansDid) {
  EvaluationRun run(loadExample(1));
  evaluation::Results().Clear();
  std::map<uint32_t, bool> onConcourse;  // section 1, by pedestrian
  int exits = 0;
  double fastestDesired = 0.0;
  // Pedestrians on the ground level and not on a ramp, per step of the
  // grid's first period (60 s of 10 steps).
  double groundCount = 0.0;
  int groundSteps = 0;
  double gridIntegral = -1.0;
  const CLevel* ground = run.network->GetManager<CLevel>().GetNoThrow(1);
  runExample(run, [&](CNetwork& network) {
    std::map<uint32_t, bool> now;
    for (const auto& [n, p] : pedestriansOf(network)) {
      now[n] = onSection(*p, 1);
      fastestDesired = std::max(fastestDesired, p->GetDesiredSpeed());
      if (run::SimulationSecond() <= 60.0 + 1e-6 && p->GetCurrentLevel() == ground &&
          !p->GetWalkingObject().Get<CPedestrianRamp>())
        groundCount += 1.0;
    }
    // Left the section, or the network while on it.
    for (const auto& [n, was] : onConcourse)
      if (was && !(now.count(n) && now[n])) ++exits;
    onConcourse = now;
    if (run::SimulationSecond() <= 60.0 + 1e-6) ++groundSteps;
    if (run::IsSimulationTimeEqual(60.0)) {
      auto* grids = evaluation::GetGridHandler(network);
      ASSERT_NE(grids, nullptr);
      const evaluation::IPedestrianAreaRampGrid* grid = grids->GetLevelGrid(*ground);
      ASSERT_NE(grid, nullptr);
      const auto* cells = dynamic_cast<const evaluation::CGrid*>(grid);
      gridIntegral = 0.0;
      for (uint32_t i = 0; i < grid->GetColumnCount(); ++i)
        for (uint32_t j = 0; j < grid->GetRowCount(); ++j)
          if (const evaluation::CGridCell* cell = cells->GetCell(i, j)) gridIntegral += cell->density * cell->walkableArea;
    }
  });

  // The raw file of the measurement areas: one line per stay on a section.
  const fs::path merp = run.folder / "net_001.merp";
  ASSERT_TRUE(fs::exists(merp));
  const std::vector<std::string> lines = ReadLines(merp);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Measurement area (raw data)"), lines.end());
  const auto stays = valueLines(merp, 37);
  const int staysOnConcourse = static_cast<int>(std::count_if(stays.begin(), stays.end(), [](const auto& r) { return r[0] == 1; }));
  EXPECT_GT(exits, 20);
  EXPECT_EQ(staysOnConcourse, exits) << "every stay on the concourse section ended in one line";
  // Walked out of area measurement 1, summed over both intervals of set 110.
  double walkedOut = 0.0;
  for (uint32_t interval : {1u, 2u})
    walkedOut += evaluation::Results().Get({evaluation::kKindPedestrianAreaMeasurements, 1, 1, interval, 0, "WalkOutCount"});
  EXPECT_EQ(walkedOut, exits) << "the area measurement counted the same exits";

  // The travel times of measurement 1 (West to exit, walking only).
  const fs::path rsrp = run.folder / "net_001.rsrp";
  ASSERT_TRUE(fs::exists(rsrp));
  int travels = 0;
  for (const auto& row : valueLines(rsrp, 9)) {
    if (row[1] != 1) continue;
    ++travels;
    // TravDist m, TravTime s: nobody walks faster than the fastest desired speed.
    EXPECT_GE(row[5] * fastestDesired * 1.02, row[4]) << "travel of pedestrian " << row[2];
    EXPECT_GT(row[4], 30.0) << "from the west entrance through the door is more than 30 m";
  }
  EXPECT_GT(travels, 5);
  // The mean over both intervals lies within the travels' range.
  const auto mean = evaluation::Results().Read(evaluation::kKindPedestrianTravelTimes, 1, {evaluation::Aggregate::None, 1},
                                               {evaluation::Aggregate::Mean, 0}, 0, "TravelTime");
  ASSERT_TRUE(mean.has_value());
  EXPECT_GT(*mean, 20.0);
  EXPECT_LT(*mean, 60.0);

  // The density grid holds the pedestrians of the ground level.
  ASSERT_GT(groundSteps, 0);
  const double meanOnGround = groundCount / groundSteps;
  std::printf("ground level, first 60 s: %.3f pedestrians on average, grid integral %.3f\n", meanOnGround,
              gridIntegral);
  EXPECT_NEAR(gridIntegral, meanOnGround, 0.02 * meanOnGround + 0.05);

  // The OD file: the total block and one per minute.
  const fs::path rsmp = run.folder / "net_001.rsmp";
  ASSERT_TRUE(fs::exists(rsmp));
  int blocks = 0;
  for (const std::string& line : ReadLines(rsmp)) blocks += line.rfind("Travel time:", 0) == 0;
  EXPECT_EQ(blocks, 6);
}

// With the evaluation database on, as in the example, the raw-data tables
// hold the lines of their files: the same number of rows, the same values,
// and the repeated columns told apart by their aggregation ("vDesMean").
TEST(PedestrianResultsRun, TheDatabaseTablesHoldTheLinesOfTheRawDataFiles) {
  EvaluationRun run(loadExample(1));
  ASSERT_TRUE(run.network->GetEvaluation().databaseActive);
  runExample(run, [](CNetwork&) {});
  const fs::path database = run.folder / "net.db";
  ASSERT_TRUE(fs::exists(database));

  struct Table {
    const char* name;
    const char* extension;
    std::size_t fileColumns;
    const char* someColumns;  // a query that names columns of the table
  };
  const Table kTables[] = {
      {"PedestrianAreaMeasurementRawData", "merp", 37,
       "SELECT SimRunID, MeasurementAreaNo, PedNo, tEnter, vDesMean, vDesMin, vDesMax, DensityMax, WorldZMean FROM "
       "PedestrianAreaMeasurementRawData ORDER BY rowid"},
      {"PedestrianTravelTimeRawData", "rsrp", 9, "SELECT * FROM PedestrianTravelTimeRawData ORDER BY rowid"},
  };
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    const auto lines = valueLines(run.folder / (std::string("net_001.") + table.extension), table.fileColumns);
    ASSERT_GT(lines.size(), 10u);
    const SqlRows rows = QuerySqliteFile(database, table.someColumns);
    ASSERT_FALSE(rows.empty());
    ASSERT_NE(rows[0][0], "ERROR") << rows[0].back();
    ASSERT_EQ(rows.size(), lines.size()) << "one row per line of the file";
    for (const auto& row : rows) EXPECT_EQ(row[0], "1") << "the run number leads every row";
  }
  // The area rows carry the file's values in the file's order.
  const auto lines = valueLines(run.folder / "net_001.merp", 37);
  const SqlRows rows = QuerySqliteFile(
      database, "SELECT MeasurementAreaNo, PedNo, tEnter, vDesMean, vDesMin, vDesMax FROM "
                "PedestrianAreaMeasurementRawData ORDER BY rowid");
  ASSERT_EQ(rows.size(), lines.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::stod(rows[i][0]), lines[i][0]);  // section
    EXPECT_EQ(std::stod(rows[i][1]), lines[i][3]);  // pedestrian
    EXPECT_NEAR(std::stod(rows[i][2]), lines[i][1], 0.051);  // entered, 1 decimal in the file
    EXPECT_NEAR(std::stod(rows[i][3]), lines[i][6], 0.051);  // vDes: mean, min, max
    EXPECT_NEAR(std::stod(rows[i][4]), lines[i][7], 0.051);
    EXPECT_NEAR(std::stod(rows[i][5]), lines[i][8], 0.051);
  }
  // No column was dropped on the way: the run's warnings say nothing of it.
  for (const fs::path& warnings : run.Files(".err"))
    for (const std::string& line : ReadLines(warnings))
      EXPECT_EQ(line.find("duplicate column"), std::string::npos) << line;
}

// Every value of every cell of the level grids, the sums of the running
// period included.
std::vector<double> gridValues(const CNetwork& network) {
  std::vector<double> values;
  const auto* grids = evaluation::GetGridHandler(network);
  if (!grids) return values;
  for (const CLevel& level : network.GetManager<CLevel>()) {
    const auto* grid = dynamic_cast<const evaluation::CGrid*>(grids->GetLevelGrid(level));
    if (!grid) continue;
    for (uint32_t i = 0; i < grid->GetColumnCount(); ++i)
      for (uint32_t j = 0; j < grid->GetRowCount(); ++j)
        if (const evaluation::CGridCell* c = grid->GetCell(i, j))
          values.insert(values.end(), {c->density, c->speed, static_cast<double>(c->periodCount), c->periodSpeedSum,
                                       c->worstDensity, c->worstSpeed});
  }
  return values;
}

TEST(PedestrianResultsRun, OneAndEightThreadsWriteTheSameResultFiles) {
  const auto previous = evaluation::SetDateTimeTextSource([] { return std::wstring(L"2026-01-01 00:00:00"); });
  std::map<std::string, std::vector<std::string>> files[2];
  std::vector<double> grids[2];
  int index = 0;
  for (uint32_t threads : {1u, 8u}) {
    std::unique_ptr<CNetwork> net = loadExample(threads);
    // Under the sanitizers the runs end after 70 s instead of the
    // example's 300: two of the evaluations' 60 s intervals, the second cut
    // short by the end of the run, written on both thread counts alike.
    constexpr int32_t kSanitizedPeriodS = 70;
    if (kSanitizedBuild) net->GetSimulation().simPeriod = kSanitizedPeriodS;
    EvaluationRun run(std::move(net));
    const SchedulerThreadsSeen seen;
    runExample(run, [&](CNetwork& network) { grids[index] = gridValues(network); });
    EXPECT_EQ(seen.Last(), static_cast<int>(threads)) << "threads of the run";
    for (const char* extension : {"merp", "rsrp", "rsmp"}) {
      std::vector<std::string> lines = ReadLines(run.folder / (std::string("net_001.") + extension));
      // The input file's folder differs between the runs: its header line goes.
      const std::string folder = run.folder.string();
      const auto namesFolder = [&folder](const std::string& l) { return l.find(folder) != std::string::npos; };
      ASSERT_EQ(std::count_if(lines.begin(), lines.end(), namesFolder), 1) << extension;
      lines.erase(std::remove_if(lines.begin(), lines.end(), namesFolder), lines.end());
      files[index][extension] = lines;
    }
    ++index;
  }
  evaluation::SetDateTimeTextSource(previous);
  for (const char* extension : {"merp", "rsrp", "rsmp"}) {
    SCOPED_TRACE(extension);
    EXPECT_GT(files[0][extension].size(), 10u);
    EXPECT_EQ(files[0][extension], files[1][extension]);
  }
  // The density grid after the last step, to the bit.
  EXPECT_GT(std::count_if(grids[0].begin(), grids[0].end(), [](double v) { return v > 0.0; }), 10);
  EXPECT_EQ(grids[0], grids[1]);
}

// After every step the density grid's sums of the running period are those
// of a recount of every pedestrian where it stands at the step's end, each
// step summed per cell in the order of the numbers, to the bit: what the
// grid took of a pedestrian during the step (on eight threads here) must
// still be true when the step is over, for those who entered, left or
// changed levels and ramps in it as for the others. Sums taken in a step
// that then does not complete (its run aborted after the sums) are dropped
// when the next step starts.
TEST(PedestrianResultsRun, TheDensityGridCountsEveryPedestrianWhereItStandsAtTheStepsEnd) {
  EvaluationRun run(loadExample(8));
  struct Sums {
    uint32_t count = 0;
    double speed = 0.0;  // m/s
  };
  std::map<const evaluation::CGridCell*, Sums> period;
  uint32_t stepsInPeriod = 0;
  int stepsCompared = 0;
  int mismatches = 0;
  runExample(run, [&](CNetwork& network) {
    const auto* handler = evaluation::GetGridHandler(network);
    const evaluation::CPedestrianGridObserver* grids = handler ? handler->GetObserver() : nullptr;
    ASSERT_NE(grids, nullptr);
    const CEvaluation& evaluation = network.GetEvaluation();
    if (!evaluation::IsInEvaluationWindow(evaluation.pedAreaResFromTime, evaluation.pedAreaResToTime)) return;
    std::map<const evaluation::CGridCell*, Sums> step;
    for (const auto& [n, p] : pedestriansOf(network)) {
      const CNetObjectRef& on = p->GetWalkingObject();
      if (!on.IsValid()) continue;
      evaluation::CGrid* grid = nullptr;
      if (const CPedestrianRamp* ramp = on.Get<CPedestrianRamp>())
        grid = grids->GetRampGrid(ramp->GetNo());
      else if (const CLevel* level = p->GetCurrentLevel())
        grid = grids->GetLevelGrid(level->GetNo());
      if (const evaluation::CGridCell* cell = grid ? grid->GetCellAt(p->GetPosition()) : nullptr) {
        ++step[cell].count;
        step[cell].speed += p->GetSpeed();
      }
    }
    for (const auto& [cell, sums] : step) {
      period[cell].count += sums.count;
      period[cell].speed += sums.speed;
    }
    if (++stepsInPeriod == grids->GetPeriodLength()) {
      period.clear();
      stepsInPeriod = 0;
    }
    std::vector<const evaluation::CGrid*> all;
    for (const CLevel& level : network.GetManager<CLevel>()) all.push_back(grids->GetLevelGrid(level.GetNo()));
    for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>())
      all.push_back(grids->GetRampGrid(ramp.GetNo()));
    for (const evaluation::CGrid* grid : all)
      for (uint32_t i = 0; grid && i < grid->GetColumnCount(); ++i)
        for (uint32_t j = 0; j < grid->GetRowCount(); ++j) {
          const evaluation::CGridCell* cell = grid->GetCell(i, j);
          if (!cell) continue;
          const auto expected = period.find(cell);
          const Sums sums = expected == period.end() ? Sums{} : expected->second;
          if (cell->periodCount == sums.count && cell->periodSpeedSum == sums.speed) continue;
          if (++mismatches <= 3)
            ADD_FAILURE() << "at " << run::SimulationSecond() << " s, cell (" << i << ", " << j << "): "
                          << cell->periodCount << " pedestrians, " << cell->periodSpeedSum << " m/s; recount "
                          << sums.count << ", " << sums.speed;
        }
    if (++stepsCompared == 50) handler->GetObserver()->SumStep();
  });
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(stepsCompared, 100);
}

TEST(PedestrianResultsRun, AFileThatCannotBeWrittenLeavesTheOtherResults) {
  EvaluationRun run(loadExample(1));
  // A folder where the raw file of the measurement areas should go.
  fs::create_directory(run.folder / "net_001.merp");
  std::vector<std::wstring> asked;
  ZMessaging::MessageBus::Instance().SetAnswerer([&](const ZMessaging::Question& q) {
    asked.push_back(q.message->Get());
    return 1;  // "Yes", the second button: go on without this evaluation
  });
  runExample(run, [](CNetwork&) {});
  ZMessaging::MessageBus::Instance().SetAnswerer({});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(L"net_001.merp"), std::wstring::npos);
  EXPECT_TRUE(fs::is_directory(run.folder / "net_001.merp"));
  EXPECT_FALSE(valueLines(run.folder / "net_001.rsrp", 9).empty());
  EXPECT_TRUE(fs::exists(run.folder / "net_001.rsmp"));
}

}  // namespace
}  // namespace zolvan::testing
