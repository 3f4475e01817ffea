/*
 * Runs whole simulation sessions through the text commands of the automation entry and compares
 * what they answer about vehicles with the records the kernel holds. A script loads an example
 * network, advances it and then reads or sets attributes; each command gives one answer line, so
 * the tests find an answer by its index. The records are read or altered from a time step hook
 * while the script runs, and a step after the commands lets the hook see what they changed. The
 * hook, the global network and the working folder belong to the process, so each session has to
 * put them back.
 */
#include "app/com_vehicle_handler.h"

#include "entry/automation.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_control.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/vehicle_sim_data_handler.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

using kernel::TFahrzeug;
using kernel::TSimFahrzeug;

constexpr int kSteps = 300;  // 30 s of the corridor: some vehicles on the way

// A session on a copy of the corridor; the process state it changes is restored.
class VehicleSession : public ::testing::Test {
 protected:
  // Taking the global network away hands over its ownership, and it is kept here until the
  // destructor returns it.
  VehicleSession() : previous_(SetGlobalNetwork(nullptr)) {
    zolvan::testing::ResetRunState();
    std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx",
                               folder_ / "corridor.inpx");
  }
  // The hook goes first, since its lambda refers to locals of a test body that has already
  // returned. The run is stopped while its own network is still the global one, and only then does
  // the earlier network come back.
  ~VehicleSession() override {
    kernel::SetTimeStepTraceHook({});
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    zolvan::testing::ResetRunState();
  }

  // The answers to the corridor loaded, `steps` single steps and `commands`.
  std::vector<std::string> run(int steps, const std::string& commands) {
    std::string script = "LoadNet " + (folder_ / "corridor.inpx") + "\nAttValue Simulation 0 useMaxSimSpeed true\n";
    for (int i = 0; i < steps; ++i) script += "RunSingleStep\n";
    std::istringstream in(script + commands);
    std::ostringstream out;
    RunAutomation(in, out);
    std::vector<std::string> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    // Drops the answers to LoadNet, to useMaxSimSpeed and to each step, so that index 0 is the
    // answer to the first of `commands`. With 300 steps that is the first 302 lines. It relies on
    // one line per command, and the dropped answers are not checked here.
    answers.erase(answers.begin(), answers.begin() + 2 + steps);
    return answers;
  }

  // Calls `visit` with every vehicle in a lane at the start of each step.
  static void onStepBegin(std::function<void(TFahrzeug&)> visit) {
    // The hook keeps its own copy of `visit`, because it is called long after this function has
    // returned. Whatever `visit` refers to must live until the run is over.
    kernel::SetTimeStepTraceHook([visit](kernel::TimeStepSubStep s) {
      // The start of a step shows the state that the commands since the previous step left behind.
      // A test that wants to see the effect of a setter therefore needs one more RunSingleStep
      // after it.
      if (s != kernel::TimeStepSubStep::StepBegins) return;
      for (int32_t number : kernel::RegisteredVehicleNumbers()) {
        TFahrzeug* vehicle = kernel::FindVehicleByNumber(number);
        // Vehicles without a simulation record or a lane are passed over, so `visit` may use both
        // pointers unchecked.
        if (vehicle && vehicle->simVehicle && vehicle->lane) visit(*vehicle);
      }
    });
  }

  // Must stay declared before working_: the folder has to exist before it is entered, and members
  // are destroyed in reverse order, so it is left before it is removed.
  zolvan::app::testing::TempFolder folder_;
  // LoadNet enters the network's folder; the next test must not start in a
  // folder that is gone.
  zolvan::app::testing::ScopedWorkingFolder working_{folder_.Path()};
  std::unique_ptr<CNetwork> previous_;
};

// Skips the two letters of "OK" and reads numbers up to the end: "OK 3 7" gives 3 and 7, a bare
// "OK" gives an empty list. The caller checks first that the answer is no error.
std::vector<int32_t> numbersOf(const std::string& answer) {
  std::istringstream in(answer.substr(2));
  std::vector<int32_t> numbers;
  for (int32_t n = 0; in >> n;) numbers.push_back(n);
  return numbers;
}

