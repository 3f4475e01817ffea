#pragma once
// The assignment's side of dynamic routing decisions: which destination lots
// each decision may send a vehicle to (per zone, lot and vehicle-type set),
// which decisions start their paths on an edge, and the reports about
// decisions without paths.
//
// The operations read each decision's path set, which the assignment keeps
// apart from the network model; `pathSetOf(decision)` hands it over (null for
// a decision without one). A path set offers
//   startEdges (ordered set of edge numbers), onTurnEdge (bool),
//   destinations: one entry per parking lot with `lot` (CParkingLot*) and its
//     paths, walked with PathsOf(entry) (a range of paths or path pointers),
//   zoneDestinations: one record per zone with `zone`, `lots` (lot numbers),
//     `lotCount`, `setCount`, the destination bits `usableLots` (bit
//     setCount x lot index + set number) and the missing-path bits
//     `requestedSets` (bit = set number),
// and a path answers IsPathClosedForVehicleType(path, set number). An entry
// whose paths are all closed for a set is reported with
// WarnPathClosures(decision number, entry, set, 1). These functions are found
// next to the path set's types.

#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace zolvan::assignment {

namespace dyn_decisions_detail {

template <class P>
const auto& pathOf(const P& element) {
  if constexpr (std::is_pointer_v<P>) return *element;
  else return element;
}

template <class Entry>
bool hasPaths(const Entry& entry) {
  const auto& paths = PathsOf(entry);
  return std::begin(paths) != std::end(paths);
}

template <class Entry>
bool hasPathOpenFor(const Entry& entry, uint32_t setNumber) {
  for (const auto& element : PathsOf(entry))
    if (!IsPathClosedForVehicleType(pathOf(element), setNumber)) return true;
  return false;
}

template <class Bits>
bool bitIsSet(const Bits& bits, std::size_t index) {
  return index < bits.size() && bits[index];
}

// Reports a broken invariant of a path set, naming it, with the reporting
// function's line and signature.
void reportInconsistency(const char* what, int line, const char* signature);

// True when bit `index` lies within `size` bits; otherwise reports it.
inline bool usableBitInRange(std::size_t index, std::size_t size, int line, const char* signature) {
  if (index < size) return true;
  reportInconsistency("destination bit beyond the zone record", line, signature);
  return false;
}

}  // namespace dyn_decisions_detail

// Whether `lot`, reached from `decision` by an open path, may become one of
// its destinations: the decision's condition must be a known one (else an
// internal assertion and false); the strategies that look for a different
// lot leave out the decision's own parking lot; and the lot must be usable by
// the assignment at all, which a lot is when it belongs to a zone.
bool DynDecisionLotQualifies(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot* lot);

// "Die Wegedatei enthält keine Wege für die dynamische Routenentscheidung
// %lu. ..." for the decision, logged as a warning in a message context of
// its own.
void LogNoStoredPathsForDecision(uint32_t decisionNumber);

// One runtime-warnings line per vehicle type of `set` (vehicle type 0 for a
// set that lists none): no path from the decision to the zone was found.
void WriteMissingPathLines(uint32_t decisionNumber, uint32_t zoneNumber, const TFahrzeugtypmenge& set);

