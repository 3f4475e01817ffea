// The result files and the database of whole runs of the shipped junction,
// every evaluation on, read as a user reads them after the run.

#include "entry/automation.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/question.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"
#include "tests/common/junction_copy.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scheduler_threads.h"
#include "tests/common/sqlite_query.h"
#include "platform/msgbus/recording_writer.h"
#include "tests/evaluation/automation_run.h"
#include "tests/common/german_texts.h"
#include "tests/common/scenario_checks.h"
#include "evaluation/ssam_trajectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

// The user answers the question whether to go on without a result file that
// cannot be opened with "Yes" (its second button; "No", the first, is the
// default), every other question with its default.
class GoOnWithoutUnopenedFiles {
 public:
  GoOnWithoutUnopenedFiles() {
    ZMessaging::MessageBus::Instance().SetAnswerer([](const ZMessaging::Question& question) {
      // The one question whose default is "No".
      const bool unopenedFile = !question.buttons.empty() && question.buttons.front() == L"No";
      return unopenedFile ? 1 : ZMessaging::kDefaultAnswer;
    });
  }
  ~GoOnWithoutUnopenedFiles() { ZMessaging::MessageBus::Instance().SetAnswerer({}); }
  GoOnWithoutUnopenedFiles(const GoOnWithoutUnopenedFiles&) = delete;
  GoOnWithoutUnopenedFiles& operator=(const GoOnWithoutUnopenedFiles&) = delete;
};

namespace fs = std::filesystem;
using zolvan::testing::TextLines;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

double number(const std::string& answer) { return std::stod(answer.substr(3)); }

// True when `text` is well-formed UTF-8 (no overlong forms checked).
bool isUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80            ? 1
                               : (lead >> 5) == 0x6   ? 2
                               : (lead >> 4) == 0xe   ? 3
                               : (lead >> 3) == 0x1e ? 4
                                                      : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    i += length;
  }
  return true;
}

// The text result files of a run, by extension: the memory report is kept
// under "memory".
using ResultFiles = std::map<std::string, std::string>;

// The run's text and binary result files in `folder` (the memory report is
// written to the working folder, which the run sets to `folder`).
ResultFiles collectResultFiles(const fs::path& folder) {
  ResultFiles files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("junction_001.", 0) == 0)
      files[entry.path().extension().string().substr(1)] = readFile(entry.path());
    else if (name.rfind("ZOLVAN_Memory_Usage_", 0) == 0)
      files["memory"] = readFile(entry.path());
  }
  return files;
}

// A copy of the junction beside the build's modules, run from its own folder.
class JunctionResults : public ::testing::Test {
 protected:
  zolvan::testing::ExpectNoBodyOverlaps bodies_;  // in every step of the runs

  void SetUp() override { zolvan::testing::ResetRunState(); }
  void TearDown() override {
    fs::current_path(workingFolder_);
    for (const fs::path& folder : folders_) fs::remove_all(folder);
    zolvan::testing::ResetRunState();
  }