// Two views of the same moment are compared: the texts the hook builds from the records and the
// answers to the commands. Both describe the state between step 300 and the step that follows the
// commands.
TEST_F(VehicleSession, AnswersTheVehiclesAndTheirAttributesFromTheKernelRecords) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* attribute;
    std::function<std::string(const TFahrzeug&)> expected;
  };
  // With the default of 6 digits 12.3456789 would become 12.3457, which is far outside the
  // tolerance of the comparison below; 15 digits keep the rounding well within it.
  auto number = [](double value) {
    std::ostringstream text;
    text.precision(15);
    text << value;
    return text.str();
  };
  // The records hold speeds in m/s while the attributes answer in km/h, hence the factor 3.6: a
  // record of 10 m/s is expected as 36.
  const Row rows[] = {
      {"speed", [&](const TFahrzeug& v) { return number(v.simVehicle->speed * 3.6); }},
      {"desiredSpeed", [&](const TFahrzeug& v) { return number(v.simVehicle->desiredSpeed * 3.6); }},
      {"pos", [&](const TFahrzeug& v) { return number(v.position); }},
      {"link", [](const TFahrzeug& v) { return std::to_string(v.lane->GetLane()->GetLink()->GetNo()); }},
      {"lane", [](const TFahrzeug& v) { return std::to_string(v.laneNumber); }},
      {"lateralPos", [&](const TFahrzeug& v) { return number(v.simVehicle->lateralPosition); }},
      {"interactionState",
       [](const TFahrzeug& v) {
         // The state in the record is the index into this table, which covers 0 to 11, so the
         // order of the names is what is being tested: 6 must answer BrakeLC and 10 Sleep.
         const char* names[] = {"Free", "CloseUp", "Follow", "BrakeAX", "BrakeBX", "BrakeZX",
                                "BrakeLC", "BrakeCoop", "External", "Pass", "Sleep", "Dwell"};
         return std::string(names[v.simVehicle->interactionState]);
       }},
      {"vehicleType", [](const TFahrzeug& v) { return std::to_string(v.simVehicle->vehicleType->GetNo()); }},
  };
  // The records as the commands saw them: the state at the start of the step
  // after them. Every vehicle keeps the middle of its lane in the corridor,
  // so the last step ends with a lateral position of its own for each.
  std::map<int32_t, std::map<std::string, std::string>> records;
  // Counts finished steps: the increment below is reached only when a step ends, so the lateral
  // positions are changed once, after step 300. Vehicle 5 gets 0.30, and an answer taken from
  // another vehicle would show.
  int step = 0;
  kernel::SetTimeStepTraceHook([&](kernel::TimeStepSubStep s) {
    if (s == kernel::TimeStepSubStep::StepEnds && ++step == kSteps)
      for (int32_t n : kernel::RegisteredVehicleNumbers())
        kernel::FindVehicleByNumber(n)->simVehicle->lateralPosition = 0.25 + 0.01 * n;
    if (s != kernel::TimeStepSubStep::StepBegins) return;
    // Each step overwrites the entries of the vehicles in a lane, but no entry is taken out. The
    // comparison with VehicleNumbers thus needs a run so short that no vehicle has left again.
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const TFahrzeug* v = kernel::FindVehicleByNumber(n);
      if (v && v->simVehicle && v->lane)
        for (const Row& r : rows) records[n][r.attribute] = r.expected(*v);
    }
  });
  std::string commands = "VehicleNumbers\n";
  // The numbers are asked whether or not such a vehicle exists; those without a record must answer
  // with the error.
  for (int32_t n = 1; n <= 40; ++n)
    for (const Row& r : rows) commands += "AttValue vehicle " + std::to_string(n) + " " + r.attribute + "\n";
  // The added step is there for its beginning, where the hook stores the very state the commands
  // have just read. Its own answer comes last and is not looked at.
  const std::vector<std::string> answers = run(kSteps, commands + "RunSingleStep\n");
  ASSERT_EQ(answers.at(0).rfind("OK ", 0), 0u) << answers.at(0);
  const std::vector<int32_t> numbers = numbersOf(answers[0]);
  std::vector<int32_t> inRecords;
  // The map is walked in ascending order of its keys, so equality also demands that order from the
  // answer.
  for (const auto& [n, values] : records) inRecords.push_back(n);
  EXPECT_EQ(numbers, inRecords) << "ascending, exactly the vehicles in a lane";
  ASSERT_GE(numbers.size(), 2u);
  // Answer 0 belongs to VehicleNumbers. The loops below must run in the same order as those that
  // wrote the commands, and the index moves on for missing vehicles too, as each of their
  // attributes has an error line.
  std::size_t answer = 1;
  for (int32_t n = 1; n <= 40; ++n)
    for (const Row& r : rows) {
      SCOPED_TRACE("vehicle " + std::to_string(n) + " " + r.attribute);
      const std::string& got = answers.at(answer++);
      if (!records.count(n)) {
        EXPECT_EQ(got, "ERROR The vehicle " + std::to_string(n) + " does not exist.");
        continue;
      }
      ASSERT_EQ(got.rfind("OK ", 0), 0u) << got;
      const std::string want = records[n][r.attribute];
      char* end = nullptr;
      const double wantValue = std::strtod(want.c_str(), &end);
      // If strtod reads the text to its end, it is a number and is compared with a tolerance,
      // about 5.1e-8 for a value of 50. A name such as "Follow" stops it at once and has to match
      // exactly.
      if (*end == '\0' && !want.empty())
        EXPECT_NEAR(std::stod(got.substr(3)), wantValue, 1e-9 * (1.0 + std::abs(wantValue)));
      else
        EXPECT_EQ(got.substr(3), want);
    }
}

