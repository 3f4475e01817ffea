/*
 * Checks the exchange with an emission-model library through three functions: set a value, get a
 * value, run a command. On ExternalModelProtocol these are bound to fakes that log to one shared
 * Recorder, so the order of calls can be compared exactly, as can the effect of refusals and of
 * answers that are no valid rate. On ShippedEmissionModel built libraries are loaded; there the
 * load comes before the start and the start before the steps. Both fixtures unload at the end,
 * since the bound library is global state.
 */
#include "emission/external_model.h"

#include "emission/emission_data.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"
#include "tests/common/message_capture.h"
#include "tests/emission/emission_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zolvan::emission {
namespace {

// A stand-in library that records every call and refuses the calls asked for.
struct Recorder {
  std::vector<std::string> calls;
  std::set<std::string> refused;  // "Set 102", "Cmd 3", "Get 805"
  double answer = 0.5;            // every GetValue's double (plus code - 801)
  std::map<int32_t, double> answers;  // by code, in place of that
};

// One instance for the whole program, since the fakes are plain functions with no argument to
// carry an object. SetUp resets it for each protocol test.
Recorder& recorder() {
  static Recorder r;
  return r;
}

// Logs the call before deciding on refusal, so a refused call is in the list too. The word
// "unexpected" makes an exact comparison fail when an index or a text is passed. 0 means refused,
// 1 accepted.
int32_t fakeSet(int32_t code, int32_t i1, int32_t i2, int32_t integer, double real, const char* text) {
  const std::string call = "Set " + std::to_string(code);
  recorder().calls.push_back(call + " " + std::to_string(integer) + " " + std::to_string(real) +
                             (i1 || i2 || text ? " unexpected" : ""));
  return recorder().refused.count(call) ? 0 : 1;
}

// A refusal leaves *real untouched. Otherwise code 805 answers 0.5 + 805 - 801 = 4.5, unless
// answers holds a value for it.
int32_t fakeGet(int32_t code, int32_t, int32_t, int32_t*, double* real, const char**) {
  const std::string call = "Get " + std::to_string(code);
  recorder().calls.push_back(call);
  if (recorder().refused.count(call)) return 0;
  const auto given = recorder().answers.find(code);
  *real = given != recorder().answers.end() ? given->second : recorder().answer + code - 801;
  return 1;
}

int32_t fakeCommand(int32_t number) {
  const std::string call = "Cmd " + std::to_string(number);
  recorder().calls.push_back(call);
  return recorder().refused.count(call) ? 0 : 1;
}

class ExternalModelProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder() = Recorder();
    UseExternalEmissionModel({fakeSet, fakeGet, fakeCommand});
    type_.no = 300;
    type_.extEmissionModel = true;
    record_.vehicleType = &type_;
    record_.speed = 12.5;
    record_.acceleration = -0.5;
    record_.weight = 1.5;  // t
    record_.emissionData = &data_;
    vehicle_.kind = kernel::kKindCar;
    vehicle_.number = 7;
    vehicle_.simVehicle = &record_;
  }
  void TearDown() override {
    // data_ is declared after record_ and so is destroyed before it; the record must not hold its
    // address by then.
    record_.emissionData = nullptr;
    UnloadExternalEmissionModel();
  }

  CVehicleType type_;
  kernel::TSimFahrzeug record_{1};
  kernel::TFahrzeug vehicle_;
  TEmissionData data_;
};

// The start sends the step length and the time, then command 0. Once 102 is refused, the command
// is not given and the start returns false.
TEST_F(ExternalModelProtocol, RunStartStopsAtTheFirstRefusal) {
  EXPECT_TRUE(StartExternalEmissionModel(0.1, 0.0));
  EXPECT_EQ(recorder().calls, (std::vector<std::string>{"Set 101 0 0.100000", "Set 102 0 0.000000", "Cmd 0"}));
  recorder() = Recorder();
  recorder().refused = {"Set 102"};
  EXPECT_FALSE(StartExternalEmissionModel(0.1, 0.0));
  EXPECT_EQ(recorder().calls, (std::vector<std::string>{"Set 101 0 0.100000", "Set 102 0 0.000000"}));
}

