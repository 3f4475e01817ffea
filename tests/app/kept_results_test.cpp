// A study's results are kept, run as a user runs it on a copy of the
// junction: every run stays in the evaluation database and in its files,
// whether the network was saved between two starts or not, until a start
// discards the runs before; and a start that is refused leaves every file of
// the runs before as it was.

#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation_run.h"
#include "tests/app/test_support.h"
#include "tests/common/sqlite_query.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

namespace fs = std::filesystem;
using zolvan::testing::QuerySqliteFile;
using zolvan::testing::SqlRows;

constexpr const char* kShortRun =
    "AttValue simulation 0 simPeriod 60\nAttValue simulation 0 useMaxSimSpeed true\n";

// The junction (its database on) in a folder of its own.
class KeptResults : public ::testing::Test {
 protected:
  // The folder holds the junction and nothing else.
  void prepare() const {
    for (const auto& entry : fs::directory_iterator(folder_.Path())) fs::remove_all(entry.path());
    for (const char* name : {"junction.inpx", "junction.sig"})
      fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/junction" / name, folder_.Path() / name);
  }
  std::string network() const { return folder_ / "junction.inpx"; }
  fs::path file(const std::string& name) const { return folder_.Path() / name; }
  // The answers of a session that loads the network and runs `script`.
  std::vector<std::string> session(const std::string& script) const {
    return testing::AutomationAnswers("LoadNet " + network() + "\n" + kShortRun + script);
  }
  SqlRows runsInDatabase() const {
    return QuerySqliteFile(file("junction.db"), "SELECT SimRunID, Comment FROM SimulationRuns ORDER BY SimRunID");
  }
  SqlRows signalChangeRuns() const {
    return QuerySqliteFile(file("junction.db"), "SELECT DISTINCT SimRunID FROM SignalChanges ORDER BY SimRunID");
  }
  // Every file of the folder with its bytes, but the lock, which names the
  // process that runs the network.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
      if (entry.is_regular_file() && entry.path().extension() != ".lock")
        all[entry.path().filename().string()] = testing::ReadFile(entry.path().string());
    return all;
  }

  testing::TempFolder folder_;
};

// Two starts in one session: a multi-run of two, then a run of another
// variant. The database used to hold only the second start's runs.
TEST_F(KeptResults, TwoStartsInOneSessionKeepEveryRunInTheDatabase) {
  prepare();
  const std::vector<std::string> answers = session(
      "AttValue simulation 0 numRuns 2\nAttValue simulation 0 comment \"program A\"\nRunContinuous\n"
      "AttValue simulation 0 comment \"program B\"\nRunContinuous\n");
  for (const std::string& answer : answers) EXPECT_EQ(answer, "OK");
  EXPECT_EQ(runsInDatabase(),
            (SqlRows{{"1", "program A"}, {"2", "program A"}, {"3", "program B"}, {"4", "program B"}}))
      << "the comment tells the variants apart";
  EXPECT_EQ(signalChangeRuns(), (SqlRows{{"1"}, {"2"}, {"3"}, {"4"}}));
  for (const char* name : {"junction_001.lsa", "junction_002.lsa", "junction_003.lsa", "junction_004.lsa"})
    EXPECT_TRUE(fs::exists(file(name))) << name;
}

// Two sessions, one run each, as a script that runs one seed per program
// start does. Unsaved, the second start used to take run number 1 again and
// write over the first run's files and rows; saved, the database lost the
// first start's rows. A start that discards the runs before replaces them.
TEST_F(KeptResults, ALaterStartKeepsTheRunsBeforeUnlessItDiscardsThem) {
  struct Row {
    const char* why;
    const char* afterRun;  // the end of each session
    const char* secondStart;  // before the second session's run
    SqlRows database;
    std::vector<uint32_t> listed;  // the runs the network file lists at the end
    bool firstFilesKept;
  };
  const Row rows[] = {
      {"saved after each start", "SaveNet\n", "", {{"1", "first"}, {"2", "second"}}, {1, 2}, true},
      {"not saved", "", "", {{"1", "first"}, {"2", "second"}}, {}, true},
      {"the second start discards the runs before", "SaveNet\n", "AttValue evaluation 0 discardPrevRuns true\n",
       {{"1", "second"}}, {1}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    prepare();
    const std::vector<std::string> first =
        session(std::string("AttValue simulation 0 comment first\nRunContinuous\n") + r.afterRun);
    const std::string firstLsa = testing::ReadFile(file("junction_001.lsa").string());
    const std::string firstMer = testing::ReadFile(file("junction_001.mer").string());
    const std::vector<std::string> second = session(std::string(r.secondStart) +
                                                    "AttValue simulation 0 comment second\nRunContinuous\n" +
                                                    r.afterRun);
    for (const std::string& answer : first) EXPECT_EQ(answer, "OK");
    for (const std::string& answer : second) EXPECT_EQ(answer, "OK");
    EXPECT_EQ(runsInDatabase(), r.database);
    EXPECT_EQ(signalChangeRuns().size(), r.database.size());
    if (r.firstFilesKept) {
      EXPECT_EQ(testing::ReadFile(file("junction_001.lsa").string()), firstLsa);
      EXPECT_EQ(testing::ReadFile(file("junction_001.mer").string()), firstMer);
      EXPECT_TRUE(fs::exists(file("junction_002.lsa")));
    } else {
      EXPECT_FALSE(fs::exists(file("junction_002.lsa"))) << "the discarded run's number is taken again";
    }
    CNetwork saved;
    saved.Read(network());
    std::vector<uint32_t> listed;
    for (const CSimulationRun& run : saved.GetManager<CSimulationRun>()) listed.push_back(run.GetNo());
    EXPECT_EQ(listed, r.listed);
  }
}

// A start refused after it opened its result files used to put them in
// place as far as they were written: the first run's files under the same
// names were cut to their headers.
TEST_F(KeptResults, ARefusedStartLeavesEveryFileOfTheRunsBeforeAsItWas) {
  struct Row {
    const char* why;
    bool discard;  // the second start would replace run 1's files
    const char* missing;  // removed before the second start
    const char* folder;  // made in place of that file, so it cannot be opened
  };
  const Row rows[] = {
      {"the signal program is missing", false, "junction.sig", nullptr},
      {"the signal program is missing, the runs before discarded", true, "junction.sig", nullptr},
      {"a result file cannot be opened, the runs before discarded", true, "junction_001.rsr", "junction_001.rsr"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    prepare();
    ASSERT_EQ(session("RunContinuous\n").back(), "OK");
    fs::remove(file(r.missing));
    if (r.folder) fs::create_directory(file(r.folder));
    const std::map<std::string, std::string> before = files();
    ASSERT_GT(before.size(), 5u);
    const std::vector<std::string> answers =
        session(std::string(r.discard ? "AttValue evaluation 0 discardPrevRuns true\n" : "") + "RunContinuous\n");
    EXPECT_EQ(answers.back().rfind("ERROR ", 0), 0u) << answers.back();
    const std::map<std::string, std::string> after = files();
    for (const auto& [name, bytes] : before) {
      const auto found = after.find(name);
      ASSERT_NE(found, after.end()) << name;
      EXPECT_TRUE(found->second == bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " is new";
  }
}

}  // namespace
}  // namespace zolvan::app
