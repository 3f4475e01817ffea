/*
 * Walks, copies, joins and cuts singly linked chains of route elements and numbers, and keeps one
 * process-wide lane-change distance. Functions that may change the head take it by reference, so
 * the caller's pointer still names the chain afterwards. A step along a vehicle's route uses up
 * the element chain first and only then moves the cursor to the next path entry. Copying gives
 * every element its own lane information, and a failed copy leaves nothing behind. The distance is
 * either set directly or derived from the network's connectors.
 */
#include "kernel/routes/route_operations.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/routes/lane_info.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <algorithm>
#include <limits>

namespace zolvan::kernel {
namespace {

// SetMaxLaneChangeDistance and ComputeMaxLaneChangeDistance both overwrite this value; neither
// keeps the larger of old and new.
double gMaxLaneChangeDistance = kDefaultMaxLaneChangeDistance;

TStreckenfolge* copyElement(const TStreckenfolge* source) {
  TStreckenfolge* copy = AllocateLinkSequence(source->link);
  if (!copy) return nullptr;
  *copy = *source;
  // The assignment also copied the source's pointers. They are cleared before SpurenInfoKopieren
  // or a free sees the copy; otherwise two elements would own one lane array and the copy would
  // hang on the source's chain.
  copy->laneInfo = nullptr;
  copy->laneCount = 0;
  copy->next = nullptr;
  if (source->laneInfo && !SpurenInfoKopieren(source, copy)) {
    FreigebenStreckenfolge(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

TStreckenfolge* NextRouteElementOfVehicle(const TFahrzeug* vehicle, TListeLinks*& routePosition) {
  const TSimFahrzeug* record = vehicle ? vehicle->simVehicle : nullptr;
  if (!record || !record->route) {
    routePosition = nullptr;
    return nullptr;
  }
  if (record->route->next) return record->route->next;
  // The cursor moves only when the next entry has a path link; an entry without one ends the route
  // just as a missing entry does.
  if (routePosition && routePosition->next && routePosition->next->pathLink) {
    routePosition = routePosition->next;
    return routePosition->pathLink->linkSequence;
  }
  routePosition = nullptr;
  return nullptr;
}

TStreckenfolge* GetNextRouteElement(const TFahrzeug* vehicle, TListeLinks*& routePosition, bool current, bool skip) {
  const TSimFahrzeug* record = vehicle ? vehicle->simVehicle : nullptr;
  TStreckenfolge* element = record ? (current ? record->route : record->previousRoute) : nullptr;
  return NextRouteElement(element, routePosition, skip);
}

bool RouteContinuesBeyond(const TFahrzeug* vehicle, double position, bool current) {
  const TSimFahrzeug* record = vehicle ? vehicle->simVehicle : nullptr;
  if (!record || !(current ? record->route : record->previousRoute)) return false;
  // A local copy of the cursor, so that looking ahead does not move the vehicle's own route
  // position.
  TListeLinks* cursor = current ? record->routePosition : record->previousRoutePosition;
  return GetNextRouteElement(vehicle, cursor, current, false) != nullptr || record->routeEnd >= position;
}

bool CopyLinkSequence(const TStreckenfolge* source, TStreckenfolge*& target) {
  target = nullptr;
  TStreckenfolge* last = nullptr;
  for (const TStreckenfolge* s = source; s; s = s->next) {
    TStreckenfolge* copy = copyElement(s);
    if (!copy) {
      // Each copy starts with a null next pointer, so the partial chain is properly ended and can
      // be freed from its head at any point.
      FreigebenStreckenfolge(target);
      target = nullptr;
      return false;
    }
    (last ? last->next : target) = copy;
    last = copy;
  }
  return true;
}

void LinkSequence_AppendSequence(TStreckenfolge*& first, TStreckenfolge*& second) {
  if (!second) return;
  if (!first) {
    first = second;
    second = nullptr;
    return;
  }
  TStreckenfolge* last = LinkSequence_Last(first);
  TStreckenfolge* rest = second;
  // Joining A-B and B-C gives A-B-C: the B of `first` stays with its lane information and the B of
  // `second` goes. If `second` was B alone, `rest` is null and `first` keeps its length.
  if (last->link == rest->link) {
    TStreckenfolge* duplicate = rest;
    rest = rest->next;
    FreigebenStreckenfolge(duplicate, rest);
  }
  last->next = rest;
  second = nullptr;
}

TStreckenfolge* LinkSequence_Prepend(TStreckenfolge*& first, CLink* link) {
  TStreckenfolge* element = AllocateLinkSequence(link);
  if (!element) return nullptr;
  element->next = first;
  first = element;
  return element;
}

TStreckenfolge* LinkSequence_Append(TStreckenfolge*& first, CLink* link) {
  TStreckenfolge* element = AllocateLinkSequence(link);
  if (!element) return nullptr;
  if (TStreckenfolge* last = LinkSequence_Last(first)) {
    last->next = element;
  } else {
    first = element;
  }
  return element;
}

TStreckenfolge* LinkSequence_Find(TStreckenfolge* first, const CLink* link, double position) {
  constexpr double kUnbounded = std::numeric_limits<double>::infinity();
  TStreckenfolge* firstOnLink = nullptr;
  const TStreckenfolge* previous = nullptr;
  for (TStreckenfolge* e = first; e; previous = e, e = e->next) {
    if (e->link != link) continue;
    if (!firstOnLink) firstOnLink = e;
    const CLink* before = previous ? previous->link : nullptr;
    const CLink* after = e->next ? e->next->link : nullptr;
    // A neighbour limits the stretch only if it is a connector that really joins this link;
    // otherwise that side is open. Entering at 50 m and leaving at 120 m covers 80 m but not 150
    // m. If no pass covers the position, the first element on the link is returned.
    const double from = before && before->IsConnector() && before->GetToLink() == link ? before->GetToX() : -kUnbounded;
    const double to = after && after->IsConnector() && after->GetFromLink() == link ? after->GetFromX() : kUnbounded;
    if (from <= position && position <= to) return e;
  }
  return firstOnLink;
}

TStreckenfolge* LinkSequence_Last(TStreckenfolge* first) {
  while (first && first->next) first = first->next;
  return first;
}

CLink* LinkSequence_LastLink(const TStreckenfolge* first) {
  while (first && first->next) first = first->next;
  return first ? first->link : nullptr;
}

bool LinkSequence_CutAfter(TStreckenfolge* first, const CLink* link) {
  for (TStreckenfolge* e = first; e; e = e->next) {
    if (e->link != link) continue;
    // The first pass over the link counts: if the route returns to it later, that second pass is
    // freed too.
    FreigebenStreckenfolge(e->next);
    e->next = nullptr;
    return true;
  }
  return false;
}

bool LinkSequence_CutBefore(TStreckenfolge*& first, const CLink* link) {
  TStreckenfolge* previous = nullptr;
  for (TStreckenfolge* e = first; e; previous = e, e = e->next) {
    if (e->link != link) continue;
    (previous ? previous->next : first) = nullptr;
    // The chain was detached in front of `e` before this, so neither `first` nor the previous
    // element points at freed memory. Cutting at the head leaves `first` null.
    FreigebenStreckenfolge(e);
    return true;
  }
  return false;
}

bool LinkList_AddNumber(TListeLinks*& list, int32_t number) {
  // A false result does not prove the number was present: a failed allocation below returns false
  // as well.
  if (LinkList_HasNumber(list, number)) return false;
  TListeLinks* entry = ListeLinksCreate(number);
  if (!entry) return false;
  entry->next = list;
  list = entry;
  return true;
}

bool LinkList_AppendNumber(TListeLinks*& list, int32_t number) {
  TListeLinks* entry = ListeLinksCreate(number);
  if (!entry) return false;
  // `at` addresses the pointer to be filled, the head or some next field, so an empty list needs
  // no case of its own.
  TListeLinks** at = &list;
  while (*at) at = &(*at)->next;
  *at = entry;
  return true;
}

bool LinkList_HasNumber(const TListeLinks* list, int32_t number) {
  for (; list; list = list->next)
    if (list->number == number) return true;
  return false;
}

void LinkList_FreeAll(TListeLinks*& list) { ListeLinksFree(list); }

bool LinkList_EqualsEdgeLinks(const TListeLinks* list, const TLink& edge) {
  for (const TLinkSection& segment : edge.segments) {
    if (list == nullptr || segment.link == nullptr ||
        list->number != static_cast<int32_t>(segment.link->GetNo()))
      return false;
    list = list->next;
  }
  // Entries left over mean the list is longer than the edge: 4, 7, 9 does not equal segments on 4,
  // 7. A null list equals an edge without segments.
  return list == nullptr;
}

bool LinkList_EdgeHoldsPosition(const TLink& edge, int32_t linkNumber, double position) {
  return std::any_of(edge.segments.begin(), edge.segments.end(), [&](const TLinkSection& s) {
    return s.link && static_cast<int32_t>(s.link->GetNo()) == linkNumber && s.fromPos <= position &&
           position <= s.toPos;
  });
}

void LinkList_InsertSorted(TListeLinks*& list, TListeLinks* entry, uint64_t (*key)(const TListeLinks&)) {
  if (entry == nullptr) return;
  const uint64_t value = key(*entry);
  // Passing equal keys keeps insertion order among them: a new 5 in 3, 5, 8 lands between 5 and 8.
  // The entry's next pointer is overwritten, so it must come in alone, not as the head of a chain.
  TListeLinks** at = &list;
  while (*at != nullptr && key(**at) <= value) at = &(*at)->next;
  entry->next = *at;
  *at = entry;
}

double GetMaxLaneChangeDistance() { return gMaxLaneChangeDistance; }
void SetMaxLaneChangeDistance(double metres) { gMaxLaneChangeDistance = metres; }

double ComputeMaxLaneChangeDistance(const CNetworkBase& network) {
  double maximum = 0.0;
  for (const CLink& link : network.GetLinkManager()) {
    if (!link.IsConnector()) continue;
    double distance = link.lnChgDist;
    if (link.lnChgDistIsPerLn) {
      const CLink* from = link.GetFromLink();
      const int64_t fromLanes = from ? static_cast<int64_t>(from->GetNumLanes()) : 0;
      const int64_t right = static_cast<int64_t>(link.GetFromLaneIndex()) - 1;
      const int64_t left = fromLanes - (static_cast<int64_t>(link.GetFromLaneIndex()) +
                                        static_cast<int64_t>(link.GetNumLanes()) - 1);
      // With 4 from-lanes and a one-lane connector at lane 2, `right` is 1 and `left` is 4 - 2 =
      // 2, so the distance doubles. Signed arithmetic lets `left` go negative when there is no
      // from-link; the 1 then keeps the factor positive.
      distance *= static_cast<double>(std::max<int64_t>({right, left, 1}));
    }
    maximum = std::max(maximum, distance);
  }
  // A network without connectors stores 0 here, not the default.
  gMaxLaneChangeDistance = maximum;
  return maximum;
}

}  // namespace zolvan::kernel
