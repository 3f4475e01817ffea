#include "entry/automation.h"

#include "app/com_simulation_handler.h"
#include "app/dynamic_data_bundle.h"
#include "app/file_tasks.h"
#include "app/service_hooks.h"
#include "app/status_line.h"
#include "common/junction_copy.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/signal_heads.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "platform/netmodel/simulation.h"
#include "run/execution.h"
#include "run/run_control.h"
#include "run/simulation_events.h"
#include "run/test_run.h"
#include "simdata/signal_group_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/common/corridor_network.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <regex>
#include <set>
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

// A script handed to the session one line at a time: before the session
// reads line `i`, the check stored under `i` runs, so a test sees the files
// as a user's script sees them between two commands.
class PacedScript : public std::streambuf {
 public:
  PacedScript(std::vector<std::string> lines, std::map<std::size_t, std::function<void()>> checks)
      : lines_(std::move(lines)), checks_(std::move(checks)) {}

 protected:
  int_type underflow() override {
    if (next_ >= lines_.size()) return traits_type::eof();
    if (const auto check = checks_.find(next_); check != checks_.end()) check->second();
    current_ = lines_[next_++] + "\n";
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }

 private:
  std::vector<std::string> lines_;
  std::map<std::size_t, std::function<void()>> checks_;
  std::size_t next_ = 0;
  std::string current_;
};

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

  // After a run, SimulationSecond says how far the run got.
  const std::vector<std::string> expected = {"OK", "OK", "OK", "OK", "OK", "OK", "OK 0.3", "OK", "OK 3",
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

TEST(Automation, StoppingAReplayLeavesAPausedSimulationToItsOwnStop) {
  SessionScope scope;
  testing::TempFolder folder;
  const Session session = runScript("LoadNet " + writeSmallNetwork(folder) +
                                    "\nRunSingleStep\nStopAnimation\nSimulationSecond\nStop\nSimulationSecond\n");
  EXPECT_EQ(session.answers, (std::vector<std::string>{"OK", "OK", "OK", "OK 0.1", "OK", "OK 0.1"}));
  EXPECT_FALSE(run::IsSimulationRunning());
}

// What SimulationSecond answers outside a run: how far the last run or
// replay of this process got, 0 before any (a test before this one may have
// made one), with the digits the automation writes.
std::string lastRunSecondAnswer() {
  std::ostringstream text;
  text << "OK " << std::setprecision(std::numeric_limits<double>::max_digits10 - 2)
       << CCOMSimulationHandlerImpl().SimulationSecond();
  return text.str();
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
      {"a link's length along its points", "AttValue Link 2 length2D", "OK 100"},
      {"which follows from the points and cannot be set", "AttValue Link 2 length2D 10",
       "ERROR attribute \"length2D\": expected a value that can be set; it follows from the object's other data"},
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
      {"the clock outside a run: how far the last run or replay got", "SimulationSecond",
       lastRunSecondAnswer()},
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
  // The run ended in its fifth step: an error, and the clock stays where the
  // run got to.
  EXPECT_EQ(session.answers,
            (std::vector<std::string>{
                "OK", "ERROR The simulation run ended with an error at simulation second 0.5: no reason was given.",
                "OK 0.5"}));
  EXPECT_EQ(steps, kAbortAtStep);
  EXPECT_NE(session.exitCode, 0);
}

// The lines of a warnings file that name vehicle input 2 left unprocessed.
std::vector<std::string> unprocessedInputLines(const std::string& path) {
  std::vector<std::string> found;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.find("Vehicle input 2 could not be processed completely") != std::string::npos) found.push_back(line);
  return found;
}

