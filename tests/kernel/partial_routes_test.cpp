// Partial routes in whole runs of a small network: link 1 leads over link 2
// (main) or link 3 (detour) to link 4. Every car follows the static route
// over the main road; a partial decision on link 1 sends 30 % over the
// detour to 100 m on link 4, where they resume their static route. The
// buses of line 1 (main road) are sent over the detour by a partial PT
// decision, serve the partial line stop there and resume their line.

#include "kernel/step/clock.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/lane_sim_data.h"
#include "simdata/routing_decision_sim_data_handler.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/build_paths.h"
#include "tests/common/changed_copy.h"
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
constexpr double kRouteEndM = 480.0;   // where the static route and the line end on link 4
constexpr double kDetourShare = 0.3;   // relative flow of the detour
// A car crosses the 1.3 km in under two minutes; one still in the network
// after this long is stuck.
constexpr double kStuckAfterS = 300.0;
// The whole hour in the build without sanitizers; ten minutes with them.
constexpr int32_t kHourS = 3600;
constexpr int32_t kShortS = 600;
// The detour stop: 20 m from 200 m on link 3, its stop sign at the far
// end; dwell drawn from a distribution fixed at 20 s.
constexpr double kStopFromM = 200.0;
constexpr double kStopToM = 220.0;
constexpr double kDwellS = 20.0;
constexpr int32_t kBusDepartures = 2;  // at 60 and 360 s
constexpr double kStepS = 0.2;         // five steps per second
constexpr double kHaltSpeed = 0.01;    // m/s

struct Seen {
  double first = 0.0;
  double last = 0.0;
  uint32_t lastLink = 0;
  double lastPos = 0.0;
  bool main = false;
  bool detour = false;
  bool bus = false;
  double haltAtStop = 0.0;      // s standing still within the detour stop
  double totalDwell = 0.0;      // s the bus's own tally of dwell
  bool rejoinedLine = false;    // seen beyond the rejoin point on its line's route
  bool offLine = false;         // seen beyond the rejoin point on another route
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
          if (s.bus) {
            if (link.GetNo() == kDetourLink && e->position >= kStopFromM && e->position <= kStopToM + 1.0 &&
                e->simVehicle->speed < kHaltSpeed)
              s.haltAtStop += kStepS;
            if (const kernel::PtRunState* pt = e->simVehicle->ptRun.find()) s.totalDwell = pt->totalDwellTime;
            if (link.GetNo() == kExitLink && e->position > kRejoinM + 1.0 && e->position < kRouteEndM - 1.0) {
              const bool line = route.GetTypeNumber() == kNetObjectTypePTLine && !e->simVehicle->routeContinuation;
              s.rejoinedLine = s.rejoinedLine || line;
              s.offLine = s.offLine || !line;
            }
          }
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

// The buses of line 1 leave the main road for the detour, halt at its stop
// for their dwell, rejoin their line on link 4 and leave at its end.
TEST(PartialRoutes, BusesServeThePartialLineStopsWithTheirDwellAndRejoinTheirLine) {
  const Outcome out = runDetour(kShortS);
  EXPECT_TRUE(out.overlaps.Empty()) << out.overlaps.Summary();
  int buses = 0;
  for (const auto& [number, s] : out.vehicles) {
    if (!s.bus) continue;
    ++buses;
    SCOPED_TRACE("bus " + std::to_string(number));
    EXPECT_TRUE(s.detour);
    EXPECT_FALSE(s.main);
    // Standing still within the stop for the dwell, give or take a step
    // for braking into and pulling out of the halt.
    EXPECT_NEAR(s.haltAtStop, kDwellS, 2.0 * kStepS);
    EXPECT_NEAR(s.totalDwell, kDwellS, kStepS);
    EXPECT_TRUE(s.rejoinedLine);
    EXPECT_FALSE(s.offLine);
    EXPECT_LT(s.last, out.end - 1.0) << "still in the network";
    EXPECT_EQ(s.lastLink, kExitLink);
    EXPECT_GT(s.lastPos, kExitEndM - 30.0);
  }
  EXPECT_EQ(buses, kBusDepartures);
}

// A line takes part in a partial PT decision only where its route passes
// both the decision and the end of the decision's routes, up to where the
// line ends (480 m on link 4), not up to the end of its last link: with
// the routes ending at 490 m the line is not among the decision's routes and
// its buses keep to the main road.
TEST(PartialRoutes, ALineTakesPartOnlyWhereItsRouteReachesThePartialRoutesEnd) {
  struct Row {
    const char* why;
    double routesEndM;
    bool lineTakesPart;
  };
  const Row rows[] = {
      {"the routes end before the line's end", kRejoinM, true},
      {"the routes end beyond the line's end", kRouteEndM + 10.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const ChangedNetworkCopy copy(kDetour, [&](CNetwork& net) {
      for (const auto& route : net.GetManager<CVehicleRoutingDecisionPartialPT>().GetNoThrow(1)->routes)
        route->destPos = r.routesEndM;
    });
    int takesPart = -1;
    bool detour = false;
    RunNetworkFile(copy.File(), 1, kShortS, nullptr, [&](CNetwork& net) {
      if (takesPart < 0) {
        auto& decision = *net.GetManager<CVehicleRoutingDecisionPartialPT>().GetNoThrow(1);
        auto* record = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionPartialManagedSimData>();
        takesPart = record && record->AffectedRoutes().count(CNetObjectRef(net.GetManager<CPTLine>().GetNoThrow(1)));
      }
      for (const auto& lane : net.GetLinkManager().Get(kDetourLink).GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next;
             !e->isSentinel(); e = e->next)
          detour = detour || (e->isVehicle() && e->simVehicle && e->simVehicle->ptLine);
    });
    EXPECT_EQ(takesPart, r.lineTakesPart ? 1 : 0);
    EXPECT_EQ(detour, r.lineTakesPart) << "a bus drove the detour";
  }
}

}  // namespace
}  // namespace zolvan::testing