  // Copies the junction into a folder of its own named after `tag`, sets
  // the thread count and the number of runs of a multi-run, runs it to its
  // end, then `script`; the answers of the script's lines. The folder is
  // `folder`; a later run with the same tag uses the same folder afresh.
  // Under the sanitizers a run lasts the junction's first 100 s of its
  // quarter hour, a whole signal cycle of 60 s and more: every result file,
  // signal phase and check comes in them, at a ninth of the cost; the build
  // without sanitizers runs it all.
  std::vector<std::string> run(const std::string& tag, int threads, const std::string& script, fs::path& folder,
                               int runs = 1) {
    constexpr bool kShortened = zolvan::testing::kSanitizedBuild;
    constexpr int kShortenedPeriodS = 100;
    folder = zolvan::testing::CopyJunctionBesideModules(tag);
    folders_.push_back(folder);
    fs::current_path(folder);
    const std::string commands =
        "LoadNet " + (folder / "junction.inpx").string() +
        "\nAttValue simulation 0 useMaxSimSpeed true\n"
        "AttValue simulation 0 useAllCores false\n"
        "AttValue simulation 0 numCores " +
        std::to_string(threads) + "\nAttValue simulation 0 numRuns " + std::to_string(runs) + "\n" +
        (kShortened ? "AttValue simulation 0 simPeriod " + std::to_string(kShortenedPeriodS) + "\n" : "") +
        "RunContinuous\n";
    constexpr std::size_t kSetUpLines = kShortened ? 7 : 6;
    std::istringstream in(commands + script);
    std::ostringstream out;
    const zolvan::testing::SchedulerThreadsSeen seen;
    app::RunAutomation(in, out);
    EXPECT_EQ(seen.Last(), threads) << "threads of the run";
    fs::current_path(workingFolder_);
    std::vector<std::string> answers = TextLines(out.str());
    EXPECT_GE(answers.size(), kSetUpLines);
    for (std::size_t i = 0; i < kSetUpLines && i < answers.size(); ++i)
      EXPECT_EQ(answers[i], "OK") << "set-up line " << i + 1;
    const auto setUp = static_cast<std::ptrdiff_t>(std::min(kSetUpLines, answers.size()));
    answers.erase(answers.begin(), answers.begin() + setUp);
    return answers;
  }

  fs::path workingFolder_ = fs::current_path();
  std::vector<fs::path> folders_;
};

// What every text result file starts with and the column line it must hold
// (the signal-changes protocol has none: the first line of its list of
// signal heads stands in).
struct FileLayout {
  const char* extension;
  const char* title;
  const char* columnLine;
};

const FileLayout kLayouts[] = {
    {"mer", "Messungsprotokoll (Rohdaten)",
     " Messung;   t(Einf);   t(Ausf);     FzNr; Fahrzeugtyp;    Linie; v[km/h]; b[m/s²];   Bel; Pers; tStau; "
     "FzLaenge[m];"},
    {"rsr", "Reisezeitenprotokoll", "  Zeit;   Nr.;    Fz; FzTyp;  Rsz.; Verl.;"},
    {"lsa", "LSA-Umschaltungen-Protokoll", "SC 1  SGroup   1  Link      1  Lane  1  At  198.0"},
    {"lzv", "LSA-Laufzeitenverteilung", "   Signalgruppe;         t;"},
    {"spw", "Fahrstreifenwechselprotokoll",
     "t; FzNr; v [m/s]; Streckennr.; Lane; New Lane; VM; v VM [m/s]; dv VM [m/s]; dx VM [m]; HM; v HM; "
     "dv HM [m/s]; dx HM; neuer VM; v neuer VM [m/s]; dv neuer VM [m/s]; dx neuer VM [m]; neuer HM; "
     "v neuer HM [m/s]; dv neuer HM [m/s]; dx neuer HM [m]"},
    {"fhz", "Protokoll der eingesetzten Fahrzeuge",
     "    Zeit;   Strecke;Lane;      FzNr;   FzTypNr;     Linie;VWunsch;"},
};

TEST_F(JunctionResults, EveryResultFileHasTheCommonHeaderAndItsColumnLine) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  fs::path folder;
  run("results-layout", 1, "", folder);
  const ResultFiles files = collectResultFiles(folder);
  for (const FileLayout& layout : kLayouts) {
    SCOPED_TRACE(layout.extension);
    ASSERT_TRUE(files.contains(layout.extension));
    const std::string& text = files.at(layout.extension);
    EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
    EXPECT_TRUE(isUtf8(text));
    const std::vector<std::string> lines = TextLines(text);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], layout.title);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Datei:    " + (folder / "junction.inpx").string());
    EXPECT_EQ(lines[4], "Kennung:  Signalised four-arm junction");
    EXPECT_EQ(lines[5].rfind("Datum:    ", 0), 0u) << lines[5];
    EXPECT_NE(lines[6].find(" ["), std::string::npos) << "the version line: " << lines[6];
    EXPECT_EQ(lines[7], "");
    bool found = false;
    for (const std::string& line : lines) found = found || line == layout.columnLine;
    EXPECT_TRUE(found) << "column line \"" << layout.columnLine << "\" in\n" << text.substr(0, 2000);
  }
  ASSERT_TRUE(files.contains("trj")) << "the SSAM trajectories";
  ASSERT_TRUE(files.contains("memory")) << "the memory report";
}


