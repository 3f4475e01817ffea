#include "pedestrians/ped_od_matrix.h"

#include "pedestrians/od_matrix.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"

namespace zolvan::pedestrians {

// The evaluations see every static route a pedestrian finishes, also those
// of decisions on ramps and routes to ramps, which no matrix makes: those
// are simply not matrix routes.
bool IsMatrixRoute(const CPedestrianRouteStatic* route) {
  if (!route || !route->destArea) return false;
  const CPedestrianRoutingDecisionStatic* decision = route->GetRoutingDecision();
  if (!decision || !decision->GetLocationArea()) return false;
  return PedODMatrixHandler::IsMatrixRoute(*route);
}

bool GetStaticRouteDestinationArea(const CPedestrianRouteStatic* route, const CPedestrianArea*& origin,
                                   const CPedestrianArea*& destination) {
  if (!IsMatrixRoute(route)) return false;
  CPedestrianArea* from = nullptr;
  CPedestrianArea* to = nullptr;
  if (!PedODMatrixHandler::GetStaticRouteDestinationArea(*route, from, to)) return false;
  origin = from;
  destination = to;
  return origin && destination;
}

void CollectPedODMatrixOrigins(const CNetwork& network, PedestrianAreaSet& origins, PedestrianAreaSet& destinations,
                               bool warn) {
  // The matrix's collection only reads the network (and reports with
  // `warn`); it takes the network as its dialog does, for editing.
  PedODMatrixHandler::CollectPedODMatrixOrigins(const_cast<CNetwork&>(network), origins, destinations, warn);
}

}  // namespace zolvan::pedestrians
