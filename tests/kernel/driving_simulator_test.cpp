/*
 * Checks the coupling between the traffic simulation and a driving simulator from both ends. One
 * fixture runs the corridor example against a separate peer program, which must have created the
 * shared objects before the run starts and whose report is read once it has ended; meanwhile a
 * trace hook watches the simulator's vehicle after each step. The other fixture replaces the
 * program with a thread that answers a hand-over through shared memory and two events, so a test
 * decides exactly which values arrive. Both work on the single DrivingSimulatorInterface and must
 * close and deactivate it afterwards. The last test needs no coupling and looks at vehicle
 * colours.
 */
#include "kernel/drivermodel/driving_simulator.h"

#include "entry/automation.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/os/shared_memory.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"
#include "tests/kernel/corridor_fixture.h"
#include "tests/evaluation/automation_run.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this. It is passed on when the peer is spawned, so the
// peer inherits the environment of the test.
extern char** environ;

namespace zolvan::kernel {
namespace {

namespace fs = std::filesystem;

// The peer is a program of its own and must have been built before these tests run.
const fs::path kPeer = fs::path(ZOLVAN_BINARY_DIR) / "modules" / "zolvan_driving_simulator_peer";
// With ten steps a second, 60 s make 600 steps, and with the handshake 601 exchanges.
constexpr int32_t kPeriodS = 60;
constexpr int kStepsPerSecond = 10;
constexpr int32_t kCarType = 100;
// The peer's car starts on the corridor's right lane (centre y = -1.75 m),
// 100 m in, slower than the traffic behind it.
constexpr double kStartXM = 100.0;
constexpr double kRightLaneYM = -1.75;
// 10 m/s is 36 km/h, the figure in which the automation interface answers.
constexpr double kPeerSpeedMs = 10.0;
// Longest wait for the peer to make its shared objects (polls, not a time check).
constexpr int kReadyPolls = 1000;
// Together with the 1000 polls this gives the peer about 10 s before the test gives up.
constexpr auto kReadyPoll = std::chrono::milliseconds(10);

// Splits each line at its first space, so "seen 3 5 9" becomes the key "seen" with the value "3 5
// 9". A line without a space becomes a key with an empty value, a repeated key keeps its last
// value, and a file that cannot be opened gives an empty map.
std::map<std::string, std::string> readReport(const fs::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    values[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return values;
}

// The corridor example for 60 s coupled to the peer program, which plays
// the driving simulator; shared names with a suffix of this test process.
class DrivingSimulatorCoupling : public ::testing::Test {
 protected:
  void SetUp() override {
    zolvan::testing::ResetRunState();
    folder_ = fs::temp_directory_path() / ("zolvan_dsi_" + std::to_string(getpid()));
    fs::create_directories(folder_);
    // The suffix goes to the run through the environment and to the peer as an argument. Both must
    // get the same one to meet, and the process id keeps test processes running side by side from
    // meeting each other.
    suffix_ = "_test" + std::to_string(getpid());
    setenv("ZOLVAN_DRIVING_SIMULATOR", "1", 1);
    setenv("ZOLVAN_DRIVING_SIMULATOR_VEHICLE_TYPE", std::to_string(kCarType).c_str(), 1);
    setenv("ZOLVAN_DRIVING_SIMULATOR_SUFFIX", suffix_.c_str(), 1);
    setenv("ZOLVAN_DRIVING_SIMULATOR_TIMEOUT", "5", 1);
    // The hook holds a pointer to this fixture, so it has to be taken out again before the fixture
    // is destroyed.
    previousHook_ = SetTimeStepTraceHook([this](TimeStepSubStep subStep) { observe(subStep); });
  }
  void TearDown() override {
    // Taken out first, so that nothing the stopping below may trigger still reaches observe().
    SetTimeStepTraceHook(std::move(previousHook_));
    // Collects the peer if the test has not done so through peerReport(). The peer is not killed,
    // so it has to end by itself or this waits on.
    if (peer_ > 0) waitpid(peer_, nullptr, 0);
    for (const char* name : {"ZOLVAN_DRIVING_SIMULATOR", "ZOLVAN_DRIVING_SIMULATOR_VEHICLE_TYPE",
                             "ZOLVAN_DRIVING_SIMULATOR_SUFFIX", "ZOLVAN_DRIVING_SIMULATOR_TIMEOUT"})
      unsetenv(name);
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    // The interface is a single object for the whole process. Left active, it would couple the
    // runs of later tests too.
    DrivingSimulatorInterface::GetInstance().Close();
    DrivingSimulatorInterface::GetInstance().SetActive(false);
    zolvan::testing::ResetRunState();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // After the movement: where the simulator's vehicle is and who follows it.
  void observe(TimeStepSubStep subStep) {
    // Other sub-steps are skipped, because positions and targets are to be read when the step is
    // complete.
    if (subStep != TimeStepSubStep::StepEnds) return;
    const TFahrzeug* own = DrivingSimulatorInterface::GetInstance().GetSimulatorVehicle(0);
    // There may be no vehicle yet, for example before the simulator's first position has been
    // taken in; such steps leave the records as they are.
    if (!own || !own->simVehicle) return;
    simulatorVehicle_ = own->number;
    simulatorPosition_ = own->position;
    // Once false, the flag stays false for the rest of the run. It is needed beside the top speed
    // below, because std::max keeps its first argument when the second is not a number and so
    // would hide such a speed.
    if (!std::isfinite(own->position) || !std::isfinite(own->simVehicle->speed)) simulatorFinite_ = false;
    simulatorTopSpeed_ = std::max(simulatorTopSpeed_, own->simVehicle->speed);
    for (int32_t n : RegisteredVehicleNumbers()) {
      const TFahrzeug* e = FindVehicleByNumber(n);
      // A vehicle counts as reacting when the simulator's vehicle is its target. The set keeps
      // each number once, however many steps it follows.
      if (e && e != own && e->simVehicle && e->simVehicle->targetNumber == own->number) reactors_.insert(n);
    }
  }

  std::string writeCorridor(int32_t periodS = kPeriodS) {
    CNetwork net;
    // The example is read into a network of its own and written out as a copy with other run
    // settings, so the roads and traffic stay those of the example and the source folder is not
    // touched.
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = periodS;
    sim.useMaxSimSpeed = true;
    sim.useAllCores = false;
    sim.numCores = 1;
    const fs::path path = folder_ / "corridor.inpx";
    net.Write(path.string());
    return path.string();
  }

  // Starts the peer and waits for it to have created its shared objects.
  void startPeer(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {kPeer.string(), "--report", report().string(), "--suffix", suffix_,
                                     "--x", std::to_string(kStartXM), "--y", std::to_string(kRightLaneYM),
                                     "--speed", std::to_string(kPeerSpeedMs), "--timeout", "5"};
    // Options of the test go to the end, so its own --timeout comes after the 5 s given above.
    args.insert(args.end(), extra.begin(), extra.end());
    const fs::path ready = report().string() + ".ready";
    // An earlier peer's files would say this one is ready before it is.
    fs::remove(ready);
    fs::remove(report());
    // The pointers lead into the strings of `args`, which must therefore not change or go away
    // before the spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns 0 on success and an error number otherwise, and it takes the path as
    // given without searching PATH.
    ASSERT_EQ(posix_spawn(&peer_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // The run must not start earlier, since the peer is the one that creates the shared objects.
    for (int i = 0; i < kReadyPolls && !fs::exists(ready); ++i) std::this_thread::sleep_for(kReadyPoll);
    ASSERT_TRUE(fs::exists(ready)) << "the peer made no shared objects";
  }

  // The peer's report once it has ended.
  std::map<std::string, std::string> peerReport() {
    // The report is read only after the peer has ended, so it cannot be caught half written.
    // Setting the id to -1 afterwards keeps TearDown from waiting for a process that has already
    // been collected.
    if (peer_ > 0) waitpid(peer_, nullptr, 0);
    peer_ = -1;
    return readReport(report());
  }

  fs::path report() const { return folder_ / "peer.txt"; }

  fs::path folder_;
  std::string suffix_;
  pid_t peer_ = -1;
  TimeStepTraceHook previousHook_;
  // These records are filled by observe() alone. A test that does several runs has to reset those
  // it checks, as they last as long as the fixture.
  int32_t simulatorVehicle_ = 0;
  double simulatorPosition_ = 0.0;
  bool simulatorFinite_ = true;
  double simulatorTopSpeed_ = 0.0;
  std::set<int32_t> reactors_;
};

TEST_F(DrivingSimulatorCoupling, PeerDrivesAVehicleThatTheTrafficSeesAndFollows) {
  startPeer({});
  // Half way through: the simulator's vehicle is a vehicle of the network.
  std::string script = "LoadNet " + writeCorridor() + "\n";
  // 30 s of 10 steps each, so 300 single steps before the questions; RunContinuous then drives the
  // second half.
  for (int i = 0; i < kPeriodS / 2 * kStepsPerSecond; ++i) script += "RunSingleStep\n";
  script += "AttValue vehicle 1 speed\nAttValue vehicle 1 link\nRunContinuous\n";
  std::istringstream in(script);
  std::ostringstream out;
  app::RunAutomation(in, out);
  const std::vector<std::string> answers = zolvan::testing::TextLines(out.str());
  ASSERT_GE(answers.size(), 4u);
  // Counted from the end, because the answers to loading and to the 300 steps come first. The last
  // three belong to the speed, the link and RunContinuous.
  EXPECT_EQ(answers[answers.size() - 3], "OK 36") << "vehicle 1 drives at the peer's 10 m/s (km/h outside)";
  EXPECT_EQ(answers[answers.size() - 2], "OK 1") << "on the corridor's first link";
  EXPECT_EQ(answers.back(), "OK");

  EXPECT_EQ(simulatorVehicle_, 1);
  // 60 s at 10 m/s from 100 m, less the start step.
  EXPECT_NEAR(simulatorPosition_, kStartXM + kPeerSpeedMs * kPeriodS, kPeerSpeedMs);
  EXPECT_FALSE(reactors_.empty()) << "traffic behind the slow vehicle follows it";

  std::map<std::string, std::string> report = peerReport();
  // 1 + 60 * 10 = 601.
  EXPECT_EQ(report["exchanges"], std::to_string(1 + kPeriodS * kStepsPerSecond)) << "handshake and one per step";
  EXPECT_GT(std::stoi(report["max_records"]), 0) << "the peer received the surrounding vehicles";
  // The value is a list of vehicle numbers with spaces in between, so it is read like a stream of
  // integers.
  std::istringstream seen(report["seen"]);
  std::set<int32_t> numbers;
  for (int32_t n; seen >> n;) numbers.insert(n);
  EXPECT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.count(simulatorVehicle_), 0u) << "its own vehicle is not sent back to it";
  // Link 1 runs along the x axis: a vehicle's front lies at its position
  // there, and it heads along the link, in every record.
  EXPECT_GT(std::stoi(report["on_link1"]), 1000);
  // The zero here and the one below mean something only because more than 1000 records on link 1
  // were demanded first; with no records the counts would be zero as well.
  EXPECT_EQ(report["front_off"], "0") << "the fronts sent are where the vehicles are";
  EXPECT_EQ(report["heading_off"], "0") << "the headings sent follow the link";
}

// The simulator asks to stop while a client steps the run one step at a
// time: the run ends after that step instead of being torn down within it.
TEST_F(DrivingSimulatorCoupling, AStopRequestEndsASingleStepRunAfterItsStep) {
  // The handshake is answer 1 and step n is answer n + 1, so the stop in answer 6 arrives with
  // step 5, the last one the script asks for.
  constexpr int kStopInAnswer = 6;  // the handshake, then the fifth step
  startPeer({"--stop-after", std::to_string(kStopInAnswer), "--timeout", "1"});
  ZMessaging::ScopedRecordingWriter log;
  std::string script = "LoadNet " + writeCorridor() + "\n";
  for (int i = 1; i < kStopInAnswer; ++i) script += "RunSingleStep\n";
  std::istringstream in(script);
  std::ostringstream out;
  app::RunAutomation(in, out);
  const std::vector<std::string> answers = zolvan::testing::TextLines(out.str());
  // Loading the network and five steps make six answers, and each must be a plain OK: the stop is
  // not an error for the client.
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kStopInAnswer));
  for (const std::string& answer : answers) EXPECT_EQ(answer, "OK");
  EXPECT_FALSE(run::IsSimulationRunning()) << "the stop ended the run";
  const std::vector<std::wstring> notes = log->Texts(ZMessaging::MessagePriority::System);
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                          [](const std::wstring& t) { return t.find(L"asked to stop") != std::wstring::npos; }));
  // The traffic side signals once more to take the stop in.
  EXPECT_EQ(peerReport()["exchanges"], std::to_string(kStopInAnswer + 1));
}

// Values no vehicle can have are refused with one message naming them; the
// simulator's vehicle keeps its last usable state.
TEST_F(DrivingSimulatorCoupling, ValuesNoVehicleCanHaveAreRefusedByName) {
  // 4 s are 40 steps, well past the 10 given to --hostile-after, and keep the four runs short.
  constexpr int32_t kShortPeriodS = 4;
  struct Row {
    const char* why;
    const char* hostile;
    const wchar_t* named;
  };
  // The first three rows are refused for the value itself. The last has a usable number, and only
  // the search for a link at that point can turn it down.
  const Row rows[] = {
      {"a speed that is no number", "speed=nan", L"speed = nan m/s"},
      {"a speed of a million m/s", "speed=1e6", L"speed = 1e+06 m/s"},
      {"an endless coordinate", "x=inf", L"x = inf m"},
      {"a point far off the network", "y=5000", L"y = 5000 m, z = 0 m lies on no link"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // SetUp runs once for the whole test, so each row clears what observe() noted, starts its own
    // peer and, at the end, stops the run and resets its state for the next.
    simulatorFinite_ = true;
    simulatorTopSpeed_ = 0.0;
    startPeer({"--hostile-after", "10", "--hostile", row.hostile, "--timeout", "1"});
    ZMessaging::ScopedRecordingWriter log;
    zolvan::testing::RunToEndThen(writeCorridor(kShortPeriodS), "");
    peerReport();
    const std::vector<std::wstring> errors = log->Texts(ZMessaging::MessagePriority::Error);
    // Exactly one is demanded: none would mean the value was taken in unnoticed, and several that
    // it was reported over and over.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::wstring& t) { return t.find(row.named) != std::wstring::npos; }),
              1)
        << "said once, naming the value";
    EXPECT_TRUE(simulatorFinite_);
    // The peer's regular speed is 10 m/s, so a single step at a million would show in the top
    // speed, while a speed that is no number shows in the check above.
    EXPECT_LE(simulatorTopSpeed_, kPeerSpeedMs) << "the speed of the vehicle stays the last usable one";
    run::StopSimulation();
    zolvan::testing::ResetRunState();
  }
}

TEST_F(DrivingSimulatorCoupling, SilentPeerEndsTheRunWithAnError) {
  // Replaces the 5 s from SetUp, so the traffic side gives up on the silent peer sooner.
  setenv("ZOLVAN_DRIVING_SIMULATOR_TIMEOUT", "1", 1);
  startPeer({"--silent-after", "20"});
  ZMessaging::ScopedRecordingWriter log;
  const std::vector<std::string> answers = zolvan::testing::TextLines([&] {
    std::istringstream in("LoadNet " + writeCorridor() + "\nRunContinuous\nSimulationSecond\n");
    std::ostringstream out;
    app::RunAutomation(in, out);
    return out.str();
  }());
  // One answer each for loading, running and the question for the second: the client is still
  // served after the run has broken off.
  ASSERT_EQ(answers.size(), 3u);
  const std::vector<std::wstring> errors = log->Texts(ZMessaging::MessagePriority::Critical);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::wstring& t) {
    return t.find(L"did not answer") != std::wstring::npos;
  }));
  EXPECT_EQ(peerReport()["exchanges"], "20");
  // Twenty exchanges are the handshake and 19 steps, so about 1.9 s of driving and a position near
  // 119 m, which is below the limit of 100 + 30 = 130 m.
  EXPECT_LT(simulatorPosition_, kStartXM + kPeerSpeedMs * 3.0) << "the run stopped where the peer fell silent";
}


