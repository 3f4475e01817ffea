// The pedestrian example over an hour, as it is and with its inputs raised
// eightfold so that the escalator is crowded: nobody waits on the moving
// band, nobody is set back along the escalator, nobody comes closer to
// another than the model's minimum distance or stands outside the walkable
// ground, the kiosk's dwell time is spent standing at the kiosk, and one and
// eight threads give the same pedestrians.

#include "pedestrian_scenario.h"

#include "pedestrians/geometry_handler.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/ramp_sim_data.h"
#include "pedestrians/rolling_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_ramp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace zolvan::validation {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";

// The example's text with each `from` replaced by its `to` (once) and the
// period set.
std::string exampleWith(const std::vector<std::pair<std::string, std::string>>& replacements, int periodS) {
  std::ifstream in(kExample);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  auto all = replacements;
  all.emplace_back("simPeriod=\"300\"", "simPeriod=\"" + std::to_string(periodS) + "\"");
  for (const auto& [from, to] : all) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
  }
  return s;
}

// The crowded example runs with the example's seed; by hand with
// ZOLVAN_CROWDED_SEED=<n> (a sweep over seeds shows whether its stairway,
// walked up and down, ever locks).
std::string crowdedSeed() {
  const char* seed = std::getenv("ZOLVAN_CROWDED_SEED");
  return seed && std::strspn(seed, "0123456789") == std::strlen(seed) && *seed ? seed : "42";
}

// Six times the example's pedestrians from the west entrance, four times
// from the gallery, a third of the former up the escalator: 1,800 /h, near
// what its band carries with bodies kept off its sides (about 2,000 /h:
// three stand abreast on it, not four).
std::string crowdedExample(int periodS) {
  return exampleWith({{"volume=\"900\"", "volume=\"5400\""},
                      {"volume=\"300\"", "volume=\"1200\""},
                      {"relFlow=\"2\"", "relFlow=\"1\""},
                      {"randSeed=\"42\"", std::string("randSeed=\"") + crowdedSeed() + "\""}},
                     periodS);
}

struct ExampleFigures {
  int waitingOnBand = 0;         // pedestrian steps queued for the escalator past the band's start
  double largestSetBackM = 0.0;  // backwards along the escalator within one step
  int carried = 0;
  double kioskMedianS = 0.0;     // standing at the kiosk, median over those who stood there
  int kioskStood = 0;
  RunChecks checks;
};

ExampleFigures RunExample(const std::string& text, int periodS, int threads) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "pedestrians.inpx";
  std::ofstream(file) << text;
  ExampleFigures f;
  std::map<uint32_t, double> along;       // position along the escalator, by pedestrian
  std::map<uint32_t, double> kioskStand;  // time standing in the kiosk, by pedestrian
  std::map<uint32_t, CWorldPoint> last;
  std::set<uint32_t> carried;
  f.checks = RunNetwork(file, threads, periodS, [&](double, const PedestrianMap& all) {
    if (all.empty()) return;
    CNetwork& network = all.begin()->second->GetNetwork();
    for (CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
      if (!ramp.IsRolling()) continue;
      auto* record = pedestrians::CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
      if (!record || !record->GetRollingSimData()) continue;
      const pedestrians::CPedestrianRollingSimData& band = *record->GetRollingSimData();
      const CWorldPoint d = ramp.GetMovementDirectionVector();
      const CWorldPoint origin = ramp.GetPointStartLeft();
      for (const auto& [n, p] : all) {
        const CWorldPoint& q = p->GetPosition();
        const double a = (q.x - origin.x) * d.x + (q.y - origin.y) * d.y;
        if (band.IsPedestrianWaiting(*p) && a > ramp.flatLengthStart + 1e-6) ++f.waitingOnBand;
        if (band.IsOnBand(*p)) carried.insert(n);
        if (p->GetEscalator() == &band) {
          const auto it = along.find(n);
          if (it != along.end()) f.largestSetBackM = std::max(f.largestSetBackM, it->second - a);
          along[n] = a;
        } else {
          along.erase(n);
        }
      }
    }
    // The kiosk, x 12 to 16 and y 2 to 5 on the ground level.
    for (const auto& [n, p] : all) {
      const CWorldPoint& q = p->GetPosition();
      const bool inKiosk = p->GetCurrentLevel() && q.x > 12 && q.x < 16 && q.y > 2 && q.y < 5;
      const auto it = last.find(n);
      if (inKiosk && it != last.end() && (q - it->second).Length2D() < 0.01) kioskStand[n] += 0.1;
      last[n] = q;
    }
  });
  f.carried = static_cast<int>(carried.size());
  std::vector<double> stood;
  for (const auto& [n, s] : kioskStand)
    if (s > 0.3) stood.push_back(s);
  std::sort(stood.begin(), stood.end());
  f.kioskStood = static_cast<int>(stood.size());
  if (!stood.empty()) f.kioskMedianS = stood[stood.size() / 2];
  std::printf("example over %d s: %d carried, %d steps queued on the band, largest set-back %.2f m, kiosk standing"
              " median %.1f s of %d; closest %.3f m, too close %d, off ground %d, at most %d at once\n",
              periodS, f.carried, f.waitingOnBand, f.largestSetBackM, f.kioskMedianS, f.kioskStood,
              f.checks.closestCentresM, f.checks.tooClose, f.checks.offGround, f.checks.maxPedestrians);
  return f;
}

