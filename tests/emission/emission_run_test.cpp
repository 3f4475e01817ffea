// Whole runs with emissions: tests/data/emission/two_roads.inpx, a free road
// with cars and HGVs at 50 km/h and a road of stop signs with cars, under
// the example's shipped engine maps.

#include "app/com_vehicle_handler.h"
#include "services/runtime_warnings.h"
#include "emission/emission.h"
#include "emission/emission_directory.h"
#include "evaluation/emission_results.h"
#include "evaluation/intervals.h"
#include "evaluation/link_eval_segments.h"
#include "evaluation/network_performance.h"
#include "evaluation/result_store.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_eval_segment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"
#include "tests/common/message_capture.h"
#include "tests/common/sanitized_build.h"
#include "tests/emission/emission_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace zolvan::emission {
namespace {

using evaluation::Results;

constexpr int32_t kPeriodS = 300;
constexpr uint32_t kFreeRoad = 1;
constexpr uint32_t kStopAndGo = 2;
constexpr uint32_t kCarClass = 10;
constexpr uint32_t kHgvClass = 20;
constexpr uint32_t kCarType = 100;
// The idle row of the example's car fuel map (0 km/h, v a = 0): mg/s.
constexpr double kCarIdleFuelGramsPerSecond = 128.7574 / 1000.0;

std::string library(const char* name) { return std::string(ZOLVAN_BINARY_DIR) + "/modules/" + name; }

// Every vehicle's pollutant values after one step, by vehicle number.
using StepValues = std::map<int32_t, std::array<double, kSchadstoffCount>>;

struct RunResult {
  bool started = false;
  int threads = 0;  // the scheduler's threads while the run went on
  std::vector<StepValues> steps;
};

// The run of two_roads.inpx (changed by `modify`) on `threads` threads for
// `periodS`, with the example's maps in the emission folder; `afterStep`
// looks at each step. Results of earlier runs are forgotten first.
RunResult runTwoRoads(int threads, const std::function<void(CNetwork&)>& modify = {},
                      const std::function<void(CNetwork&)>& afterStep = {}, int32_t periodS = kPeriodS) {
  testing::SystemWriterOnBus systemWriter;
  SetEmissionDirectory(testing::ExampleEmissionFolder());
  Results().Clear();
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_TEST_DATA_DIR) + "/emission/two_roads.inpx", *owned);
  CNetwork& net = *owned;
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = static_cast<uint32_t>(threads);
  if (modify) modify(net);
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  RunResult result;
  ZMessaging::MessageContext context;
  result.started = run::StartSimulationRun(context);
  result.threads = kernel::CurrentThreadCount();
  while (result.started && run::SimulationSecond() < periodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    kernel::SimulationTimeStep();
    StepValues values;
    for (CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        if (const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>())
          for (const kernel::TFahrzeug* e : testing::LaneVehicles(record))
            if (e->simVehicle && e->simVehicle->emissionData)
              values[e->number] = e->simVehicle->emissionData->pollutants;
    result.steps.push_back(std::move(values));
    if (afterStep) afterStep(net);
  }
  if (result.started) run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  testing::ResetRunState();
  SetEmissionDirectory({});
  FreeEmissionData();
  FreeEmissionLayers();
  SetCurrentLayerFileName(L"");
  return result;
}

// A result of run 1, interval 1.
double result(int32_t kind, std::optional<uint32_t> object, uint32_t vehicleClass, const char* attribute) {
  if (!object) return 0.0;
  const evaluation::ResultSelector first{evaluation::Aggregate::None, 1};
  return Results().Read(kind, *object, first, first, vehicleClass, attribute).value_or(0.0);
}

// The totals of a link's one evaluation segment (segments of 5 km).
double linkTotal(const CNetwork& network, uint32_t link, uint32_t vehicleClass, const char* attribute) {
  CLinkEvalSegment segment;
  segment.SetLink(network.GetLinkManager().GetNoThrow(link));
  segment.SetLane(0);
  segment.SetIndex(1);
  return result(evaluation::kKindLinkEvaluationSegments, evaluation::FindLinkEvalSegmentObject(segment),
                vehicleClass, attribute);
}

double gramsPerKm(const CNetwork& network, uint32_t link, uint32_t vehicleClass, const char* attribute) {
  const double metres = linkTotal(network, link, vehicleClass, evaluation::kSegTotalVehicleDistance);
  return metres > 0.0 ? linkTotal(network, link, vehicleClass, attribute) / metres * 1000.0 : 0.0;
}

