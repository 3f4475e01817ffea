#include "app/automation.h"

#include "app/file_tasks.h"
#include "kernel/records/reserve.h"
#include "kernel/records/vehicle_lifetime.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "run/execution.h"
#include "run/simulati.h"
#include "run/simulation_events.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

// Keeps the process state a session changes (global network, layout,
// working folder) and restores it.
class SessionScope {
 public:
  SessionScope() : folder_(std::filesystem::current_path()), previous_(SetGlobalNetwork(nullptr)) {
    zolvan::testing::ResetRunState();
  }
  ~SessionScope() {
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    SetGlobalLayout(nullptr);
    std::filesystem::current_path(folder_);
    zolvan::testing::ResetRunState();
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<CNetwork> previous_;
};

// A small network file: two 100 m one-lane links, 10 steps per s, a period
// of 2 s, seed 42.
std::string writeSmallNetwork(const testing::TempFolder& folder) {
  CNetwork net;
  zolvan::testing::SetShortRun(net.GetSimulation());
  zolvan::testing::AddStraightLink(net, 1, 0.0);
  zolvan::testing::AddStraightLink(net, 2, 200.0);
  const std::string path = folder / "small.inpx";
  net.Write(path);
  return path;
}

struct Session {
  std::vector<std::string> answers;
  int exitCode = 0;
};

Session runScript(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  Session session;
  session.exitCode = RunAutomation(in, out);
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) session.answers.push_back(line);
  return session;
}

// Seeds in force when each run started.
class SeedLog : public CEventListener<run::SimulationRunEvent> {
 public:
  SeedLog() { run::SimulationRunEvents::Source().RegisterHandler(this); }
  ~SeedLog() override { Detach(&run::SimulationRunEvents::Source()); }
  void HandleEvent(const run::SimulationRunEvent& e) override {
    if (e.kind == run::SimulationRunEventKind::Started) seeds.push_back(e.network->GetSimulation().randSeed);
  }
  std::vector<int32_t> seeds;
};

TEST(Automation, DrivesTheCorridorThroughStepsRunsAndSave) {
  const std::string corridor = std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx";
  if (!std::filesystem::exists(corridor)) GTEST_SKIP() << "examples/corridor is not there yet";
  SessionScope scope;
  testing::TempFolder folder;
  // Work on a copy: loading makes the file's folder the working folder.
  std::filesystem::copy_file(corridor, folder / "corridor.inpx");
  const std::string saved = folder / "saved.inpx";
  SeedLog seeds;
  int steps = 0;
  kernel::SetTimeStepTraceHook([&](kernel::TimeStepSubStep s) { steps += s == kernel::TimeStepSubStep::StepBegins; });

  const Session session = runScript("LoadNet " + (folder / "corridor.inpx") +
                                    "\n"
                                    "AttValue Simulation 1 useMaxSimSpeed true\n"
                                    "AttValue Simulation 1 simPeriod 3\n"
                                    "RunSingleStep\nRunSingleStep\nRunSingleStep\n"
                                    "SimulationSecond\n"
                                    "RunContinuous\n"
                                    "SimulationSecond\n"
                                    "AttValue Simulation 1 numRuns 3\n"
                                    "AttValue Simulation 1 randSeedIncr 7\n"
                                    "RunContinuous\n"
                                    "AttValue Simulation 1 randSeed\n"
                                    "SaveNetAs \"" + saved + "\"\n"
                                    "Exit\n"
                                    "SimulationSecond\n");
  kernel::SetTimeStepTraceHook({});

  const std::vector<std::string> expected = {"OK", "OK", "OK", "OK", "OK", "OK", "OK 0.3", "OK", "OK 0",
                                             "OK", "OK", "OK", "OK 42", "OK", "OK"};
  EXPECT_EQ(session.answers, expected);
  EXPECT_EQ(session.exitCode, 0);
  // Three single steps, the rest of the first run, three whole runs.
  EXPECT_EQ(steps, 30 + 3 * 30);
  EXPECT_EQ(seeds.seeds, (std::vector<int32_t>{42, 42, 49, 56}));

  CNetwork readBack;
  readBack.Read(saved);
  std::string difference;
  EXPECT_TRUE(NetworksEqual(*GetGlobalNetwork(), readBack, &difference)) << difference;
  EXPECT_EQ(readBack.GetSimulation().simPeriod, 3);
}