// No pedestrian is set back along the escalator by more than a walker's own
// sidestep within one step (m).
constexpr double kLargestSetBackM = 0.1;

void ExpectNoFaults(const ExampleFigures& f) {
  EXPECT_GT(f.carried, 0) << "the escalator carries";
  EXPECT_EQ(f.waitingOnBand, 0) << "nobody waits on the moving band";
  EXPECT_LE(f.largestSetBackM, kLargestSetBackM) << "nobody is set back";
  EXPECT_EQ(f.checks.tooClose, 0) << f.checks.firstFault;
  EXPECT_EQ(f.checks.offGround, 0) << f.checks.firstFault;
  // The kiosk's dwell times are normal with mean 5 s and deviation 1 s.
  EXPECT_GT(f.kioskStood, 10);
  EXPECT_NEAR(f.kioskMedianS, 5.0, 0.5) << "the dwell time is spent standing at the kiosk";
}

TEST(ExampleRun, AsShippedOverAnHour) {
  if (UnderSanitizers()) GTEST_SKIP() << "The hour runs in the build without sanitizers; the crowded threads test runs there.";
  ExpectNoFaults(RunExample(exampleWith({}, 3600), 3600, 1));
}

TEST(ExampleRun, CrowdedEscalatorOverAnHour) {
  if (UnderSanitizers()) GTEST_SKIP() << "The crowded hour runs in the build without sanitizers.";
  const ExampleFigures f = RunExample(crowdedExample(3600), 3600, 1);
  ExpectNoFaults(f);
  EXPECT_GT(f.carried, 1500) << "the escalator keeps up";
  EXPECT_LT(f.checks.maxPedestrians, 500) << "nobody piles up for good";
}

// The crowded example's pedestrians are the same, step by step, on one and
// on eight threads.
TEST(ExampleRun, CrowdedOneAndEightThreadsGiveTheSamePedestrians) {
  struct State {
    uint32_t number;
    double x, y, z;
    bool operator==(const State&) const = default;
  };
  // Under the sanitizers 40 s instead of 120: the crowd grows through the
  // run, so that holds under a quarter of its pedestrian steps, still well
  // over the 10,000 asked for below.
  const int periodS = UnderSanitizers() ? 40 : 120;
  const auto run = [periodS](int threads) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "pedestrians.inpx";
    std::ofstream(file) << crowdedExample(periodS);
    std::vector<std::vector<State>> states;
    RunNetwork(file, threads, periodS, [&](double, const PedestrianMap& all) {
      std::vector<State> now;
      for (const auto& [n, p] : all) now.push_back({n, p->GetPosition().x, p->GetPosition().y, p->GetPosition().z});
      states.push_back(std::move(now));
    });
    return states;
  };
  const auto one = run(1);
  const auto eight = run(8);
  ASSERT_EQ(one.size(), eight.size());
  std::size_t pedestrianSteps = 0;
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(one[i], eight[i]) << "step " << i;
    pedestrianSteps += one[i].size();
  }
  EXPECT_GT(pedestrianSteps, 10000u);
}

}  // namespace
}  // namespace zolvan::validation
