#pragma once
// The checks that decide whether a network is consistent, shared by the
// network file reader and by every attribute change, so that a change can
// never produce a network the reader would refuse: lists of object numbers
// (the vehicle classes a signal head affects, the links of a route), lanes
// and positions on their links, and each object's own consistency.

#include "platform/attrbase/dyn_any.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CLink;
class CNetworkBase;
struct CAttributeDesc;

using AttributeProblems = std::vector<std::pair<std::string, std::string>>;

// Adds a problem for attribute when a number of the list names no object of
// that type in the object's network.
void CheckNumbersExist(const CNetObjectBase& object, const char* attribute, const std::vector<uint32_t>& numbers,
                       int32_t typeNumber, AttributeProblems& problems);

// Adds problems when link is missing, lane (1 = rightmost; 0 = all lanes,
// allowed only when zeroMeansAll) is not a lane of it, or pos (m) lies
// beyond its end.
void CheckLanePosition(const CLink* link, uint32_t linkKey, uint32_t lane, bool zeroMeansAll, double pos,
                       const char* posAttribute, AttributeProblems& problems);

// The name by which users and the network file know an object type of
// `network`: its element ("link", "level"); "object of type N" for a type
// the network does not know.
std::string ObjectTypeNameForUsers(const CNetworkBase& network, int32_t typeNumber);

// What a reference to a missing object expects: "an existing link, got 7".
std::string ExpectedExistingObject(const CNetworkBase& network, int32_t typeNumber, uint32_t key);

// One problem as users read it: `attribute "pos": expected a position ...`
// (no attribute part when attribute is empty).
std::string AttributeProblemText(const std::string& attribute, const std::string& expectation);

// Called with the object or owned item (lane, route, signal group ...) that
// has the problem, the attribute and what was expected.
using ConsistencyProblemSink =
    std::function<void(const void* item, const std::string& attribute, const std::string& expectation)>;

// The object's own consistency problems, then those of the network objects
// it owns, depth first.
void CheckObjectConsistency(const CNetObjectBase& object, const ConsistencyProblemSink& sink);

// The problems the network would have if `attribute` of `object` held
// `value` (already converted by the attribute) and does not have now: those
// of the object and, for a keyed object, those of every object that refers
// to it. The object is left as it was, also when a check throws.
AttributeProblems ProblemsWithValue(CAttrObject& object, const CAttributeDesc& attribute, const CDynAny& value);

// --- Routes ---

// The links a route drives through up to its destination: the decision's
// link (when set) and the links of linkSeq that exist in network.
std::vector<CLink*> RouteLinksBeforeDestination(const CNetworkBase* network, CLink* decisionLink,
                                                const std::vector<uint32_t>& linkSeq);

// Adds a problem when a link of seq cannot follow the one before it (each
// step must enter or leave a connector); only the first break is named.
void CheckRouteIsConnected(const std::vector<CLink*>& seq, AttributeProblems& problems);

// Adds a problem when destPos lies beyond the end of the destination link.
void CheckRouteDestinationPosition(const CLink& destLink, uint32_t destLinkKey, double destPos,
                                   AttributeProblems& problems);

// The whole sequence of a route with a destination link (static,
// managed-lanes): the decision's link, linkSeq, the destination link.
template <class Route>
std::vector<CLink*> LinkSequenceToDestination(const Route& route) {
  std::vector<CLink*> seq = RouteLinksBeforeDestination(
      route.GetNetwork(), route.GetOwner() ? route.GetOwner()->GetLink() : nullptr, route.linkSeq);
  if (route.destLink) seq.push_back(route.destLink.get());
  return seq;
}

// The problems of a route with a destination link: none set, links of
// linkSeq that do not exist, a destination position beyond the link, a
// sequence that is not connected.
template <class Route>
AttributeProblems CheckRouteToDestination(const Route& route) {
  AttributeProblems problems;
  if (!route.destLink.key) {
    problems.push_back({"destLink", "a destination link for every route"});
    return problems;
  }
  CheckNumbersExist(route, "linkSeq", route.linkSeq, kNetObjectTypeLink, problems);
  if (!problems.empty()) return problems;
  CheckRouteDestinationPosition(*route.destLink.get(), route.destLink.key, route.destPos, problems);
  CheckRouteIsConnected(route.GetLinkSequence(), problems);
  return problems;
}

// Adds a problem when a routing decision has no link or pos lies beyond
// its end.
void CheckDecisionPosition(const CLink* link, uint32_t linkKey, double pos, AttributeProblems& problems);

// Adds a problem for every route number used a second time in a decision.
template <class Routes>
void CheckRouteNumbersUnique(const Routes& routes, AttributeProblems& problems) {
  std::vector<uint32_t> seen;
  for (const auto& r : routes) {
    if (std::find(seen.begin(), seen.end(), r->no) != seen.end())
      problems.push_back({"no", "route numbers used once per decision, got " + std::to_string(r->no) + " twice"});
    else
      seen.push_back(r->no);
  }
}