// The traffic side against a fake simulator in a thread of the test, on a
// one-lane link of 1000 m along the x axis.
class DrivingSimulatorUpdate : public ::testing::Test {
 protected:
  DrivingSimulatorUpdate() : run_(CarFollowingModelTypeW99, 1000.0) {
    suffix_ = "_upd" + std::to_string(getpid());
    // Here the test takes the simulator's part, so it creates the memory and the events before the
    // interface looks for them. The checks are EXPECTs because ASSERT macros cannot be used in a
    // constructor.
    EXPECT_TRUE(memory_.Create(dsi::kSharedMemoryName + suffix_, dsi::kSharedMemorySize));
    EXPECT_TRUE(memory_.Map(dsi::kSharedMemorySize));
    EXPECT_TRUE(toZolvan_.CreateOrOpen(dsi::kEventToZolvan + suffix_));
    EXPECT_TRUE(fromZolvan_.CreateOrOpen(dsi::kEventFromZolvan + suffix_));
    DrivingSimulatorInterface& dsi = DrivingSimulatorInterface::GetInstance();
    dsi.SetActive(true);
    // The number must be that of a vehicle type in the corridor's network, since the simulator's
    // vehicles are made from it.
    dsi.SetDriverVehicleType(corridortest::kTypeNo);
    dsi.SetNameSuffix(suffix_);
    dsi.SetTimeoutSeconds(5.0);
  }
  ~DrivingSimulatorUpdate() override {
    // The destructor body runs before the members are destroyed, so the interface is closed while
    // the network in run_ still exists.
    DrivingSimulatorInterface::GetInstance().Close();
    DrivingSimulatorInterface::GetInstance().SetActive(false);
    DrivingSimulatorInterface::GetInstance().SetNameSuffix("");
    toZolvan_.Close(true);
    fromZolvan_.Close(true);
  }

