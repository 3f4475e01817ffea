// A trip chain through a whole run of the assignment example: one car
// drives from zone 1 to zone 5, parks there for its activity, and drives
// back. The car stays the one vehicle all along: parked between its trips,
// not released at its first destination.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "tests/common/network_file_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kPeriodS = 400;
constexpr int32_t kCar = 1;

TEST(TripChainRun, ACarDrivesTwoTripsAndParksBetweenThem) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_trip_chain_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Car 1 of type 100 leaves zone 1 at 10 s for zone 5 (activity 1, at
  // least 60 s), and at 200 s back for zone 1.
  std::ofstream(folder / "chain.fkt") << "1.1\n1;100;1;10;5;1;60;200;1;1;60;\n";
  {
    CNetwork net;
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/assignment/assignment.inpx", net);
    CDynamicAssignment& assignment = net.GetDynamicAssignment();
    assignment.useMatrices = false;
    assignment.useTripChains = true;
    assignment.tripChainFile = (folder / "chain.fkt").string();
    assignment.storeCosts = false;
    assignment.storePathsAndVols = false;
    net.GetSimulation().simPeriod = kPeriodS;
    net.GetSimulation().numRuns = 1;
    net.Write((folder / "chain.inpx").string());
  }
  // Per step: the car on a lane (1), registered but off the lanes (0), gone (-1).
  std::vector<int> states;
  ZMessaging::ScopedRecordingWriter log;
  testing::RunNetworkFile(folder / "chain.inpx", 1, kPeriodS, {}, [&](CNetwork&) {
    const kernel::TFahrzeug* car = kernel::FindVehicleByNumber(kCar);
    states.push_back(!car ? -1 : car->lane ? 1 : 0);
  });
  fs::remove_all(folder);

  for (const std::wstring& text : log->Texts(ZMessaging::MessagePriority::Error))
    EXPECT_EQ(text.find(L"FahrzeugeUnparken"), std::wstring::npos) << std::string(text.begin(), text.end());
  // The runs of equal states: parked, driving, parked, driving; what
  // follows the last trip does not matter here.
  std::vector<int> runs;
  for (int state : states)
    if (runs.empty() || runs.back() != state) runs.push_back(state);
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 4), (std::vector<int>{0, 1, 0, 1}))
      << "parked at its first destination, not gone, until its second trip";
}

}  // namespace
}  // namespace zolvan::demand