// One run at one thread, looked at by several tests.
class EmissionRun : public ::testing::Test {
 protected:
  struct Seen {
    RunResult run;
    double carCo2PerKm = 0.0;
    double hgvCo2PerKm = 0.0;
    double stopAndGoCo2PerKm = 0.0;
    double networkCo2 = 0.0;
    double linksCo2 = 0.0;
    double networkFuel = 0.0;
    int idleChecks = 0;
    int idleMismatches = 0;
    std::string attValue;
    double attRecord = -1.0;
  };

  static const Seen& seen() {
    static const Seen s = [] {
      Seen out;
      out.run = runTwoRoads(1, {}, [&out](CNetwork& net) {
        for (CLink& link : net.GetLinkManager())
          for (const auto& lane : link.GetLanes())
            for (const kernel::TFahrzeug* e : testing::LaneVehicles(lane->GetSimDataAs<simdata::CLaneSimData>())) {
              const kernel::TSimFahrzeug& r = *e->simVehicle;
              if (r.vehicleType->GetNo() != kCarType || !r.emissionData) continue;
              if (r.speed == 0.0 && r.acceleration == 0.0 && run::SimulationSecond() > 60.0) {
                ++out.idleChecks;
                if (r.emissionData->value(Schadstoff::Kraftstoff) != kCarIdleFuelGramsPerSecond) ++out.idleMismatches;
              }
              if (out.attValue.empty() && run::SimulationSecond() > 100.0 && r.speed > 10.0) {
                out.attValue = app::VehicleAttValue(e->number, "emissionCO2");
                out.attRecord = r.emissionData->value(Schadstoff::CO2);
              }
            }
        if (run::SimulationSecond() > kPeriodS - 0.15) {
          out.carCo2PerKm = gramsPerKm(net, kFreeRoad, kCarClass, "EmissionsCO2");
          out.hgvCo2PerKm = gramsPerKm(net, kFreeRoad, kHgvClass, "EmissionsCO2");
          out.stopAndGoCo2PerKm = gramsPerKm(net, kStopAndGo, kCarClass, "EmissionsCO2");
          out.networkCo2 = result(evaluation::kKindNetworkPerformance, evaluation::kNetworkPerformanceObject,
                                  evaluation::kAllVehicleTypesClass, "EmissionsCO2");
          out.networkFuel = result(evaluation::kKindNetworkPerformance, evaluation::kNetworkPerformanceObject,
                                   evaluation::kAllVehicleTypesClass, "FuelConsumption");
          out.linksCo2 = linkTotal(net, kFreeRoad, evaluation::kAllVehicleTypesClass, "EmissionsCO2") +
                         linkTotal(net, kStopAndGo, evaluation::kAllVehicleTypesClass, "EmissionsCO2");
        }
      });
      return out;
    }();
    return s;
  }
};

TEST_F(EmissionRun, CarCruisingAt50KmhEmitsWhatPublishedFiguresSay) {
  ASSERT_TRUE(seen().run.started);
  EXPECT_GT(seen().carCo2PerKm, 90.0);
  EXPECT_LT(seen().carCo2PerKm, 150.0);
}

TEST_F(EmissionRun, StopAndGoCostsMorePerKilometre) {
  EXPECT_GT(seen().stopAndGoCo2PerKm, 1.2 * seen().carCo2PerKm) << seen().carCo2PerKm;
}

TEST_F(EmissionRun, IdlingCarBurnsItsMapsIdleRate) {
  EXPECT_GT(seen().idleChecks, 10);
  EXPECT_EQ(seen().idleMismatches, 0);
}

TEST_F(EmissionRun, HgvEmitsSeveralTimesACar) {
  EXPECT_GT(seen().hgvCo2PerKm, 3.0 * seen().carCo2PerKm) << seen().carCo2PerKm;
}

TEST_F(EmissionRun, NetworkTotalIsTheSumOfTheLinks) {
  EXPECT_GT(seen().networkCo2, 0.0);
  EXPECT_NEAR(seen().networkCo2, seen().linksCo2, 1e-9 * seen().networkCo2);
  // CO2 of the fuel's carbon: 3.17 g per g of petrol, 3.16 of diesel.
  EXPECT_NEAR(seen().networkCo2 / seen().networkFuel, 3.17, 0.02);
}

TEST_F(EmissionRun, VehicleAttributeShowsTheStepsValue) {
  ASSERT_FALSE(seen().attValue.empty());
  EXPECT_NEAR(std::stod(seen().attValue), seen().attRecord, 1e-9 * seen().attRecord);
}

