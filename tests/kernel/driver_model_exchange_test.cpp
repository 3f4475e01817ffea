#include "kernel/drivermodel/driver_model_exchange.h"

#include "kernel/drivermodel/driver_model.h"
#include "kernel/drivermodel/driver_model_data.h"
#include "kernel/following/car_following.h"
#include "kernel/following/interaction_entry.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/signal_heads.h"
#include "kernel/step/time_step.h"
#include "interfaces/driver_model_interface.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/poly_line_segment_list.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/file_path.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/evaluation/automation_run.h"
#include "tests/kernel/corridor_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zolvan::kernel {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(ZOLVAN_BINARY_DIR) / "modules" / "libzolvan_sample_driver_model.so";
constexpr uint32_t kHgvType = 200;
constexpr uint32_t kBusType = 300;  // of the transit example's line
constexpr int32_t kPeriodS = 150;
// The sanitizers slow a run several times over, and the library logs every
// call: under them each test runs as long as its checks need (an HGV leaves
// the corridor after 86 s; the junction's heads have shown all four states
// by 60 s; HGVs change lanes on link 1 within the first 50 s); the whole
// 150 s run in the build without them.
constexpr int32_t kLeavingRunS = zolvan::testing::kSanitizedBuild ? 100 : kPeriodS;
constexpr int32_t kSignalCycleRunS = zolvan::testing::kSanitizedBuild ? 70 : kPeriodS;
constexpr int32_t kLinkOneRunS = zolvan::testing::kSanitizedBuild ? 50 : kPeriodS;

// One line of the sample library's call log.
struct Call {
  std::string kind;  // Set, Get, Cmd
  int32_t vehicle = 0;
  int32_t code = 0;  // the command number for Cmd
  int32_t index1 = 0;
  int32_t index2 = 0;
  int32_t integer = 0;
  double value = 0.0;
};

// The fields of a log line, cut out where they stand: the log holds every
// call of a run, and a string stream per line made reading it much of a
// test's time under the sanitizers.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(';', start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// The whole of `text` as a number; anything else is a fault of the log.
template <class T>
T numberIn(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("not a number in the call log: " + std::string(text));
  return value;
}

std::vector<Call> readCalls(const fs::path& file) {
  std::vector<Call> calls;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string_view> f = fieldsOf(line);
    Call c;
    c.kind = f.at(0);
    c.vehicle = numberIn<int32_t>(f.at(1));
    c.code = numberIn<int32_t>(f.at(2));
    if (c.kind != "Cmd") {
      c.index1 = numberIn<int32_t>(f.at(3));
      c.index2 = numberIn<int32_t>(f.at(4));
      c.integer = numberIn<int32_t>(f.at(5));
      c.value = numberIn<double>(f.at(6));
    }
    calls.push_back(c);
  }
  return calls;
}

// The codes of calls [from, to) as one text: "102 103 ... C3 G802 ...".
std::string codeText(const std::vector<Call>& calls, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    const Call& c = calls[i];
    text += (text.empty() ? "" : " ") + std::string(c.kind == "Cmd" ? "C" : c.kind == "Get" ? "G" : "") +
            std::to_string(c.code);
  }
  return text;
}

