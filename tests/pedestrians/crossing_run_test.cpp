// Whole runs of the street in the crossing example: cars yield to the
// pedestrians on the zebra, pedestrians wait at red and walk at green at the
// signalised crossing, whose green a push button calls, nobody stands where a
// car is (no pedestrian's body overlaps a car's), and one and eight threads
// give the same pedestrians and cars.

#include "simdata/records/vehicle_record.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_head.h"
#include "simdata/lane_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_input.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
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
  // A position read in a step was walked in the model's advance of the step
  // before, which ran with the crossing line as the signal stood at the end
  // of the step before that: a step onto the crossing shown now was made at
  // red only when the signal was red two steps ago (and since).
  int32_t signalBefore = 0, signalTwoBefore = 0;
  std::map<uint32_t, std::pair<double, double>> before;  // pedestrian: position after the previous step
  std::set<uint32_t> overZebra, overLights, carsThrough;
  OverlapTally overlaps;
  RunNetworkFile(kCrossing, 1, 200, nullptr, [&](CNetwork& network) {
    ++steps;
    overlaps.Add(network, run::SimulationSecond());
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
        if (signal == kRed && signalBefore == kRed && signalTwoBefore == kRed) ++enteredUnderRed;
        if (signal == kGreen) ++walkedAtGreen;
      }
    }
    for (const Car& car : cars) {
      if (car.front > 103.5) carsThrough.insert(car.number);
      if (car.front > 90.0 && car.front < 100.5 && car.speed < 0.5) ++zebraStops;
    }
    before = std::move(now);
    signalTwoBefore = signalBefore;
    signalBefore = signal;
  });
  std::cout << "over the zebra " << overZebra.size() << ", over the lights " << overLights.size() << ", cars "
            << carsThrough.size() << ", car steps standing before the zebra " << zebraStops
            << ", pedestrian green steps " << greenSteps << "\n";
  EXPECT_EQ(steps, 2000);
  EXPECT_EQ(carOnPedestrian, 0) << "no car covers a crossing where a pedestrian is";
  EXPECT_TRUE(overlaps.Empty()) << overlaps.Summary();
  EXPECT_EQ(enteredUnderRed, 0) << "nobody steps onto the crossing at red";
  EXPECT_GT(walkedAtGreen, 3) << "pedestrians walk at green";
  EXPECT_GT(greenSteps, 0) << "the push button calls the pedestrians' green";
  EXPECT_GT(zebraStops, 0) << "cars stop for pedestrians at the zebra";
  EXPECT_GT(overZebra.size(), 5u);
  EXPECT_GT(overLights.size(), 3u);
  EXPECT_GT(carsThrough.size(), 10u) << "cars get through between the pedestrians";
}

// The crossing example for an hour, at its own demand and at twice its
// pedestrians and one and a half times its cars, checked every step:
// - no pedestrian's body overlaps a car's (nor two cars' bodies);
// - nobody steps onto the signalised crossing at red;
// - no car drives into a crossing that a pedestrian is on, or steps onto in
//   that step, when the car could have stopped before it (braking at
//   4.6 m/s²) as that pedestrian stepped on, or as it came along while the
//   crossing was taken.
struct Validation {
  OverlapTally overlaps;
  int enteredUnderRed = 0;
  std::vector<std::string> drivenIntoPedestrians;
  std::set<uint32_t> overZebra, overLights;
  int carsThrough = 0;
  double minimumLeadS = 1e9;  // s of driving: the nearest car that could stop when someone stepped onto the zebra
};

// A copy of the crossing example beside this test, its period and its
// demand set; removed at the end of the scope.
class CrossingCopy {
 public:
  CrossingCopy(int32_t periodS, double pedestrianFactor, double carFactor) {
    folder_ = fs::temp_directory_path() / ("zolvan_crossing_" + std::to_string(::getpid()) + "_" +
                                           std::to_string(static_cast<int>(pedestrianFactor * 10)));
    fs::create_directories(folder_);
    fs::copy_file(kCrossing.parent_path() / "crossing.sig", folder_ / "crossing.sig",
                  fs::copy_options::overwrite_existing);
    CNetwork net;
    net.Read(kCrossing.string());
    net.GetSimulation().simPeriod = periodS;
    for (CPedestrianInput& input : net.GetManager<CPedestrianInput>())
      for (auto& volume : input.timeIntVols) volume->volume *= pedestrianFactor;
    for (CVehicleInput& input : net.GetManager<CVehicleInput>())
      for (auto& volume : input.timeIntVehVols) volume->volume *= carFactor;
    net.Write((folder_ / "crossing.inpx").string());
  }
  ~CrossingCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  CrossingCopy(const CrossingCopy&) = delete;
  CrossingCopy& operator=(const CrossingCopy&) = delete;
  fs::path network() const { return folder_ / "crossing.inpx"; }