  // memcpy can write to a byte offset that is not aligned for the type. Nothing checks the offset,
  // so callers have to stay within the mapped size.
  void putInt(std::size_t at, int32_t v) { std::memcpy(memory_.Data() + at, &v, sizeof v); }
  void putDouble(std::size_t at, double v) { std::memcpy(memory_.Data() + at, &v, sizeof v); }
  void placeVehicle(int32_t slot, double x, double y, double speed) {
    // Slots count from 0 and lie one after the other. Only position and speed are written; the
    // number of vehicles is a separate field that the caller has to set.
    const std::size_t at = dsi::kSimulatorVehicles + slot * dsi::kSimulatorVehicleSize;
    putDouble(at + dsi::kSimX, x);
    putDouble(at + dsi::kSimY, y);
    putDouble(at + dsi::kSimSpeed, speed);
  }

  // One answer of the fake simulator: `write` runs once the traffic side
  // has handed over.
  template <class Write>
  std::thread answerOnce(Write write) {
    return std::thread([this, write] {
      // The order matters: wait for the hand-over, write, then signal, or the traffic side could
      // read the values of the exchange before. Without a hand-over within 5 s the thread ends
      // without answering, so a join does not hang. It uses the fixture through `this` and must be
      // joined before the fixture goes.
      if (!fromZolvan_.Wait(5.0)) return;
      write();
      toZolvan_.Signal();
    });
  }

