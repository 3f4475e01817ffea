// The corridor example run for 600 simulated seconds with both arrival
// processes: a stochastic input (the example's) and an exact one added here,
// a static route over the lane drop, and the insertion protocol switched on.
// Besides what insertion, routing and the desired-speed decision own, the
// lane drop is checked: vehicles inserted on lane 2 merge onto lane 1 before
// the connector and reach link 2.

#include "entry/automation.h"
#include "app/file_tasks.h"
#include "demand/insertion_protocol.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_input_sim_data.h"
#include "simdata/vehicle_input_sim_data_handler.h"
#include "tests/common/corridor_network.h"
#include "tests/common/global_run.h"
#include "tests/common/german_texts.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

constexpr double kPeriodS = 600.0;
constexpr double kExactVolume = 360.0;   // veh/h: 60 vehicles in 600 s
constexpr double kDecisionPosition = 1000.0;  // m on link 1
constexpr double kKmhPerMps = 3.6;
constexpr double kSlowestAfterDecisionKmh = 75.0;
constexpr double kFastestAfterDecisionKmh = 85.0;
constexpr double kTolerance = 1e-6;

struct RunResult {
  std::vector<std::string> lines;   // protocol
  std::size_t seenOnLink2 = 0;      // vehicles that took the lane drop
  std::set<int32_t> onLink2;        // their numbers
  bool speedsAfterDecisionOk = true;
  bool anyBeyondDecision = false;
  int32_t liveAtEnd = 0;
};

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult runCorridor(int32_t seed, const std::filesystem::path& outputDir, double periodS = kPeriodS) {
  std::unique_ptr<CNetwork> owned = zolvan::testing::LoadCorridorWithExactInput(kExactVolume);
  CNetwork& net = *owned;
  net.GetSimulation().randSeed = seed;
  net.GetSimulation().simPeriod = static_cast<int32_t>(periodS);
  net.GetEvaluation().vehInputProtocol = true;
  net.GetEvaluation().outputDir = outputDir.string();
  CLink* link1 = net.GetLinkManager().GetNoThrow(1);
  CLink* link2 = net.GetLinkManager().GetNoThrow(2);

  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  RunResult result;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  std::set<int32_t> onLink2;
  while (run::SimulationSecond() < periodS - kTolerance) {
    kernel::SimulationTimeStep();
    for (const auto& lane : link1->GetLanes())
      for (auto* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle() || e->position <= kDecisionPosition + 1.0) continue;
        result.anyBeyondDecision = true;
        const double kmh = e->simVehicle->desiredSpeed * kKmhPerMps;
        if (kmh < kSlowestAfterDecisionKmh - kTolerance || kmh > kFastestAfterDecisionKmh + kTolerance)
          result.speedsAfterDecisionOk = false;
      }
    for (auto* e = link2->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel();
         e = e->next)
      if (e->isVehicle()) onLink2.insert(e->number);
  }
  result.seenOnLink2 = onLink2.size();
  result.onLink2 = onLink2;
  result.liveAtEnd = kernel::LiveVehicleCount();
  const std::filesystem::path protocolPath = VehicleInputProtocolPath();
  run::CleanUpSimulationData();
  result.lines = readLines(protocolPath);
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return result;
}

// The protocol from its column line on (the header carries the date).
std::vector<std::string> body(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("    Zeit;", 0) == 0) return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
  return {};
}

class CorridorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests of this suite at the same
    // time, and several write a network file of the same name.
    dir = std::filesystem::path(ZOLVAN_BINARY_DIR) / "corridor_run_test" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
  }
  std::filesystem::path dir;
};