// Every run closes its warnings file when it ends: a script reading "<net>.err"
// after RunContinuous answered finds the run's warnings (it used to find an
// empty file until the session ended). The next start adds its warnings to
// those of the runs before (it used to empty the file), and the runs of a
// multi-run share it alike: each line of a run that shares the file names
// the run.
TEST(Automation, EachRunLeavesItsWarningsInTheFileWhenItAnswers) {
  SessionScope scope;
  testing::TempFolder folder;
  // Far more vehicles than one lane takes in: the input is left unprocessed.
  constexpr double kFloodVolumeVehPerH = 20000.0;
  constexpr int32_t kPeriodS = 10;
  std::unique_ptr<CNetwork> net = zolvan::testing::LoadCorridorWithExactInput(kFloodVolumeVehPerH);
  net->GetSimulation().simPeriod = kPeriodS;
  net->GetSimulation().useMaxSimSpeed = true;
  net->Write(folder / "flood.inpx");
  const std::string err = folder / "flood.err";

  std::vector<std::string> afterFirst, afterSecond, afterMultiRun;
  PacedScript script({"LoadNet " + (folder / "flood.inpx"), "RunContinuous", "AttValue simulation 0 simPeriod 5",
                      "RunContinuous", "AttValue simulation 0 numRuns 2", "RunContinuous", "Exit"},
                     {{2, [&] { afterFirst = unprocessedInputLines(err); }},
                      {4, [&] { afterSecond = unprocessedInputLines(err); }},
                      {6, [&] { afterMultiRun = unprocessedInputLines(err); }}});
  std::istream in(&script);
  std::ostringstream out;
  RouteKernelWarningsToFile(true);  // as the program does at its start
  EXPECT_EQ(RunAutomation(in, out), 0) << out.str();
  RouteKernelWarningsToFile(false);

  ASSERT_EQ(afterFirst.size(), 1u) << "the first run's warnings are written when it answers";
  ASSERT_EQ(afterSecond.size(), 2u) << "the second start keeps the first run's warnings";
  EXPECT_EQ(afterSecond[0], afterFirst[0]);
  ASSERT_EQ(afterMultiRun.size(), 4u);
  EXPECT_EQ(afterMultiRun[0], afterFirst[0]);
  // The later runs name themselves: run 2 the second single run, 3 and 4
  // the multi-run's.
  const std::regex runLine("Run ([234]): Vehicle input 2 .*");
  std::vector<std::string> runs;
  for (std::size_t i = 1; i < afterMultiRun.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(afterMultiRun[i], match, runLine)) << afterMultiRun[i];
    runs.push_back(match[1]);
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(afterSecond[1], afterMultiRun[1]);
  EXPECT_NE(afterSecond[1].substr(7), afterFirst[0]) << "a shorter run leaves fewer vehicles unprocessed";
}

// A copy of examples/corridor in a temporary folder: link 1 (1500 m, two
// lanes) feeds link 2 (500 m, one lane), data-collection point 1 on link 2
// at 250 m, vehicle type 100 (car), driving behaviour 1 with a look-ahead
// distance of 250 m.
class CorridorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string corridor = std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx";
    std::filesystem::copy_file(corridor, folder_ / "corridor.inpx");
  }
  std::string load() const { return "LoadNet " + (folder_ / "corridor.inpx") + "\n"; }

  SessionScope scope_;
  testing::TempFolder folder_;
};

