// Pedestrians in animation recordings: a recorded run of the concourse
// replays the same pedestrians at the same places, and the automation
// reads and removes the pedestrians of a run.

#include "entry/automation.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/opcore/ani_records.h"
#include "platform/netmodel/network.h"
#include "run/run_control.h"
#include "tests/app/replay_scope.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

using testing::AutomationAnswers;
using testing::ReplayScope;
namespace fs = std::filesystem;


// The concourse, which carries an animation recording of its whole run
// (written as concourse.ani beside it), in a fresh folder.
fs::path concourseWithRecording(const fs::path& folder) {
  const fs::path network = folder / "concourse.inpx";
  fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/pedestrians/pedestrians.inpx", network);
  return network;
}

// What is asked of every pedestrian; the area and ramp it walks on come
// back from the recording too.
constexpr const char* kAskedAttributes[] = {"pos", "coordFront", "color1", "length", "area", "ramp"};

std::string askPedestrians(const std::vector<uint32_t>& numbers) {
  std::string asked;
  for (uint32_t n : numbers)
    for (const char* attribute : kAskedAttributes)
      asked += "AttValue pedestrian " + std::to_string(n) + " " + attribute + "\n";
  return asked;
}

std::vector<uint32_t> numbersOf(const std::string& answer) {
  std::vector<uint32_t> numbers;
  std::istringstream words(answer.substr(answer.find(' ') + 1));
  for (uint32_t n; words >> n;) numbers.push_back(n);
  return numbers;
}

TEST(PedestrianReplay, ARecordedRunReplaysItsPedestrians) {
  ReplayScope scope;
  char pattern[] = "/tmp/zolvan_ani_concourse_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const fs::path network = concourseWithRecording(folder);
  constexpr int kSecond = 60;
  const std::vector<std::string> paused = AutomationAnswers(
      "LoadNet " + network.string() + "\nAttValue simulation 0 simPeriod 70\nAttValue simulation 0 useMaxSimSpeed "
      "true\nAttValue simulation 0 simBreakAt " + std::to_string(kSecond) + "\nSetANIRecording true\nRunContinuous\n"
      "PedestrianNumbers\n");
  ASSERT_EQ(paused.size(), 7u);
  const std::vector<uint32_t> numbers = numbersOf(paused.back());
  ASSERT_GT(numbers.size(), 5u) << paused.back();
  const std::string asked = askPedestrians(numbers);
  // The same questions once more in the paused run, then on to the end.
  const std::vector<std::string> recorded = AutomationAnswers(
      "LoadNet " + network.string() + "\nAttValue simulation 0 simPeriod 70\nAttValue simulation 0 useMaxSimSpeed "
      "true\nAttValue simulation 0 simBreakAt " + std::to_string(kSecond) + "\nSetANIRecording true\nRunContinuous\n" +
      asked + "RunContinuous\n");
  ASSERT_EQ(recorded.back(), "OK");
  std::string forward;
  for (int i = 0; i < kSecond; ++i) forward += "RunSingleStepForward\n";
  const std::vector<std::string> replayed = AutomationAnswers(
      "LoadNet " + network.string() + "\nLoadAnimation " + (folder / "concourse.ani").string() + "\n" + forward +
      "SimulationSecond\nPedestrianNumbers\n" + asked);
  const std::size_t questions = numbers.size() * std::size(kAskedAttributes);
  ASSERT_EQ(replayed[1], "OK") << "the recording loads";
  ASSERT_EQ(replayed[2], "OK") << "and steps";
  ASSERT_EQ(replayed.size(), 2u + kSecond + 2 + questions);
  EXPECT_EQ(replayed[2 + kSecond], "OK " + std::to_string(kSecond));
  EXPECT_EQ(replayed[2 + kSecond + 1], paused.back()) << "the same pedestrians";
  for (std::size_t i = 0; i < questions; ++i)
    EXPECT_EQ(replayed[replayed.size() - questions + i], recorded[6 + i]) << "question " << i;
  fs::remove_all(folder);
}

TEST(PedestrianReplay, AutomationRemovesAPedestrianAndRefusesUnknownOnes) {
  ReplayScope scope;
  // A copy: the example writes its evaluations beside the network file.
  testing::TempFolder folder;
  const std::string example = folder / "pedestrians.inpx";
  fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/pedestrians/pedestrians.inpx", example);
  const std::vector<std::string> answers = AutomationAnswers(
      "LoadNet " + example + "\nAttValue simulation 0 useMaxSimSpeed true\nAttValue simulation 0 simBreakAt 20\n"
      "RunContinuous\nPedestrianNumbers\nRemovePedestrian 2\nPedestrianNumbers\nRemovePedestrian 2\n"
      "AttValue pedestrian 3 speed\nAttValue pedestrian 3 nonsense\nAttValue pedestrian 3 color2 12\n"
      "AttValue pedestrian 3 color2\nAttValue pedestrian 3 color2 -1\nRemovePedestrian 4294967299\nPedestrianNumbers\n");
  ASSERT_EQ(answers.size(), 15u);
  const std::vector<uint32_t> before = numbersOf(answers[4]);
  ASSERT_GE(before.size(), 3u) << answers[4];
  EXPECT_EQ(answers[5], "OK 1");
  const std::vector<uint32_t> after = numbersOf(answers[6]);
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), 2u), 0);
  EXPECT_EQ(answers[7], "ERROR The pedestrian 2 does not exist.");
  EXPECT_EQ(answers[8].rfind("OK ", 0), 0u) << answers[8];
  EXPECT_EQ(answers[9].rfind("ERROR", 0), 0u);
  EXPECT_EQ(answers[10], "OK");
  EXPECT_EQ(answers[11], "OK 12");
  EXPECT_EQ(answers[12].rfind("ERROR", 0), 0u);
  // Cut to 32 bits this number would be pedestrian 3: refused, and 3 stays.
  EXPECT_EQ(answers[13], "ERROR The pedestrian must be a whole number from -2147483648 to 2147483647, got \"4294967299\".");
  EXPECT_EQ(answers[14], answers[6]);
}

}  // namespace
}  // namespace zolvan::app
