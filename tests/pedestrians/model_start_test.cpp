// Starting a run with pedestrians: a pedestrian-model library that is
// missing, is no library or lacks an export, and a network whose pedestrian
// inputs have no routes, stop the start with a clear message; neither a
// run nor a failed start leaves a copy of the library behind.

#include "pedestrians/model_wrapper.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "run/pre_sim_checker.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";
const fs::path kModules = fs::path(ZOLVAN_BINARY_DIR) / "modules";

// Reads the example, lets `change` edit it, and tries to start a run;
// cleans everything up again.
bool startExample(const std::function<void(CNetwork&)>& change = nullptr) {
  auto owned = std::make_unique<CNetwork>();
  owned->Read(kExample.string());
  // The example's result files go to a folder of this start, not beside it.
  std::string folder = (fs::temp_directory_path() / "zolvan_model_start_XXXXXX").string();
  if (::mkdtemp(folder.data())) owned->GetEvaluation().outputDir = folder;
  if (change) change(*owned);
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  ZMessaging::MessageContext context;
  const bool started = run::StartSimulationRun(context);
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  ResetRunState();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return started;
}

// Copies of this process only: tests running beside it make their own.
int temporaryCopies() {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "ZPD_%x_", static_cast<unsigned>(::getpid()));
  int n = 0;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

struct LibraryPath {
  explicit LibraryPath(const fs::path& path) { pedestrians::SetPedestrianModelLibraryPath(path.wstring()); }
  ~LibraryPath() { pedestrians::SetPedestrianModelLibraryPath(L""); }
};

TEST(PedestrianModelStart, LibrariesThatCannotServeStopTheStartWithTheirReasonAndLeaveNoCopy) {
  const fs::path notALibrary = fs::temp_directory_path() / "zolvan_not_a_library.so";
  std::ofstream(notALibrary) << "plain text";
  struct Row {
    const char* why;
    fs::path library;
    const wchar_t* message;
  };
  const Row rows[] = {
      {"missing file", kModules / "does_not_exist.so", L"Error while making temporary copy of pedestrian model dll."},
      {"no shared object", notALibrary, L"failed. Windows error message:"},
      {"an export missing", kModules / "libzolvan_incomplete_pedestrian_model.so",
       L"Loading Pedestrian movement dll: Method \"PedestrianModelAddWalls\" not found, it will not be accessible by "
       L"Zolvan."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LibraryPath library(r.library);
    MessageCapture messages;
    const int before = temporaryCopies();
    EXPECT_FALSE(startExample());
    EXPECT_TRUE(messages.Has(r.message)) << messages.All();
    EXPECT_EQ(temporaryCopies(), before);
  }
  fs::remove(notALibrary);
}

TEST(PedestrianModelStart, ARunDeletesTheCopiesOfTheLibrary) {
  const int before = temporaryCopies();
  EXPECT_TRUE(startExample());
  EXPECT_EQ(temporaryCopies(), before);
}

// The checks before a run: an input whose area has no static routing
// decision, and an escalator so fast that a step carries pedestrians past
// its exit, refuse the start; the example itself passes.
TEST(PedestrianModelStart, PreRunChecksRefuseInputsWithoutRoutesAndRunawayEscalators) {
  struct Row {
    const char* why;
    std::function<void(CNetwork&)> change;
    const wchar_t* message;
  };
  const Row rows[] = {
      {"the example", [](CNetwork&) {}, nullptr},
      {"an input without static routing",
       [](CNetwork& n) { n.GetManager<CPedestrianRoutingDecisionStatic>().GetNoThrow(2)->area.Set(nullptr); },
       L"Area 11: Gallery east has a pedestrian input, but no static routing decision."},
      {"an escalator at 100 km/h", [](CNetwork& n) { n.GetManager<CPedestrianRamp>().GetNoThrow(2)->speed = 100; },
       L"The speed of escalator/moving walkway 2 is too fast (27.78 m/s at a simulation resolution of 10)."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CNetwork network;
    network.Read(kExample.string());
    r.change(network);
    MessageCapture messages;
    ZMessaging::MessageContext context;
    EXPECT_EQ(run::PreSimChecker_CheckNetwork(network, context), r.message == nullptr);
    if (r.message) {
      EXPECT_TRUE(messages.Has(r.message)) << messages.All();
    }
  }
}

}  // namespace
}  // namespace zolvan::testing
