// A run of the junction recorded as an animation and replayed through the
// automation interface, and damaged animation files refused.

#include "entry/automation.h"
#include "app/dynamic_data_bundle.h"
#include "common/ani_file_builder.h"
#include "common/junction_copy.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/ani_records.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "tests/app/replay_scope.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

using testing::AutomationAnswers;
using testing::ReplayScope;

namespace fs = std::filesystem;

// The run must go on past second 90, the last moment questioned, and the replay must end with its
// clock at this number.
constexpr int kRecordedSeconds = 120;
// Numbers with no vehicle are asked too. Their error lines are compared like other answers, so a
// vehicle missing from the replay, or one too many, shows up as a difference.
constexpr int kHighestVehicleAsked = 120;  // more than the junction fills in by second 90
// The values are compared as answer text, so an attribute belongs here only if the replay gives
// back exactly what the simulation said. The number of names feeds kQuestionLines, which adjusts
// itself when the list changes.
const char* const kCompared[] = {"lane",  "link",          "pos",       "speed",           "acceleration",
                                 "lateralPos", "vehicleType", "interactionState", "coordFront", "coordRear",
                                 "turnIndicator", "standstillTime", "color1", "model2D3D", "length",
                                 "isHGV"};


// Pass the command without its line break. The result ends with one, so the next command can be
// appended directly; zero times gives an empty text.
std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line + "\n";
  return text;
}

// What the automation tells of the network's vehicles at this moment.
std::string questions() {
  // These two questions must stay first and in this order: the tests read the clock from entry 0
  // of a snapshot, and numbers() reads the vehicle list from entry 1.
  std::string text = "SimulationSecond\nVehicleNumbers\n";
  for (int number = 1; number <= kHighestVehicleAsked; ++number)
    for (const char* attribute : kCompared)
      text += "AttValue vehicle " + std::to_string(number) + " " + attribute + "\n";
  return text;
}
// Two general questions and 120 vehicles with 16 attributes make 2 + 120 * 16 = 1922 lines. The
// count relies on one answer line per command; the offsets in the replay test are built on it.
const std::size_t kQuestionLines = 2 + kHighestVehicleAsked * std::size(kCompared);

// The answers to `questions()` that start at line `at`.
std::vector<std::string> slice(const std::vector<std::string>& answers, std::size_t at) {
  // A block that would run past the last answer gives an empty snapshot instead of an invalid
  // range. One that ends exactly at the last answer still counts as complete.
  if (at + kQuestionLines > answers.size()) return {};
  return {answers.begin() + static_cast<std::ptrdiff_t>(at),
          answers.begin() + static_cast<std::ptrdiff_t>(at + kQuestionLines)};
}