// The corridor example with its HGVs driven by the sample library, run
// through the automation interface; the library logs its calls to a file of
// the test's own, and the test looks at the vehicles after every interaction
// pass.
class DriverModelCorridor : public ::testing::Test {
 protected:
  void SetUp() override {
    zolvan::testing::ResetRunState();
    // Beside the build's modules folder, where the junction's controller
    // library is found from.
    folder_ = fs::path(ZOLVAN_BINARY_DIR) / ("driver-model-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    fs::create_directories(fs::path(ZUtils::GetExecutableDirectory()) / kDriverModelDataFolder);
    log_ = folder_ / "calls.log";
    setenv("ZOLVAN_SAMPLE_DRIVER_LOG", log_.c_str(), 1);
    previousHook_ = SetTimeStepTraceHook([this](TimeStepSubStep subStep) { observe(subStep); });
  }
  void TearDown() override {
    SetTimeStepTraceHook(std::move(previousHook_));
    unsetenv("ZOLVAN_SAMPLE_DRIVER_LOG");
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    zolvan::testing::ResetRunState();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // After the interaction pass: what every vehicle decided, against the
  // library's last answers for it.
  void observe(TimeStepSubStep subStep) {
    if (subStep != TimeStepSubStep::PedestrianSimulation) return;
    readNewAnswers();
    for (int32_t n : RegisteredVehicleNumbers()) {
      const TFahrzeug* e = FindVehicleByNumber(n);
      if (!e || !e->simVehicle || !e->simVehicle->vehicleType) continue;
      const TSimFahrzeug& r = *e->simVehicle;
      const bool hgv = r.vehicleType->GetNo() == kHgvType;
      (hgv ? hgvs_ : cars_).insert(n);
      if (r.vehicleType->GetNo() == kBusType) buses_.insert(n);
      if (r.interactionState == kIntacExternal) external_.insert(n);
      const auto answer = answers_.find(n);
      if (!hgv || answer == answers_.end() || !answer->second.fresh) continue;
      answer->second.fresh = false;
      // The answer limited by the vehicle's maximum deceleration.
      EXPECT_NEAR(r.decidedAcceleration, std::max(answer->second.acceleration, r.maxDecelerationCache), 1e-4)
          << "HGV " << n;
      ++checkedAccelerations_;
      if (answer->second.laneChange != 0) {
        EXPECT_EQ(r.pendingLaneChange, answer->second.laneChange) << "HGV " << n;
        ++checkedLaneChanges_;
      }
    }
  }

  // The answers the library gave since the last look.
  void readNewAnswers() {
    if (!logReader_.is_open()) logReader_.open(log_);
    logReader_.clear();
    for (std::string line; std::getline(logReader_, line);) {
      if (line.rfind("Get;", 0) != 0) continue;
      const std::vector<std::string_view> f = fieldsOf(line);
      Answer& a = answers_[numberIn<int32_t>(f.at(1))];
      const int32_t code = numberIn<int32_t>(f.at(2));
      if (code == DRIVER_DATA_DESIRED_ACCELERATION) {
        a.acceleration = numberIn<double>(f.at(6));
        a.fresh = true;
      }
      if (code == DRIVER_DATA_ACTIVE_LANE_CHANGE) a.laneChange = numberIn<int32_t>(f.at(5));
    }
  }

  std::string writeCorridor(int32_t periodS = kPeriodS) { return writeExample("corridor", {kHgvType}, periodS); }

  // The example `name` with its vehicles of `types` on the sample library, in
  // the test's folder, for `periodS`.
  std::string writeExample(const std::string& name, const std::vector<uint32_t>& types = {kHgvType},
                           int32_t periodS = kPeriodS) {
    const fs::path source = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / name;
    if (fs::exists(source / (name + ".sig")))
      fs::copy_file(source / (name + ".sig"), folder_ / (name + ".sig"), fs::copy_options::overwrite_existing);
    CNetwork net;
    ReadNetworkFile((source / (name + ".inpx")).string(), net);
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = periodS;
    sim.useMaxSimSpeed = true;
    sim.useAllCores = false;
    sim.numCores = 1;
    for (uint32_t type : types) {
      CVehicleType& driven = net.GetVehicleTypeManager().Get(type);
      driven.extDriverModel = true;
      driven.driverModelDll = kSample.string();
    }
    const fs::path path = folder_ / (name + ".inpx");
    net.Write(path.string());
    return path.string();
  }

  struct Answer {
    double acceleration = 0.0;
    int32_t laneChange = 0;
    bool fresh = false;
  };

  fs::path folder_;
  fs::path log_;
  std::ifstream logReader_;
  TimeStepTraceHook previousHook_;
  std::map<int32_t, Answer> answers_;
  int32_t checkedAccelerations_ = 0;
  int32_t checkedLaneChanges_ = 0;
  std::set<int32_t> hgvs_, cars_, external_, buses_;
};

TEST_F(DriverModelCorridor, LibraryDrivesItsVehiclesAndTheBuiltInModelTheCars) {
  zolvan::testing::RunToEndThen(writeCorridor(kLeavingRunS), "");
  const std::vector<Call> calls = readCalls(log_);
  ASSERT_FALSE(calls.empty()) << "the library logged nothing";
  ASSERT_FALSE(hgvs_.empty());
  ASSERT_FALSE(cars_.empty());

  // Every vehicle the library heard of is an HGV; the cars never reach it
  // and are never marked as externally driven.
  std::set<int32_t> heard;
  for (const Call& c : calls)
    if (c.kind == "Set" && c.code == DRIVER_DATA_VEH_ID) heard.insert(c.integer);
  for (int32_t car : cars_) {
    EXPECT_EQ(heard.count(car), 0u) << "car " << car;
    EXPECT_EQ(external_.count(car), 0u) << "car " << car;
  }
  for (int32_t hgv : hgvs_) EXPECT_EQ(heard.count(hgv), 1u) << "HGV " << hgv;

  // Per HGV: created before its first move, moved every step, killed once
  // when it leaves.
  std::map<int32_t, std::vector<int32_t>> commands;
  for (const Call& c : calls)
    if (c.kind == "Cmd") commands[c.vehicle].push_back(c.code);
  int32_t killed = 0;
  for (int32_t hgv : hgvs_) {
    SCOPED_TRACE("HGV " + std::to_string(hgv));
    const std::vector<int32_t>& cmds = commands[hgv];
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.front(), DRIVER_COMMAND_CREATE_DRIVER);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), DRIVER_COMMAND_CREATE_DRIVER), 1);
    const auto kills = std::count(cmds.begin(), cmds.end(), DRIVER_COMMAND_KILL_DRIVER);
    EXPECT_LE(kills, 1);
    if (kills == 1) {
      EXPECT_EQ(cmds.back(), DRIVER_COMMAND_KILL_DRIVER) << "no move after the kill";
      ++killed;
    }
    EXPECT_GT(std::count(cmds.begin(), cmds.end(), DRIVER_COMMAND_MOVE_DRIVER), 10);
  }
  EXPECT_GT(killed, 0) << "HGVs leave the corridor within the run";

  // The send sequence of one step, checked for every move: time, the
  // vehicle, its route, the 20 empty neighbour cells and then the
  // neighbours found, the lanes, the road, the signs, the move, the answers.
  const std::regex sequence(
      "102 103 201 202 203 204 205 206 207 208 209 210 211 212 213 220 214 215 216 217 218 808 809 219 221( 222)* "
      "223 224( 301){20}( 301 302 303 304 305 306 307 308 309 310 311 312)* 401( 501)+( 502)+ "
      "601 602 603 604 605 701 702 703 704 705 C3 G212 G216 G220 G802 G803 G804 G805");
  int32_t moves = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != "Cmd" || calls[i].code != DRIVER_COMMAND_MOVE_DRIVER) continue;
    std::size_t start = i;
    while (start > 0 && !(calls[start].kind == "Set" && calls[start].code == DRIVER_DATA_VEH_ID)) --start;
    ASSERT_GE(start, 2u);
    const std::string text = codeText(calls, start - 2, std::min(i + 8, calls.size()));
    ASSERT_TRUE(std::regex_match(text, sequence)) << text;
    ++moves;
  }
  EXPECT_GT(moves, 100);

  // Besides the moves and creates, every step broadcasts the time once.
  const auto count = [&](const char* kind, int32_t code) {
    return std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind && c.code == code; });
  };
  EXPECT_EQ(count("Set", DRIVER_DATA_TIME) - count("Cmd", DRIVER_COMMAND_MOVE_DRIVER) -
                count("Cmd", DRIVER_COMMAND_CREATE_DRIVER) - 1,
            kLeavingRunS * 10)
      << "one broadcast per step, after the one of the start";

  // The answers decided: checked after every interaction pass.
  EXPECT_GT(checkedAccelerations_, 100);
  EXPECT_GT(checkedLaneChanges_, 0) << "HGVs on the left lane move over before the lane drop";
}

