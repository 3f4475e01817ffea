/*
 * Finds the element of a route's chain that covers a position on a link. walk goes through the
 * chain one link at a time, works out the stretch driven on it from von_x_naechste_verbindung and
 * nach_x_naechste_verbindung, and puts that stretch to the caller's test. str_pos_auf_route then
 * lets chooseSplitElement decide where consecutive elements share the link. The overload taking a
 * route object fetches chain, start and end according to the route's type. A failed search comes
 * back as null or false.
 */
#include "simdata/route_positions.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/internal_parking_space_decision.h"
#include "simdata/pt_line_sim_data.h"
#include "simdata/routing_decision_sim_data_handler.h"

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "fahren";
constexpr const char* kVonSignature = "double von_x_naechste_verbindung(const TStreckenfolge*, double)";
constexpr const char* kNachSignature = "double nach_x_naechste_verbindung(const TStreckenfolge*)";
constexpr const char* kStrPosSignature =
    "bool str_pos_auf_route(const CLink*, double, double, TStreckenfolge*, double, TStreckenfolge*&)";
constexpr const char* kStrPosRouteSignature =
    "bool str_pos_auf_route(const CLink*, double, const CNetObjectRef&, TStreckenfolge*&)";
constexpr int kLineRouteUnexpectedType = 2385;
constexpr int kLineRouteWithoutSequence = 2391;
constexpr int kLineVonNoElement = 2210;
constexpr int kLineNachNoElement = 2248;
constexpr int kLineLotOnOtherLink = 2321;
constexpr int kLineNoLotGeometry = 2318;
constexpr int kLineNoStopExtent = 2340;
constexpr int kLineStopNotFollowed = 2352;
constexpr int kLineUnexpectedType = 2360;

constexpr int32_t kTypeLink = 10390;
constexpr int32_t kTypeParkingLot = 10410;
constexpr int32_t kTypeLineStop = 11147;
constexpr int32_t kTypeLineStopPartial = 11370;
// Route objects a vehicle can follow.
constexpr int32_t kTypeStaticRoute = kNetObjectTypeVehicleRouteStatic;
constexpr int32_t kTypePartialRoute = kNetObjectTypeVehicleRoutePartial;
constexpr int32_t kTypeManagedLanesRoute = kNetObjectTypeVehicleRouteManagedLanes;
constexpr int32_t kTypeParkingRoute = 11200;
constexpr int32_t kTypeRealParkingSpaceRoute = 14002;

// The first later element on another link, or the last element when every
// later element lies on this link.
const TStreckenfolge* nextConnection(const TStreckenfolge* element) {
  // element->next must not be null; both callers deal with the last element before calling.
  const TStreckenfolge* r = element->next;
  while (r->link == element->link && r->next) r = r->next;
  return r;
}

// The chosen element among several on one link, by the objects that split them.
TStreckenfolge* chooseSplitElement(TStreckenfolge* chosen, double x) {
  // Each pass either returns or moves chosen forward, so the loop ends. An element with no
  // successor on its link is returned as it is.
  while (chosen->next && chosen->next->link == chosen->link) {
    const CNetObjectRef& ref = chosen->objectRef;
    const int32_t type = ref.GetTypeNumber();
    if (type == kTypeParkingLot) {
      ParkingLotGeometry lot;
      if (!parkingLotGeometry(ref, lot)) {
        kernelAssert(kSource, kLineNoLotGeometry, kStrPosSignature);
        return chosen;
      }
      if (lot.link != chosen->link) kernelAssert(kSource, kLineLotOnOtherLink, kStrPosSignature);
      TStreckenfolge* next = chosen->next;
      // With firstSpacePosition 100, spaceLength 6 and spaceIndex 2 on both next and after, x =
      // 112 stays on chosen, 115 goes to next, and 119 goes to after because it lies past 100 + 6
      // * 3 = 118.
      if (!(x > lot.firstSpacePosition + lot.spaceLength * next->spaceIndex)) return chosen;
      TStreckenfolge* after = next->next;
      if (after && x > lot.firstSpacePosition + lot.spaceLength * (after->spaceIndex + 1)) {
        chosen = after;
      } else {
        chosen = next;
      }
    } else if (type == kTypeLineStop || type == kTypeLineStopPartial) {
      double start = 0.0;
      double end = 0.0;
      if (!lineStopExtent(ref, start, end)) {
        kernelAssert(kSource, kLineNoStopExtent, kStrPosSignature);
        return chosen;
      }
      // Both bounds belong to the earlier element: for a stop from 40 to 60, x = 40 stays on
      // chosen, x = 60 gives the next element and x = 61 the one after it.
      if (x <= start) return chosen;
      if (x <= end) return chosen->next;
      TStreckenfolge* after = chosen->next->next;
      if (!after || after->objectRef.GetTypeNumber() != kTypeLink) {
        kernelAssert(kSource, kLineStopNotFollowed, kStrPosSignature);
        return chosen;
      }
      chosen = after;
    } else {
      kernelAssert(kSource, kLineUnexpectedType, kStrPosSignature);
      return chosen;
    }
  }
  return chosen;
}