// Unlike the start, creation and release go through all three calls whatever is refused. The two
// refusals at creation give two assertion reports, counted as a difference because the counter
// need not begin at 0.
TEST_F(ExternalModelProtocol, CreationAndReleaseMakeEveryCallDespiteRefusals) {
  recorder().refused = {"Set 201", "Cmd 1"};
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  vehicle_for_external_emission_model(7, 300);
  EXPECT_EQ(recorder().calls, (std::vector<std::string>{"Set 201 7 0.000000", "Set 202 300 0.000000", "Cmd 1"}));
  EXPECT_EQ(ZUtils::GetAssertReportCount() - before, 2u);
  recorder().calls.clear();
  ReleaseVehicleFromExternalEmissionModel(7, 300);
  EXPECT_EQ(recorder().calls, (std::vector<std::string>{"Set 201 7 0.000000", "Set 202 300 0.000000", "Cmd 2"}));
}

// The state must go out before command 3, and the results are read after it. The weight of 1.5 t
// is sent as 1500, and code 801 + i fills pollutant i.
TEST_F(ExternalModelProtocol, EachStepSendsTheStateAndReadsTwelveValues) {
  call_external_emission_model(vehicle_, 0.1, 12.3);
  const std::vector<std::string> expected = {
      "Set 101 0 0.100000",  "Set 102 0 12.300000", "Set 201 7 0.000000",    "Set 202 300 0.000000",
      "Set 203 0 12.500000", "Set 204 0 -0.500000", "Set 205 0 1500.000000", "Set 301 0 0.000000",
      "Cmd 3",               "Get 801",             "Get 802",               "Get 803",
      "Get 804",             "Get 805",             "Get 806",               "Get 807",
      "Get 808",             "Get 809",             "Get 810",               "Get 811",
      "Get 812"};
  EXPECT_EQ(recorder().calls, expected);
  for (int i = 0; i < kSchadstoffCount; ++i) EXPECT_DOUBLE_EQ(data_.pollutants[static_cast<std::size_t>(i)], 0.5 + i);
}

// Even with command 3 refused, the values are read. CO2 takes the new 10 + 803 - 801 = 12; fuel,
// whose read is refused, keeps 4.5 from the first step and adds no report.
TEST_F(ExternalModelProtocol, RefusedValuesKeepThoseOfTheStepBefore) {
  call_external_emission_model(vehicle_, 0.1, 0.1);
  recorder().refused = {"Get 805", "Cmd 3"};
  recorder().answer = 10.0;
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  call_external_emission_model(vehicle_, 0.1, 0.2);
  EXPECT_EQ(ZUtils::GetAssertReportCount() - before, 1u);  // the refused calculation
  EXPECT_DOUBLE_EQ(data_.value(Schadstoff::Kraftstoff), 0.5 + 4);
  EXPECT_DOUBLE_EQ(data_.value(Schadstoff::CO2), 10.0 + 2);
}

// Both bounds, 0 and 10000, are accepted. Each refused answer leaves fuel at the 4.5 of the step
// before.
TEST_F(ExternalModelProtocol, AnswersThatAreNoRateAreNotTakenAndStopTheRunOnce) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* why;
    double answer;
    bool taken;
  };
  const Row rows[] = {
      {"undefined", kNaN, false},         {"infinite", kInf, false},   {"negative", -0.25, false},
      {"above any vehicle's", 1e5, false}, {"the bound itself", 10000.0, true}, {"none", 0.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    call_external_emission_model(vehicle_, 0.1, 0.1);  // fuel 4.5 g/s
    testing::SystemWriterOnBus system;
    testing::MessageCapture messages;
    run::SetAbortFlag(run::kAbortNone);
    recorder().answers = {{805, row.answer}};
    // Three steps with the same bad answer must give one message, not three.
    for (int step = 0; step < 3; ++step) call_external_emission_model(vehicle_, 0.1, 12.5);
    EXPECT_EQ(data_.value(Schadstoff::Kraftstoff), row.taken ? row.answer : 4.5);
    EXPECT_DOUBLE_EQ(data_.value(Schadstoff::CO2), 2.5) << "the other values are taken";
    EXPECT_EQ(run::AbortFlag(), row.taken ? run::kAbortNone : run::kAbortRun);
    EXPECT_EQ(messages.Count(L"The emission-model library"), row.taken ? 0 : 1) << messages.All();
    run::SetAbortFlag(run::kAbortNone);
    recorder().answers.clear();
    UseExternalEmissionModel({fakeSet, fakeGet, fakeCommand});  // a run anew
  }
  testing::MessageCapture messages;
  recorder().answers = {{805, -0.25}};
  // The 12.5 s in the message is the time passed here; the record's speed merely has the same
  // number.
  call_external_emission_model(vehicle_, 0.1, 12.5);
  EXPECT_TRUE(messages.Has(L"The emission-model library \"(bound in place of a library)\" answered Fuel (code 805) = "
                           L"-0.25 for vehicle 7 at 12.5 s, which is no rate from 0 to 10000 g/s; the value is not "
                           L"taken."))
      << messages.All();
  run::SetAbortFlag(run::kAbortNone);
}

