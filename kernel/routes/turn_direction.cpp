/*
 * Looks along each vehicle's route for the first left or right connector and stores the side and
 * the distance in the vehicle's record. The walk over active lanes hands each lane to the per-lane
 * update, which compares the route state with the saved one and decides whether the route walk
 * runs. Saved state, side and distance all live in the record, so lanes share nothing here.
 */
#include "kernel/routes/turn_direction.h"

#include "kernel/following/behavior.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::kernel {
namespace {

constexpr int32_t kNoTurn = ConnectorDirectionAll;

}  // namespace

void ComputeTurnDirection(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const double limit = GetMaxLaneChangeDistance();
  double distance = 0.0;
  // Where the vehicle enters the current route link. Vehicle at 150, connector leaving at 200:
  // distance 50. That connector is 20 long and not a turn: 70. It joins at 10 and a right
  // connector leaves at 110: 170.
  double entry = vehicle.position;
  TStreckenfolge* element = r.route;
  // Local copies, since NextRouteElement moves both along and the vehicle's own route position
  // must stay.
  TListeLinks* cursor = r.routePosition;
  while (element && element->link && distance < limit) {
    const CLink* current = element->link;
    TStreckenfolge* next = NextRouteElement(element, cursor, false);
    if (!next || !next->link) break;
    const CLink* following = next->link;
    if (current->IsConnector() && !following->IsConnector()) {
      distance += current->GetLength() - entry;
      entry = current->GetToX();
    } else if (!current->IsConnector() && following->IsConnector() && following->GetFromLink() == current) {
      distance += following->GetFromX() - entry;
      entry = 0.0;
      const ConnectorDirection direction = following->GetConnectorDirection();
      if (direction == ConnectorDirectionLeft || direction == ConnectorDirectionRight) {
        r.distanceToTurn = distance;
        // A turn beyond the connector's own lane-change distance still ends the walk: its distance
        // is kept, but no side is preferred yet.
        r.lateralPreference = distance <= following->lnChgDist ? direction : kNoTurn;
        return;
      }
    }
  }
  r.lateralPreference = kNoTurn;
  r.distanceToTurn = limit;
}

void UpdateTurnDirectionsOnLane(simdata::CLaneSimData& lane) {
  for (TFahrzeug* e = lane.head()->next; e && !e->isSentinel(); e = e->next) {
    if (!e->isVehicle() || !e->simVehicle) continue;
    TSimFahrzeug& r = *e->simVehicle;
    if (r.route != r.previousRoute || r.routePosition != r.previousRoutePosition) {
      r.previousRoute = r.route;
      r.previousRoutePosition = r.routePosition;
      ComputeTurnDirection(*e);
      continue;
    }
    // With an unchanged route the distance still shrinks as the vehicle moves, so only these
    // behaviours need a fresh value.
    const CDrivingBehavior* behavior = drivingBehaviorOf(*e);
    if (behavior && behavior->considerNextTurn) ComputeTurnDirection(*e);
  }
}

void UpdateTurnDirections() {
  for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next)
    if (node->lane) UpdateTurnDirectionsOnLane(*node->lane);
}

}  // namespace zolvan::kernel