// World coordinates answer where the vehicle stands now: on the corridor's
// straight first link (along x from 0) the front lies at the vehicle's
// position.
TEST_F(VehicleSession, CoordinatesAnswerWhereTheVehicleStandsNow) {
  constexpr int32_t kAsked = 40;
  std::string commands;
  for (int32_t n = 1; n <= kAsked; ++n)
    for (const char* attribute : {"link", "pos", "coordFront", "coordRear"})
      commands += "AttValue vehicle " + std::to_string(n) + " " + attribute + "\n";
  const std::vector<std::string> answers = run(kSteps, commands);
  // The conversion stops at the first character that is no part of a number, so of a coordinate
  // answer this yields the first component, x.
  auto firstNumber = [](const std::string& answer) { return std::stod(answer.substr(3)); };
  // Counts the vehicles really compared, since the loop skips all others and would otherwise pass
  // without having checked one.
  int checked = 0;
  for (int32_t n = 1; n <= kAsked; ++n) {
    SCOPED_TRACE("vehicle " + std::to_string(n));
    // Four answers belong to each vehicle, in the order they were asked: those of vehicle 3 are
    // link at 8, pos at 9, front at 10 and rear at 11.
    const std::size_t at = static_cast<std::size_t>(n - 1) * 4;
    // Leaves out missing vehicles, which answer with an error, as well as those on other links,
    // where x need not equal the position.
    if (answers.at(at) != "OK 1") continue;
    const double position = firstNumber(answers.at(at + 1));
    ASSERT_EQ(answers.at(at + 2).rfind("OK ", 0), 0u) << answers.at(at + 2);
    EXPECT_NEAR(firstNumber(answers.at(at + 2)), position, 0.5);
    const double rear = firstNumber(answers.at(at + 3));
    EXPECT_LE(rear, firstNumber(answers.at(at + 2))) << "the rear not ahead of the front";
    EXPECT_NEAR(rear, position, 20.0) << "the rear within a vehicle length";
    ++checked;
  }
  EXPECT_GE(checked, 2) << "the corridor has vehicles on its first link";
}

