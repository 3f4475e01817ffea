// The corridor example run for 600 simulated seconds with both arrival
// processes: a stochastic input (the example's) and an exact one added here,
// a static route over the lane drop, and the insertion protocol switched on.
// Vehicles do not yet react to each other (the interaction pass is built
// separately); what is checked is what insertion, routing and the
// desired-speed decision own.

#include "demand/insertion_protocol.h"
#include "kernel/fahrzeug.h"
#include "kernel/time_step.h"
#include "kernel/vehicle_lifetime.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "run/clock.h"
#include "run/run_init.h"
#include "run/simulati.h"
#include "simdata/lane_sim_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

constexpr double kPeriodS = 600.0;
constexpr double kExactVolume = 360.0;   // veh/h: 60 vehicles in 600 s
constexpr uint32_t kExactInput = 2;
constexpr double kDecisionPosition = 1000.0;  // m on link 1
constexpr double kKmhPerMps = 3.6;
constexpr double kSlowestAfterDecisionKmh = 75.0;
constexpr double kFastestAfterDecisionKmh = 85.0;
constexpr double kTolerance = 1e-6;

struct RunResult {
  std::vector<std::string> lines;   // protocol
  std::size_t seenOnLink2 = 0;      // vehicles that took the lane drop
  bool speedsAfterDecisionOk = true;
  bool anyBeyondDecision = false;
  int32_t liveAtEnd = 0;
};

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult runCorridor(int32_t seed, const std::filesystem::path& outputDir) {
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", *owned);
  CNetwork& net = *owned;
  net.GetSimulation().randSeed = seed;
  net.GetSimulation().simPeriod = static_cast<int32_t>(kPeriodS);
  net.GetEvaluation().vehInputProtocol = true;
  net.GetEvaluation().outputDir = outputDir.string();
  CLink* link1 = net.GetLinkManager().GetNoThrow(1);
  CLink* link2 = net.GetLinkManager().GetNoThrow(2);
  auto exact = net.GetManager<CVehicleInput>().New(kExactInput);
  exact->link.Set(link1);
  exact->AddVolume(1, kExactVolume, InputVolumeTypeExact, net.GetManager<CVehicleComposition>().GetNoThrow(1));
  net.GetManager<CVehicleInput>().Insert(std::move(exact));
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(1);
  decision->link.Set(link1);
  decision->pos = 50.0;
  CVehicleRoutingDecisionStatic* rawDecision = decision.get();
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  rawDecision->AddRoute(link2, 490.0, 1.0, {10000});

  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  RunResult result;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  std::set<int32_t> onLink2;
  while (run::SimulationSecond() < kPeriodS - kTolerance) {
    kernel::SimulationTimeStep();
    for (const auto& lane : link1->GetLanes())
      for (auto* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle() || e->position <= kDecisionPosition + 1.0) continue;
        result.anyBeyondDecision = true;
        const double kmh = e->simVehicle->desiredSpeed * kKmhPerMps;
        if (kmh < kSlowestAfterDecisionKmh - kTolerance || kmh > kFastestAfterDecisionKmh + kTolerance)
          result.speedsAfterDecisionOk = false;
      }
    for (auto* e = link2->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel();
         e = e->next)
      if (e->isVehicle()) onLink2.insert(e->number);
  }
  result.seenOnLink2 = onLink2.size();
  result.liveAtEnd = kernel::LiveVehicleCount();
  const std::filesystem::path protocolPath = VehicleInputProtocolPath();
  run::CleanUpSimulationData();
  result.lines = readLines(protocolPath);
  SetGlobalNetwork(std::move(previous));
  return result;
}

// The protocol from its column line on (the header carries the date).
std::vector<std::string> body(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("    Zeit;", 0) == 0) return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
  return {};
}

class CorridorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(ZOLVAN_BINARY_DIR) / "corridor_run_test";
    std::filesystem::create_directories(dir);
  }
  std::filesystem::path dir;
};

TEST_F(CorridorRun, VehiclesEnterTakeTheDecisionAndLeave) {
  const RunResult first = runCorridor(42, dir);
  ASSERT_GE(first.lines.size(), 3u);
  EXPECT_EQ(first.lines[1], "Protokoll der eingesetzten Fahrzeuge");
  const std::vector<std::string> rows = body(first.lines);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "    Zeit;   Strecke;Lane;      FzNr;   FzTypNr;     Linie;VWunsch;");
  const std::size_t inserted = rows.size() - 1;
  // 60 exact arrivals plus about 300 from the stochastic 1800 veh/h.
  EXPECT_GE(inserted, 300u);
  EXPECT_LE(inserted, 420u);
  EXPECT_TRUE(first.anyBeyondDecision);
  EXPECT_TRUE(first.speedsAfterDecisionOk) << "desired speeds after the decision come from the 80 km/h distribution";
  EXPECT_GT(first.seenOnLink2, 0u) << "vehicles took the lane drop onto link 2";
  EXPECT_LT(first.liveAtEnd, static_cast<int32_t>(inserted)) << "vehicles left the network";
  EXPECT_EQ(rows[1].size(), std::string("   600.0;         1;  1;         1;       100;         0;  99.0;").size());

  const RunResult same = runCorridor(42, dir);
  EXPECT_EQ(body(same.lines), rows) << "the same seed gives the same protocol";
  const RunResult other = runCorridor(43, dir);
  EXPECT_NE(body(other.lines), rows) << "another seed gives another protocol";
}

}  // namespace
}  // namespace zolvan::demand