  corridortest::CorridorRun run_;
  std::string suffix_;
  ZOs::SharedMemory memory_;
  ZOs::NamedEvent toZolvan_, fromZolvan_;
};

TEST_F(DrivingSimulatorUpdate, AVehicleOffTheNetworkDoesNotStopTheOthers) {
  // The thread has to be running before Initialize, which hands over and then waits for the answer
  // in the calling thread.
  std::thread peer = answerOnce([this] {
    putInt(dsi::kSimulatorVehicleCount, 2);
    placeVehicle(0, -500.0, 500.0, 5.0);  // nowhere near a link
    placeVehicle(1, 200.0, 0.0, 8.0);
  });
  ZMessaging::ScopedRecordingWriter log;
  ASSERT_TRUE(DrivingSimulatorInterface::GetInstance().Initialize(*run_.network));
  peer.join();
  const TFahrzeug* lost = DrivingSimulatorInterface::GetInstance().GetSimulatorVehicle(0);
  const TFahrzeug* placed = DrivingSimulatorInterface::GetInstance().GetSimulatorVehicle(1);
  EXPECT_EQ(lost, nullptr) << "no vehicle in the traffic until the network has a place for it";
  const std::vector<std::wstring> errors = log->Texts(ZMessaging::MessagePriority::Error);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::wstring& t) {
    // Messages count the simulator's vehicles from 1 while GetSimulatorVehicle counts from 0, so
    // slot 0 is called vehicle 1 here.
    return t.find(L"vehicle 1 at x = -500 m, y = 500 m") != std::wstring::npos;
  }));
  ASSERT_NE(placed, nullptr);
  // The link starts at the origin and follows the x axis, so x = 200 m is also the position along
  // it.
  EXPECT_NEAR(placed->position, 200.0, 1e-9);
  EXPECT_DOUBLE_EQ(placed->simVehicle->speed, 8.0);
}