TEST_F(VehicleSession, SetsTheDesiredSpeedAndRefusesReadOnlyAttributesAndBadValues) {
  double recorded = 0.0;
  // Written anew at the start of each step, so what remains is the value at the step that follows
  // the accepted command. No step comes after the refused ones; for them the last query of the
  // script has to answer 36 again.
  onStepBegin([&](TFahrzeug& v) {
    if (v.number == 1) recorded = v.simVehicle->desiredSpeed;
  });
  const std::vector<std::string> answers = run(kSteps,
                                               "AttValue vehicle 1 desiredSpeed 36\n"
                                               "AttValue vehicle 1 desiredSpeed\n"
                                               "RunSingleStep\n"
                                               "AttValue vehicle 1 pos 10\n"
                                               "AttValue vehicle 1 desiredSpeed fast\n"
                                               "AttValue vehicle 1 desiredSpeed -5\n"
                                               "AttValue vehicle 1 wingspan\n"
                                               "AttValue vehicle -3 speed\n"
                                               "AttValue vehicle 3000000000 speed\n"
                                               "AttValue vehicle 99999 speed\n"
                                               "AttValue vehicle 1 desiredSpeed\n");
  // 3000000000 lies above 2147483647, the largest signed 32-bit number. The error must repeat it
  // as it was typed and not as a wrapped value or as another vehicle.
  const std::vector<std::string> expected = {
      "OK",
      "OK 36",
      "OK",
      "ERROR The attribute pos of a vehicle is read-only.",
      "ERROR The attribute desiredSpeed expects a speed of 0 km/h or more, got \"fast\".",
      "ERROR The attribute desiredSpeed expects a speed of 0 km/h or more, got \"-5\".",
      "ERROR The specified attribute wingspan is unknown.",
      "ERROR The vehicle -3 does not exist.",
      "ERROR The vehicle 3000000000 does not exist.",
      "ERROR The vehicle 99999 does not exist.",
      "OK 36",
  };
  EXPECT_EQ(answers, expected);
  EXPECT_DOUBLE_EQ(recorded, 10.0) << "36 km/h reach the record as m/s";
}

// Each settable attribute takes a value in its range into the record and
// refuses one outside it with the reason, leaving the record as it was.
TEST_F(VehicleSession, SettersTakeValuesInRangeAndRefuseOthers) {
  struct Row {
    const char* command;
    const char* answer;
  };
  // The rows are applied in this order to the same vehicle, so the order carries meaning. A
  // refused value after an accepted one, such as color1 2147483648 or vehicleType 999, must leave
  // the earlier value standing, as the record shows at the end.
  const Row rows[] = {
      // First: a new type draws colours, model (and so length) and weight anew.
      {"vehicleType 200", "OK"},
      {"color1 -16777216", "OK"},
      {"color1 2147483648", "ERROR The attribute color1 expects a colour as a 32-bit integer, got \"2147483648\"."},
      {"color4 12", "OK"},
      {"state3D 256", "ERROR The attribute state3D expects 0 to 255, got \"256\"."},
      {"state3D 7", "OK"},
      {"desiredLane 0", "ERROR The attribute desiredLane expects a lane number from 1 or none, got \"0\"."},
      {"desiredLane none", "OK"},
      {"desiredLane 3", "OK"},
      {"desSpeedQuantile 1.5", "ERROR The attribute desSpeedQuantile expects a share from 0 to 1, got \"1.5\"."},
      {"desSpeedQuantile 0.25", "OK"},
      {"dwellTime -1", "ERROR The attribute dwellTime expects a time of 0 s or more, got \"-1\"."},
      {"dwellTime 3", "OK"},
      {"extControl 5",
       "ERROR The attribute extControl expects EVC_NOT, EVC_DDE, EVC_EVF or EVC_COM (1 to 4), got \"5\"."},
      {"extControl EVC_EVF", "OK"},
      {"length 0", "ERROR The attribute length expects a length above 0 m, got \"0\"."},
      {"length 5.5", "OK"},
      {"occupancy -1", "ERROR The attribute occupancy expects a number of persons from 0, got \"-1\"."},
      {"occupancy 3", "OK"},
      {"weight nan", "ERROR The attribute weight expects a weight above 0, got \"nan\"."},
      {"weight 1.5", "OK"},
      {"name Bertha", "OK"},
      {"vehicleType 999", "ERROR The vehicle type 999 does not exist."},
      {"gap 3", "ERROR The attribute gap of a vehicle is read-only."},
  };
  // Takes copies of the fields, so that they can be checked after the run. The vehicle type is
  // only a pointer, for which the network has to stay loaded until the last expectation.
  kernel::TSimFahrzeug seen(0);
  // The last write comes from the RunSingleStep at the end of the script, when all the setters
  // have been carried out.
  onStepBegin([&](TFahrzeug& v) {
    if (v.number != 1) return;
    seen.colours = v.simVehicle->colours;
    seen.state3D = v.simVehicle->state3D;
    seen.desiredLane = v.simVehicle->desiredLane;
    seen.desiredSpeedQuantile = v.simVehicle->desiredSpeedQuantile;
    seen.dwellTimeRemaining = v.simVehicle->dwellTimeRemaining;
    seen.externalControl = v.simVehicle->externalControl;
    seen.length = v.simVehicle->length;
    seen.occupancy = v.simVehicle->occupancy;
    seen.weight = v.simVehicle->weight;
    seen.name = v.simVehicle->name;
    seen.vehicleType = v.simVehicle->vehicleType;
  });
  std::string commands;
  for (const Row& r : rows) commands += "AttValue vehicle 1 " + std::string(r.command) + "\n";
  const std::vector<std::string> answers =
      run(kSteps, commands + "AttValue vehicle 1 extControl\nAttValue vehicle 99999 color1 5\nRunSingleStep\n");
  // Beyond the rows there are three answers: the query of extControl, the unknown vehicle and the
  // final step.
  ASSERT_EQ(answers.size(), std::size(rows) + 3);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].command);
    EXPECT_EQ(answers[i], rows[i].answer);
  }
  EXPECT_EQ(answers[std::size(rows)], "OK EVC_EVF");
  EXPECT_EQ(answers[std::size(rows) + 1], "ERROR The vehicle 99999 does not exist.");
  // The attributes count the colours from 1 and the record from 0, so color1 is found at index 0
  // and color4 at index 3.
  EXPECT_EQ(seen.colours[0], -16777216);
  EXPECT_EQ(seen.colours[3], 12);
  EXPECT_EQ(seen.state3D, 7);
  EXPECT_EQ(seen.desiredLane, 3);
  EXPECT_EQ(seen.desiredSpeedQuantile, 0.25);
  EXPECT_EQ(seen.dwellTimeRemaining, 3.0);
  // The attribute numbers the modes from 1 and the record from 0: EVC_EVF, the third name, is
  // stored as 2.
  EXPECT_EQ(seen.externalControl, 2) << "EVC_EVF is the external-file mode";
  EXPECT_EQ(seen.length, 5.5);
  EXPECT_EQ(seen.occupancy, 3u);
  EXPECT_EQ(seen.weight, 1.5);
  EXPECT_EQ(seen.name.view(), "Bertha");
  ASSERT_NE(seen.vehicleType, nullptr);
  EXPECT_EQ(seen.vehicleType->GetNo(), 200u);
}