// The result files of a run without the header's date line, which is the
// only line that may differ between two runs.
std::string withoutDate(const std::string& text) {
  std::string out;
  for (const std::string& line : TextLines(text))
    if (line.rfind("Datum:", 0) != 0) out += line + "\n";
  return out;
}

TEST_F(JunctionResults, OneAndEightThreadsWriteTheSameResultFiles) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  fs::path folder;
  run("results-threads", 1, "", folder);
  ResultFiles a = collectResultFiles(folder);
  fs::remove_all(folder);
  run("results-threads", 8, "", folder);
  ResultFiles b = collectResultFiles(folder);
  // The memory report tells how the reserve pools stand, and the spare
  // nodes are split into one chain per task; it is no result of the run.
  ASSERT_TRUE(a.contains("memory") && b.contains("memory"));
  a.erase("memory");
  b.erase("memory");
  std::set<std::string> names;
  for (const auto& [name, text] : a) names.insert(name);
  std::set<std::string> namesEight;
  for (const auto& [name, text] : b) namesEight.insert(name);
  EXPECT_EQ(names, namesEight);
  EXPECT_GE(names.size(), std::size(kLayouts) + 1) << "every result file was written";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (!b.contains(name)) continue;
    const std::vector<std::string> x = TextLines(withoutDate(a.at(name)));
    const std::vector<std::string> y = TextLines(withoutDate(b.at(name)));
    std::size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
    EXPECT_TRUE(at == x.size() && at == y.size())
        << "first difference at line " << at + 1 << ":\n  1 thread:  " << (at < x.size() ? x[at] : "(end)")
        << "\n  8 threads: " << (at < y.size() ? y[at] : "(end)");
  }
}

// The value lines of a result file: the lines after its column line,
// split at ';' and trimmed.
std::vector<std::vector<std::string>> valueRows(const std::string& text, const std::string& columnLine) {
  std::vector<std::vector<std::string>> rows;
  bool after = false;
  for (const std::string& line : TextLines(text)) {
    if (!after) {
      after = line == columnLine;
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ';');) {
      const std::size_t first = field.find_first_not_of(' ');
      fields.push_back(first == std::string::npos ? std::string() : field.substr(first));
    }
    rows.push_back(fields);
  }
  return rows;
}

TEST_F(JunctionResults, DataCollectionCountsEveryVehicleOfTheTravelTimeRawData) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  fs::path folder;
  const std::vector<std::string> answers = run("results-counts", 1,
                                               "AttValue dataCollectionMeasurement 1 Vehicles(1,Sum,All)\n"
                                               "AttValue dataCollectionMeasurement 2 Vehicles(1,Sum,All)\n"
                                               "AttValue dataCollectionMeasurement 3 Vehicles(1,Sum,All)\n"
                                               "AttValue dataCollectionMeasurement 4 Vehicles(1,Sum,All)\n",
                                               folder);
  ASSERT_EQ(answers.size(), 4u);
  const ResultFiles files = collectResultFiles(folder);
  ASSERT_TRUE(files.contains("mer") && files.contains("rsr"));
  // Point k lies on approach k, where travel-time measurement k starts.
  std::map<int, std::set<int>> counted;  // point -> vehicles whose front passed
  for (const auto& row : valueRows(files.at("mer"), kLayouts[0].columnLine)) {
    ASSERT_GE(row.size(), 4u);
    if (row[1] != "-1.00") counted[std::stoi(row[0])].insert(std::stoi(row[3]));
  }
  std::map<int, std::set<int>> travelled;  // measurement -> vehicles
  for (const auto& row : valueRows(files.at("rsr"), kLayouts[1].columnLine)) {
    ASSERT_GE(row.size(), 3u);
    travelled[std::stoi(row[1])].insert(std::stoi(row[2]));
  }
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("approach " + std::to_string(k));
    EXPECT_FALSE(travelled[k].empty());
    EXPECT_EQ(number(answers[k - 1]), static_cast<double>(counted[k].size())) << "the raw file's vehicles";
    for (int vehicle : travelled[k]) EXPECT_TRUE(counted[k].contains(vehicle)) << "vehicle " << vehicle;
  }
}

