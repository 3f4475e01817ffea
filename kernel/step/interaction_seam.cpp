#include "kernel/step/interaction_seam.h"

#include "kernel/records/fahrzeug.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/opcore/liste_links.h"
#include "platform/opcore/streckenfolge.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::kernel {

bool vehicle_in_parking_space(const TFahrzeug&, bool) {
  // Pending: parking lots and their spaces
  return false;
}

bool Vehicle_Stopped_At_Abstract_Parking_Lot(const TFahrzeug&) {
  // Pending: abstract parking lots of the dynamic assignment
  return false;
}

void CancelReducedSpeedArea(TSimFahrzeug& vehicle) {
  if (!vehicle.pendingReducedSpeedArea) return;
  if (vehicle.reducedSpeedStartOdometer <= vehicle.odometer) vehicle.desiredSpeed = vehicle.desiredSpeedOutsideAreas;
  vehicle.pendingReducedSpeedArea = nullptr;
  vehicle.reducedSpeed = 0.0;
  vehicle.reducedSpeedStartOdometer = 0.0;
  vehicle.reducedSpeedEndOdometer = 0.0;
}

TStreckenfolge* NextRouteElement(TStreckenfolge*& element, TListeLinks*& routePosition, bool skip) {
  TStreckenfolge* current = element;
  if (!current) {
    routePosition = nullptr;
    return nullptr;
  }
  TStreckenfolge* candidate = current;
  for (;;) {
    if (candidate->next) {
      candidate = candidate->next;
    } else if (routePosition && routePosition->next && routePosition->next->pathLink &&
               routePosition->next->pathLink->linkSequence) {
      routePosition = routePosition->next;
      candidate = routePosition->pathLink->linkSequence;
    } else {
      element = nullptr;
      routePosition = nullptr;
      return nullptr;
    }
    if (candidate->link != current->link) break;
    const bool sameObject = candidate->objectRef.GetTypeNumber() == current->objectRef.GetTypeNumber() ||
                            candidate->objectRef == current->objectRef;
    if (skip && !sameObject) break;
  }
  element = candidate;
  return candidate;
}

bool RouteContinuesToElementLink(const TFahrzeug& exitPoint, const TFahrzeug& vehicle, TStreckenfolge* routeElement,
                                 TListeLinks* routePosition) {
  const TFahrzeug* partner = exitPoint.partner;
  CLink* partnerLink = nullptr;
  if (partner && partner->lane && partner->lane->GetLane()) partnerLink = partner->lane->GetLane()->GetLink();
  const TSimFahrzeug* record = vehicle.simVehicle;
  if (routeElement && record) {
    TStreckenfolge* element = routeElement;
    TListeLinks* position = routePosition;
    if (TStreckenfolge* next = NextRouteElement(element, position, false)) return next->link == partnerLink;
    if (record->routeEnd >= exitPoint.position) return false;
  }
  return partnerLink && partnerLink->GetConnectorDirection() == ConnectorDirectionAll;
}

}  // namespace zolvan::kernel
