#pragma once
// Operations of the car-following and lane-change model that movement,
// transfer and route stepping call, so that the movement phase carries out
// the decisions of the interaction pass without inventing any of its own.

#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_sim_data.h"

#include <cstdint>

namespace zolvan::kernel {

struct TFahrzeug;
struct TSimFahrzeug;

// Whether a public-transport vehicle stands at its current line stop (of that
// key when `stopKey` is not 0): halted there with a dwell not below 0, or
// standing (no lane change) before the stop's element of its route, its
// front within the stop's stretch. Defined with the stop logic
// (kernel/following/pt_stops.cpp).
bool PT_vehicle_in_stop(const TFahrzeug& vehicle, int32_t stopKey);

// Whether the vehicle stands in its parking space (`current` false: in the
// previous step's state): halted with a reserved space, either without a
// route (created in the space) or at its lot's element within a real space
// of its parking decision's lots; or standing before its lot's element with
// its whole length over the reserved run of spaces.
bool vehicle_in_parking_space(const TFahrzeug& vehicle, bool current);

// Whether the vehicle came to a halt at its abstract destination parking lot
// in this step: it moved in this step, stands now after driving in the step
// before, and the element it followed is one of that lot's.
bool Vehicle_Stopped_At_Abstract_Parking_Lot(const TFahrzeug& vehicle);

// Drops the vehicle's pending reduced-speed area: when the area has begun
// (its start odometer is at most the odometer) the desired speed returns to
// the one saved before it; area, reduced speed and both odometers are cleared.
void CancelReducedSpeedArea(TSimFahrzeug& vehicle);

// The route element after `element`, moving `element` and `routePosition`
// along: at the end of a path link's sequence it goes on with the first
// element of the next path link. Candidates on the same link as the current
// element are passed over: always when `skip` is false; when true only those
// whose object reference has the current element's type or object. Nothing
// left: both become null and the result is null.
// Inline: the leader search steps along the route once for every exit point
// it passes, and the call alone cost more than the step.
inline TStreckenfolge* NextRouteElement(TStreckenfolge*& element, TListeLinks*& routePosition, bool skip) {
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

// Whether the vehicle's route continues onto the link of `exitPoint`'s
// partner. With a route element and a record the next element (skip false)
// must lie on that link; a route that ends on this link at or beyond the exit
// point does not continue. Without route, or when the route ends before the
// exit point, the answer is whether the partner's link lets every vehicle
// take it (connector direction "all").
inline bool RouteContinuesToElementLink(const TFahrzeug& exitPoint, const TFahrzeug& vehicle,
                                        TStreckenfolge* routeElement, TListeLinks* routePosition) {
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