TEST_F(JunctionResults, QueuesGrowAtTheRed) {
  fs::path folder;
  const std::vector<std::string> answers = run("results-queues", 1,
                                               "AttValue queueCounter 1 QueueLengthMax(1,Max,All)\n"
                                               "AttValue queueCounter 2 QueueLengthMax(1,Max,All)\n"
                                               "AttValue queueCounter 3 QueueLengthMax(1,Max,All)\n"
                                               "AttValue queueCounter 4 QueueLengthMax(1,Max,All)\n",
                                               folder);
  ASSERT_EQ(answers.size(), 4u);
  for (const std::string& answer : answers) EXPECT_GT(number(answer), 0.0) << answer;
}

// The rows of `sql` through the sqlite3 shell, opened read-only; empty when
// the shell is not installed.
std::string shellQuery(const fs::path& file, const std::string& sql) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) return {};
  const std::string command = "sqlite3 -readonly '" + file.string() + "' '" + sql + "' 2>&1";
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

TEST_F(JunctionResults, DatabaseHoldsEveryTableWithTheRunNumberFirstAndTheSecondRunAppends) {
  fs::path folder;
  run("results-database", 1, "", folder, 2);  // a multi-run of two
  for (const FileLayout& layout : kLayouts)
    EXPECT_TRUE(fs::exists(folder / ("junction_002." + std::string(layout.extension)))) << "run 2's own files";
  const fs::path database = folder / "junction.db";
  ASSERT_TRUE(fs::exists(database));
  using zolvan::testing::QuerySqliteFile;
  EXPECT_EQ(QuerySqliteFile(database, "PRAGMA journal_mode"), (zolvan::testing::SqlRows{{"wal"}}));
  const zolvan::testing::SqlRows tables =
      QuerySqliteFile(database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  std::set<std::string> names;
  for (const auto& row : tables) names.insert(row.at(0));
  EXPECT_TRUE(names.contains("VehicleTravelTimeRawData")) << tables.size();
  EXPECT_GE(names.size(), 2u) << "the travel times and the signal changes";
  for (const std::string& table : names) {
    SCOPED_TRACE(table);
    const zolvan::testing::SqlRows columns = QuerySqliteFile(database, "PRAGMA table_info(\"" + table + "\")");
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns[0].at(1), "SimRunID");
    EXPECT_EQ(QuerySqliteFile(database, "SELECT DISTINCT SimRunID FROM \"" + table + "\" ORDER BY SimRunID"),
              (zolvan::testing::SqlRows{{"1"}, {"2"}}));
    const std::string sql = "SELECT COUNT(*) > 0 FROM \"" + table + "\" WHERE SimRunID = 2;";
    const std::string shell = shellQuery(database, sql);
    if (!shell.empty()) {
      EXPECT_EQ(shell, "1\n");
    }
  }
}

