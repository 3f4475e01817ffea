// Whole runs of pedestrian networks through the program's run set-up and
// time step: nobody stands in a wall or an obstacle or on top of another,
// everyone reaches the destination, the thread count changes nothing, and
// free walking and a bottleneck behave as measured in experiments.

#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/zutils/leda_geometry.h"
#include "tests/common/network_file_run.h"
#include "tests/common/parking_network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";
const fs::path kData = fs::path(ZOLVAN_TEST_DATA_DIR) / "pedestrians";

// No two centres closer than this (m), as the issue asks.
constexpr double kMinCentreDistanceM = 0.2;
// How far one step of 0.1 s takes even a fast walker (m).
constexpr double kLastStepReachM = 0.5;

const pedestrians::PedestriansByNumber& pedestriansOf(const CNetwork& network) {
  static const pedestrians::PedestriansByNumber none;
  const auto* handler = pedestrians::GetPedestrianHandler(network);
  return handler ? handler->GetPedestrians() : none;
}

struct State {
  uint32_t number;
  double x, y, z;
  bool operator==(const State&) const = default;
};

std::vector<State> statesOf(const CNetwork& network) {
  std::vector<State> states;
  for (const auto& [n, p] : pedestriansOf(network))
    states.push_back({n, p->GetPosition().x, p->GetPosition().y, p->GetPosition().z});
  return states;
}

TEST(PedestrianRun, ConcourseKeepsEveryoneOnWalkableGroundApartAndBringsThemToTheirDestinations) {
  int steps = 0, seen = 0, reached = 0, lost = 0, carried = 0;
  std::map<uint32_t, int> reachedAt;  // by destination area
  std::map<uint32_t, std::pair<CWorldPoint, uint32_t>> last;  // position, destination area
  RunNetworkFile(kExample, 1, 150, nullptr, [&](CNetwork& network) {
    ++steps;
    const auto& all = pedestriansOf(network);
    std::vector<const CPedestrianSimData*> list;
    for (const auto& [n, p] : all) {
      list.push_back(p);
      if (p->HasEscalator()) ++carried;
      const CWorldPoint& pos = p->GetPosition();
      const pedestrians::CPartition* partition = p->GetCurrentPartition();
      ASSERT_NE(partition, nullptr) << "pedestrian " << n << " at second " << run::SimulationSecond();
      EXPECT_TRUE(partition->GetGeometry()->IsPointInside(pos.x, pos.y))
          << "pedestrian " << n << " outside its partition at (" << pos.x << ", " << pos.y << "), second "
          << run::SimulationSecond();
      for (const CPedestrianObstacle& obstacle : network.GetManager<CPedestrianObstacle>())
        if (obstacle.GetLevel() == p->GetCurrentLevel()) {
          EXPECT_FALSE(obstacle.PointIsInside(pos.x, pos.y)) << "pedestrian " << n << " in obstacle";
        }
      const CNetObjectRef target = p->GetFrontRouteLocationObject();
      const auto* destination = target.Get<CPedestrianArea>();
      // The destination is dropped from the route in the step it is reached.
      auto& entry = last[n];
      entry.first = pos;
      if (destination) entry.second = destination->GetNo();
    }
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t k = i + 1; k < list.size(); ++k) {
        const double d = (list[i]->GetPosition() - list[k]->GetPosition()).Length3D();
        EXPECT_GE(d, kMinCentreDistanceM) << "pedestrians " << list[i]->GetNumber() << " and " << list[k]->GetNumber()
                                          << " at second " << run::SimulationSecond();
      }
    // Who left since the last step must have left at its destination.
    for (auto it = last.begin(); it != last.end();) {
      if (all.count(it->first)) {
        ++it;
        continue;
      }
      const auto [pos, destination] = it->second;
      const CPedestrianArea* area = network.GetManager<CPedestrianArea>().GetNoThrow(destination);
      // Its last seen position is from before the model's final advance,
      // which took it into the area: within one step's walk of it.
      bool there = false;
      if (area) {
        std::vector<ZUtils::GeometryPoint> outline;
        for (const CWorldPoint& q : area->GetPolygon()) outline.push_back({q.x, q.y});
        const ZUtils::CLEDAGeometry g(outline);
        there = g.IsPointInside(pos.x, pos.y) || g.SqrDist(pos.x, pos.y) < kLastStepReachM * kLastStepReachM;
      }
      (there ? reached : lost)++;
      if (there) ++reachedAt[destination];
      it = last.erase(it);
    }
    seen = std::max<int>(seen, static_cast<int>(all.empty() ? 0 : all.back().first));
  });
  EXPECT_EQ(steps, 1500);
  EXPECT_GT(seen, 30) << "the inputs generate pedestrians";
  EXPECT_GT(reached, seen / 3) << "most pedestrians reach their destination within the run";
  EXPECT_EQ(lost, 0) << "nobody leaves anywhere but at the destination";
  EXPECT_GT(reachedAt[12], 0) << "some walk up the stairs to the gallery's lounge";
  EXPECT_GT(reachedAt[13], 0) << "some ride the escalator up to the cafe";
  EXPECT_GT(reachedAt[3], 0) << "some leave through the door";
  EXPECT_GT(carried, 0) << "the escalator carries some";
}

