// Answers a script can trust, on the shipped examples: an evaluation that is
// on collects even without time intervals, a start whose result files cannot
// be written is refused with the reason, and a network replaced under a
// paused test run neither crashes nor leaves files unfinished.

#include "tests/app/test_support.h"

#include "emission/emission.h"
#include "emission/emission_layers.h"
#include "gui/command_states.h"
#include "platform/zutils/file_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

namespace fs = std::filesystem;

// Copies the files of examples/`example` into `folder`.
void copyExample(const testing::TempFolder& folder, const std::string& example, std::initializer_list<const char*> names) {
  for (const char* name : names)
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / example / name, folder.Path() / name);
}

double numberAfterOk(const std::string& answer) {
  if (answer.rfind("OK ", 0) != 0) return -1.0;
  return std::stod(answer.substr(3));
}

// The corridor has travel times and data collection on but no interval sets
// for them: they collect over the whole period.
TEST(TrustworthyAnswers, EvaluationsWithoutIntervalSetsCollectOverTheWholePeriod) {
  testing::TempFolder folder;
  copyExample(folder, "corridor", {"corridor.inpx"});
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + (folder / "corridor.inpx") +
      "\nAttValue simulation 0 simPeriod 240\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n"
      "AttValue vehicleTravelTimeMeasurement 1 TravelTime(1,Avg,All)\n"
      "AttValue vehicleTravelTimeMeasurement 1 Vehicles(1,Sum,All)\n"
      "AttValue dataCollectionMeasurement 1 Vehicles(1,Sum,All)\n"
      "AttValue vehicleTravelTimeMeasurement 1 TravelTime(2,Avg,All)\n");
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_EQ(answers[7], "ERROR There is no simulation run 2 in the network.") << "not an empty OK";
  EXPECT_EQ(answers[3], "OK");
  EXPECT_GT(numberAfterOk(answers[4]), 0.0) << answers[4];
  EXPECT_GT(numberAfterOk(answers[5]), 0.0) << answers[5];
  EXPECT_GT(numberAfterOk(answers[6]), 0.0) << answers[6];
}

