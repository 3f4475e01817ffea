// Ctrl-C, SIGTERM and SIGHUP while the program runs the shipped junction:
// the run ends at the end of its step as an aborted run, with its result
// files written and closed and its row in the database marked so, and the
// program says so and ends with 128 + the signal's number.

#include "tests/app/test_support.h"
#include "tests/common/sqlite_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zolvan::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLongestWait = 60s;   // for the answers before the signal
constexpr auto kPollInterval = 20ms;
constexpr auto kIntoTheRun = 300ms;  // wall time the run goes on before the signal

// The program on a copy of the junction in its own folder, its standard
// input a pipe the test writes to and keeps open.
class ProgramProcess {
 public:
  explicit ProgramProcess(const testing::TempFolder& folder) : folder_(folder) {
    for (const char* name : {"junction.inpx", "junction.sig"})
      fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/junction" / name, folder.Path() / name);
    const std::string binary = std::string(ZOLVAN_BINARY_DIR) + "/zolvan";
    const std::string tmp = "TMPDIR=" + folder.Path().string();
    const std::string config = "XDG_CONFIG_HOME=" + (folder.Path() / "config").string();
    const std::string out = folder / "out.txt";
    const std::string err = folder / "err.txt";
    const std::string network = folder / "junction.inpx";
    // The test's own environment (the sanitizers' settings among it), the
    // temporary and settings folders in the test's folder.
    std::vector<char*> envp = {const_cast<char*>(tmp.c_str()), const_cast<char*>(config.c_str())};
    for (char** variable = environ; *variable; ++variable) {
      const std::string text = *variable;
      if (text.rfind("TMPDIR=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0) envp.push_back(*variable);
    }
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[0], STDIN_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, STDOUT_FILENO);
      ::dup2(e, STDERR_FILENO);
      if (::chdir(folder.Path().c_str()) != 0) ::_exit(127);
      char* const argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>(network.c_str()),
                            const_cast<char*>("-automation"), nullptr};
      ::execve(binary.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    input_ = fds[1];
  }
  ~ProgramProcess() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void Send(const std::string& lines) { ASSERT_EQ(::write(input_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size())); }

  // Waits until the program has answered `count` lines; false after the longest wait.
  bool WaitForAnswers(std::size_t count) const {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < end) {
      if (Answers().size() >= count) return true;
      std::this_thread::sleep_for(kPollInterval);
    }
    return false;
  }
  std::vector<std::string> Answers() const {
    std::vector<std::string> lines;
    std::istringstream in(testing::ReadFile(folder_ / "out.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Errors() const { return testing::ReadFile(folder_ / "err.txt"); }

  // Sends `signalNumber` and waits for the end: the wait status.
  int Signal(int signalNumber) {
    ::kill(pid_, signalNumber);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }
  bool Started() const { return pid_ > 0 && input_ >= 0; }

 private:
  const testing::TempFolder& folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool reaped_ = false;
};

struct InterruptCase {
  const char* name;
  int signalNumber;
  bool whilePaused;  // else while the run goes on
};

// Up to the break at second 20 at full speed; the rest of the hour takes
// many seconds more.
constexpr const char* kToTheBreak =
    "AttValue simulation 0 simPeriod 3600\n"
    "AttValue simulation 0 simBreakAt 20\n"
    "AttValue simulation 0 useMaxSimSpeed true\n"
    "RunContinuous\n"
    "SimulationSecond\n";
constexpr std::size_t kAnswersToTheBreak = 5;

TEST(InterruptSignal, EndsTheRunAsAbortedWithItsResultsWritten) {
  const InterruptCase cases[] = {
      {"Ctrl-C while the run goes on", SIGINT, false},
      {"SIGTERM while the run goes on", SIGTERM, false},
      {"SIGHUP while a paused run waits for the next command", SIGHUP, true},
  };
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    ProgramProcess program(folder);
    ASSERT_TRUE(program.Started());
    program.Send(kToTheBreak);
    ASSERT_TRUE(program.WaitForAnswers(kAnswersToTheBreak)) << program.Errors();
    ASSERT_EQ(program.Answers().at(kAnswersToTheBreak - 1), "OK 20") << program.Errors();
    if (!c.whilePaused) {
      // The line after the run must not be read once the signal came.
      program.Send("RunContinuous\nSimulationSecond\n");
      std::this_thread::sleep_for(kIntoTheRun);
    }
    const int status = program.Signal(c.signalNumber);
    const std::string signalName = c.signalNumber == SIGINT ? "SIGINT" : c.signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP";

    ASSERT_TRUE(WIFEXITED(status)) << "the program ended itself, not killed by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signalNumber);
    const std::vector<std::string> answers = program.Answers();
    if (c.whilePaused) {
      EXPECT_EQ(answers.size(), kAnswersToTheBreak);
    } else {
      ASSERT_EQ(answers.size(), kAnswersToTheBreak + 1) << "the run answers, the line after it is not read";
      EXPECT_EQ(answers.back().rfind("ERROR ", 0), 0u) << answers.back();
      EXPECT_NE(answers.back().find("interrupted by " + signalName), std::string::npos) << answers.back();
    }
    EXPECT_NE(program.Errors().find("The run was interrupted by " + signalName + " at simulation second "),
              std::string::npos)
        << program.Errors();

    for (const auto& entry : fs::directory_iterator(folder.Path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " left unfinished";
    // The signal changes and the travel-time rows up to where the run got.
    const std::string changes = testing::ReadFile(folder / "junction_001.lsa");
    EXPECT_NE(changes.find("green"), std::string::npos) << "the signal changes are written";
    const zolvan::testing::SqlRows runs = zolvan::testing::QuerySqliteFile(
        folder / "junction.db", "SELECT SimRunID, RandomSeed, SimPeriod, SimEnd >= 20, Completed, Aborted FROM SimulationRuns");
    EXPECT_EQ(runs, (zolvan::testing::SqlRows{{"1", "7", "3600", "1", "0", "1"}}));
  }
}

// Runs that end as they should are marked complete beside their seeds, and
// what AttValue reads of their results is in the database after the session.
TEST(RunsInTheDatabase, CompletedRunsWithTheirSeedsAndAggregatedResults) {
  testing::TempFolder folder;
  for (const char* name : {"junction.inpx", "junction.sig"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/junction" / name, folder.Path() / name);
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + (folder / "junction.inpx") +
      "\nAttValue simulation 0 simPeriod 30\nAttValue simulation 0 numRuns 2\n"
      "AttValue simulation 0 useMaxSimSpeed true\nRunContinuous\nAttValue network 1 DistanceTotal(2,1,All)\n");
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[4], "OK");
  const zolvan::testing::SqlRows runs = zolvan::testing::QuerySqliteFile(
      folder / "junction.db", "SELECT SimRunID, RandomSeed, SimEnd, Completed, Aborted FROM SimulationRuns ORDER BY 1");
  EXPECT_EQ(runs, (zolvan::testing::SqlRows{{"1", "7", "30.0", "1", "0"}, {"2", "8", "30.0", "1", "0"}}));
  ASSERT_EQ(answers[5].rfind("OK ", 0), 0u) << answers[5];
  const zolvan::testing::SqlRows distance = zolvan::testing::QuerySqliteFile(
      folder / "junction.db",
      "SELECT Value FROM AggregatedResults WHERE SimRunID = 2 AND Evaluation = 'network' AND Object = '1' AND "
      "TimeInterval = 1 AND VehicleClass = 0 AND Attribute = 'DistanceTotal'");
  ASSERT_EQ(distance.size(), 1u);
  ASSERT_EQ(distance[0].size(), 1u) << distance[0][0];
  EXPECT_GT(std::stod(answers[5].substr(3)), 0.0);
  EXPECT_NEAR(std::stod(distance[0][0]), std::stod(answers[5].substr(3)), 1e-6);
  const zolvan::testing::SqlRows perRun = zolvan::testing::QuerySqliteFile(
      folder / "junction.db", "SELECT SimRunID, COUNT(*) > 0 FROM AggregatedResults GROUP BY SimRunID ORDER BY 1");
  EXPECT_EQ(perRun, (zolvan::testing::SqlRows{{"1", "1"}, {"2", "1"}}));
}

}  // namespace
}  // namespace zolvan::app