// Recomputes the destination bits of every dynamic routing decision of
// `network` for the vehicle-type sets `sets`.
template <class PathSetOf>
void ActualizeDynDecisionDestinations(CNetworkBase& network, PathSetOf pathSetOf,
                                      const std::vector<TFahrzeugtypmenge>& sets = AlleFahrzeugtypmengen()) {
  using namespace dyn_decisions_detail;
  for (const CVehicleRoutingDecisionDynamic& decision : network.GetManager<CVehicleRoutingDecisionDynamic>()) {
    auto* data = pathSetOf(decision);
    if (!data) continue;
    for (auto& zone : data->zoneDestinations) {
      for (const TFahrzeugtypmenge& set : sets) {
        for (uint32_t j = 0; j < zone.lotCount; ++j) {
          const std::size_t bit = static_cast<std::size_t>(zone.setCount) * j + set.number;
          if (!usableBitInRange(bit, zone.usableLots.size(), __LINE__, __PRETTY_FUNCTION__)) continue;
          zone.usableLots[bit] = false;
          auto entry = std::find_if(data->destinations.begin(), data->destinations.end(), [&](const auto& e) {
            return e.lot && j < zone.lots.size() && e.lot->GetNo() == zone.lots[j];
          });
          if (entry == data->destinations.end()) {
            reportInconsistency("zone lot without an entry in the lot table", __LINE__, __PRETTY_FUNCTION__);
            continue;
          }
          if (hasPathOpenFor(*entry, set.number)) {
            zone.usableLots[bit] = DynDecisionLotQualifies(decision, entry->lot);
          } else if (hasPaths(*entry)) {
            WarnPathClosures(decision.GetNo(), *entry, set, 1);
          }
        }
      }
    }
  }
}

// Warns about each dynamic routing decision none of whose destinations has a
// stored path (a path file was read and no new paths are searched).
template <class PathSetOf>
void check_dyn_decision_paths(CNetworkBase& network, PathSetOf pathSetOf) {
  using namespace dyn_decisions_detail;
  for (const CVehicleRoutingDecisionDynamic& decision : network.GetManager<CVehicleRoutingDecisionDynamic>()) {
    const auto* data = pathSetOf(decision);
    if (!data) continue;
    const bool anyPath = std::any_of(data->destinations.begin(), data->destinations.end(),
                                     [](const auto& entry) { return hasPaths(entry); });
    if (!anyPath) LogNoStoredPathsForDecision(decision.GetNo());
  }
}

// Writes, at run end, one line per decision, zone and vehicle type for which
// a vehicle found no path from the decision to the zone. The missing-path
// bits stay set.
template <class PathSetOf>
void warn_dyn_decisions_without_paths(CNetworkBase& network, PathSetOf pathSetOf,
                                      const std::vector<TFahrzeugtypmenge>& sets = AlleFahrzeugtypmengen()) {
  using namespace dyn_decisions_detail;
  for (const CVehicleRoutingDecisionDynamic& decision : network.GetManager<CVehicleRoutingDecisionDynamic>()) {
    const auto* data = pathSetOf(decision);
    if (!data) continue;
    for (const auto& zone : data->zoneDestinations)
      for (const TFahrzeugtypmenge& set : sets)
        if (bitIsSet(zone.requestedSets, set.number)) WriteMissingPathLines(decision.GetNo(), zone.zone, set);
  }
}

// Adds to `numbers` (each number once) the dynamic routing decisions whose
// paths start on edge `edgeNumber`. A decision inside a node starts on the
// edges after its node-internal edge, so for it the first following edge of
// the given edge is looked up instead.
template <class PathSetOf>
void DynRouteEntAufLink(uint32_t edgeNumber, std::vector<uint32_t>& numbers, CNetworkBase& network,
                        PathSetOf pathSetOf, const NodeGraph& graph) {
  auto addOnce = [&](uint32_t number) {
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
  };
  for (const CVehicleRoutingDecisionDynamic& decision : network.GetManager<CVehicleRoutingDecisionDynamic>()) {
    const auto* data = pathSetOf(decision);
    if (!data) continue;
    if (!data->onTurnEdge) {
      if (data->startEdges.count(edgeNumber) != 0) addOnce(decision.GetNo());
      continue;
    }
    const TLink* edge = graph.LinkNr(edgeNumber);
    if (!edge) {
      dyn_decisions_detail::reportInconsistency("edge without record", __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    if (!edge->followingEdges.empty() && edge->followingEdges.front() &&
        data->startEdges.count(static_cast<uint32_t>(edge->followingEdges.front()->number)) != 0)
      addOnce(decision.GetNo());
  }
}

}  // namespace zolvan::assignment