TEST_F(CorridorSession, AttValueRefusesWhatTheReaderRefusesWithItsText) {
  struct Row {
    const char* why;
    std::string object;
    std::string attribute;
    std::string value;
    std::string answer;
    std::string alsoSays = {};  // a further problem of the same answer
  };
  const Row bad[] = {
      {"a position beyond the end of its link", "dataCollectionPoint 1", "pos", "100000",
       "ERROR attribute \"pos\": expected a position on link 2 (length 500 m), got 1e+05"},
      {"a lane its link does not have", "dataCollectionPoint 1", "lane", "3",
       "ERROR attribute \"lane\": expected a lane of link 2 (1 to 1), got 3"},
      {"a link that puts the position off it", "dataCollectionPoint 1", "link", "10000",
       "ERROR attribute \"pos\": expected a position on link 10000"},
      {"a reference to a missing object", "dataCollectionPoint 1", "link", "77",
       "ERROR attribute \"link\": expected an existing link, got 77"},
      {"a value below the attribute's limit", "Link 1", "lnChgDist", "-5", "ERROR attribute \"lnChgDist\": expected "},
      {"a value that is no number", "Simulation 0", "simPeriod", "long", "ERROR attribute \"simPeriod\": expected "},
      {"a change that breaks an object referring to it", "Link 1", "isConn", "true",
       "ERROR attribute \"fromLink\": expected a connector needs this link",
       "attribute \"vehicleInput 1 link\": expected a link, not a connector, got 1"},
  };
  const Row good[] = {
      {"a position on the link", "dataCollectionPoint 1", "pos", "499", "OK"},
      {"the same point on link 1", "dataCollectionPoint 1", "link", "1", "OK"},
      {"and its second lane", "dataCollectionPoint 1", "lane", "2", "OK"},
  };
  ASSERT_EQ(runScript(load()).answers, (std::vector<std::string>{"OK"}));
  CNetwork& network = *GetGlobalNetwork();
  for (const Row& r : bad) {
    SCOPED_TRACE(r.why);
    const std::string before = runScript("AttValue " + r.object + " " + r.attribute + "\n").answers.at(0);
    const Session session = runScript("AttValue " + r.object + " " + r.attribute + " " + r.value + "\n");
    ASSERT_EQ(session.answers.size(), 1u);
    EXPECT_EQ(session.answers[0].rfind(r.answer, 0), 0u) << session.answers[0];
    EXPECT_NE(session.answers[0].find(r.alsoSays), std::string::npos) << session.answers[0];
    EXPECT_EQ(runScript("AttValue " + r.object + " " + r.attribute + "\n").answers.at(0), before);
    EXPECT_FALSE(network.IsChanged()) << "a refused change leaves no undo step";
  }
  for (const Row& r : good) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(runScript("AttValue " + r.object + " " + r.attribute + " " + r.value + "\n").answers,
              std::vector<std::string>{r.answer});
    EXPECT_EQ(runScript("AttValue " + r.object + " " + r.attribute + "\n").answers,
              std::vector<std::string>{"OK " + r.value});
  }
  // What the changes made is a network the reader takes back.
  const std::string saved = folder_ / "saved.inpx";
  ASSERT_EQ(runScript("SaveNetAs " + saved + "\n").answers, std::vector<std::string>{"OK"});
  CNetwork readBack;
  EXPECT_NO_THROW(readBack.Read(saved));
}

TEST_F(CorridorSession, TheReaderRefusesARefusedValueWithTheSameText) {
  ASSERT_EQ(runScript(load()).answers, (std::vector<std::string>{"OK"}));
  const std::string answer = runScript("AttValue dataCollectionPoint 1 pos 100000\n").answers.at(0);
  // The same value written into the file by hand.
  std::string text = testing::ReadFile(folder_ / "corridor.inpx");
  const std::string point = "link=\"2\" lane=\"1\" pos=\"250\"";
  ASSERT_NE(text.find(point), std::string::npos);
  text.replace(text.find(point), point.size(), "link=\"2\" lane=\"1\" pos=\"100000\"");
  const std::string edited = folder_ / "edited.inpx";
  std::ofstream(edited) << text;
  CNetwork network;
  try {
    network.Read(edited);
    FAIL() << "the reader took the edited file";
  } catch (const NetworkFileErrors& e) {
    ASSERT_EQ(e.GetErrors().size(), 1u);
    const NetworkFileError& error = e.GetErrors()[0];
    EXPECT_EQ(answer, "ERROR attribute \"" + error.GetAttribute() + "\": expected " + error.GetExpectation());
  }
}