// The run commits the rows of every step; another program reads them while
// the run still holds the database open in write-ahead-log mode.
TEST_F(JunctionResults, DatabaseReadsReadOnlyWhileTheRunWritesIt) {
  constexpr double kPauseAtS = 5.0;  // the first signal changes come at 1 s and 2 s
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("results-wal");
  folders_.push_back(folder);
  fs::current_path(folder);
  auto owned = std::make_unique<CNetwork>();
  owned->Read((folder / "junction.inpx").string());
  owned->GetSimulation().useMaxSimSpeed = true;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  ZMessaging::MessageContext context;
  ASSERT_TRUE(run::StartSimulationRun(context));
  while (run::SimulationSecond() < kPauseAtS) kernel::SimulationTimeStep();

  const fs::path database = folder / "junction.db";
  using zolvan::testing::QuerySqliteFile;
  EXPECT_EQ(QuerySqliteFile(database, "PRAGMA journal_mode"), (zolvan::testing::SqlRows{{"wal"}}));
  const zolvan::testing::SqlRows rows =
      QuerySqliteFile(database, "SELECT COUNT(*) > 0 FROM SignalChanges WHERE SimRunID = 1");
  EXPECT_EQ(rows, (zolvan::testing::SqlRows{{"1"}}));
  const std::string shell = shellQuery(database, "SELECT COUNT(*) > 0 FROM SignalChanges WHERE SimRunID = 1;");
  if (!shell.empty()) {
    EXPECT_EQ(shell, "1\n");
  }

  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
}

// The vehicle records of a trajectory file: number, front and rear (x, y),
// length; one entry per record.
struct TrajectoryRecord {
  int32_t vehicle = 0;
  float frontX = 0, frontY = 0, rearX = 0, rearY = 0, length = 0;
};

std::vector<TrajectoryRecord> trajectoryRecords(const std::string& bytes) {
  std::vector<TrajectoryRecord> records;
  auto f32 = [&](std::size_t at) {
    uint32_t word = 0;
    for (int k = 3; k >= 0; --k) word = word << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return std::bit_cast<float>(word);
  };
  auto i32 = [&](std::size_t at) { return std::bit_cast<int32_t>(f32(at)); };
  std::size_t at = kSsamFormatRecordBytes + kSsamDimensionsRecordBytes;
  while (at < bytes.size()) {
    const auto type = static_cast<unsigned char>(bytes[at]);
    if (type == 2) {
      at += kSsamTimeStepRecordBytes;
    } else if (type == 3 && at + kSsamVehicleRecordBytes <= bytes.size()) {
      records.push_back({i32(at + 1), f32(at + 10), f32(at + 14), f32(at + 18), f32(at + 22), f32(at + 26)});
      at += kSsamVehicleRecordBytes;
    } else {
      ADD_FAILURE() << "record type " << static_cast<int>(type) << " at byte " << at;
      break;
    }
  }
  return records;
}

// A vehicle's record per step of its life, the step it leaves included: the
// file's vehicle-seconds are the network performance's travel time. Every
// record holds the rear a body length behind the front, and a vehicle read
// between two steps has its rear where the file has it.
TEST_F(JunctionResults, TrajectoriesHoldEveryVehicleStepWithItsRearABodyLengthBehind) {
  constexpr double kStepS = 0.1;
  fs::path folder;
  const std::vector<std::string> answers =
      run("results-trajectories", 1, "AttValue network 1 TravelTimeTotal(1,Sum,All)\n", folder);
  ASSERT_EQ(answers.size(), 1u);
  const ResultFiles files = collectResultFiles(folder);
  ASSERT_TRUE(files.contains("trj"));
  const std::vector<TrajectoryRecord> records = trajectoryRecords(files.at("trj"));
  ASSERT_GT(records.size(), 10000u);
  EXPECT_NEAR(static_cast<double>(records.size()) * kStepS, number(answers[0]), 1e-6 * number(answers[0]))
      << "vehicle-seconds of the file against the network's total travel time";
  std::size_t misplaced = 0;
  for (const TrajectoryRecord& r : records)
    if (std::fabs(std::hypot(r.frontX - r.rearX, r.frontY - r.rearY) - r.length) > 0.01) ++misplaced;
  EXPECT_EQ(misplaced, 0u) << "records whose rear is not a body length behind the front";
}