TEST(Automation, EachCommandAnswersOneLine) {
  struct Row {
    const char* why;
    std::string command;
    std::string answer;
  };
  SessionScope scope;
  testing::TempFolder folder;
  const std::string net = writeSmallNetwork(folder);
  const std::string latin1Net = folder / "stra\xDF" "e.inpx";  // a name that is not UTF-8
  std::filesystem::copy_file(net, latin1Net);
  const Row rows[] = {
      {"a missing network file", "LoadNet " + (folder / "missing.inpx"), "ERROR The file does not exist."},
      {"a missing folder", "LoadNet /no/such/folder/net.inpx", "ERROR The directory does not exist."},
      {"an empty name", "LoadNet \"\"", "ERROR The network filename is empty."},
      {"a file name that is not UTF-8 opens", "LoadNet " + latin1Net, "OK"},
      {"loading works", "LoadNet " + net, "OK"},
      {"a link attribute", "AttValue Link 2 vehRecActive", "OK true"},
      {"set through an undoable change", "AttValue link 2 name north", "OK"},
      {"read back", "AttValue CLink 2 name", "OK north"},
      {"an unknown attribute", "AttValue Link 2 colour", "ERROR The specified attribute colour is unknown."},
      {"an unknown object", "AttValue Link 9 name",
       "ERROR The object with the specified identifier number doesn't exist."},
      {"a bad value", "AttValue Simulation 1 simRes many", "ERROR"},
      {"an unknown command", "Fly", "ERROR Unknown command \"Fly\"."},
      {"missing arguments", "SaveNetAs", "ERROR Usage: SaveNetAs PATH"},
      {"a missing layout", "LoadLayout " + (folder / "none.layx"), "ERROR The layout file does not exist."},
      {"a layout in a missing folder", "SaveLayout /no/such/folder/a.layx", "ERROR The layout path does not exist."},
      {"the layout beside the network", "SaveLayout " + (folder / "small.layx"), "OK"},
      {"and read again", "LoadLayout " + (folder / "small.layx"), "OK"},
      {"no animation to replay backward", "RunContinuousBackward",
       "ERROR Animation must be running. Use RunContinuousForward or RunSingleStepForward first."},
      {"the clock outside a run", "SimulationSecond", "OK 0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Session session = runScript(r.command + "\n");
    ASSERT_EQ(session.answers.size(), 1u);
    EXPECT_EQ(session.answers[0].rfind(r.answer, 0), 0u) << session.answers[0];
    EXPECT_EQ(session.exitCode, r.answer.rfind("ERROR", 0) == 0 ? 1 : 0);
  }
}

TEST(Automation, EndOfInputEndsAPausedRunLikeExit) {
  SessionScope scope;
  testing::TempFolder folder;
  const Session session = runScript("LoadNet " + writeSmallNetwork(folder) + "\nRunSingleStep\nSimulationSecond");
  EXPECT_EQ(session.answers, (std::vector<std::string>{"OK", "OK", "OK 0.1"}));
  EXPECT_EQ(session.exitCode, 0);
  EXPECT_FALSE(run::IsSimulationRunning());
}

TEST(Automation, AnAbortedRunMakesTheSessionFail) {
  SessionScope scope;
  testing::TempFolder folder;
  constexpr int kAbortAtStep = 5;
  int steps = 0;
  kernel::SetTimeStepTraceHook([&](kernel::TimeStepSubStep s) {
    if (s == kernel::TimeStepSubStep::StepBegins && ++steps == kAbortAtStep) run::SetAbortFlag(run::kAbortRun);
  });
  const Session session = runScript("LoadNet " + writeSmallNetwork(folder) + "\nRunContinuous\nSimulationSecond\n");
  kernel::SetTimeStepTraceHook({});
  EXPECT_EQ(session.answers, (std::vector<std::string>{"OK", "OK", "OK 0"}));
  EXPECT_EQ(steps, kAbortAtStep);
  EXPECT_NE(session.exitCode, 0);
}

}  // namespace
}  // namespace zolvan::app