// SetUp has bound the fakes; after the unload the vehicle calls return without reaching them.
// TearDown then unloads a second time, so unloading with nothing bound has to work.
TEST_F(ExternalModelProtocol, NothingIsCalledWithoutALibrary) {
  UnloadExternalEmissionModel();
  vehicle_for_external_emission_model(7, 300);
  call_external_emission_model(vehicle_, 0.1, 0.0);
  ReleaseVehicleFromExternalEmissionModel(7, 300);
  EXPECT_TRUE(recorder().calls.empty());
}

// The shipped libraries, loaded as a run loads them.
class ShippedEmissionModel : public ::testing::Test {
 protected:
  static std::string library(const char* name) { return std::string(ZOLVAN_BINARY_DIR) + "/modules/" + name; }
  void TearDown() override { UnloadExternalEmissionModel(); }
  CNetwork network_;
};

// The failures come at three stages: no name given, no file found, and a file that exists but
// lacks an expected function. After each, no library counts as loaded.
TEST_F(ShippedEmissionModel, LoadFailuresAreReportedWithTheLibrary) {
  struct Row {
    const char* why;
    std::string name;
    const wchar_t* message;
  };
  const Row rows[] = {
      {"no library named", "", L"name no emission-model library"},
      {"no such file", "/nowhere/libnothing.so", L"The emission-model library \"/nowhere/libnothing.so\" was not found."},
      {"not an emission model", library("libzolvan_sample_driver_model.so"), L"EmissionModelSetValue"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    network_.GetSimulation().emissionModelDll = row.name;
    testing::MessageCapture messages;
    EXPECT_FALSE(LoadExternalEmissionModel(network_));
    EXPECT_TRUE(messages.Has(row.message)) << messages.All();
    EXPECT_FALSE(ExternalEmissionModelLoaded());
  }
}

// The load itself succeeds; the refusal shows only at the start.
TEST_F(ShippedEmissionModel, FailingVariantRefusesTheStart) {
  network_.GetSimulation().emissionModelDll = library("libzolvan_failing_emission_model.so");
  ASSERT_TRUE(LoadExternalEmissionModel(network_));
  EXPECT_FALSE(StartExternalEmissionModel(0.1, 0.0));
}

// What the power-based model gives for a car and a truck driving steadily
// on a level road and for an idling car.
TEST_F(ShippedEmissionModel, PlausibleFuelAndCo2) {
  network_.GetSimulation().emissionModelDll = library("libzolvan_power_emission_model.so");
  ASSERT_TRUE(LoadExternalEmissionModel(network_));
  ASSERT_TRUE(StartExternalEmissionModel(0.1, 0.0));
  CVehicleType type;
  type.no = 1;
  TEmissionData data;
  kernel::TSimFahrzeug record(1);
  record.vehicleType = &type;
  record.emissionData = &data;
  kernel::TFahrzeug vehicle;
  vehicle.kind = kernel::kKindCar;
  vehicle.number = 1;
  vehicle.simVehicle = &record;
  // Turns g/s into g/km: the rate over the speed in m/s is g/m, times 1000. At 50 km/h, 90 to 150
  // g/km is about 1.25 to 2.08 g/s. The speed must not be 0, so the idling car below is called
  // directly.
  auto gramsPerKm = [&](double kmh, double tonnes, Schadstoff s) {
    record.speed = kmh / 3.6;
    record.weight = tonnes;
    call_external_emission_model(vehicle, 0.1, 0.0);
    return data.value(s) / record.speed * 1000.0;
  };
  const double car = gramsPerKm(50.0, 1.4, Schadstoff::CO2);
  EXPECT_GT(car, 90.0);
  EXPECT_LT(car, 150.0);
  // The vehicle keeps the kind and type of the car; only its weight makes it a truck here.
  const double truck = gramsPerKm(50.0, 20.0, Schadstoff::CO2);
  EXPECT_GT(truck, 3.0 * car);
  record.speed = 0.0;
  record.weight = 1.4;
  call_external_emission_model(vehicle, 0.1, 0.0);
  // 0.25 mL/s of petrol at 0.745 g/mL.
  EXPECT_NEAR(data.value(Schadstoff::Kraftstoff), 0.25 * 0.745, 1e-12);
  record.emissionData = nullptr;
}

}  // namespace
}  // namespace zolvan::emission
