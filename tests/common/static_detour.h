#pragma once
// The detour example (link 1 leads over link 2, the main road, or link 3,
// the detour, to link 4) with its static routing decision alone: the
// partial decisions and the closure are gone, and beside route 1 over the
// main road (10, 2, 12) stands route 2 over the detour (11, 3, 13), both
// with a plain relative flow of 1. The static-route interval set (set 2)
// gives the routes' flows per interval.

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zolvan::testing {

inline const std::string kDetourExample = std::string(ZOLVAN_SOURCE_DIR) + "/examples/detour/detour.inpx";

inline constexpr uint32_t kDetourMainLink = 2;
inline constexpr uint32_t kDetourDetourLink = 3;
inline constexpr uint32_t kDetourMainRoute = 1;
inline constexpr uint32_t kDetourDetourRoute = 2;

// One interval of the static-route set: its start and the two routes' flows.
struct DetourRouteFlows {
  double startS = 0.0;
  double main = 1.0;
  double detour = 1.0;
};

// Makes `net`, read from the detour example, the static-routes-only detour,
// with the intervals `flows` in set 2 (none: no such set).
inline void MakeStaticDetour(CNetwork& net, const std::vector<DetourRouteFlows>& flows) {
  net.GetManager<CVehicleRoutingDecisionPartial>().Clear();
  net.GetManager<CVehicleRouteClosure>().Clear();
  CVehicleRoutingDecisionStatic& decision = *net.GetManager<CVehicleRoutingDecisionStatic>().GetNoThrow(1);
  CVehicleRouteStatic& main = *decision.routes.at(kDetourMainRoute - 1);
  CVehicleRouteStatic& detour = decision.AddRoute(main.GetDestinationLink(), main.GetDestinationPosition(), 1.0,
                                                  {11, kDetourDetourLink, 13});
  main.relFlow = 1.0;
  if (flows.empty()) return;
  auto set = net.GetManager<CTimeIntervalSet>().New(TimeIntervalSetNoVehicleRouteStatic);
  CTimeIntervalSet& intervals = *set;
  net.GetManager<CTimeIntervalSet>().Insert(std::move(set));
  for (std::size_t k = 0; k < flows.size(); ++k) {
    intervals.AddInterval(flows[k].startS);
    main.SetRelativeFlow(static_cast<uint32_t>(k + 1), flows[k].main);
    detour.SetRelativeFlow(static_cast<uint32_t>(k + 1), flows[k].detour);
  }
}

}  // namespace zolvan::testing