TEST_F(DrivingSimulatorUpdate, CountsFromTheSimulatorAreLimitedToTheSlots) {
  // This thread answers only the handshake, and the time step below needs a second one. The
  // vehicle has to exist before the oversized counts arrive, so that its update can be checked.
  std::thread start = answerOnce([this] {
    putInt(dsi::kSimulatorVehicleCount, 1);
    placeVehicle(0, 100.0, 0.0, 5.0);
  });
  ASSERT_TRUE(DrivingSimulatorInterface::GetInstance().Initialize(*run_.network));
  start.join();
  // A simulator claiming far more vehicles and detector calls than exist.
  std::thread step = answerOnce([this] {
    // Taken as a loop limit, a million slots would lead far beyond the end of the shared memory.
    putInt(dsi::kSimulatorVehicleCount, 1000000);
    putInt(dsi::kDetectorCallCount, 1000000);
    placeVehicle(0, 150.0, 0.0, 5.0);
  });
  DrivingSimulatorInterface::GetInstance().ExchangeTimeStep();
  step.join();
  const TFahrzeug* own = DrivingSimulatorInterface::GetInstance().GetSimulatorVehicle(0);
  ASSERT_NE(own, nullptr);
  // The move from 100 m to 150 m shows that the exchange still counts for the real vehicle and is
  // not dropped because of its counts. Slot 1 was never written, and the claimed number must not
  // turn it into a vehicle.
  EXPECT_NEAR(own->position, 150.0, 1e-9);
  EXPECT_EQ(DrivingSimulatorInterface::GetInstance().GetSimulatorVehicle(1), nullptr);
}