// Between steps a client reads a vehicle's rear a body length behind its
// front, also with no trajectory file that would lay it out every step and
// with models that give no segment distances.
TEST_F(JunctionResults, AClientReadsTheRearABodyLengthBehindTheFront) {
  constexpr int kAsked = 40;  // vehicle numbers asked for; those not in the network answer ERROR
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("results-rear");
  folders_.push_back(folder);
  {
    CNetwork net;
    ReadNetworkFile((folder / "junction.inpx").string(), net);
    for (CModel2D3D& model : net.GetManager<CModel2D3D>())
      for (CModel2D3DSegment& segment : model.segments)
        segment.distA = segment.distB = segment.distC = segment.distD = segment.distE = segment.distF = 0.0;
    net.Write((folder / "junction.inpx").string());
  }
  fs::current_path(folder);
  std::string script = "LoadNet " + (folder / "junction.inpx").string() +
                       "\nAttValue evaluation 0 ssamWriteFile false\n";
  for (int i = 0; i < 300; ++i) script += "RunSingleStep\n";
  for (int n = 1; n <= kAsked; ++n)
    for (const char* attribute : {"coordFront", "coordRear", "length"})
      script += "AttValue vehicle " + std::to_string(n) + " " + attribute + "\n";
  std::istringstream in(script);
  std::ostringstream out;
  app::RunAutomation(in, out);
  fs::current_path(workingFolder_);
  const std::vector<std::string> answers = TextLines(out.str());
  ASSERT_EQ(answers.size(), 302u + 3u * kAsked);
  int checked = 0;
  for (int n = 1; n <= kAsked; ++n) {
    SCOPED_TRACE("vehicle " + std::to_string(n));
    const std::size_t at = 302 + 3 * static_cast<std::size_t>(n - 1);
    double fx = 0, fy = 0, fz = 0, rx = 0, ry = 0, rz = 0;
    if (std::sscanf(answers[at].c_str(), "OK %lf %lf %lf", &fx, &fy, &fz) != 3) continue;
    ASSERT_EQ(std::sscanf(answers[at + 1].c_str(), "OK %lf %lf %lf", &rx, &ry, &rz), 3) << answers[at + 1];
    EXPECT_NEAR(std::hypot(fx - rx, fy - ry), number(answers[at + 2]), 0.01);
    ++checked;
  }
  EXPECT_GT(checked, 5) << "vehicles in the network after 30 s";
}

// Headless, the question after a failed open takes its default answer: the
// run goes on without that file and writes the others.
TEST_F(JunctionResults, AResultFileThatCannotBeOpenedIsLeftOutAndTheRunGoesOn) {
  const fs::path prepared = zolvan::testing::CopyJunctionBesideModules("results-blocked");
  fs::create_directories(prepared / "junction_001.mer");  // a folder where the raw file belongs
  fs::path folder;
  const GoOnWithoutUnopenedFiles goOn;
  run("results-blocked", 1, "", folder);
  ASSERT_EQ(folder, prepared);
  EXPECT_TRUE(fs::is_directory(folder / "junction_001.mer"));
  const ResultFiles files = collectResultFiles(folder);
  EXPECT_TRUE(files.contains("rsr") && files.contains("lsa") && files.contains("fhz"));
}

