// Partial routes in whole runs of a small network: link 1 leads over link 2
// (main) or link 3 (detour) to link 4. Every car follows the static route
// over the main road; a partial decision on link 1 sends 30 % over the
// detour to 100 m on link 4, where they resume their static route.

#include "kernel/step/clock.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/build_paths.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace zolvan::testing {
namespace {

const std::string kDetour = std::string(ZOLVAN_SOURCE_DIR) + "/examples/detour/detour.inpx";

constexpr uint32_t kMainLink = 2;
constexpr uint32_t kDetourLink = 3;
constexpr uint32_t kExitLink = 4;
constexpr double kRejoinM = 100.0;     // where the partial routes end on link 4
constexpr double kExitEndM = 500.0;    // length of link 4
constexpr double kRouteEndM = 480.0;   // where the static route ends on link 4
constexpr double kDetourShare = 0.3;   // relative flow of the detour
// A car crosses the 1.3 km in under two minutes; one still in the network
// after this long is stuck.
constexpr double kStuckAfterS = 300.0;
// The whole hour in the build without sanitizers; ten minutes with them.
constexpr int32_t kHourS = 3600;
constexpr int32_t kShortS = 600;

struct Seen {
  double first = 0.0;
  double last = 0.0;
  uint32_t lastLink = 0;
  double lastPos = 0.0;
  bool main = false;
  bool detour = false;
  bool bus = false;
};

struct Outcome {
  std::map<int32_t, Seen> vehicles;
  OverlapTally overlaps;
  std::string wrongRoute;  // the first car beyond the rejoin point not back on its static route
  double end = 0.0;
};

Outcome runDetour(int32_t periodS) {
  Outcome out;
  RunNetworkFile(kDetour, 1, periodS, nullptr, [&](CNetwork& net) {
    const double now = run::SimulationSecond();
    out.end = now;
    out.overlaps.Add(net, now, false);
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next;
             !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle) continue;
          Seen& s = out.vehicles.try_emplace(e->number, Seen{now, now}).first->second;
          s.last = now;
          s.lastLink = link.GetNo();
          s.lastPos = e->position;
          s.bus = s.bus || e->simVehicle->ptLine != nullptr;
          s.main = s.main || link.GetNo() == kMainLink;
          s.detour = s.detour || link.GetNo() == kDetourLink;
          const CNetObjectRef& route = e->simVehicle->routeObject;
          if (!s.bus && link.GetNo() == kExitLink && e->position > kRejoinM + 1.0 &&
              e->position < kRouteEndM - 1.0 && out.wrongRoute.empty() &&
              (route.GetTypeNumber() != kNetObjectTypeVehicleRouteStatic || e->simVehicle->routeContinuation))
            out.wrongRoute = "vehicle " + std::to_string(e->number) + " at " + std::to_string(e->position) +
                             " m on link 4 follows route type " + std::to_string(route.GetTypeNumber());
        }
  });
  return out;
}

TEST(PartialRoutes, SharesFollowTheRelativeFlowsAndEveryCarRejoinsItsRoute) {
  const int32_t period = kSanitizedBuild ? kShortS : kHourS;
  const Outcome out = runDetour(period);
  EXPECT_TRUE(out.overlaps.Empty()) << out.overlaps.Summary();
  EXPECT_TRUE(out.wrongRoute.empty()) << out.wrongRoute;
  int cars = 0;
  int detour = 0;
  int both = 0;
  std::string lost;
  std::string stuck;
  for (const auto& [number, s] : out.vehicles) {
    if (s.bus) continue;
    const bool done = s.last < out.end - 1.0;
    // A car that left the network left it at the end of link 4.
    if (done && lost.empty() && !(s.lastLink == kExitLink && s.lastPos > kExitEndM - 30.0))
      lost = "vehicle " + std::to_string(number) + " vanished on link " + std::to_string(s.lastLink) + " at " +
             std::to_string(s.lastPos) + " m";
    if (!done && stuck.empty() && out.end - s.first > kStuckAfterS) stuck = "vehicle " + std::to_string(number);
    if (!s.main && !s.detour) continue;  // still on link 1
    ++cars;
    if (s.detour) ++detour;
    if (s.detour && s.main) ++both;
  }
  EXPECT_TRUE(lost.empty()) << lost;
  EXPECT_TRUE(stuck.empty()) << stuck << " is still in the network";
  EXPECT_EQ(both, 0) << "a car drives one of the two partial routes";
  ASSERT_GT(cars, 100);
  // Four standard errors of the share's binomial estimate.
  const double tolerance = 4.0 * std::sqrt(kDetourShare * (1.0 - kDetourShare) / cars);
  EXPECT_NEAR(static_cast<double>(detour) / cars, kDetourShare, tolerance) << cars << " cars";
}

}  // namespace
}  // namespace zolvan::testing
