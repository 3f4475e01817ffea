// Passengers who walk into a transit waiting area: which stop and lines
// they wait for, and what happens when the stop has no boarding data.

#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "pedestrians/pt_stop_handler.h"
#include "pedestrians/pt_waiting_areas.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pt_stop.h"
#include "tests/common/message_capture.h"
#include "tests/common/network_file_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";

TEST(PTWaitingArea, SharedAreasSpreadPassengersOverTheirStopsInNumberOrder) {
  struct Row {
    double r;
    std::size_t stops;
    std::size_t chosen;
  };
  for (const Row& row : {Row{0.2, 3, 0}, Row{0.5, 3, 1}, Row{0.99, 3, 2}, Row{0.0, 1, 0}, Row{0.999, 1, 0}}) {
    SCOPED_TRACE(row.r);
    EXPECT_EQ(pedestrians::ChooseWaitingAreaStop(row.r, row.stops), row.chosen);
  }
}

// The pedestrian example with its exit room (area 3) as the waiting area and
// the doorway (area 2) as the platform edge of stop 1 on a link beside the
// hall; `volumeFrom` is when the stop's one boarding volume (all lines) begins.
fs::path exampleWithStop(uint32_t volumeFrom, const std::function<void(CNetwork&)>& change = nullptr) {
  CNetwork net;
  net.Read(kExample.string());
  if (change) change(net);
  net.GetManager<CPedestrianArea>().GetNoThrow(3)->ptUsage = PedestrianAreaPTUsagePTWaiting;
  net.GetManager<CPedestrianArea>().GetNoThrow(2)->ptUsage = PedestrianAreaPTUsagePTPlatformEdge;
  CLink* link = AddStraightLink(net, 1, -100.0, 200.0);
  auto stop = net.GetManager<CPTStop>().New(1);
  stop->link.Set(link);
  stop->pos = 10.0;
  stop->length = 20.0;
  stop->pedAreas = {3, 2};
  auto volume = std::make_unique<CBoardingVolume>();
  volume->timeFrom = volumeFrom;
  volume->timeTo = volumeFrom + 3600;
  volume->volume = 60.0;
  volume->SetOwner(stop.get());
  stop->boardingVolumes.push_back(std::move(volume));
  net.GetManager<CPTStop>().Insert(std::move(stop));
  const fs::path file = fs::temp_directory_path() / ("zolvan_waiting_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(volumeFrom) + ".inpx");
  net.Write(file.string());
  return file;
}

TEST(PTWaitingArea, PassengersReachingTheAreaWaitThereForTheirLines) {
  const fs::path file = exampleWithStop(0);
  std::set<uint32_t> waited, stillWaiting;
  std::map<uint32_t, int> stepsInList;
  int phaseOneOutside = 0, settled = 0;
  RunNetworkFile(file, 1, 120, nullptr, [&](CNetwork& network) {
    const auto* stops = pedestrians::GetPTStopHandler(network);
    ASSERT_NE(stops, nullptr);
    const CPedestrianArea& area = *network.GetManager<CPedestrianArea>().GetNoThrow(3);
    const auto* record = stops->GetWaitingAreaSimData(area);
    ASSERT_NE(record, nullptr);
    stillWaiting.clear();
    for (const CPedestrianSimData* p : record->GetWaitingPedestrians()) {
      waited.insert(p->GetNumber());
      stillWaiting.insert(p->GetNumber());
      EXPECT_TRUE(p->HasBoardingTargets()) << "the volume serves every line";
      // Listed once inside the area, waiting (phase 1) once it stands at its
      // place there; crossing the room takes a few seconds.
      if (++stepsInList[p->GetNumber()] > 150) {
        EXPECT_EQ(p->GetPTPhase(), 1) << p->GetNumber();
      }
      if (p->GetPTPhase() == 1) ++settled;
      // One still walking to its place may be pushed back over the edge
      // for a moment where the crowd at the entrance gives way; one that
      // waits stands inside.
      if (p->GetPTPhase() == 1 && !PolygonContainsPoint(area.GetPolygon(), p->GetPosition().x, p->GetPosition().y))
        ++phaseOneOutside;
    }
  });
  fs::remove(file);
  EXPECT_GT(waited.size(), 3u) << "those routed to the exit room wait there";
  EXPECT_EQ(stillWaiting, waited) << "with no vehicle coming, nobody leaves the waiting area";
  EXPECT_EQ(phaseOneOutside, 0);
  EXPECT_GT(settled, 0);
}

TEST(PTWaitingArea, WithoutBoardingDataPassengersLeaveWithANote) {
  const fs::path file = exampleWithStop(3600);
  MessageCapture messages;
  std::size_t waiting = 0;
  RunNetworkFile(file, 1, 120, nullptr, [&](CNetwork& network) {
    const CPedestrianArea& area = *network.GetManager<CPedestrianArea>().GetNoThrow(3);
    waiting += pedestrians::GetPTStopHandler(network)->GetWaitingAreaSimData(area)->GetWaitingPedestrians().size();
  });
  fs::remove(file);
  EXPECT_EQ(waiting, 0u);
  EXPECT_TRUE(messages.Has(L"was removed from the network after arriving at waiting area 3 because no boarding "
                           L"information is defined there."))
      << messages.All();
}

TEST(PTWaitingArea, APlatformEdgeCutByAnObstacleIsWarnedAtTheStart) {
  const std::wstring warning =
      L"Platform edge 2 intersects with obstacles or ramps. This may lead to unexpected pedestrian behavior.";
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut);
    const fs::path file = exampleWithStop(0, [cut](CNetwork& net) {
      if (!cut) return;
      auto obstacle = net.GetManager<CPedestrianObstacle>().New(9);
      obstacle->level.Set(net.GetManager<CLevel>().GetNoThrow(1));
      obstacle->points = {{30.0, 9.5, 0.0}, {30.3, 9.5, 0.0}, {30.3, 9.7, 0.0}, {30.0, 9.7, 0.0}};
      net.GetManager<CPedestrianObstacle>().Insert(std::move(obstacle));
    });
    MessageCapture messages;
    RunNetworkFile(file, 1, 0, nullptr, [](CNetwork&) {});
    fs::remove(file);
    EXPECT_EQ(messages.Count(warning), cut ? 1 : 0) << messages.All();
  }
}

}  // namespace
}  // namespace zolvan::testing
