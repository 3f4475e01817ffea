// The emission dialog reached from the menu and from the automation's
// EmissionDialog: its values go through the dialog's own controls, files
// come only from the emission folder, and the next run computes with what
// the dialog took.
#include "gui/emission_dialog_player.h"

#include "emission/emission.h"
#include "emission/emission_dialogs.h"
#include "emission/emission_layers.h"
#include "emission/gearing.h"
#include "gui/command_ids.h"
#include "gui/gui.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_file.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "run/run_control.h"
#include "run/run_init.h"
#include "simdata/lane_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/emission/emission_fixture.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

constexpr const char* kLayerFile = "zolvan_example.sch";

// A window over a fresh network and an emission folder of the example's
// layers and maps; the process-wide emission values as at the start.
class EmissionDialogCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyExampleMaps();
    emission::SetAirDensity(emission::kDefaultAirDensity);
    emission::SetAmbientTemperature(emission::kDefaultAmbientTemperature);
    emission::SetCurrentLayerFileName(L"");
  }
  void TearDown() override {
    emission::FreeEmissionData();
    emission::FreeEmissionLayers();
    emission::SetCurrentLayerFileName(L"");
    emission::SetAirDensity(emission::kDefaultAirDensity);
    emission::SetAmbientTemperature(emission::kDefaultAmbientTemperature);
  }

  std::vector<std::string> automation(const std::string& script) { return app::testing::AutomationAnswers(script); }

  WindowScope scope_;
  zolvan::testing::EmissionFolder folder_;
};

TEST_F(EmissionDialogCommand, TheAutomationTypesTheValuesIntoTheDialogAndTheMenuOpensIt) {
  const std::vector<std::string> answers = automation(
      "EmissionDialog\n"
      "EmissionDialog layerFile=zolvan_example.sch airDensity=1.1 temperature=-5 map1-3=car_fuel.pkw map2-11=?\n"
      "EmissionDialog\n");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], "OK airDensity=1.202 temperature=20.0 layerFile= layers=0");
  EXPECT_EQ(answers[1], "OK");
  EXPECT_EQ(answers[2].rfind("OK airDensity=1.100 temperature=-5.0 layerFile=zolvan_example.sch layers=2 ", 0), 0u)
      << answers[2];
  EXPECT_NE(answers[2].find(" map1-3=car_fuel.pkw"), std::string::npos) << answers[2];
  EXPECT_EQ(answers[2].find(" map2-11="), std::string::npos) << answers[2];
  EXPECT_DOUBLE_EQ(emission::AirDensity(), 1.1);
  EXPECT_DOUBLE_EQ(emission::AmbientTemperature(), -5.0);
  // The network keeps the layer file; the changed maps went into it.
  EXPECT_EQ(scope_.Network().GetSimulation().emissionLayerFile, kLayerFile);
  emission::FreeEmissionLayers();
  ASSERT_TRUE(emission::LeseFzSchichten(ZUtils::Utf8ToWide(kLayerFile)));
  EXPECT_EQ(emission::GebeKennfelddateiname(1, 3), "car_fuel.pkw");
  EXPECT_EQ(emission::GebeKennfelddateiname(2, 11), "");

  // Evaluation, Emissions opens the same dialog, outside a run.
  int opened = 0;
  const auto previous = LEGACYUIBRIDGE::SetModalDialogDriver([&](LEGACYUIBRIDGE::s_vobj*, int32_t resource) {
    opened += resource == emission::kEmissionDialogResource;
  });
  EXPECT_TRUE(scope_.State(kCmdEmissions).enabled);
  EXPECT_EQ(ChooseMenuCommand(kCmdEmissions), MenuCommandOutcome::Done);
  LEGACYUIBRIDGE::SetModalDialogDriver(previous);
  EXPECT_EQ(opened, 1);
}

TEST_F(EmissionDialogCommand, RefusedValuesChangeNothingAndSayWhy) {
  ASSERT_EQ(automation("EmissionDialog layerFile=zolvan_example.sch\n"), std::vector<std::string>{"OK"});
  const std::string before = EmissionDialogSummary();
  const std::size_t undoBefore = scope_.Network().GetCommandProcessor().GetUndoCount();
  struct Row {
    const char* fields;
    const char* reason;
  };
  const Row rows[] = {
      {"airDensity=0.05", "airDensity must be a number from 0.1 to 2.0"},
      {"airDensity=1e999", "airDensity must be a number"},
      {"temperature=nan", "temperature must be a number from -20.0 to 40.0"},
      {"temperature=41 airDensity=1.3", "temperature must be"},
      {"layerFile=../emission/zolvan_example.sch", "named without a folder"},
      {"layerFile=/etc/passwd", "named without a folder"},
      {"layerFile=missing.sch", "\"missing.sch\" is not in the emission folder"},
      {"layerFile=", "The layer file is not named."},
      {"map1-25=car_fuel.pkw", "The slot of map1-25 must be from 1 to 24"},
      {"map1-1=/etc/passwd", "named without a folder"},
      {"map3-1=car_fuel.pkw", "Layer 3 is not in the layer file (it has 2 layers)"},
      {"colour=red", "no field \"colour\""},
      {"airDensity", "Expected ATTRIBUTE=VALUE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fields);
    const std::vector<std::string> answers = automation("EmissionDialog " + std::string(row.fields) + "\n");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rfind("ERROR ", 0), 0u) << answers[0];
    EXPECT_NE(answers[0].find(row.reason), std::string::npos) << answers[0];
    EXPECT_EQ(EmissionDialogSummary(), before);
  }
  EXPECT_EQ(scope_.Network().GetCommandProcessor().GetUndoCount(), undoBefore);
}

