/*
 * Checks the error texts and the state a client of the presentation handler gets when an animation
 * file cannot be loaded or a replay command comes too early. Each test makes its calls inside a
 * lambda and compares the text that ComErrorText returns, where an empty text stands for a call
 * that succeeds. Order matters within a test, since later expectations rest on the file loaded or
 * refused before them. The last test does the same for the vehicle handler, asked for a vehicle
 * while there is no run.
 */
#include "app/com_presentation_handler.h"

#include "app/com_exception.h"
#include "platform/zutils/text_conversion.h"
#include "tests/app/test_support.h"
#include "tests/common/ani_file_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace zolvan::app {
namespace {

// A file that is no recording is refused when it is loaded, and a refused
// file leaves none loaded: the replay then names the file it refused.
TEST(COMPresentationHandler, LoadAnimationRefusesWhatIsNoRecording) {
  testing::TempFolder folder;
  const std::string recorded = folder / "run.ani";
  std::ofstream(recorded, std::ios::binary) << zolvan::testing::BuildSmallAniFile().bytes;
  const std::string text = folder / "notes.ani";
  // The extension is right and the file exists, so only its one byte of content can be the reason
  // for the refusal.
  std::ofstream(text) << "x";
  const std::string missing = folder / "missing.ani";
  CCOMPresentationHandlerImpl handler;
  // The good file is loaded first: the empty name expected further down then shows that a refusal
  // drops an earlier recording.
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadAnimation(ZUtils::Utf8ToWide(recorded)); }), "");
  EXPECT_EQ(handler.GetAnimationFile().GetFullFileName(), ZUtils::Utf8ToWide(recorded));

  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadAnimation(L""); }), "The animation filename is empty.");
  const std::string refused = testing::ComErrorText([&] { handler.LoadAnimation(ZUtils::Utf8ToWide(text)); });
  // Searching backwards from position 0 can match only at the start, so the reader's own wording
  // after "is " stays open.
  EXPECT_EQ(refused.rfind("The animation file " + text + " is ", 0), 0u) << "the reader's words: " << refused;
  EXPECT_EQ(handler.GetAnimationFile().GetFullFileName(), L"");
  EXPECT_EQ(testing::ComErrorText([&] { handler.RunSingleStepForward(); }),
            "No animation file is loaded: " + text + " was refused.");

  // A second refusal replaces the first: the replay must now name this file and no longer the text
  // file.
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadAnimation(ZUtils::Utf8ToWide(missing)); }),
            "The file " + missing + " does not exist.");
  EXPECT_EQ(testing::ComErrorText([&] { handler.RunSingleStepForward(); }),
            "No animation file is loaded: " + missing + " was refused.");
}

TEST(COMPresentationHandler, ReplayCommandsCheckTheirPreconditions) {
  CCOMPresentationHandlerImpl handler;
  EXPECT_EQ(testing::ComErrorText([&] { handler.RunSingleStepForward(); }),
            "No animation file is loaded: use LoadAnimation first.");
  // The forward step above has failed and so started no replay, which leaves nothing to step back
  // in.
  EXPECT_EQ(testing::ComErrorText([&] { handler.RunSingleStepBackward(); }),
            "Animation must be running. Use RunContinuousForward or RunSingleStepForward first.");
  handler.SetANIRecording(true);
  EXPECT_TRUE(handler.GetANIRecording());
  EXPECT_FALSE(handler.GetAVIRecording());
}

TEST(COMVehicleHandler, RemovingAVehicleOutsideARunIsAnError) {
  CCOMVehicleHandlerImpl handler;
  EXPECT_EQ(testing::ComErrorText([&] { handler.RemoveVehicle(5); }), "The vehicle 5 does not exist.");
}

}  // namespace
}  // namespace zolvan::app
