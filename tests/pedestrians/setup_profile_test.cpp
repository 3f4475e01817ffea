// A run's set-up logs, at debug priority, how long the walkable ground of
// the areas and the route graph's partitions took, under their labels.

#include "platform/msgbus/scoped_profile_time.h"
#include "tests/common/message_capture.h"
#include "tests/common/network_file_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kTwoLevels = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";

TEST(SetUpProfile, TheAreasAndTheRouteGraphPartitionsAreTimedUnderTheirLabels) {
  {
    MessageCapture debug(ZMessaging::MessagePriority::Debug);
    { const CScopedProfileTime stage(L"A stage"); }
    EXPECT_EQ(debug.Count(L"A stage: "), 1) << debug.All();
    EXPECT_EQ(debug.Count(L" ms"), 1) << debug.All();
  }
  MessageCapture debug(ZMessaging::MessagePriority::Debug);
  RunNetworkFile(kTwoLevels, 1, 0, nullptr, [](CNetwork&) {});
  EXPECT_EQ(debug.Count(L"Create areas and cut obstacles and ramps from it: "), 1) << debug.All();
  EXPECT_EQ(debug.Count(L"Determine area partitions and add them to route graph: "), 1) << debug.All();
}

}  // namespace
}  // namespace zolvan::testing