TEST_F(CorridorSession, AddVehicleAtLinkCoordinatePlacesAVehicleOnTheLane) {
  // The vehicles the client controls, seen at the start of each later step.
  std::vector<std::pair<int32_t, double>> seen;  // number, position (m)
  const CLane* lane = nullptr;
  double desiredSpeed = 0.0;
  kernel::SetTimeStepTraceHook([&](kernel::TimeStepSubStep s) {
    if (s != kernel::TimeStepSubStep::StepBegins) return;
    for (const CLink& link : GetGlobalNetwork()->GetLinkManager())
      for (const auto& l : link.GetLanes()) {
        const auto* data = l->GetSimDataAs<simdata::CLaneSimData>();
        if (!data) continue;
        for (const kernel::TFahrzeug* e = data->head()->next; !e->isSentinel(); e = e->next)
          if (e->isVehicle() && e->simVehicle->externalControl == 3) {
            seen.emplace_back(e->number, e->position);
            lane = l.get();
            desiredSpeed = e->simVehicle->desiredSpeed;
          }
      }
  });
  const Session session = runScript(load() +
                                    "AttValue Simulation 0 useMaxSimSpeed true\n"
                                    "RunSingleStep\n"
                                    "AddVehicleAtLinkCoordinate 100 54 1 2 700\n"
                                    "RunSingleStep\n");
  kernel::SetTimeStepTraceHook({});
  ASSERT_EQ(session.answers.size(), 5u);
  ASSERT_EQ(session.answers[3].rfind("OK ", 0), 0u) << session.answers[3];
  ASSERT_EQ(seen.size(), 1u) << "one vehicle under the client's control, seen at the next step";
  EXPECT_EQ(std::to_string(seen[0].first), session.answers[3].substr(3));
  EXPECT_EQ(lane, GetGlobalNetwork()->GetLinkManager().Get(1).GetLane(2));
  EXPECT_DOUBLE_EQ(seen[0].second, 700.0);
  EXPECT_DOUBLE_EQ(desiredSpeed, 54.0 / 3.6) << "km/h at the command, m/s inside";
}

TEST_F(CorridorSession, ARunShowsItsStatusLineAndEndsItBeforeTheAnswer) {
  std::ostringstream status;
  HeadlessStatusLine line(status, true, StatusLineClockMs);
  SetHeadlessStatusLine(&line);
  const Session session = runScript(load() + "AttValue Simulation 0 useMaxSimSpeed true\nRunSingleStep\n");
  SetHeadlessStatusLine(nullptr);
  line.Finish();  // as the program does at its end
  EXPECT_EQ(session.answers, (std::vector<std::string>{"OK", "OK", "OK"}));
  EXPECT_EQ(status.str().rfind("\rSimulation second 0.1, speed ", 0), 0u) << status.str();
  EXPECT_EQ(status.str().back(), '\n') << "the session ended the line";
}

TEST_F(CorridorSession, ARunShorterThanASecondShowsItsSpeedAtItsEnd) {
  // At maximum speed the corridor's 600 s take a fraction of a second of
  // wall time, less than one measurement period of the speed factor. Under
  // the sanitizers the session sets a period of 120 s, which they run in
  // about the time the build without them runs the 600 s.
  constexpr int kWholePeriodS = 600;
  constexpr int kSanitizedPeriodS = 120;
  constexpr int kRunS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kWholePeriodS;
  const std::string period =
      zolvan::testing::kSanitizedBuild ? "AttValue Simulation 0 simPeriod " + std::to_string(kRunS) + "\n" : "";
  std::ostringstream status;
  HeadlessStatusLine line(status, false, StatusLineClockMs);
  SetHeadlessStatusLine(&line);
  run::RunControlHooks hooks;  // as the program installs them: run control refreshes the line
  hooks.statusLineUpdate = [] { statusln_update(); };
  const run::RunControlHooks previous = run::SetRunControlHooks(hooks);
  const Session session =
      runScript(load() + "AttValue Simulation 0 useMaxSimSpeed true\n" + period + "RunContinuous\n");
  run::SetRunControlHooks(previous);
  SetHeadlessStatusLine(nullptr);
  line.Finish();
  EXPECT_EQ(session.answers, std::vector<std::string>(period.empty() ? 3 : 4, "OK"));
  const std::string text = status.str();
  const std::string end = "Simulation second " + std::to_string(kRunS) + ".0, speed ";
  const std::size_t last = text.rfind(end);
  ASSERT_NE(last, std::string::npos) << text;
  const std::string speed = text.substr(last + end.size());
  EXPECT_EQ(text.find("speed 0.00x"), std::string::npos) << "measured against the run's own start: " << text;
  EXPECT_NE(speed.rfind("-,", 0), 0u) << "the end of the run is measured: " << text;
}