// A dialog that refuses one of its values takes none of them: the air
// density and temperature typed in with no layer file chosen used to be kept
// for the next run though the answer was an error. The dialog opens with the
// layer file the network names, which it used to show only after a run.
TEST_F(EmissionDialogCommand, ARefusingDialogTakesNoneOfItsValuesAndShowsTheNetworksLayerFile) {
  const std::vector<std::string> refused = automation("EmissionDialog airDensity=1.1 temperature=25\nEmissionDialog\n");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].rfind("ERROR ", 0), 0u) << refused[0];
  EXPECT_NE(refused[0].find("The emission dialog did not take the values: "), std::string::npos) << refused[0];
  EXPECT_EQ(refused[1], "OK airDensity=1.202 temperature=20.0 layerFile= layers=0");
  EXPECT_DOUBLE_EQ(emission::AirDensity(), emission::kDefaultAirDensity);
  EXPECT_DOUBLE_EQ(emission::AmbientTemperature(), emission::kDefaultAmbientTemperature);

  scope_.Network().GetSimulation().emissionLayerFile = kLayerFile;
  const std::vector<std::string> named = automation("EmissionDialog\nEmissionDialog airDensity=1.1 temperature=25\n");
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].rfind("OK airDensity=1.202 temperature=20.0 layerFile=zolvan_example.sch layers=2 ", 0), 0u)
      << named[0];
  EXPECT_EQ(named[1], "OK");
  EXPECT_DOUBLE_EQ(emission::AirDensity(), 1.1);
  EXPECT_DOUBLE_EQ(emission::AmbientTemperature(), 25.0);
}

// The CO2 and the fuel of all vehicles of two_roads.inpx (cars on layer 1,
// HGVs on layer 2) over the first minute of a run.
struct Totals {
  double carCo2 = 0.0;
  double hgvCo2 = 0.0;
  double fuel = 0.0;
};

Totals runAMinute(CNetwork& network) {
  constexpr double kPeriodS = 60.0;
  constexpr std::size_t kCo2 = 2;
  constexpr std::size_t kFuel = 4;
  constexpr uint32_t kCarLayer = 1;
  Totals totals;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  while (run::SimulationSecond() < kPeriodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    kernel::SimulationTimeStep();
    for (CLink& link : network.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        if (const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>())
          for (const kernel::TFahrzeug* e : zolvan::testing::LaneVehicles(record)) {
            if (!e->simVehicle || !e->simVehicle->emissionData) continue;
            const auto& values = e->simVehicle->emissionData->pollutants;
            (e->simVehicle->vehicleType->emissionLayer == kCarLayer ? totals.carCo2 : totals.hgvCo2) += values[kCo2];
            totals.fuel += values[kFuel];
          }
  }
  run::CleanUpSimulationData();
  zolvan::testing::ResetRunState();
  emission::FreeEmissionData();
  return totals;
}

TEST_F(EmissionDialogCommand, TheNextRunComputesWithWhatTheDialogTook) {
  CNetwork& network = scope_.Network();
  ReadNetworkFile(std::string(ZOLVAN_TEST_DATA_DIR) + "/emission/two_roads.inpx", network);
  const Totals shipped = runAMinute(network);
  ASSERT_GT(shipped.carCo2, 0.0);
  ASSERT_GT(shipped.hgvCo2, 0.0);
  // The cars' CO2 map taken away, and denser air to push through.
  ASSERT_EQ(automation("EmissionDialog map1-3=? airDensity=2\n"), std::vector<std::string>{"OK"});
  const Totals changed = runAMinute(network);
  EXPECT_EQ(changed.carCo2, 0.0);
  EXPECT_GT(changed.hgvCo2, 0.0);
  EXPECT_GT(changed.fuel, shipped.fuel);
}

}  // namespace
}  // namespace zolvan::gui
