#include "app/com_presentation_handler.h"

#include "app/com_exception.h"
#include "platform/zutils/text_conversion.h"
#include "tests/app/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace zolvan::app {
namespace {

TEST(COMPresentationHandler, LoadAnimationKeepsTheStoredFileOnFailure) {
  testing::TempFolder folder;
  const std::string recorded = folder / "run.ani";
  std::ofstream(recorded) << "x";
  CCOMPresentationHandlerImpl handler;
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadAnimation(ZUtils::Utf8ToWide(recorded)); }), "");
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadAnimation(L""); }), "The animation filename is empty.");
  const std::string missing = folder / "missing.ani";
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadAnimation(ZUtils::Utf8ToWide(missing)); }),
            "The file " + missing + " does not exist.");
  EXPECT_EQ(handler.GetAnimationFile().GetFullFileName(), ZUtils::Utf8ToWide(recorded));
}

TEST(COMPresentationHandler, ReplayCommandsCheckTheirPreconditions) {
  CCOMPresentationHandlerImpl handler;
  EXPECT_EQ(testing::ComErrorText([&] { handler.RunSingleStepForward(); }), "The file  does not exist.");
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