TEST_F(CorridorSession, VehicleCommandsThatCannotAddAVehicleSayWhy) {
  struct Row {
    const char* why;
    std::string command;
    std::string answer;
  };
  const Row rows[] = {
      {"an unknown vehicle type", "AddVehicleAtLinkCoordinate 7 50 1 1 10", "ERROR The vehicle type 7 does not exist."},
      {"a lane the link lacks", "AddVehicleAtLinkCoordinate 100 50 2 2 10", "ERROR Link 2 has no lane 2 (lanes 1 to 1)."},
      {"a coordinate beyond the link", "AddVehicleAtLinkCoordinate 100 50 2 1 501",
       "ERROR The coordinate 501 is not on link 2 (0 to 500 m)."},
      {"no desired speed", "AddVehicleAtLinkCoordinate 100 0 2 1 10", "ERROR The desired speed must be a positive"},
      {"no zones", "AddVehicleInZone 100 1", "ERROR The zone 1 does not exist."},
      {"no parking lots", "AddVehicleInParkingLot 100 1", "ERROR The parking lot 1 does not exist."},
      {"a line the network lacks", "AddVehicleToPTLine 100 1", "ERROR The public-transport line 1 does not exist."},
  };
  {
    SCOPED_TRACE("outside a run");
    const Session session = runScript(load() + "AddVehicleAtLinkCoordinate 100 50 1 1 10\n");
    ASSERT_EQ(session.answers.size(), 2u);
    EXPECT_EQ(session.answers[1].rfind("ERROR A vehicle can only be added while a simulation runs", 0), 0u)
        << session.answers[1];
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Session session =
        runScript(load() + "AttValue Simulation 0 useMaxSimSpeed true\nRunSingleStep\n" + r.command + "\n");
    ASSERT_EQ(session.answers.size(), 4u);
    EXPECT_EQ(session.answers[2], "OK") << "a run is going on";
    EXPECT_EQ(session.answers[3].rfind(r.answer, 0), 0u) << session.answers[3];
    EXPECT_EQ(session.exitCode, 1);
  }
}

// A run that ends in an error answers ERROR with the reason and the second
// it got to; a start the program refuses says why. Either fails the session.
TEST(Automation, RunsEndingInAnErrorAnswerWhy) {
  SessionScope scope;
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("automation-run-error");
  {
    std::ofstream supply(folder / "dies.txt");
    supply << "die-at 5\n";
  }
  const std::string program = std::string(ZOLVAN_BINARY_DIR) + "/modules/zolvan_test_controller_program.exe";
  const Session dying = runScript("LoadNet " + (folder / "junction.inpx").string() +
                                  "\n"
                                  // A controller program of its own, without a dialog library.
                                  "AttValue signalController 1 type vsPlus\n"
                                  "AttValue signalController 1 programFile \"" + program + "\"\n"
                                  "AttValue signalController 1 supplyFile1 dies.txt\n"
                                  "AttValue simulation 0 simPeriod 20\n"
                                  "AttValue simulation 0 useMaxSimSpeed true\n"
                                  "RunContinuous\n"
                                  "SimulationSecond\n");
  ASSERT_EQ(dying.answers.size(), 8u);
  EXPECT_EQ(dying.answers[6].rfind("ERROR The simulation run ended with an error at simulation second 5: ", 0), 0u)
      << dying.answers[6];
  EXPECT_NE(dying.answers[6].find("control program of signal controller"), std::string::npos) << dying.answers[6];
  EXPECT_EQ(dying.answers[7], "OK 5");
  EXPECT_EQ(dying.exitCode, 1);

  const Session refused = runScript("LoadNet " + (folder / "junction.inpx").string() +
                                    "\n"
                                    "AttValue signalController 1 programFile no_such_library.so\n"
                                    "RunContinuous\n");
  std::filesystem::remove_all(folder);
  ASSERT_EQ(refused.answers.size(), 3u);
  EXPECT_EQ(refused.answers[2].rfind("ERROR The simulation could not be initialized. ", 0), 0u) << refused.answers[2];
  EXPECT_NE(refused.answers[2].find("no_such_library.so"), std::string::npos) << refused.answers[2];
  EXPECT_EQ(refused.exitCode, 1);
}