// Every readable value has a name that answers for a vehicle on its way;
// values the vehicle lacks are empty.
TEST_F(VehicleSession, EveryVehicleValueAnswersByName) {
  const char* const names[] = {
      "no", "speed", "desiredSpeed", "desSpeedQuantile", "acceleration", "color1", "color2", "color3", "color4",
      "state3D", "curParkLot", "delayTime", "desiredLane", "isChangingLane", "targetLane", "destParkLot",
      "destZone", "dwellTime", "extControl", "gap", "distToFrontElement", "height", "interactionState",
      "interactionTargetNo", "interactionTargetType", "inQueue", "link", "lane", "laneChangeSide", "lateralPos",
      "leadTargetNo", "leadTargetType", "length", "model2D3D", "name", "nextLink", "nextNodeNo", "nextTripActivity",
      "nextTripMinDuration", "nextTripDepartureTime", "nextTripDestZone", "numStops", "occupancy", "origParkLot",
      "origZone", "pathNo", "inNetwork", "pos", "power", "prevNodeNo", "ptAlighting", "ptMeanWaitTime",
      "ptBoarding", "ptCourse", "ptRemainingDwellTime", "ptDelay", "ptLine", "ptStopDwellTime", "ptStop", "isPT",
      "ptTotalDwellTime", "ptWaiting", "queueEncounters", "queueTime", "destPos", "onFixedRoute", "routeNo",
      "onRoute", "routingDecisionNo", "routingDecisionType", "relationThirdValue", "simSec", "simTimeOfDay",
      "speedDifference", "entryTime", "entryTimeOfDay", "theoreticalSpeed", "timeSinceLastLaneChange", "costs",
      "odometer", "timeInNetwork", "vehicleType", "weight", "width", "coordFront", "coordRear", "segmentPositions",
      "parkedOutsideRealSpaces", "stopStates", "stateColor", "nextPTStopPos", "standstillTime", "isCar", "isHGV",
      "isBus", "isTram", "isPedestrian", "isBike", "isMoving", "ptDwelling", "turnIndicator", "arrivedThisStep",
      "parked", "departedThisStep"};
  std::string commands;
  for (const char* name : names) commands += "AttValue vehicle 1 " + std::string(name) + "\n";
  const std::vector<std::string> answers = run(kSteps, commands);
  ASSERT_EQ(answers.size(), std::size(names));
  std::map<std::string, std::string> byName;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    // Compared without a blank after OK, because a value the vehicle lacks answers with a bare
    // "OK".
    EXPECT_EQ(answers[i].rfind("OK", 0), 0u) << answers[i];
    byName[names[i]] = answers[i];
  }
  // Looked up by name, so the list above may be reordered. A name missing from it would yield an
  // empty text here and fail.
  EXPECT_EQ(byName["inNetwork"], "OK true");
  // 300 steps of 0.1 s make 30 s, which as a time of day counts from midnight.
  EXPECT_EQ(byName["simSec"], "OK 30");
  EXPECT_EQ(byName["simTimeOfDay"], "OK 00:00:30");
  EXPECT_EQ(byName["ptLine"], "OK") << "a car of no line";
  EXPECT_EQ(byName["ptAlighting"], "OK") << "not at a stop";
  EXPECT_EQ(byName["onFixedRoute"], "OK false");
  EXPECT_EQ(byName["routingDecisionType"], "OK") << "no route";
  EXPECT_EQ(byName["destPos"], "OK");
}