std::vector<std::string> numbers(const std::vector<std::string>& snapshot) {
  std::vector<std::string> out;
  // Entry 1 looks like "OK 7 12". Dropping its first two characters leaves the numbers, and
  // reading word by word skips the blanks. A plain "OK" gives an empty list; an empty snapshot
  // makes at() throw.
  std::istringstream words(snapshot.at(1).substr(2));
  for (std::string word; words >> word;) out.push_back(word);
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The junction copy; the example carries one recording switched on, which
// writes junction.ani once the recorder is on.
fs::path junctionWithRecording(const std::string& tag) { return zolvan::testing::CopyJunctionBesideModules(tag); }

// The live run and the replay are asked the same questions at the same recorded seconds, and the
// two blocks of answers must match line by line. The offsets below follow the order of commands in
// the scripts, so a command added to a script shifts those after it.
TEST(AnimationReplay, ReplaysTheRecordedJunctionSecondBySecond) {
  ReplayScope scope;
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  const fs::path folder = junctionWithRecording("animation-replay");
  const std::string network = (folder / "junction.inpx").string();
  const std::string animation = (folder / "junction.ani").string();

  // The run, asked at seconds 30, 31 and 90.
  const std::string runScript = "LoadNet " + network + "\n" +
                                "AttValue simulation 0 simPeriod " + std::to_string(kRecordedSeconds) + "\n" +
                                "AttValue simulation 0 useMaxSimSpeed true\n"
                                "AttValue simulation 0 simBreakAt 30\n"
                                "SetANIRecording true\n"
                                "RunContinuous\n" +
                                questions() + repeat("RunSingleStep", 10) + questions() +
                                repeat("RunSingleStep", 590) + questions() + "RunContinuous\n";
  const std::vector<std::string> recorded = AutomationAnswers(runScript);
  // Six commands come before the first questions: LoadNet, three AttValue settings,
  // SetANIRecording and RunContinuous, which stops at the break at second 30.
  const std::size_t ranAt = 6;
  // The three question blocks and the 10 + 590 single steps need 6 + 3 * 1922 + 600 = 6372
  // answers. Checking this first keeps the indexing below within the list.
  ASSERT_GE(recorded.size(), ranAt + 3 * kQuestionLines + 600);
  for (std::size_t i = 0; i < ranAt; ++i) ASSERT_EQ(recorded[i], "OK") << "line " << i;
  const std::vector<std::string> at30 = slice(recorded, ranAt);
  // Ten simulation steps make one second here, so the answers for second 31 start after the first
  // block and ten step answers, at 6 + 1922 + 10 = 1938.
  const std::vector<std::string> at31 = slice(recorded, ranAt + kQuestionLines + 10);
  // The 590 further steps cover the 59 seconds from 31 to 90. With two blocks and 600 step answers
  // before it, this block starts at 6 + 3844 + 600 = 4450.
  const std::vector<std::string> at90 = slice(recorded, ranAt + 2 * kQuestionLines + 600);
  // The clock answers prove that the blocks were cut at the right places and that the step counts
  // reach the intended seconds. Without them, a wrong offset could look like a replay error.
  ASSERT_EQ(at30.at(0), "OK 30");
  ASSERT_EQ(at31.at(0), "OK 31");
  ASSERT_EQ(at90.at(0), "OK 90");
  EXPECT_EQ(recorded.back(), "OK") << "the run to its end";
  ASSERT_TRUE(fs::is_regular_file(animation));
  // Vehicles enter and leave between 30 and 90: the replay must show both.
  const std::vector<std::string> numbers30 = numbers(at30);
  const std::vector<std::string> numbers90 = numbers(at90);
  ASSERT_FALSE(numbers30.empty());
  // Some vehicle of second 30 must be gone by 90, and in the next check some vehicle of 90 must be
  // new. Otherwise a replay that never removed or added vehicles could still pass.
  ASSERT_TRUE(std::any_of(numbers30.begin(), numbers30.end(), [&](const auto& n) { return !contains(numbers90, n); }));
  ASSERT_TRUE(std::any_of(numbers90.begin(), numbers90.end(), [&](const auto& n) { return !contains(numbers30, n); }));

  // The replay: forward to 30 and 31, back to 30, forward to 90, then on to the end.
  const std::string replayScript = "LoadAnimation " + animation + "\n" + repeat("RunSingleStepForward", 30) +
                                   questions() + "RunSingleStepForward\n" + questions() +
                                   "RunSingleStepBackward\n" + questions() + repeat("RunSingleStepForward", 60) +
                                   questions() +
                                   "RunContinuousForward\n"
                                   "SimulationSecond\n"
                                   "AttValue vehicle " + numbers90.front() + " pos\n"
                                   "RunSingleStepBackward\n";
  // The status line as the program installs it, recorded.
  std::vector<std::wstring> statusLine;
  // The hooks write into the local statusLine by reference, so they must be taken out again before
  // this test returns.
  run::AnimationHooks hooks;
  hooks.statusLineClear = [&](int field) { statusLine.push_back(L"clear " + std::to_wstring(field)); };
  hooks.statusLineMessage = [&](const std::wstring& text, int field) {
    statusLine.push_back(std::to_wstring(field) + L" " + text);
  };
  // Installed after the recording run, so that the list holds what the replay reports and nothing
  // from the simulation.
  const run::AnimationHooks previous = run::SetAnimationHooks(hooks);
  const std::vector<std::string> replayed = AutomationAnswers("LoadNet " + network + "\n" + replayScript);
  run::SetAnimationHooks(previous);
  // The answers to LoadNet and LoadAnimation come first. A replay step moves by a whole recorded
  // second, unlike the tenth of a second of a simulation step, so 30 steps reach second 30 and its
  // block starts at 32.
  std::size_t at = 2;
  for (std::size_t i = 0; i < at + 30; ++i) ASSERT_EQ(replayed.at(i), "OK") << "line " << i;
  at += 30;
  EXPECT_EQ(slice(replayed, at), at30) << "forward to 30";
  // Past the block and the answer to the one step forward: 32 + 1922 + 1 = 1955. The step backward
  // is skipped in the same way and leads to 3878.
  at += kQuestionLines + 1;
  EXPECT_EQ(slice(replayed, at), at31) << "forward to 31";
  at += kQuestionLines + 1;
  EXPECT_EQ(slice(replayed, at), at30) << "back to 30";
  // The replay stands at 30 again after the step back, so it takes 60 steps to reach 90. Their
  // answers put the last block at 3878 + 1922 + 60 = 5860.
  at += kQuestionLines + 60;
  EXPECT_EQ(slice(replayed, at), at90) << "forward to 90";
  at += kQuestionLines;
  // What is left are the answers to the last four commands. Comparing the whole tail also catches
  // surplus lines. The vehicle asked for was there at second 90, so its error shows that the ended
  // replay has taken its vehicles away, and the refused step back shows that no replay is running.
  const std::vector<std::string> end(replayed.begin() + static_cast<std::ptrdiff_t>(at), replayed.end());
  // After its end the clock says how far the replay got, as after a run.
  const std::vector<std::string> expectedEnd = {
      "OK", "OK " + std::to_string(kRecordedSeconds), "ERROR The vehicle " + numbers90.front() + " does not exist.",
      "ERROR Animation must be running. Use RunContinuousForward or RunSingleStepForward first."};
  EXPECT_EQ(end, expectedEnd) << "the continuous replay ends at the end of the file";
  // The exact list also fails if the single steps write to these status fields, or if the message
  // comes before the clearing.
  EXPECT_EQ(statusLine, (std::vector<std::wstring>{L"clear 2", L"3 Animation run finished"}))
      << "the end of the replay is told once, in the status line";
  fs::remove_all(folder);
}

// Damage is found at two moments: faults in the header or index when the file is loaded, faults in
// the recorded data when the first step reads them. The rows do not say which applies; the answer
// to LoadAnimation decides which messages are expected.
TEST(AnimationReplay, RefusesDamagedFilesWithAClearMessage) {
  ReplayScope scope;
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("animation-damaged");
  // The builder also returns the positions of single fields, so a row can spoil one value and
  // leave the other bytes as they are.
  const zolvan::testing::AniFileBytes good = zolvan::testing::BuildSmallAniFile();
  struct Row {
    const char* why;
    std::string bytes;
    std::string answer;  // of RunSingleStepForward, after the file's name
  };
  const std::string beyond = std::string(1, '\0');
  // An empty answer marks the intact file, which shows that the refusals come from the damage and
  // not from the builder. File size plus 8 lies past the end whatever the size is. 0x7FF80000 in
  // the upper half of a double makes it not a number whatever the lower half holds.
  const Row rows[] = {
      {"an intact file replays", good.bytes, ""},
      {"wrong magic", "XANI" + good.bytes.substr(4),
       "is not an animation file: it does not start with the animation mark."},
      {"truncated in its header", good.bytes.substr(0, 10), "is truncated: its header is incomplete."},
      {"truncated in its index", good.bytes.substr(0, good.bytes.size() - 30),
       "is truncated or damaged: its time-step index claims 2 entries, more than the rest of the file can hold."},
      {"index beyond the file",
       zolvan::testing::WithU32(good.bytes, good.headerIndexPosition, static_cast<uint32_t>(good.bytes.size() + 8)),
       "is damaged: its time-step index lies beyond the end of the file."},
      {"a count of 2^31 time steps", zolvan::testing::WithU32(good.bytes, good.timeStepCountPosition, 1u << 31),
       "is truncated or damaged: its time-step index claims 2147483648 entries, more than the rest of the file can "
       "hold."},
      {"a recorded second that is not a number",
       zolvan::testing::WithU32(good.bytes, good.timeStepCountPosition + 8, 0x7FF80000u),
       "is damaged: a recorded second is not a number."},
      {"a key-frame block beyond the key-frame index",
       zolvan::testing::WithU32(good.bytes, good.firstKeyFrameBlockIndexPosition, 5),
       "is damaged: key-frame block 5 is not in its key-frame index of 1 blocks."},
      {"a key frame beyond its block's count",
       zolvan::testing::WithU32(good.bytes, good.firstVehicleTableIndexPosition, 1),
       "is damaged: key-frame block 0 names vehicle key frame 1 of 1."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string file = (folder / "damaged.ani").string();
    // The unnamed stream closes the file at the end of this statement, before the script loads it.
    // Opening it empties the file of the row before, so a shorter row keeps no leftover bytes.
    std::ofstream(file, std::ios::binary) << row.bytes;
    const std::vector<std::string> answers = AutomationAnswers("LoadNet " + (folder / "junction.inpx").string() +
                                                 "\nLoadAnimation " + file + "\nRunSingleStepForward\nVehicleNumbers\n");
    // A refused command does not end the script: the later ones still run and answer, so there are
    // four lines for damaged files too.
    ASSERT_EQ(answers.size(), 4u);
    if (row.answer.empty()) {
      EXPECT_EQ(answers[1], "OK");
      EXPECT_EQ(answers[2], "OK");
      // The small file holds vehicle 7. In the refused rows a bare "OK" to the same question means
      // that the list of vehicles is empty.
      EXPECT_EQ(answers[3], "OK 7");
    } else if (answers[1] == "OK") {
      // Damage beyond the index shows when the replay reads it.
      EXPECT_EQ(answers[2], "ERROR Could not run single step. The animation file " + file + " " + row.answer);
      EXPECT_EQ(answers[3], "OK") << "nothing is left of the refused replay";
    } else {
      // Damage in the index is refused as the file is loaded, and the replay
      // names the refused file.
      EXPECT_EQ(answers[1], "ERROR The animation file " + file + " " + row.answer);
      // The step after a refused load must not fall back on the file of an earlier row; the
      // message names the one just refused.
      EXPECT_EQ(answers[2], "ERROR No animation file is loaded: " + file + " was refused.");
      EXPECT_EQ(answers[3], "OK") << "nothing is left of the refused replay";
    }
    // This holds for the intact row as well, although its script ends after one of the file's two
    // time steps.
    EXPECT_FALSE(GetGlobalNetwork()->GetSimulation().IsAnimationActive());
  }
  // A replay must not take over the records of a paused simulation.
  const std::string file = (folder / "intact.ani").string();
  std::ofstream(file, std::ios::binary) << good.bytes;
  // RunSingleStep leaves the simulation paused but active. The file itself is intact, so the
  // refusal can only come from that run, and it is expected at the replay step, the last answer.
  const std::vector<std::string> answers = AutomationAnswers("LoadNet " + (folder / "junction.inpx").string() +
                                               "\nRunSingleStep\nLoadAnimation " + file + "\nRunSingleStepForward\n");
  EXPECT_EQ(answers.back(),
            "ERROR Could not run single step. A simulation run is active; stop it before replaying an animation.");
  fs::remove_all(folder);
}

TEST(AnimationReplay, GivesTheReplayedVehicleItsLine) {
  ReplayScope scope;
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("animation-line");
  const fs::path network = folder / "junction.inpx";
  std::ifstream in(network);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string inputsEnd = "  </vehicleInputs>\n";
  // The closing tag must stand in the example exactly as written here, with its indentation and
  // line break, because the place for the new line is found by this text.
  text.insert(text.find(inputsEnd) + inputsEnd.size(),
              "  <ptLines>\n    <ptLine no=\"3\" link=\"1\" destLink=\"1\" destPos=\"10\" vehType=\"100\" "
              "desSpeedDistr=\"50\"/>\n  </ptLines>\n");
  std::ofstream(network) << text;
  const std::string file = (folder / "line.ani").string();
  std::ofstream(file, std::ios::binary) << zolvan::testing::BuildSmallAniFile({3, 9}).bytes;

  const std::vector<std::string> answers =
      AutomationAnswers("LoadNet " + network.string() + "\nLoadAnimation " + file +
          "\nRunSingleStepForward\nAttValue vehicle 7 ptLine\nRunSingleStepForward\nAttValue vehicle 7 ptLine\n");
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0], "OK");
  EXPECT_EQ(answers[1], "OK");
  EXPECT_EQ(answers[2], "OK");
  EXPECT_EQ(answers[3], "OK 3") << "the recorded line";
  // The value is empty rather than "OK 9" or a leftover "OK 3": the second step must clear the
  // line that the first one set.
  EXPECT_EQ(answers[5], "OK") << "a line the network lacks leaves the vehicle without one";
  fs::remove_all(folder);
}