 private:
  fs::path folder_;
};

constexpr double kStopDecelerationMs2 = 4.6;  // what a driver brakes with for a pedestrian

Validation validateCrossing(const fs::path& network, int32_t periodS) {
  Validation out;
  struct Watch {
    const Zone* zone;
    std::set<uint32_t> on;                 // pedestrians in the zone after the step before
    std::map<uint32_t, bool> couldStop;    // by car, while the zone is taken
  };
  Watch watches[] = {{&kZebra, {}, {}}, {&kLights, {}, {}}};
  std::map<uint32_t, std::pair<double, double>> before;  // pedestrian: position after the previous step
  std::map<uint32_t, Car> carsBefore;
  int32_t signalBefore = 0, signalTwoBefore = 0;  // as in the test above: the model moves a step behind
  RunNetworkFile(network, 1, periodS, nullptr, [&](CNetwork& net) {
    const double now = run::SimulationSecond();
    out.overlaps.Add(net, now);
    std::map<uint32_t, Car> cars;
    for (const Car& car : carsOnStreet(net)) cars[car.number] = car;
    const int32_t signal = pedestrianSignal(net);
    std::map<uint32_t, std::pair<double, double>> positions;
    for (const auto& [n, p] : pedestrians::GetPedestrianHandler(net)->GetPedestrians())
      positions[n] = {p->GetPosition().x, p->GetPosition().y};
    for (const auto& [n, xy] : positions) {
      if (kZebra.holds(xy.first, xy.second)) out.overZebra.insert(n);
      if (kLights.holds(xy.first, xy.second)) out.overLights.insert(n);
      const auto was = before.find(n);
      if (was != before.end() && kLights.holds(xy.first, xy.second) &&
          !kLights.holds(was->second.first, was->second.second) && was->second.first < 44.5 && signal == kRed &&
          signalBefore == kRed && signalTwoBefore == kRed)
        ++out.enteredUnderRed;
    }
    for (Watch& w : watches) {
      const double start = w.zone->yFrom + 100.0;  // street positions
      std::set<uint32_t> on;
      for (const auto& [n, xy] : positions)
        if (w.zone->holds(xy.first, xy.second)) on.insert(n);
      if (on.empty()) {
        w.couldStop.clear();
      } else {
        // Cars before the crossing as the step began: whether they could have
        // stopped before it, judged once per car while the crossing is taken
        // and again for everyone a newcomer steps on in front of.
        const bool newcomer = std::any_of(on.begin(), on.end(), [&](uint32_t n) { return !w.on.count(n); });
        for (const auto& [number, car] : carsBefore) {
          if (car.front >= start) continue;
          const bool canStop = car.speed * car.speed / (2.0 * kStopDecelerationMs2) < start - car.front;
          auto [it, fresh] = w.couldStop.emplace(number, canStop);
          if (!fresh && newcomer) it->second = it->second || canStop;
          if (newcomer && canStop && w.zone == &kZebra && car.speed > 0.0)
            out.minimumLeadS = std::min(out.minimumLeadS, (start - car.front) / car.speed);
        }
        for (const auto& [number, car] : cars) {
          const auto was = carsBefore.find(number);
          if (was == carsBefore.end() || was->second.front >= start || car.front < start) continue;
          const auto could = w.couldStop.find(number);
          if (could == w.couldStop.end() || !could->second) continue;
          std::ostringstream text;
          text << "t=" << now << " car " << number << " drove into the crossing at " << start << " m from "
               << was->second.front << " m at " << was->second.speed << " m/s with pedestrians on it";
          out.drivenIntoPedestrians.push_back(text.str());
        }
      }
      w.on = std::move(on);
    }
    for (const auto& [number, car] : cars)
      if (car.front > kLights.yTo + 100.0 && carsBefore.count(number) &&
          carsBefore[number].front <= kLights.yTo + 100.0)
        ++out.carsThrough;
    before = std::move(positions);
    carsBefore = std::move(cars);
    signalTwoBefore = signalBefore;
    signalBefore = signal;
  });
  return out;
}

