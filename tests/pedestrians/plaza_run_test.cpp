// Whole runs of the plaza with three ticket machines and two ways out:
// pedestrians wait in line, are sent to the machine with the fewest people
// (the nearest of those), leave each queue in the order they joined it,
// choose the way out by recent travel times, and one and eight threads give
// the same pedestrians.

#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "pedestrians/partial_routing.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/service_point_selection.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "tests/common/network_file_run.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;

const fs::path kPlaza = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "crossing" / "crossing.inpx";

// What the watcher counted, kept past the run: the watcher itself is a
// listener of the run's pedestrian hub and must go before the network does.
struct Tally {
  std::map<uint32_t, int> served, waysOut;
  int joined = 0, left = 0, outOfOrder = 0, notFewest = 0, notNearest = 0;
};

// What the run's events show: who joins and leaves each queue, and where
// pedestrians are sent when they start a machine route.
class Watcher : public pedestrians::CPedestrianListenerBase {
 public:
  Watcher(CNetwork& network, Tally& tally) : CPedestrianListenerBase(network), t(tally) {}

  void PedestrianEntersQueue(const CPedestrianArea& area, CPedestrianSimData& p) override {
    queues[area.GetNo()].push_back(p.GetNumber());
    ++t.joined;
  }
  void PedestrianLeavesQueue(const CPedestrianArea& area, CPedestrianSimData& p) override {
    auto& queue = queues[area.GetNo()];
    ++t.left;
    if (queue.empty() || queue.front() != p.GetNumber()) ++t.outOfOrder;
    std::erase(queue, p.GetNumber());
  }
  void PedestrianGetsDeleted(CPedestrianSimData& p) override {
    for (auto& [area, queue] : queues) std::erase(queue, p.GetNumber());
  }
  void PedestrianStartsRoute(const CPedestrianRoute* route, const CPedestrianSimData& p) override {
    const auto* partial = dynamic_cast<const CPedestrianRoutePartial*>(route);
    if (!partial) return;
    const CPedestrianRoutingDecisionPartial* d = partial->GetRoutingDecision();
    if (d->GetRouteChoiceMethod() == RouteChoiceMethodTravelTime) {
      ++t.waysOut[partial->GetNo()];
      return;
    }
    // The observer (registered before this watcher) has just counted the
    // newcomer at the chosen machine: before that, the machine must have
    // held the fewest, and been the nearest of those that did.
    auto* observer = pedestrians::GetPartialRouteHandler(GetNetwork())->GetServicePointObserver();
    const CPedestrianArea& chosen = *partial->FindFirstDesk()->area.get();
    auto before = [&](const CPedestrianArea& machine) {
      return observer->CountAt(machine) - (&machine == &chosen ? 1 : 0);
    };
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const auto& r : d->routes) fewest = std::min(fewest, before(*r->FindFirstDesk()->area.get()));
    if (before(chosen) > fewest || before(chosen) > d->maxPedsPerServPt) ++t.notFewest;
    const double distance = p.GetPosition().Distance2D(chosen.GetCachedCenter());
    for (const auto& r : d->routes) {
      const CPedestrianArea& other = *r->FindFirstDesk()->area.get();
      if (before(other) == fewest && p.GetPosition().Distance2D(other.GetCachedCenter()) < distance - 1e-9)
        ++t.notNearest;
    }
    ++t.served[chosen.GetNo()];
  }

  std::map<uint32_t, std::deque<uint32_t>> queues;
  Tally& t;
};

TEST(PlazaRun, MachinesServeTheShortestQueueFirstAndQueuesEmptyInOrder) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  std::unique_ptr<Watcher> watcher;
  Tally tally;
  int steps = 0, sharesWrong = 0, maxMachineCount = 0;
  std::map<uint32_t, int> reached;
  std::map<uint32_t, uint32_t> lastTarget;
  RunNetworkFile(kPlaza, 1, 200, nullptr, [&](CNetwork& network) {
    if (!watcher) watcher = std::make_unique<Watcher>(network, tally);
    ++steps;
    auto* partial = pedestrians::GetPartialRouteHandler(network);
    ASSERT_NE(partial, nullptr);
    const auto* observer = partial->GetServicePointObserver();
    ASSERT_NE(observer, nullptr);
    const CPedestrianRoutingDecisionPartial& machines = network.GetManager<CPedestrianRoutingDecisionPartial>().Get(1);
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const auto& r : machines.routes) fewest = std::min(fewest, observer->CountAt(*r->FindFirstDesk()->area.get()));
    for (const auto& r : machines.routes) {
      const std::size_t n = observer->CountAt(*r->FindFirstDesk()->area.get());
      maxMachineCount = std::max(maxMachineCount, static_cast<int>(n));
      const double share = partial->GetRouteShare(*r);
      if (share != 0.0 && share != 1.0) ++sharesWrong;
      (void)n;
    }
    const auto& all = pedestrians::GetPedestrianHandler(network)->GetPedestrians();
    for (auto it = lastTarget.begin(); it != lastTarget.end();) {
      if (all.count(it->first)) {
        ++it;
        continue;
      }
      ++reached[it->second];
      it = lastTarget.erase(it);
    }
    for (const auto& [n, p] : all)
      if (const auto* a = p->GetFrontRouteLocationObject().Get<CPedestrianArea>()) lastTarget[n] = a->GetNo();
  }, [&](CNetwork&) {
    ASSERT_TRUE(watcher);
    watcher.reset();
  });
  std::cout << "joined " << tally.joined << ", left " << tally.left << ", served " << tally.served[11] << "/"
            << tally.served[12] << "/" << tally.served[13] << ", ways out " << tally.waysOut[1] << "/"
            << tally.waysOut[2] << ", reached " << reached[30] << "\n";
  EXPECT_EQ(steps, 2000);
  EXPECT_EQ(sharesWrong, 0) << "machine shares are 0 or 1";
  EXPECT_GT(tally.joined, 20) << "pedestrians queue";
  EXPECT_GT(tally.left, 10);
  EXPECT_EQ(tally.outOfOrder, 0) << "a queue is left in the order it was joined";
  EXPECT_EQ(tally.notFewest, 0) << "nobody is sent to a machine that holds more than the fewest or the maximum";
  EXPECT_EQ(tally.notNearest, 0) << "among equally busy machines the nearest wins";
  EXPECT_LE(maxMachineCount, 3) << "a machine holds at most its maximum of 2 plus the one being sent";
  for (uint32_t machine : {11u, 12u, 13u}) EXPECT_GT(tally.served[machine], 0) << "machine " << machine;
  EXPECT_GT(tally.waysOut[1] + tally.waysOut[2], 10) << "pedestrians choose a way out";
  EXPECT_GT(reached[30], 10) << "pedestrians reach the street";
}

TEST(PlazaRun, OneAndEightThreadsGiveTheSamePedestrians) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  struct State {
    uint32_t number;
    double x, y;
    bool operator==(const State&) const = default;
  };
  auto run = [](int threads) {
    return StatesOfRun<State>(kPlaza, threads, 120, [](CNetwork& network, std::vector<State>& now) {
      for (const auto& [n, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians())
        now.push_back({n, p->GetPosition().x, p->GetPosition().y});
    });
  };
  const auto one = run(1), eight = run(8);
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], eight[i]) << "step " << i;
}

}  // namespace
}  // namespace zolvan::testing
