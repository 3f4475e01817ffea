// Detector sounds on the path a user takes: the sound file is set through
// the edit dialog and the automation, kept in the network file, and a run
// of the junction is heard at the detector that names one.
#include "signalcontrol/detector_sound.h"

#include "tests/app/test_support.h"
#include "tests/common/junction_copy.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

TEST(DetectorSound, TheFileIsKeptInTheNetworkAndTheRunIsHeardAtItsDetector) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;
  const std::filesystem::path folder = zolvan::testing::CopyJunctionBesideModules("detector-sound");
  const std::string network = (folder / "junction.inpx").string();
  const std::string saved = (folder / "saved.inpx").string();
  std::map<uint32_t, std::vector<double>> heard;  // detector: seconds
  std::set<std::string> files;
  const DetectorSoundPlayer before = SetDetectorSoundPlayer([&](const DetectorSound& sound) {
    heard[sound.detector].push_back(sound.second);
    files.insert(sound.file);
  });
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "LoadNet \"" + network + "\"\n"
      "EditObject detector 1 soundFile=beep.wav\n"
      "AttValue detector 2 soundFile sounds/gong.wav\n"
      "SaveNetAs \"" + saved + "\"\n"
      "LoadNet \"" + saved + "\"\n"
      "AttValue detector 1 soundFile\n"
      "AttValue detector 2 soundFile\n"
      "AttValue detector 3 soundFile\n"
      "AttValue detector 2 soundFile \"\"\n"
      "AttValue simulation 0 simPeriod 120\n"
      "AttValue simulation 0 useMaxSimSpeed true\n"
      "RunContinuous\n");
  SetDetectorSoundPlayer(before);
  const std::vector<std::string> expected = {"OK", "OK", "OK", "OK", "OK", "OK beep.wav", "OK sounds/gong.wav",
                                             "OK", "OK", "OK", "OK", "OK"};
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(heard.size(), 1u) << "only detector 1 names a sound file in the run";
  const std::vector<double>& seconds = heard[1];
  EXPECT_GT(seconds.size(), 5u) << "two minutes of the west approach";
  EXPECT_EQ(std::set<double>(seconds.begin(), seconds.end()).size(), seconds.size()) << "at most one sound a step";
  EXPECT_EQ(files, std::set<std::string>{"beep.wav"});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zolvan::signalcontrol