TEST_F(CorridorRun, VehiclesEnterTakeTheDecisionAndLeave) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // Three whole runs: under the sanitizers each lasts the first third of the
  // ten minutes, in which vehicles already enter, pass the decision, merge
  // and leave; the counts are scaled to it. The build without sanitizers
  // runs the ten minutes.
  constexpr double kSanitizedPeriodS = 200.0;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  const double share = period / kPeriodS;
  const RunResult first = runCorridor(42, dir, period);
  ASSERT_GE(first.lines.size(), 3u);
  EXPECT_EQ(first.lines[1], "Protokoll der eingesetzten Fahrzeuge");
  const std::vector<std::string> rows = body(first.lines);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "    Zeit;   Strecke;Lane;      FzNr;   FzTypNr;     Linie;VWunsch;");
  const std::size_t inserted = rows.size() - 1;
  // 60 exact arrivals plus about 300 from the stochastic 1800 veh/h (in ten
  // minutes).
  EXPECT_GE(static_cast<double>(inserted), 300.0 * share);
  EXPECT_LE(static_cast<double>(inserted), 420.0 * share);
  EXPECT_TRUE(first.anyBeyondDecision);
  EXPECT_TRUE(first.speedsAfterDecisionOk) << "desired speeds after the decision come from the 80 km/h distribution";
  EXPECT_GT(first.seenOnLink2, 0u) << "vehicles took the lane drop onto link 2";
  EXPECT_LT(first.liveAtEnd, static_cast<int32_t>(inserted)) << "vehicles left the network";
  EXPECT_EQ(rows[1].size(), std::string("   600.0;         1;  1;         1;       100;         0;  99.0;").size());

  // Rows: time; link; lane; vehicle number; ... Vehicles inserted on lane 2
  // early enough to have passed the lane drop must have merged. The demand
  // exceeds what the single lane beyond the drop carries, so later ones may
  // still queue there when the run ends.
  const double lastCheckedInsertionS = period / 2.0;
  std::size_t onLane2 = 0;
  std::size_t lane2OnLink2 = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    double time = 0.0;
    int link = 0;
    int lane = 0;
    int number = 0;
    ASSERT_EQ(std::sscanf(rows[i].c_str(), "%lf;%d;%d;%d;", &time, &link, &lane, &number), 4) << rows[i];
    if (lane != 2 || time > lastCheckedInsertionS) continue;
    ++onLane2;
    if (first.onLink2.contains(number)) ++lane2OnLink2;
  }
  EXPECT_GT(onLane2, 0u);
  EXPECT_EQ(lane2OnLink2, onLane2) << "every vehicle inserted on lane 2 merged and reached link 2";

  const RunResult same = runCorridor(42, dir, period);
  EXPECT_EQ(body(same.lines), rows) << "the same seed gives the same protocol";
  const RunResult other = runCorridor(43, dir, period);
  EXPECT_NE(body(other.lines), rows) << "another seed gives another protocol";
}

// Link 2 of the corridor is fed at its start by the connector from link 1;
// an input added on link 2 places its vehicles at the same start. A vehicle
// of the input must not be put on top of one arriving over the connector:
// the input waits until its vehicle fits, and bodies never overlap in the
// world. The arrivals on the connector still get through. Under the
// sanitizers 150 s, in which both streams already bring more vehicles than
// asked for; the build without them runs 400 s.
TEST_F(CorridorRun, AnInputWaitsForAVehicleArrivingOverAConnectorAtItsStart) {
  constexpr double kWholeRunS = 400.0;
  constexpr double kSanitizedRunS = 150.0;
  constexpr double kRunS = zolvan::testing::kSanitizedBuild ? kSanitizedRunS : kWholeRunS;
  constexpr double kLink2InputVolume = 900.0;  // veh/h
  constexpr uint32_t kLink2Input = 3;
  std::unique_ptr<CNetwork> owned = zolvan::testing::LoadCorridorWithExactInput(kExactVolume);
  CNetwork& net = *owned;
  net.GetSimulation().simPeriod = static_cast<int32_t>(kRunS);
  net.GetEvaluation().outputDir = dir.string();
  CLink* link2 = net.GetLinkManager().GetNoThrow(2);
  CLink* connector = net.GetLinkManager().GetNoThrow(zolvan::testing::kCorridorConnectorNo);
  ASSERT_NE(connector, nullptr);
  ASSERT_EQ(connector->GetToX(), 0.0) << "the connector joins link 2 at its start";
  auto input = net.GetManager<CVehicleInput>().New(kLink2Input);
  input->link.Set(link2);
  input->AddVolume(1, kLink2InputVolume, InputVolumeTypeStochastic, net.GetManager<CVehicleComposition>().GetNoThrow(1));
  net.GetManager<CVehicleInput>().Insert(std::move(input));

  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  ZMessaging::MessageContext context;
  ASSERT_TRUE(run::StartSimulationRun(context));
  zolvan::testing::OverlapTally overlaps;
  std::set<int32_t> overConnector;
  std::set<int32_t> onLink2;
  const auto collect = [](const CLink& link, std::set<int32_t>& numbers) {
    for (auto* e = link.GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next)
      if (e->isVehicle()) numbers.insert(e->number);
  };
  while (run::SimulationSecond() < kRunS - kTolerance) {
    kernel::SimulationTimeStep();
    overlaps.Add(net, run::SimulationSecond(), false);
    collect(*connector, overConnector);
    collect(*link2, onLink2);
  }
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  EXPECT_TRUE(overlaps.Empty()) << overlaps.Summary();
  EXPECT_GT(overConnector.size(), 10u) << "vehicles from link 1 took the connector";
  std::size_t fromInput = 0;
  for (const int32_t number : onLink2) fromInput += overConnector.contains(number) ? 0 : 1;
  EXPECT_GT(fromInput, 10u) << "the input on link 2 placed vehicles between the arrivals";
}