TEST(PedestrianRun, OneAndEightThreadsGiveTheSamePedestrians) {
  std::vector<std::vector<State>> one, eight;
  int threadsSeen = 0;
  RunNetworkFile(kExample, 1, 60, nullptr, [&](CNetwork& network) { one.push_back(statesOf(network)); });
  RunNetworkFile(kExample, 8, 60, nullptr, [&](CNetwork& network) {
    eight.push_back(statesOf(network));
    threadsSeen = std::max(threadsSeen, kernel::CurrentThreadCount());
  });
  EXPECT_EQ(threadsSeen, 8) << "the second run really used eight threads";
  ASSERT_EQ(one.size(), eight.size());
  std::size_t pedestrianSteps = 0;
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(one[i], eight[i]) << "step " << i;
    pedestrianSteps += one[i].size();
  }
  EXPECT_GT(pedestrianSteps, 1000u);
}

// In an empty corridor every pedestrian walks at its desired speed: the
// mean speed over the corridor's middle 40 m equals the mean of the
// desired-speed distribution (1.34 m/s) within 3 %.
TEST(PedestrianRun, MeanSpeedInAnEmptyCorridorIsTheDesiredMean) {
  std::map<uint32_t, double> entered, left, desired;
  std::map<uint32_t, double> lastX;
  RunNetworkFile(kData / "corridor.inpx", 1, 1800, nullptr, [&](CNetwork& network) {
    const double t = run::SimulationSecond();
    for (const auto& [n, p] : pedestriansOf(network)) {
      const double x = p->GetPosition().x;
      const auto previous = lastX.find(n);
      if (previous != lastX.end()) {
        auto crossing = [&](double line) {
          return t - run::TimeStepLength() * (x - line) / std::max(1e-9, x - previous->second);
        };
        if (previous->second < 5.0 && x >= 5.0) entered[n] = crossing(5.0);
        if (previous->second < 45.0 && x >= 45.0) left[n] = crossing(45.0);
      }
      lastX[n] = x;
      desired[n] = p->GetDesiredSpeed();
    }
  });
  double desiredSum = 0.0;
  for (const auto& [n, t1] : left)
    if (entered.count(n)) desiredSum += desired[n];
  double sum = 0.0;
  int count = 0;
  for (const auto& [n, t1] : left)
    if (entered.count(n)) {
      sum += 40.0 / (t1 - entered[n]);
      ++count;
    }
  ASSERT_GE(count, 100) << "one pedestrian every 15 s walks the whole corridor, alone";
  const double mean = sum / count;
  std::printf("mean walking speed in the corridor: %.3f m/s of %d pedestrians (desired %.3f)\n", mean, count,
              desiredSum / count);
  EXPECT_NEAR(mean, 1.34, 0.03 * 1.34);
}

// A crowd well above the capacity of a 1 m door: the specific flow lies in
// the range measured in bottleneck experiments, about 1.3 to 2.0
// pedestrians per metre and second.
TEST(PedestrianRun, SpecificFlowThroughAOneMetreDoor) {
  constexpr double kDoorLineX = 10.2;
  std::map<uint32_t, double> lastX;
  std::vector<double> passings;
  RunNetworkFile(kData / "door.inpx", 1, 90, nullptr, [&](CNetwork& network) {
    for (const auto& [n, p] : pedestriansOf(network)) {
      const double x = p->GetPosition().x;
      auto it = lastX.find(n);
      if (it != lastX.end() && it->second < kDoorLineX && x >= kDoorLineX) passings.push_back(run::SimulationSecond());
      lastX[n] = x;
    }
  });
  // The steady state: from the 10th passing on, the crowd stands at the door.
  ASSERT_GT(passings.size(), 40u);
  const double first = passings[10], lastT = passings.back();
  const double flow = (passings.size() - 11) / (lastT - first);
  std::printf("specific flow through the door: %.2f /(m s) from %zu passings\n", flow, passings.size());
  EXPECT_GE(flow, 1.3);
  EXPECT_LE(flow, 2.0);
}

// An input of far more pedestrians than its area holds: at the end of the
// run the warning names the input and those left, in English, the default.
TEST(PedestrianRun, AnInputLeftUnfinishedIsReportedInEnglish) {
  std::ifstream in(kData / "door.inpx");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string volume = "volume=\"7200\"";
  ASSERT_NE(text.find(volume), std::string::npos);
  text.replace(text.find(volume), volume.size(), "volume=\"360000\"");
  const fs::path crowded = fs::current_path() / "crowded_door.inpx";  // the test's own working folder
  std::ofstream(crowded) << text;
  const WarningCapture warnings;
  RunNetworkFile(crowded, 1, 30, nullptr, [](CNetwork&) {});
  std::vector<std::string> unfinished;
  for (const std::string& line : WarningCapture::Lines())
    if (line.find("could not be processed completely") != std::string::npos) unfinished.push_back(line);
  ASSERT_EQ(unfinished.size(), 1u) << (WarningCapture::Lines().empty() ? "" : WarningCapture::Lines()[0]);
  EXPECT_EQ(unfinished[0].rfind("The input ", 0), 0u) << unfinished[0];
  EXPECT_NE(unfinished[0].find(" pedestrians)."), std::string::npos) << unfinished[0];
}

}  // namespace
}  // namespace zolvan::testing
