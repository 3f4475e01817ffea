// Static routes in whole runs of the detour example with its static routing
// decision alone (tests/common/static_detour.h): the routes are drawn by
// their flows in the interval of the static-route set that holds the step.

#include "kernel/step/clock.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/changed_copy.h"
#include "tests/common/network_file_run.h"
#include "tests/common/static_detour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zolvan::testing {
namespace {

// The route each car drew, the second it drew it, and the roads it drove.
struct Drawn {
  double at = 0.0;
  uint32_t route = 0;
  bool main = false;
  bool detour = false;
};

std::map<int32_t, Drawn> drawnRoutes(const std::vector<DetourRouteFlows>& flows, int32_t periodS) {
  const ChangedNetworkCopy copy(kDetourExample, [&](CNetwork& net) { MakeStaticDetour(net, flows); });
  std::map<int32_t, Drawn> drawn;
  RunNetworkFile(copy.File(), 1, periodS, nullptr, [&](CNetwork& net) {
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next;
             !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle || e->simVehicle->ptLine) continue;
          const auto* route = e->simVehicle->routeObject.Get<CVehicleRouteStatic>();
          if (route) drawn.try_emplace(e->number, Drawn{run::SimulationSecond(), route->GetNo()});
          const auto found = drawn.find(e->number);
          if (found == drawn.end()) continue;
          found->second.main = found->second.main || link.GetNo() == kDetourMainLink;
          found->second.detour = found->second.detour || link.GetNo() == kDetourDetourLink;
        }
  });
  return drawn;
}

// Both routes have the plain relative flow 1, but their flows in the set's
// intervals leave one alone: every car takes the route of the interval in
// which it passes the decision (the interval that holds the end of the
// step, so a step ending at an interval's start belongs to the one before).
TEST(StaticRoutingDecision, DrawsByTheRoutesFlowsInTheIntervalOfTheStep) {
  constexpr double kNever = 1e9;
  struct Row {
    const char* why;
    std::vector<DetourRouteFlows> flows;
    double switchS;  // from here on the main road alone
  };
  const Row rows[] = {
      {"one interval: the detour alone", {{0.0, 0.0, 1.0}}, kNever},
      {"the detour, then the main road from 150 s", {{0.0, 0.0, 1.0}, {150.0, 1.0, 0.0}}, 150.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    int32_t before = 0;
    int32_t after = 0;
    for (const auto& [number, d] : drawnRoutes(row.flows, 300)) {
      SCOPED_TRACE("car " + std::to_string(number) + " at " + std::to_string(d.at) + " s");
      const bool first = d.at <= row.switchS;
      EXPECT_EQ(d.route, first ? kDetourDetourRoute : kDetourMainRoute);
      EXPECT_FALSE(first ? d.main : d.detour) << "drove the other road";
      ++(first ? before : after);
    }
    EXPECT_GT(before, 20);
    if (row.switchS < kNever) EXPECT_GT(after, 20);
  }
}

}  // namespace
}  // namespace zolvan::testing
