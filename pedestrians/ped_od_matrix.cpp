#include "pedestrians/ped_od_matrix.h"

#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"

namespace zolvan::pedestrians {

bool AreaByNumber::operator()(const CPedestrianArea* a, const CPedestrianArea* b) const {
  return a->GetNo() < b->GetNo();
}

bool IsMatrixRoute(const CPedestrianRouteStatic* route) {
  (void)route;
  // Pending: pedestrian OD matrix (routes generated from the matrix)
  return false;
}

bool GetStaticRouteDestinationArea(const CPedestrianRouteStatic* route, const CPedestrianArea*& origin,
                                   const CPedestrianArea*& destination) {
  if (!route || !IsMatrixRoute(route)) return false;
  const CPedestrianRoutingDecisionStatic* decision = route->GetRoutingDecision();
  origin = decision ? decision->area.get() : nullptr;
  destination = route->destArea.get();
  return origin && destination;
}

void CollectPedODMatrixOrigins(const CNetwork& network, PedestrianAreaSet& origins, PedestrianAreaSet& destinations,
                               bool warn) {
  (void)network;
  (void)warn;
  origins.clear();
  destinations.clear();
  // Pending: pedestrian OD matrix (its origin and destination areas)
}

}  // namespace zolvan::pedestrians