// examples/junction: controller 1 switches group 1 (heads 1 and 3) and
// group 2 (heads 2 and 4). After each step the test sets group 1 to green
// and group 2 to red through their records and updates the heads, as
// signal control does.
TEST(Automation, AttValueAnswersSignalStatesDuringARun) {
  SessionScope scope;
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  // A copy beside the build's modules folder, where the example's controller
  // library names lead.
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("automation-junction");
  kernel::SetTimeStepTraceHook([](kernel::TimeStepSubStep s) {
    if (s != kernel::TimeStepSubStep::StepEnds) return;
    const CSignalController& controller = GetGlobalNetwork()->GetManager<CSignalController>().Get(1);
    simdata::SetSignalGroupState(*controller.GetSignalGroup(1)->GetSimDataAs<simdata::CSignalGroupSimData>(),
                                 kernel::kSignalStateGreen);
    simdata::SetSignalGroupState(*controller.GetSignalGroup(2)->GetSimDataAs<simdata::CSignalGroupSimData>(),
                                 kernel::kSignalStateRed);
    kernel::TaskSpecificData task;
    kernel::SchalteAlleSignalgeber(task);
  });
  const Session session = runScript("LoadNet " + (folder / "junction.inpx").string() +
                                    "\n"
                                    "AttValue signalGroup 1-1 state\n"
                                    "RunSingleStep\n"
                                    "AttValue signalGroup 1-1 state\n"
                                    "AttValue SignalGroup 1-2 state\n"
                                    "AttValue signalHead 1 state\n"
                                    "AttValue signalHead 2 state\n"
                                    "AttValue signalHead 1 name\n"
                                    "AttValue signalGroup 1-9 state\n"
                                    "AttValue signalGroup 1 state\n"
                                    "AttValue signalGroup 1-1 state Red\n"
                                    "Stop\n"
                                    "AttValue signalHead 1 state\n");
  kernel::SetTimeStepTraceHook({});
  std::filesystem::remove_all(folder);
  const std::vector<std::string> expected = {
      "OK",
      "ERROR The signal state is only available while a simulation runs.",
      "OK",
      "OK Green",
      "OK Red",
      "OK Green",
      "OK Red",
      "OK West",
      "ERROR The object with the specified identifier number doesn't exist.",
      "ERROR A signal group's key is its controller and group number, like 1-2; got \"1\".",
      "ERROR The attribute state of signalGroup can only be read.",
      "OK",
      "ERROR The signal state is only available while a simulation runs.",
  };
  EXPECT_EQ(session.answers, expected);
}

// The test bench through the automation commands: a recorded test run of
// the junction becomes its macro file, which replays; faulty input is
// refused with an error that says why, and no run.
TEST(Automation, TestBenchCommands) {
  SessionScope scope;
  // The program registers it at start-up; it gives every network its display data.
  RegisterDynamicDataListener();
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("automation-testbench");
  std::ofstream(folder / "bad.m_i") << "KOMMENTAR \"\"\nLSA 9 DETEKTOR 1 UMLAUF 1 ZEIT 1 EINZELN\nDAUER 5\n";
  std::ofstream(folder / "broken.m_i") << "KOMMENTAR \"\"\nLSA 1 DETEKTOR UMLAUF 1 ZEIT 1 EINZELN\nDAUER 5\n";
  const Session session = runScript("LoadNet " + (folder / "junction.inpx").string() +
                                    "\n"
                                    "AttValue simulation 0 simPeriod 30\n"
                                    "AttValue simulation 0 useMaxSimSpeed true\n"
                                    "SetMacroRecording true\n"
                                    "RunTestRunSingleStep\n"
                                    "SetMacroRecording false\n"
                                    "RunTestRun\n"
                                    "SignalTimes 1 0\n"
                                    "SignalTimes 1 30\n"
                                    "SignalTimes 7 0\n"
                                    "SetMacroRecording false\n"
                                    "RunMacro junction.m_i 20\n"
                                    "RunMacro bad.m_i\n"
                                    "RunMacro broken.m_i\n"
                                    "RunMacro missing.m_i\n"
                                    "RunMacro junction.m_i 31\n"
                                    "StopTestRun\n");
  const bool recorded = std::filesystem::exists(folder / "junction.m_i");
  std::filesystem::remove_all(folder);
  zolvan::signalcontrol::set_macro_recording(false);
  const std::vector<std::string> expected = {
      "OK",
      "OK",
      "OK",
      "OK",
      "OK",
      "ERROR The macro recording cannot be switched while a test run exists.",
      "OK",
      "OK cycle=30 group1=1 group2=2 det1=1 det2=1 det3=1 det4=1",
      "ERROR The history of signal controller 1 holds 30 steps; the step must lie from 0 to one less.",
      "ERROR No signal controller 7.",
      "OK",
      "OK",
      // Why, as the macro reader and the file system say.
      "ERROR The macro could not be run. Semantic error 14 in line 2, column 7: no such signal controller.",
      "ERROR The macro could not be run. Syntax error 1 in line 2, column 16: whole number expected.",
      "ERROR The macro could not be run. Syntax error 0 in line 1, column 1: the file \"missing.m_i\" cannot be "
      "read (No such file or directory).",
      "ERROR The end time must lie between 1 and the simulation period 30.",
      "OK",
  };
  EXPECT_EQ(session.answers, expected);
  EXPECT_TRUE(recorded);
}