// The network's bundle replays the file it is given, continuous and forward,
// as the library's views ask it to (it used to answer false and do nothing);
// a file that is not there is refused with the reason.
TEST(AnimationReplay, TheNetworksBundleReplaysAFile) {
  ReplayScope scope;
  // Registered before the network is loaded, so that the listener is in place when the new network
  // arrives.
  RegisterDynamicDataListener();
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("animation-bundle");
  const std::string file = (folder / "small.ani").string();
  std::ofstream(file, std::ios::binary) << zolvan::testing::BuildSmallAniFile().bytes;
  ASSERT_EQ(AutomationAnswers("LoadNet " + (folder / "junction.inpx").string() + "\n"),
            std::vector<std::string>{"OK"});
  // Looked up after the load, because loading replaces the global network and the bundle belongs
  // to the network it is asked for.
  CZolvanDynamicDataHandlerImpl* bundle = GetZolvanDynamicDataHandler(GetGlobalNetwork());
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(bundle->RunAnimationFile((folder / "small.ani").wstring())) << run::GlobalAnimationData().LastError();
  EXPECT_TRUE(run::GlobalAnimationData().LastError().empty());
  // Ends the first replay before the next request. The error text was empty up to here, so the one
  // found below comes from the missing file.
  run::GlobalAnimationData().FinishAnimation();
  EXPECT_FALSE(bundle->RunAnimationFile((folder / "missing.ani").wstring()));
  EXPECT_FALSE(run::GlobalAnimationData().LastError().empty());
  fs::remove_all(folder);
}