// Walks the chain; calls `covers(element, entry, exit)` for each first
// element of a run on one link until it answers true. `routeEnd` null: the
// last element ends at its link's end.
template <class F>
TStreckenfolge* walk(TStreckenfolge* first, double x0, const double* routeEnd, F&& covers) {
  // The first link is entered at x0, so a position before it does not match there, but it can
  // match on a later visit if the route returns to the link.
  double entry = x0;
  for (TStreckenfolge* e = first; e;) {
    if (!e->link) {
      kernelAssert(kSource, kLineVonNoElement, kStrPosSignature);
      return nullptr;
    }
    const double exit = von_x_naechste_verbindung(e, routeEnd ? *routeEnd : e->link->GetLength());
    if (covers(e, entry, exit)) return e;
    // Must be computed before e moves on, since it depends on e and its successors. The loop below
    // then skips the rest of the run, whose elements lie on the link just tested.
    entry = nach_x_naechste_verbindung(e);
    const CLink* link = e->link;
    while (e && e->link == link) e = e->next;
  }
  return nullptr;
}

}  // namespace

// Position at which the route leaves the element's link. A following connector that starts on this
// link gives its FromX, for example 80 on a link 100 long; otherwise the full length of 100 is
// used. routeEnd counts only for an element without a successor.
double von_x_naechste_verbindung(const TStreckenfolge* element, double routeEnd) {
  if (!element || !element->link) {
    kernelAssert(kSource, kLineVonNoElement, kVonSignature);
    return 0.0;
  }
  if (!element->next) return routeEnd;
  const TStreckenfolge* r = nextConnection(element);
  const CLink* link = element->link;
  const CLink* rLink = r->link;
  // If both links are connectors and this one leads to rLink, it is driven to its end.
  // nach_x_naechste_verbindung tests the same case first, which keeps exit and entry consistent.
  if (rLink && rLink->IsConnector() && rLink->GetFromLink() == link &&
      !(link->IsConnector() && link->GetToLink() == rLink))
    return rLink->GetFromX();
  return link->GetLength();
}

// Position at which the route enters the link after this one: a connector's ToX on the link it
// leads to, or 0 on a connector that starts from this link. A last element has no next link and
// yields 0, which walk no longer needs.
double nach_x_naechste_verbindung(const TStreckenfolge* element) {
  if (!element || !element->link) {
    kernelAssert(kSource, kLineNachNoElement, kNachSignature);
    return 0.0;
  }
  if (!element->next) return 0.0;
  const TStreckenfolge* r = nextConnection(element);
  const CLink* link = element->link;
  const CLink* rLink = r->link;
  if (link->IsConnector() && rLink == link->GetToLink()) return link->GetToX();
  if (rLink && rLink->IsConnector() && rLink->GetFromLink() == link) return 0.0;
  return link->GetLength();
}

bool str_pos_auf_route(const CLink* link, double x, double x0, TStreckenfolge* first, double routeEnd,
                       TStreckenfolge*& found) {
  // The bounds are exclusive: on a link driven from 20 to 80, x = 50 matches but 20 and 80 do not.
  // found becomes null when no stretch matches.
  found = walk(first, x0, &routeEnd, [&](const TStreckenfolge* e, double entry, double exit) {
    return e->link == link && entry < x && x < exit;
  });
  // walk returns the first element of the run on the link, so the elements that split the link
  // still have to be told apart. This choice never turns a hit into null.
  if (found) found = chooseSplitElement(found, x);
  return found != nullptr;
}