TEST_F(VehicleSession, BeforeAnyRunThereIsNoVehicle) {
  // With no steps only the two answers of the preamble are dropped. An empty list of vehicles is a
  // plain OK, whereas asking for one vehicle by number is an error.
  EXPECT_EQ(run(0, "VehicleNumbers\nAttValue vehicle 1 speed\n"),
            (std::vector<std::string>{"OK", "ERROR The vehicle 1 does not exist."}));
}

// The first state that holds decides the colour; the indicator follows the
// lane change under way, then the lane wish, then the stored state.
TEST_F(VehicleSession, StateColorAndTurnIndicatorFollowTheDrivingState) {
  using C = simdata::VehicleStateColor;
  // One driving state: `change` is applied on top of the plain state set below, and the colour and
  // indicator are what the commands must then answer.
  struct Row {
    const char* why;
    std::function<void(TFahrzeug&, TSimFahrzeug&)> change;
    int32_t color;
    const char* indicator = "None";
  };
  // The simulation second at which the commands ask: 300 steps at 10 per s give 30, so a lane
  // change 2 s ago is stored as 28.
  const double now = kSteps / 10.0;
  const Row rows[] = {
      {"nothing special", [](TFahrzeug&, TSimFahrzeug&) {}, C::VehicleDefaultColor},
      {"waits for a lane change", [](TFahrzeug&, TSimFahrzeug& r) { r.laneChangeWait = 6.5; },
       C::VehicleWaitingForLaneChangeColor},
      {"waits and brakes hard", [](TFahrzeug&, TSimFahrzeug& r) {
         // Two states hold at once here. An acceleration of -4 alone would count as braking hard,
         // so the expected colour shows that waiting for a lane change is looked at first.
         r.laneChangeWait = 6.5;
         r.acceleration = -4.0;
       }, C::VehicleWaitingForLaneChangeColor},
      {"passes priority rules", [](TFahrzeug&, TSimFahrzeug& r) { r.priorityPosition = r.odometer + 20.0; },
       C::VehicleIgnoredPriorityRuleColor},
      {"wants the lane to the left", [](TFahrzeug& v, TSimFahrzeug& r) { r.desiredLane = v.laneNumber + 1; },
       C::VehicleWantsToChangeLaneColor, "Left"},
      {"changes to the right", [](TFahrzeug&, TSimFahrzeug& r) { r.laneChange = -1; },
       C::VehicleIsChangingLaneColor, "Right"},
      {"changed lane 2 s ago", [now](TFahrzeug&, TSimFahrzeug& r) { r.lastLaneChangeLeft = now - 2.0; },
       C::VehicleHasChangedLaneColor},
      {"brakes for a lane change", [](TFahrzeug&, TSimFahrzeug& r) { r.interactionState = 6; },
       C::VehicleBrakesForLaneChangeColor},
      {"brakes cooperatively", [](TFahrzeug&, TSimFahrzeug& r) { r.interactionState = 7; },
       C::VehicleBrakesCooperativelyColor},
      {"is inattentive", [](TFahrzeug&, TSimFahrzeug& r) { r.interactionState = 10; },
       C::VehicleLossOfAttentionColor},
      {"ignores red", [](TFahrzeug&, TSimFahrzeug& r) { r.ignoresRed = 1; }, C::VehicleIgnoresRedSignalColor},
      {"brakes hard", [](TFahrzeug&, TSimFahrzeug& r) { r.acceleration = -3.0; }, C::VehicleBrakesHardColor},
      {"brakes moderately", [](TFahrzeug&, TSimFahrzeug& r) { r.acceleration = -1.0; },
       C::VehicleBrakesModeratelyColor},
      {"brakes hard from standstill", [](TFahrzeug&, TSimFahrzeug& r) {
         // The same -4 as above gives no braking colour once the previous speed is 0 instead of
         // the 10 of the plain state.
         r.acceleration = -4.0;
         r.previousSpeed = 0.0;
       }, C::VehicleDefaultColor},
      {"shows the stored indicator", [](TFahrzeug&, TSimFahrzeug& r) { r.turningIndicator = -1; },
       C::VehicleDefaultColor, "Right"},
  };
  // At the end of the last step every vehicle gets a plain state, then one
  // row's change each.
  std::vector<int32_t> changed;
  int step = 0;
  kernel::SetTimeStepTraceHook([&](kernel::TimeStepSubStep s) {
    // The increment is reached only at the end of a step. Changing the records after the last one
    // means that no later step recalculates them before the commands read them.
    if (s != kernel::TimeStepSubStep::StepEnds || ++step != kSteps) return;
    std::size_t row = 0;
    for (int32_t number : kernel::RegisteredVehicleNumbers()) {
      TFahrzeug* v = kernel::FindVehicleByNumber(number);
      // A vehicle without a lane is passed over without using up a row, and vehicles beyond the
      // last row keep the state the run gave them.
      if (!v || !v->lane || row == std::size(rows)) continue;
      TSimFahrzeug& r = *v->simVehicle;
      // Everything the rows play with is first set to a value that triggers nothing: the desired
      // lane is the vehicle's own, the lane change times are unset and the vehicle was moving.
      // Only the row's change can then decide the answer.
      r.inQueue = false;
      r.laneChangeWait = 0.0;
      r.priorityPosition = 0.0;
      r.desiredLane = v->laneNumber;
      r.laneChange = 0;
      r.lastLaneChangeLeft = r.lastLaneChangeRight = kernel::kUnsetTime;
      r.interactionState = 0;
      r.ignoresRed = 0;
      r.acceleration = 0.0;
      r.previousSpeed = 10.0;
      r.lateralPreference = 1;
      r.turningIndicator = 0;
      rows[row++].change(*v, r);
      changed.push_back(number);
    }
  });
  std::string commands;
  // The commands are written before the run and take for granted that vehicle 1 gets row 0,
  // vehicle 2 row 1 and so on.
  for (int32_t n = 1; n <= static_cast<int32_t>(std::size(rows)); ++n)
    commands += "AttValue vehicle " + std::to_string(n) + " stateColor\nAttValue vehicle " + std::to_string(n) +
                " turnIndicator\n";
  const std::vector<std::string> answers = run(kSteps, commands);
  ASSERT_EQ(changed.size(), std::size(rows)) << "the corridor has a vehicle for every row";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].why);
    // Confirms that pairing of vehicles and rows; with a gap in the numbers the answers below
    // would be held against the wrong row.
    ASSERT_EQ(changed[i], static_cast<int32_t>(i + 1));
    // Two answers belong to each row, the colour before the indicator: row 4, asked of vehicle 5,
    // has them at 8 and 9.
    EXPECT_EQ(answers.at(2 * i), "OK " + std::to_string(rows[i].color));
    EXPECT_EQ(answers.at(2 * i + 1), "OK " + std::string(rows[i].indicator));
  }
}