// A test run makes no run record, yet writes its protocols under a run
// number: the next run used to take the same number and write over them.
// Two test runs and a simulation run now leave three protocols, each with
// its own kind of run.
TEST(Automation, TestRunsAndSimulationRunsKeepEachTheirProtocol) {
  SessionScope scope;
  RegisterDynamicDataListener();
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("automation-protocols");
  const Session session = runScript("LoadNet " + (folder / "junction.inpx").string() +
                                    "\n"
                                    "AttValue simulation 0 simPeriod 5\n"
                                    "AttValue simulation 0 useMaxSimSpeed true\n"
                                    "AttValue evaluation 0 scDetRecordActive true\n"
                                    "AttValue evaluation 0 scDetRecordWriteFile true\n"
                                    "AttValue signalController 1 scDetRecordFile junction.ldp\n"
                                    "RunTestRun\n"
                                    "StopTestRun\n"
                                    "RunTestRun\n"
                                    "StopTestRun\n"
                                    "RunContinuous\n");
  std::vector<std::string> heads;
  for (const char* name : {"junction_001.ldp", "junction_002.ldp", "junction_003.ldp"}) {
    std::ifstream in(folder / name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    heads.push_back(text.find("Test run") != std::string::npos         ? "test"
                    : text.find("Simulation run") != std::string::npos ? "simulation"
                                                                       : "missing");
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(session.answers, std::vector<std::string>(11, "OK"));
  EXPECT_EQ(heads, (std::vector<std::string>{"test", "test", "simulation"}));
}

// A test run, paused or not, and an animation replay hold the network's
// run-time records: a simulation started beside them used to tear those down
// under them (a double free, a freed file name in an error). It is refused
// with the reason, the other run goes on as if nothing had been asked, and
// once it is stopped the simulation starts.
TEST(Automation, ASimulationDoesNotStartWhileATestRunOrAReplayHoldsTheNetwork) {
  SessionScope scope;
  RegisterDynamicDataListener();
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("automation-run-refused");
  const std::string testRun = "ERROR The simulation could not be initialized. A simulation cannot start while a "
                              "test run is active; stop the test run first.";
  const std::string replay = "ERROR The simulation could not be initialized. A simulation cannot start while an "
                             "animation replay is active; stop the replay first.";
  struct Step {
    const char* command;
    std::string answer;
  };
  const std::vector<Step> steps = {
      {"AttValue simulation 0 simPeriod 30", "OK"},
      {"AttValue simulation 0 useMaxSimSpeed true", "OK"},
      {"SetMacroRecording true", "OK"},
      {"RunTestRun", "OK"},
      {"SetMacroRecording false", "OK"},
      // A paused test run.
      {"RunTestRunSingleStep", "OK"},
      {"RunSingleStep", testRun},
      {"RunContinuous", testRun},
      // Still paused: each step command steps (0.1 s), none is taken for a
      // change of mode, so the first whole second is reached and recorded.
      {"RunTestRunSingleStep", "OK"}, {"RunTestRunSingleStep", "OK"}, {"RunTestRunSingleStep", "OK"},
      {"RunTestRunSingleStep", "OK"}, {"RunTestRunSingleStep", "OK"}, {"RunTestRunSingleStep", "OK"},
      {"RunTestRunSingleStep", "OK"}, {"RunTestRunSingleStep", "OK"}, {"RunTestRunSingleStep", "OK"},
      {"SignalTimes 1 0", "OK cycle=1 group1=1 group2=1 det1=1 det2=1 det3=1 det4=1"},
      {"RunTestRun", "OK"},
      // The test run's records survived: it stepped on to the end.
      {"SignalTimes 1 0", "OK cycle=30 group1=1 group2=2 det1=1 det2=1 det3=1 det4=1"},
      // A paused macro replay.
      {"RunMacro junction.m_i 10 single", "OK"},
      {"RunContinuous", testRun},
      {"RunSingleStep", testRun},
      {"RunTestRun", "OK"},
      {"RunTestRunSingleStep", "OK"},
      {"StopTestRun", "OK"},
      {"SetANIRecording true", "OK"},
      {"RunContinuous", "OK"},
      {"SetANIRecording false", "OK"},
      // A paused animation replay.
      {"LoadAnimation junction.ani", "OK"},
      {"RunSingleStepForward", "OK"},
      {"RunSingleStep", replay},
      {"RunContinuous", replay},
      {"StopAnimation", "OK"},
      {"RunSingleStep", "OK"},
      {"SimulationSecond", "OK 0.1"},
      {"Stop", "OK"},
  };
  std::string script = "LoadNet " + (folder / "junction.inpx").string() + "\n";
  std::vector<std::string> expected = {"OK"};
  for (const Step& step : steps) {
    script += std::string(step.command) + "\n";
    expected.push_back(step.answer);
  }
  const Session session = runScript(script);
  std::filesystem::remove_all(folder);
  zolvan::signalcontrol::set_macro_recording(false);
  ASSERT_EQ(session.answers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(session.answers[i], expected[i]) << (i == 0 ? "LoadNet" : steps[i - 1].command) << " (line " << i + 1
                                               << ")";
}

// A signal program that calls a detector its controller does not have would
// never show the called green (a push-button group calling detector 99 of a
// controller with detector 1 only waited for ever): it is refused at the
// start with the file, the line and the reason, as a call that is no number
// is. The junction's controller has detectors 1 to 4.
TEST(Automation, ASignalProgramCallingADetectorTheControllerLacksIsRefused) {
  SessionScope scope;
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("automation-call");
  std::stringstream shipped;
  shipped << std::ifstream(folder / "junction.sig").rdbuf();
  const std::string program = shipped.str();
  const std::string group2 = "group 2 green 30 55 amber 3 redamber 1 mingreen 5 minred 0";
  const std::size_t line = program.find(group2);
  ASSERT_NE(line, std::string::npos) << "the shipped program's second group";
  struct Row {
    const char* why;
    const char* call;
    std::string answer;
  };
  const Row rows[] = {
      {"a detector the controller has", " call 4", "OK"},
      {"a detector the controller does not have", " call 9",
       "ERROR The simulation could not be initialized. Runtime error: The signal controller library " +
           (std::filesystem::path(ZOLVAN_BINARY_DIR) / "modules/libzolvan_fixed_time_controller.so").string() +
           " could not read the supply files: " + (folder / "junction.sig").string() +
           ", line 7: call 9: signal controller 1 has no detector 9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string text = program;
    text.insert(line + group2.size(), r.call);
    std::ofstream(folder / "junction.sig") << text;
    const Session session =
        runScript("LoadNet " + (folder / "junction.inpx").string() + "\nRunSingleStep\nStop\n");
    EXPECT_EQ(session.answers, (std::vector<std::string>{"OK", r.answer, "OK"}));
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zolvan::app