bool str_pos_auf_route(const CLink* link, double x, const CNetObjectRef& route, TStreckenfolge*& found) {
  found = nullptr;
  switch (route.GetTypeNumber()) {
    case kTypeStaticRoute: {
      const CVehicleRouteStatic* staticRoute = route.Get<CVehicleRouteStatic>();
      const CVehicleRoutingDecisionStatic* decision = staticRoute ? staticRoute->GetVehicleRoutingDecision() : nullptr;
      const auto* record = staticRoute ? staticRoute->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
      TStreckenfolge* sequence = record ? record->GetLinkSequence() : nullptr;
      if (!decision || !sequence) {
        kernelAssert(kSource, kLineRouteWithoutSequence, kStrPosRouteSignature);
        return false;
      }
      return str_pos_auf_route(link, x, decision->GetPosition(), sequence, staticRoute->GetDestinationPosition(),
                               found);
    }
    case kTypePartialRoute: {
      const CVehicleRoutePartial* partialRoute = route.Get<CVehicleRoutePartial>();
      const CVehicleRoutingDecisionPartial* decision =
          partialRoute ? partialRoute->GetVehicleRoutingDecision() : nullptr;
      const auto* record = partialRoute ? partialRoute->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
      TStreckenfolge* sequence = record ? record->GetLinkSequence() : nullptr;
      if (!decision || !sequence) {
        kernelAssert(kSource, kLineRouteWithoutSequence, kStrPosRouteSignature);
        return false;
      }
      return str_pos_auf_route(link, x, decision->GetPosition(), sequence, partialRoute->GetDestinationPosition(),
                               found);
    }
    case kTypeManagedLanesRoute: {
      const CVehicleRouteManagedLanes* managedRoute = route.Get<CVehicleRouteManagedLanes>();
      const CVehicleRoutingDecisionManagedLanes* decision =
          managedRoute ? managedRoute->GetVehicleRoutingDecision() : nullptr;
      // Managed lanes routes keep their chain in a record class of their own, while the static,
      // partial and parking cases read CVehicleRouteSimData.
      const auto* record =
          managedRoute ? managedRoute->GetSimDataAs<simdata::CVehicleRouteManagedLanesSimData>() : nullptr;
      TStreckenfolge* sequence = record ? record->GetLinkSequence() : nullptr;
      if (!decision || !sequence) {
        kernelAssert(kSource, kLineRouteWithoutSequence, kStrPosRouteSignature);
        return false;
      }
      return str_pos_auf_route(link, x, decision->GetPosition(), sequence, managedRoute->GetDestinationPosition(),
                               found);
    }
    case kTypeParkingRoute: {
      const CVehicleRouteParking* parkingRoute = route.Get<CVehicleRouteParking>();
      const CVehicleRoutingDecisionParking* decision =
          parkingRoute ? parkingRoute->GetVehicleRoutingDecision() : nullptr;
      const auto* record = parkingRoute ? parkingRoute->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
      TStreckenfolge* sequence = record ? record->GetLinkSequence() : nullptr;
      if (!decision || !sequence) {
        kernelAssert(kSource, kLineRouteWithoutSequence, kStrPosRouteSignature);
        return false;
      }
      return str_pos_auf_route(link, x, decision->GetPosition(), sequence, parkingRoute->GetDestinationPosition(),
                               found);
    }
    case kTypeRealParkingSpaceRoute: {
      // This route object supplies its chain and decision itself, so there is no record to look
      // up. The parking lot is required because its end position closes the route.
      const auto* internalRoute = route.Get<simdata::CVehicleInternalRouteRealParkingSpace>();
      TStreckenfolge* sequence = internalRoute ? internalRoute->GetLinkSequence() : nullptr;
      if (!sequence || !internalRoute->GetParkingLot()) {
        kernelAssert(kSource, kLineRouteWithoutSequence, kStrPosRouteSignature);
        return false;
      }
      return str_pos_auf_route(link, x, internalRoute->GetDecision().GetPosition(), sequence,
                               internalRoute->GetParkingLot()->GetEndPosition(), found);
    }
    default:
      kernelAssert(kSource, kLineRouteUnexpectedType, kStrPosRouteSignature);
      return false;
  }
}

// Looks only at the route held in the vehicle's routeContinuation. A missing simVehicle or
// continuation, or a route of another type, gives null without an assertion; the type test also
// keeps str_pos_auf_route from searching other kinds of route.
TStreckenfolge* FindOnOriginalStaticRoute(const TFahrzeug& vehicle, const CLink* link, double x) {
  const RouteContinuation* top = vehicle.simVehicle ? vehicle.simVehicle->routeContinuation : nullptr;
  if (!top || top->routeObject.GetTypeNumber() != kTypeStaticRoute) return nullptr;
  TStreckenfolge* found = nullptr;
  return str_pos_auf_route(link, x, top->routeObject, found) ? found : nullptr;
}

TStreckenfolge* find_pt_line_entry_element(const CLink* link, double x, const void* line) {
  // The cast from void* is unchecked, so line must point to a CPTLine or be null.
  const auto* ptLine = static_cast<const CPTLine*>(line);
  const auto* record = ptLine ? ptLine->GetSimDataAs<simdata::CPTLineSimData>() : nullptr;
  if (!link || !record || !record->route) return nullptr;
  // The line's route from where its vehicles enter to where it ends: a
  // position beyond the line's end on its last link is not on it.
  TStreckenfolge* found = nullptr;
  return str_pos_auf_route(link, x, ptLine->GetEntryPosition(), record->route, ptLine->GetDestinationPosition(),
                           found)
             ? found
             : nullptr;
}

TStreckenfolge* find_route_element_in_range(uint32_t linkNumber, double from, double to, double x0,
                                            TStreckenfolge* first) {
  // Stretches match when they overlap: on a link driven from 20 to 80, a range of 70 to 90 matches
  // and 80 to 90 does not. The link is compared by number, and the result is the first element of
  // its run, with no choice among split elements.
  return walk(first, x0, nullptr, [&](const TStreckenfolge* e, double entry, double exit) {
    return e->link->GetNo() == linkNumber && from < exit && to > entry;
  });
}

TStreckenfolge* find_route_element_at(uint32_t linkNumber, double x, double x0, TStreckenfolge* first) {
  // With from and to both at x, the overlap test becomes entry < x < exit, as strict as the one in
  // str_pos_auf_route. No route end is passed, so a final element reaches to the end of its link.
  return find_route_element_in_range(linkNumber, x, x, x0, first);
}

}  // namespace zolvan::kernel
