/*
 * Gives the decision code plain views of the stored path sets. Paths and links come out as raw
 * pointers or numbers that the caller doesn't own, and a missing lot, element or set gives null or
 * no action. The two functors differ in source: one asks the decision itself, the other looks the
 * lot up in the shared sets.
 */
#include "assignment/path_set_access.h"

#include "assignment/poor_paths.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/opcore/link_sequence.h"

namespace zolvan::assignment {

std::vector<const TWeg*> PathsOf(const TParkpZiel& entry) {
  std::vector<const TWeg*> paths;
  paths.reserve(entry.paths.size());
  for (const auto& path : entry.paths) paths.push_back(path.get());
  return paths;
}

void WarnPathClosures(uint32_t decisionNumber, const TParkpZiel& entry, const TFahrzeugtypmenge& set, int) {
  const CNetworkBase* network = entry.lot ? entry.lot->GetNetwork() : nullptr;
  if (!network) return;
  WarnPathClosures(*network, decisionNumber, entry, set, true);
}

CLink* PathDestinationLink(const TWeg& path) { return path.endElement ? path.endElement->link : nullptr; }

// Repeats are dropped only when adjacent, so a link reached again later stays in. Segments on 1,
// 1, 10, 2 with start link 1 and end link 2 collapse to 1, 10, 2 and are then trimmed to 10.
std::vector<uint32_t> PathLinkSequence(const TWeg& path) {
  std::vector<uint32_t> links;
  for (const TListeLinks* e = path.edges; e; e = e->next) {
    if (!e->pathLink) continue;
    for (const TLinkSection& segment : e->pathLink->segments)
      if (segment.link && (links.empty() || links.back() != segment.link->GetNo()))
        links.push_back(segment.link->GetNo());
  }
  const CLink* start = path.startElement ? path.startElement->link : nullptr;
  const CLink* end = PathDestinationLink(path);
  // A path that stays on one link is emptied here, hence the second check for an empty list before
  // the back is read.
  if (start && !links.empty() && links.front() == start->GetNo()) links.erase(links.begin());
  if (end && !links.empty() && links.back() == end->GetNo()) links.pop_back();
  return links;
}

CPathDynamicData* DecisionPathSetOf::operator()(const CVehicleRoutingDecisionDynamic& decision) const {
  return decision.GetInternal();
}

CParkingLotPathDynamicData* LotPathSetOf::operator()(const CParkingLot& lot) const {
  return sets ? sets->FindLot(lot.GetNo()) : nullptr;
}

}  // namespace zolvan::assignment