// A vehicle is parked only while a lot's parked list holds it: at 200 s of
// the transit example, whose cars with a parking route drive to the kerbside
// lot and stand in its spaces, no vehicle is in a parked list, so none
// answers parked (however fast it drives), names a current lot, is parked
// outside real spaces or has arrived in this step.
TEST(VehicleParking, OnlyAVehicleInALotsParkedListAnswersParked) {
  constexpr int32_t kAsked = 60;
  constexpr double kDrivingKmh = 18.0;  // 5 m/s
  // Uses no fixture, so it clears the process state here and restores it at its end.
  zolvan::testing::ResetRunState();
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(nullptr);
  testing::TempFolder folder;
  const testing::ScopedWorkingFolder working(folder.Path());
  for (const char* name : {"transit.inpx", "transit.layx"})
    std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/transit/" + name, folder / name);
  const char* attributes[] = {"speed", "parked", "curParkLot", "parkedOutsideRealSpaces", "arrivedThisStep"};
  // The break at 200 s makes RunContinuous return with the run paused and not finished, so its
  // vehicles can still be asked.
  std::string script = "LoadNet " + (folder / "transit.inpx") +
                       "\nAttValue simulation 0 useMaxSimSpeed true\nAttValue simulation 0 simBreakAt 200\n"
                       "RunContinuous\n";
  for (int32_t n = 1; n <= kAsked; ++n)
    for (const char* attribute : attributes) script += "AttValue vehicle " + std::to_string(n) + " " + attribute + "\n";
  const std::vector<std::string> answers = testing::AutomationAnswers(script);
  // Four answers come before the queries: LoadNet, the two settings and RunContinuous, whose
  // answer is at index 3. With 60 vehicles and 5 attributes that makes 304 in all.
  ASSERT_EQ(answers.size(), 4u + kAsked * std::size(attributes));
  ASSERT_EQ(answers[3], "OK") << "the run pauses at 200 s";
  int32_t vehicles = 0;
  int32_t driving = 0;
  for (int32_t n = 1; n <= kAsked; ++n) {
    // The five answers of vehicle 3, for example, start at 4 + 2 * 5 = 14.
    const std::size_t at = 4 + static_cast<std::size_t>(n - 1) * std::size(attributes);
    // The speed is asked first and so also tells whether the vehicle exists; an error here skips
    // its other four answers.
    if (answers[at].rfind("OK ", 0) != 0) continue;  // gone, or not yet in the network
    SCOPED_TRACE("vehicle " + std::to_string(n) + " at " + answers[at].substr(3) + " km/h");
    ++vehicles;
    if (std::stod(answers[at].substr(3)) > kDrivingKmh) ++driving;
    EXPECT_EQ(answers[at + 1], "OK false");
    EXPECT_EQ(answers[at + 2], "OK") << "no current lot";
    EXPECT_EQ(answers[at + 3], "OK false");
    EXPECT_EQ(answers[at + 4], "OK false");
  }
  // Lower bounds that keep the loop from passing with hardly a vehicle seen, or with none that
  // drives.
  EXPECT_GE(vehicles, 5);
  EXPECT_GE(driving, 2);
  // Looks at the same claim from the side of the lots, while the run is still paused and its
  // network is the global one. A lot without simulation data counts as holding no vehicle.
  for (const CParkingLot& lot : GetGlobalNetwork()->GetManager<CParkingLot>()) {
    const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    EXPECT_TRUE(!record || record->parked.empty()) << "lot " << lot.GetNo();
  }
  // Same order as in the fixture: the run ends before its network is replaced.
  run::StopSimulation();
  SetGlobalNetwork(std::move(previous));
  zolvan::testing::ResetRunState();
}

}  // namespace
}  // namespace zolvan::app