// What an HGV's library hears of its place every step: its front where the
// vehicle is (link 1 runs along the x axis), its rear a body length behind,
// and while it changes lanes a lane angle towards the side it moves to.
TEST_F(DriverModelCorridor, EveryStepTellsTheLibraryWhereItsVehicleIsAndHowItLiesInTheLane) {
  constexpr double kHgvLengthM = 12.0;
  zolvan::testing::RunToEndThen(writeCorridor(kLinkOneRunS), "");
  const std::vector<Call> calls = readCalls(log_);
  struct Heard {
    double x = 0.0, y = 0.0, rearX = 0.0, rearY = 0.0, angle = 0.0, odometer = 0.0;
    int32_t link = 0;
  };
  std::map<int32_t, std::vector<Heard>> moves;  // by HGV, one per move
  std::map<int32_t, Heard> current;
  for (const Call& c : calls) {
    if (c.kind == "Cmd" && c.code == DRIVER_COMMAND_MOVE_DRIVER) moves[c.vehicle].push_back(current[c.vehicle]);
    if (c.kind != "Set") continue;
    Heard& h = current[c.vehicle];
    if (c.code == DRIVER_DATA_VEH_X_COORDINATE) h.x = c.value;
    if (c.code == DRIVER_DATA_VEH_Y_COORDINATE) h.y = c.value;
    if (c.code == DRIVER_DATA_VEH_REAR_X_COORDINATE) h.rearX = c.value;
    if (c.code == DRIVER_DATA_VEH_REAR_Y_COORDINATE) h.rearY = c.value;
    if (c.code == DRIVER_DATA_VEH_LANE_ANGLE) h.angle = c.value;
    if (c.code == DRIVER_DATA_VEH_ODOMETER) h.odometer = c.value;
    if (c.code == DRIVER_DATA_VEH_CURRENT_LINK) h.link = c.integer;
  }
  ASSERT_FALSE(moves.empty());
  int32_t onLink1 = 0, turned = 0;
  for (const auto& [hgv, heard] : moves) {
    SCOPED_TRACE("HGV " + std::to_string(hgv));
    for (std::size_t i = 1; i < heard.size(); ++i) {
      const Heard& h = heard[i];
      EXPECT_NEAR(std::hypot(h.x - h.rearX, h.y - h.rearY), kHgvLengthM, 0.03) << "move " << i;
      if (h.link != 1 || heard[i - 1].link != 1) continue;
      ++onLink1;
      // Along the x axis the front moves as the odometer does (the log keeps
      // six digits: a hundredth of a metre at a kilometre).
      EXPECT_NEAR(h.x - heard[i - 1].x, h.odometer - heard[i - 1].odometer, 0.03) << "move " << i;
      if (h.angle != 0.0) ++turned;
    }
  }
  EXPECT_GT(onLink1, 100);
  EXPECT_GT(turned, 0) << "HGVs change lanes before the lane drop, and the angle says so";
}