// A recorded run of the transit example replays the line its bus serves.
TEST(AnimationReplay, RecordsTheLineABusServes) {
  ReplayScope scope;
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
  // array and not a pointer to a literal.
  char pattern[] = "/tmp/zolvan_ani_transit_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const fs::path network = folder / "transit.inpx";
  // The example carries a recording switched on, written as transit.ani.
  fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/transit/transit.inpx", network);
  constexpr int kSeconds = 90;  // the first bus departs at 60 s
  // The number the bus will get is not fixed here, so the line is asked of the numbers 1 to 120
  // and the matches are counted.
  std::string asked;
  for (int number = 1; number <= kHighestVehicleAsked; ++number)
    asked += "AttValue vehicle " + std::to_string(number) + " ptLine\n";
  const std::vector<std::string> recorded =
      AutomationAnswers("LoadNet " + network.string() + "\nAttValue simulation 0 simPeriod " +
                        std::to_string(kSeconds) +
                        "\nAttValue simulation 0 useMaxSimSpeed true\nSetANIRecording true\nRunContinuous\n");
  ASSERT_EQ(recorded.back(), "OK");
  const std::vector<std::string> replayed = AutomationAnswers("LoadNet " + network.string() + "\nLoadAnimation " +
                                                (folder / "transit.ani").string() + "\n" +
                                                repeat("RunSingleStepForward", kSeconds) + asked);
  // Two loads, 90 steps and 120 questions give 212 answers; the count below relies on the
  // questions being the last 120.
  ASSERT_EQ(replayed.size(), 2u + kSeconds + kHighestVehicleAsked);
  // The whole answer must be "OK 1". Vehicles without a line answer a bare "OK" and absent numbers
  // an error, so neither is counted.
  const auto lines = std::count(replayed.end() - kHighestVehicleAsked, replayed.end(), std::string("OK 1"));
  EXPECT_EQ(lines, 1) << "one bus of line 1 in the replayed network at 90 s";
  fs::remove_all(folder);
}