struct Demand {
  const char* name;
  double pedestrians, cars;  // factors on the example's inputs
  int leastCars;             // through both crossings in the hour
};

void PrintTo(const Demand& d, std::ostream* out) { *out << d.name; }

class CrossingDemand : public ::testing::TestWithParam<Demand> {};

TEST_P(CrossingDemand, NobodyUnderACarNobodyAtRedNoCarThroughPedestriansOverAnHour) {
  if (kSanitizedBuild && GetParam().pedestrians != 1.0)
    GTEST_SKIP() << "the higher demand runs in the build without sanitizers";
  constexpr int32_t kHourS = 3600;
  // Under the sanitizers a quarter of the hour: the demand is the same all
  // hour, so the quarter walks and drives the same crossings, held to a
  // quarter of the hour's counts.
  constexpr int32_t kSanitizedPeriodS = 900;
  constexpr int32_t periodS = kSanitizedBuild ? kSanitizedPeriodS : kHourS;
  constexpr double share = static_cast<double>(periodS) / kHourS;
  const CrossingCopy copy(periodS, GetParam().pedestrians, GetParam().cars);
  const Validation v = validateCrossing(copy.network(), periodS);
  std::cout << GetParam().name << ": over the zebra " << v.overZebra.size() << ", over the lights "
            << v.overLights.size() << ", cars through " << v.carsThrough << ", overlaps " << v.overlaps.Summary()
            << ", stepped on at red " << v.enteredUnderRed << ", cars into pedestrians "
            << v.drivenIntoPedestrians.size() << ", shortest lead at the zebra " << v.minimumLeadS << " s\n";
  EXPECT_TRUE(v.overlaps.Empty()) << v.overlaps.Summary();
  EXPECT_EQ(v.enteredUnderRed, 0) << "nobody steps onto the signalised crossing at red";
  EXPECT_TRUE(v.drivenIntoPedestrians.empty())
      << v.drivenIntoPedestrians.size() << ", first: " << v.drivenIntoPedestrians.front();
  // The hour carries its demand: a few hundred pedestrians over each
  // crossing and several hundred cars (at the higher demand the zebra's
  // pedestrians hold up part of the cars: it has more pedestrians than gaps).
  EXPECT_GT(v.overZebra.size(), static_cast<std::size_t>(200 * GetParam().pedestrians * share));
  EXPECT_GT(v.overLights.size(), static_cast<std::size_t>(100 * GetParam().pedestrians * share));
  EXPECT_GT(v.carsThrough, static_cast<int>(GetParam().leastCars * share));
}

INSTANTIATE_TEST_SUITE_P(Hour, CrossingDemand,
                         ::testing::Values(Demand{"OwnDemand", 1.0, 1.0, 450}, Demand{"HigherDemand", 2.0, 1.5, 450}),
                         [](const ::testing::TestParamInfo<Demand>& info) { return std::string(info.param.name); });

TEST(CrossingRun, OneAndEightThreadsGiveTheSamePedestriansAndCars) {
  struct State {
    uint32_t number;
    double x, y;
    bool operator==(const State&) const = default;
  };
  OverlapTally overlaps;
  auto run = [&overlaps](int threads) {
    return StatesOfRun<State>(kCrossing, threads, 120, [&overlaps](CNetwork& network, std::vector<State>& now) {
      overlaps.Add(network, run::SimulationSecond());
      for (const auto& [n, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians())
        now.push_back({n, p->GetPosition().x, p->GetPosition().y});
      for (const Car& car : carsOnStreet(network)) now.push_back({car.number, car.front, car.speed});
    });
  };
  const auto one = run(1), eight = run(8);
  EXPECT_TRUE(overlaps.Empty()) << overlaps.Summary();
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], eight[i]) << "step " << i;
}

}  // namespace
}  // namespace zolvan::testing