// The corridor file with its input's volume attributes replaced by
// `volume` (veh/h and volume type), beyond what link 1 can take, as a user
// would edit it; with `endS` > 0 a second interval from `endS` on, in which
// the input has no volume.
std::filesystem::path blockedCorridorFile(const std::filesystem::path& dir, const std::string& volume, int endS) {
  std::ifstream in(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx");
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("volume=\"1800\" volType=\"2\"", volume);
  if (endS > 0)
    replace("<timeInterval start=\"0\"/>",
            "<timeInterval start=\"0\"/><timeInterval start=\"" + std::to_string(endS) + "\"/>");
  const std::filesystem::path path = dir / "blocked.inpx";
  std::ofstream(path) << text;
  return path;
}

std::unique_ptr<CNetwork> blockedCorridor(const std::filesystem::path& dir, const std::string& volume, int endS) {
  auto net = std::make_unique<CNetwork>();
  ReadNetworkFile(blockedCorridorFile(dir, volume, endS).string(), *net);
  return net;
}

// A vehicle input that link 1 cannot take keeps one drawn vehicle waiting
// outside the network. Its input's record alone owns it: the run's clean-up
// releases it exactly once, so the live count comes back to 0 and no record
// is pooled twice (a record pooled twice would be handed to two vehicles of
// the next run and tie their lane lists into a loop). The next run on the
// same network then runs to its end.
TEST_F(CorridorRun, ABlockedInputReleasesItsWaitingVehicleOnce) {
  struct Row {
    const char* why;
    int endS;  // the input has no volume from then on; 0: never
  };
  const Row rows[] = {
      {"blocked to the end of the run", 0},
      {"the input ends in the middle of the run while a vehicle waits", 20},
  };
  constexpr double kShortPeriodS = 40.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::unique_ptr<CNetwork> previous = SetGlobalNetwork(blockedCorridor(dir, "volume=\"20000\" volType=\"2\"", r.endS));
    CNetwork& net = *GetGlobalNetwork();
    net.GetSimulation().simPeriod = static_cast<int32_t>(kShortPeriodS);
    CVehicleInput* input = net.GetManager<CVehicleInput>().GetNoThrow(1);
    ASSERT_NE(input, nullptr);
    for (int runNumber = 1; runNumber <= 2; ++runNumber) {
      SCOPED_TRACE(runNumber);
      ZMessaging::MessageContext context;
      ASSERT_TRUE(run::StartSimulationRun(context));
      while (run::SimulationSecond() < kShortPeriodS - kTolerance) kernel::SimulationTimeStep();
      const simdata::VehicleInputSimData* record = simdata::GetVehicleInputSimData(*input);
      ASSERT_NE(record, nullptr);
      EXPECT_NE(record->pendingVehicle, nullptr) << "a drawn vehicle waits at the end";
      EXPECT_GT(record->arrivals.pendingCount, 0u);
      EXPECT_EQ(kernel::FindVehicleByNumber(record->pendingVehicle->number), nullptr)
          << "a waiting vehicle is not in the network";
      run::CleanUpSimulationData();
      EXPECT_EQ(kernel::LiveVehicleCount(), 0);
      EXPECT_EQ(kernel::VehicleNumberMapSize(), 0u);
      // More vehicles than the run pooled, made now, must all be different:
      // an element or record pooled twice would come out twice.
      constexpr int kMoreThanPooled = 2000;
      std::vector<kernel::TFahrzeug*> made;
      std::set<const void*> distinct;
      for (int i = 0; i < kMoreThanPooled; ++i) {
        kernel::TFahrzeug* vehicle = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
        ASSERT_NE(vehicle, nullptr);
        if (distinct.insert(vehicle).second && distinct.insert(vehicle->simVehicle).second) made.push_back(vehicle);
      }
      for (kernel::TFahrzeug* vehicle : made) kernel::VehicleLifetimeManager::Freigeben(vehicle, true);
      ASSERT_EQ(made.size(), static_cast<std::size_t>(kMoreThanPooled)) << "an element or record was pooled twice";
    }
    run::FreeNetworkData();
    SetGlobalNetwork(std::move(previous));
  }
}