TEST_F(DriverModelCorridor, PublicTransportVehiclesAreAnnouncedToTheirLibrary) {
  zolvan::testing::RunToEndThen(writeExample("transit", {kBusType}), "");
  ASSERT_FALSE(buses_.empty()) << "a bus of the line enters within the run";
  std::map<int32_t, std::vector<int32_t>> commands;
  for (const Call& c : readCalls(log_))
    if (c.kind == "Cmd") commands[c.vehicle].push_back(c.code);
  for (int32_t bus : buses_) {
    SCOPED_TRACE("bus " + std::to_string(bus));
    const std::vector<int32_t>& cmds = commands[bus];
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.front(), DRIVER_COMMAND_CREATE_DRIVER) << "created before its first move";
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), DRIVER_COMMAND_CREATE_DRIVER), 1);
  }
}

TEST_F(DriverModelCorridor, EveryStepBroadcastsTheSignalHeadStates) {
  // The junction's controller 1 switches its groups 1 and 2 between red
  // and green through amber and red-amber; its four heads are sent every step.
  zolvan::testing::RunToEndThen(writeExample("junction", {kHgvType}, kSignalCycleRunS), "");
  std::map<int32_t, std::set<int32_t>> codesOfGroup;
  int32_t broadcast = 0;
  const std::vector<Call> calls = readCalls(log_);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    // A vehicle's own signal ahead follows its signal distance (701).
    if (c.kind != "Set" || c.code != DRIVER_DATA_SIGNAL_STATE || calls[i - 1].code == DRIVER_DATA_SIGNAL_DISTANCE)
      continue;
    ++broadcast;
    EXPECT_EQ(c.index1, 1) << "the controller's key";
    codesOfGroup[c.index2].insert(c.integer);
  }
  EXPECT_EQ(broadcast, 4 * kSignalCycleRunS * 10);
  const std::set<int32_t> cycle{1, 2, 3, 4};  // red, amber, green, red-amber
  EXPECT_EQ(codesOfGroup[1], cycle);
  EXPECT_EQ(codesOfGroup[2], cycle);
}