TEST(TrustworthyAnswers, AStartWhoseResultFilesCannotBeWrittenIsRefusedWithTheReason) {
  struct Row {
    const char* why;
    const char* outputDir;  // below the folder
    bool starts;
  };
  const Row rows[] = {
      {"a missing output folder, two levels deep, is created", "results/today", true},
      {"a folder below a file cannot be made: refused", "junction.sig/results", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testing::TempFolder folder;
    copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
    int exitCode = 0;
    const std::vector<std::string> answers = testing::AutomationAnswers(
        "LoadNet " + (folder / "junction.inpx") + "\nAttValue evaluation 0 outputDir " + (folder / r.outputDir) +
            "\nAttValue simulation 0 simPeriod 5\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n",
        &exitCode);
    ASSERT_EQ(answers.size(), 5u);
    if (r.starts) {
      EXPECT_EQ(answers[4], "OK");
      EXPECT_EQ(exitCode, 0);
      EXPECT_TRUE(fs::exists(fs::path(folder / r.outputDir) / "junction_001.lsa"));
    } else {
      EXPECT_EQ(answers[4].rfind("ERROR ", 0), 0u) << answers[4];
      EXPECT_NE(answers[4].find(folder / r.outputDir), std::string::npos) << "the reason names the folder: " << answers[4];
      EXPECT_NE(exitCode, 0);
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// A paused test run holds run-time records of the network: loading another
// one or a new one ends it first.
TEST(TrustworthyAnswers, ReplacingTheNetworkEndsAPausedTestRun) {
  for (const char* replace : {"LoadNet", "New"}) {
    SCOPED_TRACE(replace);
    testing::TempFolder folder;
    copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
    const std::string network = folder / "junction.inpx";
    const std::string command = std::string(replace) == "New" ? std::string("New") : "LoadNet " + network;
    const std::vector<std::string> answers = testing::AutomationAnswers(
        "LoadNet " + network + "\nRunTestRunSingleStep\nRunTestRunSingleStep\n" + command +
        "\nAttValue simulation 0 simPeriod 3\nSimulationSecond\n");
    ASSERT_EQ(answers.size(), 6u);
    for (const std::string& answer : answers) EXPECT_EQ(answer.rfind("OK", 0), 0u) << answer;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// Saving the network under another name during a paused run: the run keeps
// writing its results under the name it started with.
TEST(TrustworthyAnswers, SaveNetAsDuringARunKeepsTheRunsResultNames) {
  testing::TempFolder folder;
  copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + (folder / "junction.inpx") +
      "\nAttValue simulation 0 simPeriod 40\nAttValue simulation 0 simBreakAt 20\n"
      "AttValue simulation 0 useMaxSimSpeed true\nRunContinuous\nSaveNetAs " + (folder / "copy.inpx") +
      "\nRunContinuous\n");
  ASSERT_EQ(answers.size(), 7u);
  for (const std::string& answer : answers) EXPECT_EQ(answer, "OK");
  std::vector<std::string> results;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.find("_001") != std::string::npos) results.push_back(name);
    EXPECT_EQ(name.rfind("copy_", 0), std::string::npos) << name << ": a result under the new name";
  }
  EXPECT_NE(std::find(results.begin(), results.end(), "junction_001.lzv"), results.end())
      << "the green-time distribution, written at the end, under the run's name";
}

// A paused run does not move an object it put on a lane at its start: the
// change is refused with the reason, and the object stays where the run has it.
TEST(TrustworthyAnswers, PlacingAnObjectElsewhereDuringARunIsRefused) {
  testing::TempFolder folder;
  copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + (folder / "junction.inpx") +
      "\nAttValue simulation 0 simBreakAt 10\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n"
      "AttValue signalHead 1 pos 100\nAttValue signalHead 1 pos\nAttValue signalHead 1 name Moved\nStop\n"
      "AttValue signalHead 1 pos 100\nAttValue signalHead 1 pos\n");
  ASSERT_EQ(answers.size(), 10u);
  EXPECT_EQ(answers[4].rfind("ERROR The attribute pos of signalHead 1 cannot be changed while a run is active", 0), 0u)
      << answers[4];
  EXPECT_EQ(answers[5], "OK 198");
  EXPECT_EQ(answers[6], "OK") << "what does not place the object may change";
  EXPECT_EQ(answers[8], "OK") << "after the run";
  EXPECT_EQ(answers[9], "OK 100");
}

// What a paused run took up when it started does not change with a new value:
// such a change is refused with the reason instead of answered OK; what the
// run reads as it goes may change. The refused output folder keeps the
// results written at the run's end beside those of its start.
TEST(TrustworthyAnswers, AttributesTheRunTookUpAtItsStartAreRefusedWhileItRuns) {
  struct Row {
    const char* why;
    const char* change;  // object type, key, attribute and value
    bool refused;
  };
  const Row rows[] = {
      {"the clock keeps its resolution", "simulation 0 simRes 5", true},
      {"the generators were seeded", "simulation 0 randSeed 7", true},
      {"the worker threads were made", "simulation 0 numCores 2", true},
      {"the result files carry the start time", "simulation 0 startTm 3600", true},
      {"the result files are open", "evaluation 0 outputDir elsewhere", true},
      {"collection was chosen", "evaluation 0 vehRecActive true", true},
      {"the head's element carries its group", "signalHead 1 sg 2", true},
      {"the head's element carries its speed", "signalHead 1 blockSpeed 30", true},
      {"the controller's detector map has the port", "detector 1 portNo 9", true},
      {"read at every step", "simulation 0 simBreakAt 0", false},
      {"read at every step", "simulation 0 useMaxSimSpeed true", false},
      {"read as vehicles meet the head", "signalHead 1 complianceRate 0.5", false},
      {"a name changes nothing the run uses", "signalHead 1 name West2", false},
  };
  testing::TempFolder folder;
  copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
  std::string script = "LoadNet " + (folder / "junction.inpx") +
                       "\nAttValue simulation 0 simPeriod 20\nAttValue simulation 0 simBreakAt 10\n"
                       "AttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n";
  for (const Row& r : rows) script += std::string("AttValue ") + r.change + "\n";
  script += "RunContinuous\n";
  for (const Row& r : rows) script += std::string("AttValue ") + r.change + "\n";
  const std::vector<std::string> answers = testing::AutomationAnswers(script);
  constexpr std::size_t kBefore = 5;
  const std::size_t n = std::size(rows);
  ASSERT_EQ(answers.size(), kBefore + 2 * n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string(rows[i].why) + ": " + rows[i].change);
    const std::string& during = answers[kBefore + i];
    if (rows[i].refused) {
      EXPECT_EQ(during.rfind("ERROR The attribute ", 0), 0u) << during;
      EXPECT_NE(during.find("cannot be changed while a run is active: "), std::string::npos) << during;
    } else {
      EXPECT_EQ(during, "OK");
    }
    EXPECT_EQ(answers[kBefore + n + 1 + i], "OK") << "after the run";
  }
  EXPECT_EQ(answers[kBefore + n], "OK") << "the run went on to its end";
  EXPECT_TRUE(fs::exists(folder.Path() / "junction_001.lzv")) << "written at the end where the run started its files";
}

// A command that did not do its job answers ERROR with the reason, never OK.
TEST(TrustworthyAnswers, ACommandThatDidNotDoItsJobAnswersAnError) {
  struct Row {
    const char* why;
    std::string command;
    std::string answer;
  };
  testing::TempFolder folder;
  copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
  std::ofstream(folder / "plan.csv") << "[Lanes]\n";
  // The Help menu's examples follow their folders: the entry acts only when
  // its folder is there, as a click finds it after the menu opened.
  const bool demoFolder = fs::is_directory(ZUtils::WideToFileName(gui::GetExamplesDemoDirectory()));
  const Row rows[] = {
      {"the Synchro conversion is not available", "ImportSynchro " + (folder / "plan.csv") + " \"\" false",
       "ERROR The Synchro import is not available in this program."},
      {"Open Demo Directory without its folder", "MenuCommand 230101",
       demoFolder ? "OK" : "ERROR The menu command 230101 is disabled now."},
      {"the entry shows as the menu shows it", "MenuState 230101",
       std::string("OK enabled=") + (demoFolder ? "true" : "false") + " visible=true checked=false"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::vector<std::string> answers =
        testing::AutomationAnswers("LoadNet " + (folder / "junction.inpx") + "\n" + r.command + "\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], r.answer);
  }
}

// An ANM import that fails (here: no ANM parser) leaves the open network as
// it was, with its file name: it used to leave an empty network in its
// place, which the next SaveNet wrote over the user's network file.
TEST(TrustworthyAnswers, AFailedAnmImportLeavesTheNetworkAndItsFile) {
  testing::TempFolder folder;
  copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
  std::ofstream(folder / "bad.anm") << "<NETWORK>broken";
  const std::string network = folder / "junction.inpx";
  // Saved once, so the file is what SaveNet writes of this network.
  ASSERT_EQ(testing::AutomationAnswers("LoadNet " + network + "\nSaveNet\n").back(), "OK");
  const std::string saved = testing::ReadFile(network);
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + network + "\nImportANM " + (folder / "bad.anm") + " \"\" " + (folder / "out.inpx") +
      " 0 1 600\nAttValue link 1 name\nGetLastFile\nSaveNet\n");
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[1], "ERROR The ANM import failed.");
  EXPECT_EQ(answers[2], "OK West approach") << "the network is still open";
  EXPECT_EQ(answers[3], "OK junction.inpx");
  EXPECT_EQ(answers[4], "OK");
  EXPECT_TRUE(testing::ReadFile(network) == saved) << "the save wrote the same network";
  EXPECT_FALSE(fs::exists(folder / "out.inpx"));
}

// LoadNet during a paused run ends the run as Stop does: its results are
// written whole before the other network is loaded.
TEST(TrustworthyAnswers, LoadingANetworkDuringAPausedRunEndsItWithItsResults) {
  testing::TempFolder folder;
  copyExample(folder, "junction", {"junction.inpx", "junction.sig"});
  const std::string network = folder / "junction.inpx";
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + network +
      "\nAttValue simulation 0 simPeriod 60\nAttValue simulation 0 simBreakAt 30\n"
      "AttValue simulation 0 useMaxSimSpeed true\nRunContinuous\nLoadNet " + network +
      "\nSimulationSecond\nAttValue simulation 0 simPeriod\n");
  ASSERT_EQ(answers.size(), 8u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(answers[i], "OK") << i;
  EXPECT_EQ(answers[6], "OK 30") << "how far the ended run got";
  EXPECT_EQ(answers[7], "OK 900") << "the network loaded from its file";
  const std::string lzv = testing::ReadFile(folder / "junction_001.lzv");
  EXPECT_NE(lzv.find("Signal group"), std::string::npos) << "written at the run's end";
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A pollutant that no engine map computes has no value, as a value a
// vehicle lacks: it used to answer 0, which reads as "emits nothing".
TEST(TrustworthyAnswers, APollutantThatIsNotComputedHasNoValue) {
  testing::TempFolder folder;
  copyExample(folder, "emissions", {"emissions.inpx"});
  fs::copy(fs::path(ZOLVAN_SOURCE_DIR) / "examples/emissions/emission", folder.Path() / "emission");
  emission::SetEmissionDirectory(folder.Path() / "emission");
  struct EmissionState {
    ~EmissionState() {
      emission::FreeEmissionData();
      emission::FreeEmissionLayers();
      emission::SetCurrentLayerFileName(L"");
      emission::SetEmissionDirectory({});
    }
  } restore;
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + (folder / "emissions.inpx") +
      "\nAttValue simulation 0 simPeriod 120\nAttValue simulation 0 simBreakAt 60\nRunContinuous\n"
      "AttValue vehicle 5 emissionNOx\nAttValue vehicle 5 emissionCO2\nRunContinuous\n"
      "AttValue network 1 EmissionsNOx(1,Sum,All)\nAttValue network 1 EmissionsCO2(1,Sum,All)\n"
      "AttValue linkEvalSegment 1-1 EmissionsCO(1,1,10)\nAttValue linkEvalSegment 1-1 EmissionsCO2(1,1,10)\n");
  ASSERT_EQ(answers.size(), 11u);
  EXPECT_EQ(answers[4], "OK") << "the vehicle's NOx";
  EXPECT_GT(numberAfterOk(answers[5]), 0.0) << answers[5];
  EXPECT_EQ(answers[7], "OK") << "the network's NOx";
  EXPECT_GT(numberAfterOk(answers[8]), 0.0) << answers[8];
  EXPECT_EQ(answers[9], "OK") << "the segment's CO";
  EXPECT_GT(numberAfterOk(answers[10]), 0.0) << answers[10];
}

}  // namespace
}  // namespace zolvan::app
