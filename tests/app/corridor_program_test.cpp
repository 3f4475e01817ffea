// The corridor example driven through the automation session for its whole
// period, as a user's script would: every part of a run works together, so
// no step reports an internal error, vehicles come in and go out, and the run
// ends by reaching its period.

#include "entry/automation.h"
#include "app/file_tasks.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/post_assert.h"
#include "run/execution.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

constexpr int kPeriodS = 600;  // the example's own period
constexpr int kStepsPerS = 10;

// The vehicle numbers on every lane of the global network.
std::set<int32_t> vehiclesInNetwork() {
  std::set<int32_t> numbers;
  CNetwork* network = GetGlobalNetwork();
  if (!network) return numbers;
  for (CLink& link : network->GetLinkManager())
    for (const auto& lane : link.GetLanes()) {
      const auto* data = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (!data) continue;
      for (const kernel::TFahrzeug* e = data->head()->next; !e->isSentinel(); e = e->next)
        if (e->isVehicle()) numbers.insert(e->number);
    }
  return numbers;
}

class CorridorProgram : public ::testing::Test {
 protected:
  void SetUp() override { zolvan::testing::ResetRunState(); }
  void TearDown() override {
    kernel::SetTimeStepTraceHook({});
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    SetGlobalLayout(nullptr);
    std::filesystem::current_path(folder_);
    zolvan::testing::ResetRunState();
  }
  std::filesystem::path folder_ = std::filesystem::current_path();
};

// Under the sanitizers the session sets a period of 200 s, in which
// vehicles already come in and go out, and the count of vehicles is scaled
// to it; the build without them runs the example's ten minutes.
TEST_F(CorridorProgram, RunsTheWholePeriodWithoutInternalErrors) {
  constexpr int kSanitizedPeriodS = 200;
  constexpr int kRunS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  constexpr std::size_t kEnteredInWholePeriod = 100;
  constexpr std::size_t kEntered = kEnteredInWholePeriod * kRunS / kPeriodS;
  const std::string period =
      zolvan::testing::kSanitizedBuild ? "AttValue Simulation 1 simPeriod " + std::to_string(kRunS) + "\n" : "";
  testing::TempFolder folder;
  std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx",
                             folder / "corridor.inpx");
  int steps = 0;
  std::set<int32_t> seen;
  std::set<int32_t> present;
  kernel::SetTimeStepTraceHook([&](kernel::TimeStepSubStep s) {
    if (s != kernel::TimeStepSubStep::StepBegins) return;
    ++steps;
    present = vehiclesInNetwork();
    seen.insert(present.begin(), present.end());
  });
  const std::uint64_t assertsBefore = ZUtils::GetAssertReportCount();

  std::istringstream in("LoadNet " + (folder / "corridor.inpx") +
                        "\n"
                        "AttValue Simulation 1 useMaxSimSpeed true\n" +
                        period +
                        "AttValue evaluation 0 vehInputProtocol true\n"
                        "RunContinuous\n"
                        "Exit\n");
  std::ostringstream out;
  const int exitCode = RunAutomation(in, out);
  kernel::SetTimeStepTraceHook({});

  EXPECT_EQ(ZUtils::GetAssertReportCount(), assertsBefore) << "no step reported an internal error";
  EXPECT_EQ(exitCode, 0) << out.str();
  EXPECT_EQ(out.str().find("ERR"), std::string::npos) << out.str();
  EXPECT_EQ(steps, kRunS * kStepsPerS) << "the run ended by reaching its period";
  EXPECT_FALSE(run::GlobalSimulationData().WasRunAborted());
  EXPECT_GT(seen.size(), kEntered) << "vehicles entered";
  std::size_t left = 0;
  for (int32_t number : seen) left += present.count(number) == 0 ? 1 : 0;
  EXPECT_GT(left, 0u) << "vehicles left the network at its end";
}

}  // namespace
}  // namespace zolvan::app