// The delay measurement reads as the other results do, over the vehicles of
// its four travel-time measurements; the node raw data is in the database
// as it is in the "knr" file.
TEST_F(JunctionResults, DelaysReadHeadlessAndTheNodeRawDataIsInTheDatabase) {
  fs::path folder;
  const std::vector<std::string> answers =
      run("results-delays", 1,
          "AttValue delayMeasurement 1 Vehicles(1,Sum,All)\n"
          "AttValue delayMeasurement 1 VehicleDelay(1,Avg,All)\n"
          "AttValue delayMeasurement 1 Stops(1,Avg,All)\n"
          "AttValue vehicleTravelTimeMeasurement 1 Vehicles(1,Sum,All)\n"
          "AttValue vehicleTravelTimeMeasurement 2 Vehicles(1,Sum,All)\n"
          "AttValue vehicleTravelTimeMeasurement 3 Vehicles(1,Sum,All)\n"
          "AttValue vehicleTravelTimeMeasurement 4 Vehicles(1,Sum,All)\n",
          folder);
  ASSERT_EQ(answers.size(), 7u);
  for (const std::string& answer : answers) ASSERT_EQ(answer.rfind("OK ", 0), 0u) << answer;
  EXPECT_EQ(number(answers[0]), number(answers[3]) + number(answers[4]) + number(answers[5]) + number(answers[6]))
      << "the vehicles of its travel-time measurements";
  EXPECT_GT(number(answers[1]), 1.0) << "straight through a signalised junction costs time";
  EXPECT_GT(number(answers[2]), 0.0) << "some stop at the red";

  const ResultFiles files = collectResultFiles(folder);
  ASSERT_TRUE(files.contains("knr"));
  std::size_t lines = 0;
  bool columns = false;
  for (const std::string& line : TextLines(files.at("knr"))) {
    if (columns && !line.empty()) ++lines;
    columns = columns || line.find(';') != std::string::npos;
  }
  const zolvan::testing::SqlRows rows =
      zolvan::testing::QuerySqliteFile(folder / "junction.db", "SELECT COUNT(*) FROM NodeRawData WHERE SimRunID = 1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(0), std::to_string(lines)) << "one row per line of the file";
}

// The answers of a session that opens the junction copy in `folder`, runs
// it for `periodS` and then `script`; messages of the session go to `log`.
std::vector<std::string> runJunctionFor(const fs::path& folder, int32_t periodS, const std::string& before,
                                        const std::string& script = "") {
  std::istringstream in("LoadNet " + (folder / "junction.inpx").string() +
                        "\nAttValue simulation 0 useMaxSimSpeed true\nAttValue simulation 0 simPeriod " +
                        std::to_string(periodS) + "\n" + before + "RunContinuous\n" + script);
  std::ostringstream out;
  app::RunAutomation(in, out);
  return TextLines(out.str());
}

std::size_t countContaining(const std::vector<std::wstring>& texts, const std::wstring& part) {
  return static_cast<std::size_t>(
      std::count_if(texts.begin(), texts.end(), [&](const std::wstring& t) { return t.find(part) != std::wstring::npos; }));
}

// Another program holds the evaluation database's write lock through the
// whole run: the run waits its time for it once, says once that it cannot
// write the file and why, and goes on without it. The rows the file holds
// from the program run before are not taken for this run's, and its files
// keep the number after that run's.
TEST_F(JunctionResults, ALockedDatabaseIsSaidOnceAndTheRunGoesOnWithoutIt) {
  constexpr int32_t kPeriodS = 30;
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("results-locked");
  folders_.push_back(folder);
  fs::current_path(folder);
  runJunctionFor(folder, kPeriodS, "");
  const fs::path database = folder / "junction.db";
  ASSERT_TRUE(fs::exists(database));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::wstring> errors;
  std::vector<std::string> answers;
  {
    ZMessaging::ScopedRecordingWriter log;
    answers = runJunctionFor(folder, kPeriodS, "");
    errors = log->Texts(ZMessaging::MessagePriority::Error);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  fs::current_path(workingFolder_);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(countContaining(errors, L"junction.db"), 1u) << "said once, naming the file";
  EXPECT_EQ(countContaining(errors, L"locked"), 1u) << "and why";
  EXPECT_EQ(countContaining(errors, L"not this run's"), 1u) << "the old rows are not this run's";
  EXPECT_EQ(countContaining(errors, L"Tabelle"), 0u) << "no message per table or row";
  EXPECT_TRUE(fs::exists(folder / "junction_002.lsa")) << "the run went on and wrote its files";
}

// The results go to a folder that cannot hold files: every result file and
// the database is named with the reason, none goes missing without a word.
TEST_F(JunctionResults, EveryResultFileThatCannotBeOpenedIsNamedWithTheReason) {
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("results-nowhere");
  folders_.push_back(folder);
  fs::current_path(folder);
  std::ofstream(folder / "blocked") << "a file, not a folder\n";
  std::vector<std::wstring> errors;
  {
    const GoOnWithoutUnopenedFiles goOn;
    ZMessaging::ScopedRecordingWriter log;
    runJunctionFor(folder, 10, "AttValue evaluation 0 outputDir " + (folder / "blocked" / "out").string() + "\n");
    errors = log->Texts(ZMessaging::MessagePriority::Error);
  }
  fs::current_path(workingFolder_);
  const std::wstring reason = L"Not a directory";
  for (const char* name : {"junction_001.mer", "junction_001.rsr", "junction_001.lsa", "junction_001.lzv",
                           "junction_001.spw", "junction_001.trj", "junction_001.fhz", "junction_001.knr"}) {
    SCOPED_TRACE(name);
    const std::wstring file(name, name + std::strlen(name));
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::wstring& t) {
      return t.find(file) != std::wstring::npos && t.find(reason) != std::wstring::npos;
    }));
  }
  // The database library says why in its own words.
  EXPECT_EQ(countContaining(errors, L"junction.db\" cannot be written (cannot open"), 1u);
}