// Answers no driver can give are not taken: the record keeps what it had,
// and the first such answer is named with its value.
TEST(DriverModelAnswers, ValuesNoDriverCanHaveAreRefusedByName) {
  constexpr double kSpeedMs = 10.0;
  corridortest::CorridorRun run(CarFollowingModelTypeW99, 500.0);
  TFahrzeug* car = run.addCar(100.0, kSpeedMs, kSpeedMs);
  TSimFahrzeug& r = *car->simVehicle;
  struct Row {
    const char* why;
    void (*give)(DriverModelAnswers&);
    const wchar_t* named;  // empty: taken
  };
  const Row rows[] = {
      {"usable values are taken",
       [](DriverModelAnswers& a) {
         a.desiredSpeed = 12.0;
         a.acceleration = 0.5;
         a.laneAngle = 0.01;
       },
       L""},
      {"a desired speed of a million m/s", [](DriverModelAnswers& a) { a.desiredSpeed = 1e6; },
       L"DRIVER_DATA_VEH_DESIRED_VELOCITY = 1e+06"},
      {"an acceleration that is no number",
       [](DriverModelAnswers& a) { a.acceleration = std::numeric_limits<double>::quiet_NaN(); },
       L"DRIVER_DATA_DESIRED_ACCELERATION = nan"},
      {"an acceleration of 1e300 m/s², finite but no driver's",
       [](DriverModelAnswers& a) { a.acceleration = 1e300; }, L"DRIVER_DATA_DESIRED_ACCELERATION = 1e+300"},
      {"a braking harder than any road vehicle's", [](DriverModelAnswers& a) { a.acceleration = -12.0; },
       L"DRIVER_DATA_DESIRED_ACCELERATION = -12"},
      {"a lane angle beyond a right angle", [](DriverModelAnswers& a) { a.laneAngle = 2.0; },
       L"DRIVER_DATA_DESIRED_LANE_ANGLE = 2"},
      {"a lane change of three lanes", [](DriverModelAnswers& a) { a.laneChange = 3; },
       L"DRIVER_DATA_ACTIVE_LANE_CHANGE = 3"},
      {"an indicator that does not exist", [](DriverModelAnswers& a) { a.turningIndicator = 7; },
       L"DRIVER_DATA_VEH_TURNING_INDICATOR = 7"},
  };
  const DriverModelAnswerContext context{"lib.so", false, false, 3.5, 1};
  NeighbourNodePool pool;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    r.desiredSpeed = kSpeedMs;
    r.decidedAcceleration = 0.0;
    r.lateralStep = 0.0;
    r.angle = 0.0;
    r.pendingLaneChange = 0;
    r.turningIndicator = 0;
    NeighbourLists lists(pool);
    DriverModelAnswers answers;
    row.give(answers);
    const std::wstring refused = TakeDriverModelAnswers(*car, answers, context, lists, *run.behavior);
    lists.ReleaseAll();
    if (*row.named == L'\0') {
      EXPECT_EQ(refused, L"");
      EXPECT_EQ(r.desiredSpeed, 12.0);
      EXPECT_NE(r.lateralStep, 0.0);
      continue;
    }
    EXPECT_NE(refused.find(row.named), std::wstring::npos) << std::string(refused.begin(), refused.end());
    EXPECT_NE(refused.find(L"lib.so"), std::wstring::npos);
    EXPECT_EQ(r.desiredSpeed, kSpeedMs);
    EXPECT_EQ(r.decidedAcceleration, 0.0);
    EXPECT_EQ(r.angle, 0.0);
    EXPECT_EQ(r.pendingLaneChange, 0);
    EXPECT_EQ(r.turningIndicator, 0);
  }
}

}  // namespace
}  // namespace zolvan::kernel
