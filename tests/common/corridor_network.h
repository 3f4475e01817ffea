#pragma once
// examples/corridor read from the source tree, with a second input of exact
// arrivals on link 1 and a static routing decision at 50 m that sends every
// vehicle over the connector to 490 m on link 2, so a run through the real
// run start fills both links and the lane drop.

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace zolvan::testing {

inline constexpr uint32_t kCorridorExactInput = 2;
inline constexpr double kCorridorDecisionPosM = 50.0;
inline constexpr double kCorridorRouteEndM = 490.0;
inline constexpr uint32_t kCorridorConnectorNo = 10000;

// The corridor with the extra input of `exactVolume` veh/h and the route.
inline std::unique_ptr<CNetwork> LoadCorridorWithExactInput(double exactVolume) {
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", *owned);
  CNetwork& net = *owned;
  CLink* link1 = net.GetLinkManager().GetNoThrow(1);
  CLink* link2 = net.GetLinkManager().GetNoThrow(2);
  auto exact = net.GetManager<CVehicleInput>().New(kCorridorExactInput);
  exact->link.Set(link1);
  exact->AddVolume(1, exactVolume, InputVolumeTypeExact, net.GetManager<CVehicleComposition>().GetNoThrow(1));
  net.GetManager<CVehicleInput>().Insert(std::move(exact));
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(1);
  decision->link.Set(link1);
  decision->pos = kCorridorDecisionPosM;
  CVehicleRoutingDecisionStatic* rawDecision = decision.get();
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  rawDecision->AddRoute(link2, kCorridorRouteEndM, 1.0, {kCorridorConnectorNo});
  return owned;
}

}  // namespace zolvan::testing