// The walking examples carry a recording like every other: switched on, a
// run writes it beside the network, and its replay shows the pedestrians
// that walked at that second.
TEST(AnimationReplay, TheWalkingExamplesRecordTheirPedestrians) {
  constexpr int kSeconds = 30;
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  for (const char* name : {"pedestrians", "crossing"}) {
    SCOPED_TRACE(name);
    // Inside the loop, so that the second example starts with a scope of its own, while the
    // overlap check above spans both.
    ReplayScope scope;
    char pattern[] = "/tmp/zolvan_ani_walking_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / name))
      if (file.is_regular_file()) fs::copy_file(file.path(), folder / file.path().filename());
    const fs::path network = folder / (std::string(name) + ".inpx");
    const fs::path animation = folder / (std::string(name) + ".ani");
    // The run pauses at second 29 so that the pedestrians can be asked while they are still there;
    // the second RunContinuous then takes it to its end at 30.
    const std::vector<std::string> recorded =
        AutomationAnswers("LoadNet " + network.string() + "\nAttValue simulation 0 simPeriod " +
                          std::to_string(kSeconds) +
                          "\nAttValue simulation 0 useMaxSimSpeed true\nSetANIRecording true\nGetANIRecording\n"
                          "AttValue simulation 0 simBreakAt " + std::to_string(kSeconds - 1) +
                          "\nRunContinuous\nPedestrianNumbers\nRunContinuous\n");
    // Nine commands, nine answers: index 4 belongs to GetANIRecording and index 7 to
    // PedestrianNumbers, so a command added to the script moves both.
    ASSERT_EQ(recorded.size(), 9u);
    EXPECT_EQ(recorded[4], "OK true");
    EXPECT_EQ(recorded.back(), "OK");
    const std::string walking = recorded[7];
    // "OK " alone has three characters, so a longer answer names at least one pedestrian. Without
    // this, two empty lists would pass as equal below.
    ASSERT_GT(walking.size(), 3u) << "pedestrians walk at " << kSeconds - 1 << " s";
    ASSERT_TRUE(fs::is_regular_file(animation)) << "the recording is written beside the network";
    const std::vector<std::string> replayed =
        AutomationAnswers("LoadNet " + network.string() + "\nLoadAnimation " + animation.string() + "\n" +
                          repeat("RunSingleStepForward", kSeconds - 1) + "PedestrianNumbers\n");
    // Two loads, 29 steps to the second of the pause, and the question: 3 + 30 - 1 = 32 answers.
    ASSERT_EQ(replayed.size(), 3u + kSeconds - 1);
    EXPECT_EQ(replayed[1], "OK");
    EXPECT_EQ(replayed.back(), walking) << "the replay shows who walked";
    fs::remove_all(folder);
  }
}

TEST(AnimationReplay, ANewNetworkResetsTheAnimationPathToTheWorkingFolder) {
  ReplayScope scope;
  // Loading a network moves the working folder; start from one that exists.
  fs::current_path(fs::temp_directory_path());
  run::CGlobalAnimationData& controller = run::GlobalAnimationData();
  // The path need not exist; it only has to differ from the working folder, so that the reset can
  // be seen.
  controller.SetAnimationPath("/elsewhere/old.ani");
  // Set directly instead of through LoadNet, which would move the working folder and with it the
  // expected path. The reset has to happen within this call, as nothing else runs before the
  // check.
  SetGlobalNetwork(std::make_unique<CNetwork>());
  EXPECT_EQ(controller.GetAnimationPath(), fs::current_path().string());
}

}  // namespace
}  // namespace zolvan::app
