// Whole runs of the street in the crossing example: cars yield to the
// pedestrians on the zebra, pedestrians wait at red and walk at green at the
// signalised crossing, whose green a push button calls, nobody stands where a
// car is, and one and eight threads give the same pedestrians and cars.

#include "kernel/records/fahrzeug.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_head.h"
#include "simdata/lane_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "tests/common/network_file_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCrossing = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "crossing" / "crossing.inpx";

// The street's lane (x 44.5 to 48) and the two crossings over it: the zebra
// (y 0.5 to 3.5, street positions 100.5 to 103.5) and the signalised one
// (y 16.5 to 19.5, 116.5 to 119.5).
struct Zone {
  double yFrom, yTo;
  bool holds(double x, double y) const { return x >= 44.5 && x <= 48.0 && y >= yFrom && y <= yTo; }
  // Street positions: the link starts at y = -100.
  bool coveredBy(double front, double length) const { return front >= yFrom + 100.0 && front - length <= yTo + 100.0; }
};
constexpr Zone kZebra{0.5, 3.5};
constexpr Zone kLights{16.5, 19.5};
constexpr int32_t kRed = 1;
constexpr int32_t kGreen = 3;

struct Car {
  uint32_t number;
  double front, length, speed;
};

std::vector<Car> carsOnStreet(CNetwork& network) {
  std::vector<Car> cars;
  const auto* lane = network.GetLinkManager().Get(1).GetLanes().front()->GetSimDataAs<simdata::CLaneSimData>();
  if (!lane) return cars;
  for (const kernel::TFahrzeug* e = lane->head()->next; e && !e->isSentinel(); e = e->next)
    if (e->isVehicle() && e->simVehicle)
      cars.push_back({static_cast<uint32_t>(e->number), e->position, e->simVehicle->length, e->simVehicle->speed});
  return cars;
}

int32_t pedestrianSignal(CNetwork& network) {
  const auto* record = network.GetManager<CSignalHead>().Get(2).GetSimDataAs<simdata::CSignalHeadSimData>();
  return record && record->GetElement()->simVehicle ? record->GetElement()->simVehicle->signalState : 0;
}

TEST(CrossingRun, CarsYieldAtTheZebraAndPedestriansWaitAtRed) {
  int steps = 0, carOnPedestrian = 0, enteredUnderRed = 0, walkedAtGreen = 0, greenSteps = 0, zebraStops = 0;
  int32_t signalBefore = 0;
  std::map<uint32_t, std::pair<double, double>> before;  // pedestrian: position after the previous step
  std::set<uint32_t> overZebra, overLights, carsThrough;
  RunNetworkFile(kCrossing, 1, 200, nullptr, [&](CNetwork& network) {
    ++steps;
    const std::vector<Car> cars = carsOnStreet(network);
    const int32_t signal = pedestrianSignal(network);
    if (signal == kGreen) ++greenSteps;
    std::map<uint32_t, std::pair<double, double>> now;
    for (const auto& [n, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
      const double x = p->GetPosition().x, y = p->GetPosition().y;
      now[n] = {x, y};
      for (const Zone& zone : {kZebra, kLights}) {
        if (!zone.holds(x, y)) continue;
        for (const Car& car : cars)
          if (zone.coveredBy(car.front, car.length)) ++carOnPedestrian;
      }
      if (kZebra.holds(x, y)) overZebra.insert(n);
      if (kLights.holds(x, y)) overLights.insert(n);
      // Stepping onto the signalised crossing from the kerb.
      auto was = before.find(n);
      if (was != before.end() && kLights.holds(x, y) && !kLights.holds(was->second.first, was->second.second) &&
          was->second.first < 44.5) {
        if (signal == kRed && signalBefore == kRed) ++enteredUnderRed;
        if (signal == kGreen) ++walkedAtGreen;
      }
    }
    for (const Car& car : cars) {
      if (car.front > 103.5) carsThrough.insert(car.number);
      if (car.front > 90.0 && car.front < 100.5 && car.speed < 0.5) ++zebraStops;
    }
    before = std::move(now);
    signalBefore = signal;
  });
  std::cout << "over the zebra " << overZebra.size() << ", over the lights " << overLights.size() << ", cars "
            << carsThrough.size() << ", car steps standing before the zebra " << zebraStops
            << ", pedestrian green steps " << greenSteps << "\n";
  EXPECT_EQ(steps, 2000);
  EXPECT_EQ(carOnPedestrian, 0) << "no car covers a crossing where a pedestrian is";
  EXPECT_EQ(enteredUnderRed, 0) << "nobody steps onto the crossing at red";
  EXPECT_GT(walkedAtGreen, 3) << "pedestrians walk at green";
  EXPECT_GT(greenSteps, 0) << "the push button calls the pedestrians' green";
  EXPECT_GT(zebraStops, 0) << "cars stop for pedestrians at the zebra";
  EXPECT_GT(overZebra.size(), 5u);
  EXPECT_GT(overLights.size(), 3u);
  EXPECT_GT(carsThrough.size(), 10u) << "cars get through between the pedestrians";
}

TEST(CrossingRun, OneAndEightThreadsGiveTheSamePedestriansAndCars) {
  struct State {
    uint32_t number;
    double x, y;
    bool operator==(const State&) const = default;
  };
  auto run = [](int threads) {
    return StatesOfRun<State>(kCrossing, threads, 120, [](CNetwork& network, std::vector<State>& now) {
      for (const auto& [n, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians())
        now.push_back({n, p->GetPosition().x, p->GetPosition().y});
      for (const Car& car : carsOnStreet(network)) now.push_back({car.number, car.front, car.speed});
    });
  };
  const auto one = run(1), eight = run(8);
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], eight[i]) << "step " << i;
}

}  // namespace
}  // namespace zolvan::testing
