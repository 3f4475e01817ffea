/*
 * Measures the distance driven along a chain of link elements by summing, link by link, the exit
 * position minus the entry position. exitAndNextEntry supplies both from the connector geometry,
 * and the last link is closed with the given end position. The managed lanes overloads look up the
 * chain, start and destination and pass them on.
 */
#include "simdata/route_length.h"

#include "core/message_log.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/routing_decision_sim_data_handler.h"

namespace zolvan::kernel {
namespace {

constexpr double kUnknown = -1.0;

// Where the route leaves `element`'s link and where it enters the next one.
void exitAndNextEntry(const TStreckenfolge* element, double& exit, double& nextEntry) {
  // element->next must exist; both callers test it first. A connector is driven to its end and
  // joins the next link at its ToX, while a link followed by its own connector is left at that
  // connector's FromX.
  const CLink* link = element->link;
  const CLink* next = element->next->link;
  nextEntry = 0.0;
  if (link && link->IsConnector()) {
    exit = link->GetLength();
    nextEntry = link->GetToX();
  } else if (next && next->IsConnector() && next->GetFromLink() == link) {
    exit = next->GetFromX();
  } else {
    exit = link ? link->GetLength() : 0.0;
  }
}

void report(const wchar_t* text, const RouteIdentity& route) {
  LogWithPriority<ZMessaging::MessagePriority::System>(std::wstring(text),
                                                       static_cast<unsigned long>(route.decisionNumber),
                                                       static_cast<unsigned long>(route.routeNumber));
}

}  // namespace

double CalculateRouteLength(const TStreckenfolge* first, double startPosition, double endPosition) {
  if (!first) return 0.0;
  double entry = startPosition;
  double accumulated = 0.0;
  const TStreckenfolge* e = first;
  for (; e->next; e = e->next) {
    double exit = 0.0;
    double nextEntry = 0.0;
    exitAndNextEntry(e, exit, nextEntry);
    accumulated += exit - entry;
    entry = nextEntry;
  }
  // Example: start 20, a connector leaving at 80, 15 long and arriving at 30, end position 100.
  // The loop collects 60 + 15 = 75 and leaves entry at 30, so the result is 100 - 30 + 75 = 145.
  return endPosition - entry + accumulated;
}

bool CalculateRouteLength2(const TStreckenfolge* first, double startPosition, double endPosition,
                           const TStreckenfolge* element, double x, double& lengthToX, double& lengthFromX,
                           const RouteIdentity& route) {
  lengthToX = kUnknown;
  lengthFromX = kUnknown;
  if (!first) return false;
  double entry = startPosition;
  double accumulated = 0.0;
  bool found = false;
  for (const TStreckenfolge* e = first; e; e = e->next) {
    double exit = endPosition;
    double nextEntry = 0.0;
    // On the last element exit stays at endPosition, so an x past the destination is reported too.
    if (e->next) exitAndNextEntry(e, exit, nextEntry);
    if (e == element) {
      if (lengthToX >= 0.0) report(L"Internal error CalculateRouteLength2: lenght1 already defined? %lu/%lu ", route);
      if (x > exit) report(L"Internal error CalculateRouteLength2: bis_x < position? %lu/%lu ", route);
      if (x < entry) report(L"Internal error CalculateRouteLength2: von_x > position? %lu/%lu ", route);
      lengthToX = x - entry + accumulated;
      found = true;
    }
    if (!e->next) break;
    accumulated += exit - entry;
    entry = nextEntry;
  }
  if (!found) return false;
  // entry and accumulated now belong to the last link, so the bracket is the full route length. In
  // the CalculateRouteLength example, x = 50 on the last link gives 50 - 30 + 75 = 95 to x and 145
  // - 95 = 50 from x.
  lengthFromX = (endPosition - entry + accumulated) - lengthToX;
  return lengthToX >= 0.0 && lengthFromX >= 0.0;
}

double CalculateRouteLength(const CVehicleRouteManagedLanes& route) {
  const auto* record = route.GetSimDataAs<simdata::CVehicleRouteManagedLanesSimData>();
  const CVehicleRoutingDecisionManagedLanes* decision = route.GetVehicleRoutingDecision();
  if (!record || !decision) return 0.0;
  return CalculateRouteLength(record->GetLinkSequence(), decision->GetPosition(), route.GetDestinationPosition());
}

bool CalculateRouteLength2(const CVehicleRouteManagedLanes& route, const TStreckenfolge* element, double x,
                           double& lengthToX, double& lengthFromX) {
  // Set before the lookup so that the caller gets -1 in both even when the record or decision is
  // missing.
  lengthToX = kUnknown;
  lengthFromX = kUnknown;
  const auto* record = route.GetSimDataAs<simdata::CVehicleRouteManagedLanesSimData>();
  const CVehicleRoutingDecisionManagedLanes* decision = route.GetVehicleRoutingDecision();
  if (!record || !decision) return false;
  return CalculateRouteLength2(record->GetLinkSequence(), decision->GetPosition(), route.GetDestinationPosition(),
                               element, x, lengthToX, lengthFromX, {decision->GetNo(), route.GetNo()});
}

}  // namespace zolvan::kernel