// An input volume far beyond what any link takes still lets every step
// return: the arrivals that cannot be placed are counted, not tried, and
// the waiting count keeps the arrival process's numbers (volume x time)
// until it stays at its largest value instead of wrapping round.
TEST_F(CorridorRun, AnAbsurdVolumeStillLetsEveryStepReturn) {
  struct Row {
    const char* why;
    const char* volume;
    double expectedWaiting;  // vehicles; within kRelativeSpread
  };
  constexpr double kPeriodShortS = 10.0;
  constexpr double kMostWaiting = 4294967295.0;
  const Row rows[] = {
      {"random arrivals, 1e8 veh/h: counted in bulk with the Poisson mean", "volume=\"100000000\" volType=\"2\"",
       1e8 / 3600.0 * kPeriodShortS},
      {"random arrivals, 9999999999999 veh/h: the count stays at its largest value",
       "volume=\"9999999999999\" volType=\"2\"", kMostWaiting},
      {"exact arrivals, 9999999999999 veh/h: at most the drawable number of times",
       "volume=\"9999999999999\" volType=\"1\"", static_cast<double>(simdata::kMostExactArrivals)},
  };
  constexpr double kRelativeSpread = 0.01;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::unique_ptr<CNetwork> previous = SetGlobalNetwork(blockedCorridor(dir, r.volume, 0));
    CNetwork& net = *GetGlobalNetwork();
    net.GetSimulation().simPeriod = static_cast<int32_t>(kPeriodShortS);
    ZMessaging::MessageContext context;
    ASSERT_TRUE(run::StartSimulationRun(context));
    while (run::SimulationSecond() < kPeriodShortS - kTolerance) kernel::SimulationTimeStep();
    const simdata::VehicleInputSimData* record =
        simdata::GetVehicleInputSimData(*net.GetManager<CVehicleInput>().GetNoThrow(1));
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(record->arrivals.pendingCount, r.expectedWaiting, r.expectedWaiting * kRelativeSpread);
    EXPECT_GT(kernel::LiveVehicleCount(), 0) << "vehicles entered all the same";
    run::CleanUpSimulationData();
    run::FreeNetworkData();
    SetGlobalNetwork(std::move(previous));
  }
}

// The same blocked corridor as a user drives the program: loaded through
// the automation session, run twice to its end, and the program left. Each
// run ends, and the program's exit frees the reserves without a record in
// them twice.
TEST_F(CorridorRun, ABlockedInputRunsTwiceThroughAutomationAndExits) {
  zolvan::testing::ResetRunState();
  const std::filesystem::path folder = std::filesystem::current_path();
  const std::filesystem::path file = blockedCorridorFile(dir, "volume=\"20000\" volType=\"2\"", 0);
  constexpr int kRunSteps = 60 * 5;  // period 60 s, 5 steps per s
  int steps = 0;
  kernel::SetTimeStepTraceHook([&steps](kernel::TimeStepSubStep s) {
    if (s == kernel::TimeStepSubStep::StepBegins) ++steps;
  });
  std::istringstream in("LoadNet " + file.string() +
                        "\n"
                        "AttValue Simulation 1 useMaxSimSpeed true\n"
                        "AttValue Simulation 1 simPeriod 60\n"
                        "AttValue Simulation 1 simRes 5\n"
                        "RunContinuous\n"
                        "RunContinuous\n"
                        "Exit\n");
  std::ostringstream out;
  const int exitCode = app::RunAutomation(in, out);
  kernel::SetTimeStepTraceHook({});
  EXPECT_EQ(steps, 2 * kRunSteps) << "both runs reached their end";
  EXPECT_EQ(exitCode, 0) << out.str();
  EXPECT_EQ(out.str(), "OK\nOK\nOK\nOK\nOK\nOK\nOK\n");
  EXPECT_EQ(kernel::LiveVehicleCount(), 0);
  EXPECT_FALSE(run::GlobalSimulationData().WasRunAborted());
  run::StopSimulation();
  SetGlobalNetwork(nullptr);
  app::SetGlobalLayout(nullptr);
  std::filesystem::current_path(folder);
  // The program frees the reserves at its exit; here the next test starts clean.
  zolvan::testing::ResetRunState();
}

}  // namespace
}  // namespace zolvan::demand