// The sanitizers slow a run several times over: under them the run on
// eight threads stops after 100 s and is compared with the first 100 s of
// the one on one thread; the whole 300 s in the build without them.
TEST_F(EmissionRun, SameValuesOnOneAndEightThreads) {
  constexpr int32_t kComparedS = zolvan::testing::kSanitizedBuild ? 100 : kPeriodS;
  const RunResult eight = runTwoRoads(8, {}, {}, kComparedS);
  EXPECT_EQ(seen().run.threads, 1);
  EXPECT_EQ(eight.threads, 8) << "the run was to go on eight threads";
  ASSERT_EQ(eight.steps.size(), seen().run.steps.size() * kComparedS / kPeriodS);
  for (std::size_t step = 0; step < eight.steps.size(); ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(eight.steps[step], seen().run.steps[step]);
  }
}

TEST(EmissionRunSwitches, WithoutLayersNoVehicleGetsAnEmissionRecord) {
  bool anyRecord = false;
  bool active = true;
  const RunResult run = runTwoRoads(
      1, [](CNetwork& net) { net.GetSimulation().emissionLayerFile.clear(); },
      [&](CNetwork&) { active = active && IsEmissionCalculationActive(); });
  for (const StepValues& step : run.steps) anyRecord = anyRecord || !step.empty();
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(anyRecord);
  EXPECT_FALSE(active);
}

TEST(EmissionRunSwitches, TypeWithoutLayerKeepsItsValuesAtZero) {
  double hgvTotal = 0.0;
  double carTotal = 0.0;
  const RunResult run = runTwoRoads(
      1,
      [](CNetwork& net) {
        net.GetSimulation().simPeriod = 60;
        net.GetVehicleTypeManager().GetNoThrow(200)->emissionLayer = 0;
      },
      [&](CNetwork& net) {
        for (const kernel::TFahrzeug* e :
             testing::LaneVehicles(net.GetLinkManager().GetNoThrow(kFreeRoad)->GetLanes()[0]->GetSimDataAs<simdata::CLaneSimData>()))
          for (double value : e->simVehicle->emissionData->pollutants)
            (e->simVehicle->vehicleType->GetNo() == kCarType ? carTotal : hgvTotal) += value;
      });
  ASSERT_TRUE(run.started);
  EXPECT_GT(carTotal, 0.0);
  EXPECT_EQ(hgvTotal, 0.0);
}

TEST(EmissionRunSwitches, MissingLayerFileIsReportedAndTheRunGoesOnWithout) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  testing::MessageCapture messages;
  const RunResult run =
      runTwoRoads(1, [](CNetwork& net) { net.GetSimulation().emissionLayerFile = "nowhere.sch"; });
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.steps.size(), static_cast<std::size_t>(kPeriodS * 10));
  EXPECT_TRUE(messages.Has(L"Die Emissionsschichten-Datei nowhere.sch existiert nicht.")) << messages.All();
}

TEST(EmissionRunSwitches, BrokenMapStopsTheRunStartWithItsName) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  testing::EmissionFolder folder;
  folder.CopyExampleMaps();
  folder.Write("car_co2.pkw", "PKW 0 1\n0 1\n");  // a value short
  testing::MessageCapture messages;
  const RunResult run = runTwoRoads(1, [&folder](CNetwork&) { SetEmissionDirectory(folder.Path()); });
  EXPECT_TRUE(run.steps.empty());
  EXPECT_TRUE(messages.Has(L"Die Kennfelddatei car_co2.pkw enthält kein gültiges Format.")) << messages.All();
}