// The simulator's own vehicle takes each colour from its type's
// distribution; a colour without one repeats colour 1.
TEST(DrivingSimulatorVehicle, TakesItsColoursFromTheTypesDistributions) {
  corridortest::CorridorRun run(CarFollowingModelTypeW99, 1000.0);
  // Makes a distribution with a single colour, so a draw from it can have only one result. The raw
  // pointer stays valid after the move, because the manager takes over the same object.
  auto colours = [&](uint32_t number, uint32_t colour) {
    auto d = run.network->GetManager<CColorDistribution>().New(number);
    d->elements = {CColorDistributionElement(colour, 1.0)};
    CColorDistribution* raw = d.get();
    run.network->GetManager<CColorDistribution>().Insert(std::move(d));
    return raw;
  };
  constexpr uint32_t kRed = 0xFFFF0000u;
  constexpr uint32_t kBlue = 0xFF0000FFu;
  // Only colours 1 and 3 get a distribution. Colours 2 and 4 have to fall back on colour 1, which
  // gives red, red, blue, red.
  run.type->color1Distr.Set(colours(1, kRed));
  run.type->color3Distr.Set(colours(2, kBlue));
  TFahrzeug* v = InsertNonInteractingVehicleAtLink(*run.type, 5.0, *run.lane(), 100.0);
  ASSERT_NE(v, nullptr);
  // The vehicle stores colours as signed numbers. With the top byte at FF the value does not fit
  // and turns negative with the same bits: 0xFFFF0000 becomes -65536.
  EXPECT_EQ(v->simVehicle->colours,
            (std::array<int32_t, kVehicleColours>{static_cast<int32_t>(kRed), static_cast<int32_t>(kRed),
                                                  static_cast<int32_t>(kBlue), static_cast<int32_t>(kRed)}));
}

}  // namespace
}  // namespace zolvan::kernel