// The corridor has no signals. Before its lane drop, where every vehicle of
// the ending lane merges into the other at about its capacity, a queue may
// form but stays short; at the corridor's end, where nothing holds the
// traffic up, no queue forms.
TEST_F(JunctionResults, WithoutSignalsTheCorridorQueuesOnlyBeforeItsLaneDrop) {
  constexpr double kShortQueueM = 500.0;
  constexpr uint32_t kQueueCounterSet = 104;
  constexpr double kBeforeTheDropM = 1490.0;  // link 1 is 1500 m long
  constexpr double kEndM = 490.0;             // link 2 is 500 m long
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("results-corridor-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  folders_.push_back(folder);
  {
    CNetwork net;
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", net);
    net.GetSimulation().useMaxSimSpeed = true;
    // Under the sanitizers the first 200 s of the ten minutes: the corridor
    // fills, the lane drop merges and the first vehicles leave at its end.
    // The build without sanitizers runs it all.
    constexpr int32_t kSanitizedPeriodS = 200;
    if (zolvan::testing::kSanitizedBuild) net.GetSimulation().simPeriod = kSanitizedPeriodS;
    net.GetEvaluation().queueActive = true;
    auto intervals = net.GetTimeIntervalSetManager().New(kQueueCounterSet);
    intervals->AddInterval(0.0);
    net.GetTimeIntervalSetManager().Insert(std::move(intervals));
    const std::pair<uint32_t, double> places[] = {{1, kBeforeTheDropM}, {2, kEndM}};
    uint32_t number = 1;
    for (const auto& [link, pos] : places) {
      auto counter = net.GetManager<CQueueCounter>().New(number++);
      counter->link.Set(net.GetLinkManager().GetNoThrow(link));
      counter->pos = pos;
      net.GetManager<CQueueCounter>().Insert(std::move(counter));
    }
    net.Write((folder / "corridor.inpx").string());
  }
  const std::vector<std::string> answers =
      zolvan::testing::RunToEndThen((folder / "corridor.inpx").string(),
                                    "AttValue queueCounter 1 QueueLengthMax(1,1,All)\n"
                                    "AttValue queueCounter 1 QueueStops(1,1,All)\n"
                                    "AttValue queueCounter 2 QueueLengthMax(1,1,All)\n"
                                    "AttValue queueCounter 2 QueueStops(1,1,All)\n");
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_EQ(answers[0].rfind("OK ", 0), 0u) << answers[0];
  ASSERT_EQ(answers[1].rfind("OK ", 0), 0u) << answers[1];
  EXPECT_LT(number(answers[0]), kShortQueueM) << "the queue before the drop";
  EXPECT_EQ(answers[2], "OK 0") << "no queue at the end";
  EXPECT_EQ(answers[3], "OK 0") << "no stops in a queue at the end";
}

}  // namespace
}  // namespace zolvan::evaluation
