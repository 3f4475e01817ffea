#include "evaluation/queue_counters.h"

#include "app/automation.h"
#include "app/file_tasks.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "run/simulati.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kQueueCounterSet = 104;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// An example run through the automation interface from a copy beside the
// build's modules folder (the junction's controller library is found from
// there), with its period, thread count and queue intervals set here.
class ExampleQueues : public ::testing::Test {
 protected:
  void SetUp() override {
    zolvan::testing::ResetRunState();
    fs::create_directories(folder_);
  }
  void TearDown() override {
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    app::SetGlobalLayout(nullptr);
    fs::current_path(workingFolder_);
    zolvan::testing::ResetRunState();
    fs::remove_all(folder_);
  }

  // The answers of `script` after a whole run of the example.
  std::vector<std::string> run(const std::string& example, int32_t period, uint32_t cores, double interval,
                               const std::string& script) {
    const fs::path source = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / example;
    if (fs::exists(source / (example + ".sig")))
      fs::copy_file(source / (example + ".sig"), folder_ / (example + ".sig"), fs::copy_options::overwrite_existing);
    CNetwork net;
    ReadNetworkFile((source / (example + ".inpx")).string(), net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = period;
    sim.useMaxSimSpeed = true;
    sim.useAllCores = false;
    sim.numCores = cores;
    CTimeIntervalSet* set = net.GetTimeIntervalSetManager().GetNoThrow(kQueueCounterSet);
    EXPECT_NE(set, nullptr) << "the example keeps queue results per interval";
    if (!set) return {};
    set->timeInts.clear();
    for (double start = 0.0; start < period; start += interval) set->AddInterval(start);
    const fs::path file = folder_ / (example + std::to_string(cores) + ".inpx");
    net.Write(file.string());

    std::istringstream in("LoadNet " + file.string() + "\nRunContinuous\n" + script);
    std::ostringstream out;
    app::RunAutomation(in, out);
    std::vector<std::string> answers = lines(out.str());
    EXPECT_GE(answers.size(), 2u);
    EXPECT_EQ(answers.at(1), "OK") << "the run";
    answers.erase(answers.begin(), answers.begin() + 2);
    return answers;
  }

  fs::path workingFolder_ = fs::current_path();
  fs::path folder_ = fs::path(ZOLVAN_BINARY_DIR) / ("queue-counters-" + std::to_string(::getpid()));
};

std::string query(uint32_t counter, const char* attribute, uint32_t interval) {
  return "AttValue queueCounter " + std::to_string(counter) + " " + attribute + "(1," + std::to_string(interval) +
         ",All)\n";
}

double number(const std::string& answer) { return answer == "OK" ? 0.0 : std::stod(answer.substr(3)); }

// The junction for 120 s with queue results per 10 s. The fixed-time
// controller gives west and east (group 1, counters 1 and 3) green from 2 s
// to 25 s and red from about 28 s to 60 s; south and north (group 2,
// counters 2 and 4) are red from about 58 s to 90 s.
TEST_F(ExampleQueues, JunctionQueuesGrowAtRedAndDoNotDependOnTheThreadCount) {
  constexpr int32_t kPeriodS = 120;
  constexpr double kIntervalS = 10.0;
  constexpr uint32_t kIntervals = 12;
  constexpr uint32_t kCounters = 4;
  const char* attributes[] = {kQcQueueLength, kQcQueueLengthMax, kQcQueueStops};
  std::string script;
  for (uint32_t counter = 1; counter <= kCounters; ++counter)
    for (uint32_t interval = 1; interval <= kIntervals; ++interval)
      for (const char* attribute : attributes) script += query(counter, attribute, interval);
  const std::vector<std::string> one = run("junction", kPeriodS, 1, kIntervalS, script);
  ASSERT_EQ(one.size(), kCounters * kIntervals * 3);
  auto value = [&one](uint32_t counter, uint32_t interval, int attribute) {
    const std::string& answer = one[((counter - 1) * kIntervals + interval - 1) * 3 + attribute];
    EXPECT_EQ(answer.rfind("OK", 0), 0u) << answer;
    return number(answer);
  };
  for (uint32_t counter = 1; counter <= kCounters; ++counter)
    for (uint32_t interval = 1; interval <= kIntervals; ++interval) {
      SCOPED_TRACE("counter " + std::to_string(counter) + ", interval " + std::to_string(interval));
      EXPECT_LE(value(counter, interval, 0), value(counter, interval, 1)) << "the mean is at most the maximum";
    }

  struct Row {
    const char* why;
    uint32_t counter;
    uint32_t firstRedInterval;  // the first of three intervals wholly in red
  };
  const Row rows[] = {
      {"west, red from 28 s", 1, 4},
      {"east, red from 28 s", 3, 4},
      {"south, red from 58 s", 2, 7},
      {"north, red from 58 s", 4, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(value(row.counter, 1, 1), 0.0) << "nobody has reached the stop line in the first 10 s";
    const double early = value(row.counter, row.firstRedInterval, 1);
    const double late = value(row.counter, row.firstRedInterval + 2, 1);
    EXPECT_GT(early, 0.0);
    EXPECT_GT(late, early + 4.0) << "the queue grows by at least a vehicle while the light is red";
    EXPECT_GT(value(row.counter, row.firstRedInterval, 2) + value(row.counter, row.firstRedInterval + 1, 2) +
                  value(row.counter, row.firstRedInterval + 2, 2),
              0.0)
        << "vehicles stopped in the queue";
  }

  EXPECT_EQ(run("junction", kPeriodS, 4, kIntervalS, script), one) << "four threads give the same results";
}

// The corridor's counter stands at the lane drop, where lane 1 goes on over
// the connector and lane 2 ends. At the example's 1800 veh/h the merging
// vehicles find their gaps without stopping: no queue forms in either
// interval of its 600 s.
TEST_F(ExampleQueues, NoQueueFormsAtTheCorridorsLaneDrop) {
  std::string script;
  for (uint32_t interval = 1; interval <= 2; ++interval)
    for (const char* attribute : {kQcQueueLength, kQcQueueLengthMax, kQcQueueStops})
      script += query(1, attribute, interval);
  script += "AttValue queueCounter 1 QueueLength(1,Sum,All)\n"
            "AttValue queueCounter 2 QueueLength(1,1,All)\n"
            "AttValue queueCounter 1 QueueSpeed(1,1,All)\n";
  const std::vector<std::string> answers = run("corridor", 600, 1, 300.0, script);
  const std::vector<std::string> expected = {
      "OK 0", "OK 0", "OK 0", "OK 0", "OK 0", "OK 0", "OK 0",
      "ERROR The object with the specified identifier number doesn't exist.",
      "ERROR The specified attribute QueueSpeed is unknown.",
  };
  EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace zolvan::evaluation