// The call log of the shipped library over a short run in which the cars
// use it (stepped for 300 s, past the run's period). The sanitizers slow a
// run several times over: under them the steps stop after 60 s, by when
// eight cars have been created and their values calculated well over a
// thousand times; the 300 s in the build without them.
TEST(EmissionRunExternalModel, CallsAtRunStartCreationEachStepAndRelease) {
  constexpr int32_t kShortPeriodS = 30;
  constexpr int32_t kSanitizedStepsS = 60;
  testing::EmissionFolder folder;  // for the log file only
  const std::string log = (folder.Path() / "calls.log").string();
  setenv("ZOLVAN_EMISSION_MODEL_LOG", log.c_str(), 1);
  double carFuel = 0.0;
  const RunResult run = runTwoRoads(
      1,
      [](CNetwork& net) {
        net.GetSimulation().simPeriod = kShortPeriodS;
        net.GetSimulation().emissionModelDll = library("libzolvan_power_emission_model.so");
        net.GetVehicleTypeManager().GetNoThrow(kCarType)->extEmissionModel = true;
      },
      [&](CNetwork& net) {
        for (const kernel::TFahrzeug* e :
             testing::LaneVehicles(net.GetLinkManager().GetNoThrow(kStopAndGo)->GetLanes()[0]->GetSimDataAs<simdata::CLaneSimData>()))
          carFuel = std::max(carFuel, e->simVehicle->emissionData->value(Schadstoff::Kraftstoff));
      },
      zolvan::testing::kSanitizedBuild ? kSanitizedStepsS : kPeriodS);
  unsetenv("ZOLVAN_EMISSION_MODEL_LOG");
  ASSERT_TRUE(run.started);
  EXPECT_GT(carFuel, 0.1);  // the model's values reach the vehicles
  std::istringstream text(testing::ReadTextFile(log));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Set;101;0;0.1");
  EXPECT_EQ(lines[1], "Set;102;0;0");
  EXPECT_EQ(lines[2], "Cmd;0");
  int created = 0;
  int released = 0;
  int calculated = 0;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (lines[i] == "Cmd;1") {
      ++created;
      ASSERT_GE(i, 2u);
      EXPECT_EQ(lines[i - 1], "Set;202;100;0");
      EXPECT_EQ(lines[i - 2].rfind("Set;201;", 0), 0u);
    } else if (lines[i] == "Cmd;2") {
      ++released;
      EXPECT_EQ(lines[i - 1], "Set;202;100;0");
    } else if (lines[i] == "Cmd;3") {
      ++calculated;
      // The state in the fixed order before, the twelve values after.
      const char* before[] = {"Set;101;", "Set;102;", "Set;201;", "Set;202;", "Set;203;", "Set;204;", "Set;205;",
                              "Set;301;"};
      for (int k = 0; k < 8; ++k) EXPECT_EQ(lines[i - 8 + k].rfind(before[k], 0), 0u) << i;
      ASSERT_LT(i + 12, lines.size());
      for (int k = 0; k < 12; ++k) EXPECT_EQ(lines[i + 1 + k], "Get;" + std::to_string(801 + k));
    }
  }
  EXPECT_GT(created, 3);
  EXPECT_EQ(released, created);  // every car leaves the simulation at the run's end at the latest
  EXPECT_GT(calculated, 100);
}

TEST(EmissionRunExternalModel, LibraryThatRefusesToStartLeavesItsVehiclesWithoutValues) {
  testing::EmissionFolder folder;  // for the warnings file
  double carCo2 = 0.0;
  double hgvCo2 = 0.0;
  const RunResult run = runTwoRoads(
      1,
      [](CNetwork& net) {
        net.GetSimulation().simPeriod = 30;
        net.GetSimulation().emissionModelDll = library("libzolvan_failing_emission_model.so");
        net.GetVehicleTypeManager().GetNoThrow(kCarType)->extEmissionModel = true;
      },
      [&](CNetwork& net) {
        for (const kernel::TFahrzeug* e :
             testing::LaneVehicles(net.GetLinkManager().GetNoThrow(kFreeRoad)->GetLanes()[0]->GetSimDataAs<simdata::CLaneSimData>())) {
          const double co2 = e->simVehicle->emissionData->value(Schadstoff::CO2);
          (e->simVehicle->vehicleType->GetNo() == kCarType ? carCo2 : hgvCo2) += co2;
        }
      });
  ASSERT_TRUE(run.started);
  EXPECT_EQ(carCo2, 0.0);
  EXPECT_GT(hgvCo2, 0.0);  // the HGVs' layer still runs the step
  EXPECT_NE(folder.Warnings().find("libzolvan_failing_emission_model.so\" refused the start"), std::string::npos)
      << folder.Warnings();
}

TEST(EmissionRunExternalModel, MissingLibraryStopsTheRunStart) {
  testing::MessageCapture messages;
  const RunResult run = runTwoRoads(1, [](CNetwork& net) {
    net.GetSimulation().emissionModelDll = "libnot_there.so";
    net.GetVehicleTypeManager().GetNoThrow(kCarType)->extEmissionModel = true;
  });
  EXPECT_TRUE(run.steps.empty());
  EXPECT_TRUE(messages.Has(L"The emission-model library \"libnot_there.so\" was not found.")) << messages.All();
}

}  // namespace
}  // namespace zolvan::emission
