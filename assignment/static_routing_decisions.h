#pragma once
// The static side of static routing made from assignment results: the
// vehicle types of each vehicle-type set are grouped into vehicle classes
// that behave alike (same parking-lot choice, same share of the demand), and
// every class gets, at every origin lot, one static routing decision whose
// routes are the lot's assignment paths open for the set, with the path
// volumes as relative flows.
//
// The path sets are the assignment's; `pathSetOf(lot)` hands a lot's over
// (null without one). Of a path set the operations read `destinations`
// (entries with `lot` and their paths, walked with PathsOf(entry)); of a
// path IsPathClosedForVehicleType(path, set number), its interval records
// `intervals` (each with `volume`), PathDestinationLink(path) (the link of
// its end element) and PathLinkSequence(path) (the numbers of the links
// and connectors between the origin lot's link and that link). These functions are found next to the path set's types.

#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_route_static_cmds.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/zutils/post_assert.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CVehicleClass;

namespace zolvan::assignment {

// Whether the assignment's demand uses vehicle type `type`: always with trip
// chains, otherwise when the composition of some matrix demand lists it.
bool VehicleTypeUsedByDemand(const CNetworkBase& network, uint32_t type);

// Whether types `a` and `b` choose parking lots alike on leaving a lot.
bool EqualParkingLotSelectionParameters(const CNetworkBase& network, uint32_t a, uint32_t b);

// Whether `a` and `b` make up the demand in one fixed ratio: never with trip
// chains; otherwise over the matrix demands that have either type (sums of
// their relative flows in the demand's composition), all have both in the
// same exact ratio, or all have only `a`, or all only `b`.
bool SameDemandRatio(const CNetworkBase& network, uint32_t a, uint32_t b);

// The vehicle classes of one vehicle-type set, each as its type numbers: a
// used type not covered by an earlier one, with every later used type that
// chooses lots alike and has the same demand ratio.
std::vector<std::vector<uint32_t>> VehicleClassMembers(const CNetworkBase& network, const TFahrzeugtypmenge& set);

// "VehTypes 100+200" for the types 100 and 200.
std::string VehicleClassName(const std::vector<uint32_t>& members);

// An existing class of exactly these types, or a new one with the next free
// number added to the network with an undoable command; null when refused.
CVehicleClass* FindOrCreateVehicleClass(CNetworkBase& network, const std::vector<uint32_t>& members);

// Where a lot's decision lies on the lot's link: 1 m, or the lot's own
// position when that is smaller.
double DecisionPositionAtLot(const CParkingLot& lot);

// One volume per interval pair: the volume of the path's interval record i,
// 0 beyond its records. Raw volumes, not shares.
template <class Path>
std::vector<double> PathVolumeVector(const Path& path, std::size_t pairCount) {
  std::vector<double> volumes(pairCount, 0.0);
  for (std::size_t i = 0; i < pairCount && i < path.intervals.size(); ++i) volumes[i] = path.intervals[i].volume;
  return volumes;
}

namespace static_routing_detail {

template <class P>
const auto& pathOf(const P& element) {
  if constexpr (std::is_pointer_v<P>) return *element;
  else return element;
}

// A new decision of one class at `lot`, inserted undoably; null when refused.
CVehicleRoutingDecisionStatic* insertDecision(CNetworkBase& network, const CParkingLot& lot,
                                              const CVehicleClass& vehicleClass);

// A new route on `decision`, inserted undoably; false when refused. Its
// relative flow in the static-route interval that holds the start of pair k
// is volumes[k]; its plain relative flow, which draws without an interval
// use, is the sum of the volumes.
bool insertRoute(CNetworkBase& network, CVehicleRoutingDecisionStatic& decision, uint32_t number, CLink* destLink,
                 double destPos, const std::vector<double>& volumes,
                 const std::vector<std::pair<int32_t, int32_t>>& pairs, std::vector<uint32_t> links);

}  // namespace static_routing_detail

// The decision of one vehicle class at origin lot `lot` with one route per
// path open for set `setNumber`, appended to `decisions`; the routes' relative
// flows are the path volumes per interval pair (start, end) in simulation s.
// A lot without a usable path gets no decision. False when an insertion is
// refused.
template <class PathSet>
bool createOneDecisionAndRoutes(CNetworkBase& network, uint32_t setNumber, const CParkingLot& lot,
                                const PathSet* paths, const CVehicleClass& vehicleClass,
                                const std::vector<std::pair<int32_t, int32_t>>& pairs,
                                std::vector<CVehicleRoutingDecisionStatic*>& decisions) {
  using static_routing_detail::pathOf;
  if (!paths || paths->destinations.empty()) {
    ZUtils::PostAssert("static_routing_decisions", __LINE__, __PRETTY_FUNCTION__);
    return true;
  }
  CVehicleRoutingDecisionStatic* decision = nullptr;
  uint32_t routeNumber = 0;
  for (const auto& entry : paths->destinations) {
    for (const auto& element : PathsOf(entry)) {
      const auto& path = pathOf(element);
      if (IsPathClosedForVehicleType(path, setNumber)) continue;
      const std::vector<double> volumes = PathVolumeVector(path, pairs.size());
      if (!decision) {
        decision = static_routing_detail::insertDecision(network, lot, vehicleClass);
        if (!decision) return false;
        decisions.push_back(decision);
      }
      const double destPos = entry.lot ? entry.lot->GetStartPosition() + entry.lot->GetLength() / 2.0 : 0.0;
      if (!static_routing_detail::insertRoute(network, *decision, ++routeNumber, PathDestinationLink(path), destPos,
                                              volumes, pairs, PathLinkSequence(path)))
        return false;
    }
  }
  return true;
}

// The status line and progress of the program while decisions are made;
// empty functions show nothing.
struct StaticRoutingStatus {
  std::function<void(const std::wstring& text, int field)> show;
  std::function<void(int field)> clear;
  std::function<void(int percent)> progress;
};

namespace static_routing_detail {

inline constexpr int kStatusField = 3;
// Lots are counted on the status line only in networks with more than this
// many, at every this-many-th lot.
inline constexpr std::size_t kLotsBeforeCounting = 500;
inline constexpr std::size_t kLotsPerCount = 100;
// The creation takes the progress from this percentage on, over this span.
inline constexpr int kProgressStart = 20;
inline constexpr int kProgressSpan = 60;

// The interval pairs (start, start + length); a pair with a negative end or
// start or an end not after its start is reported.
std::vector<std::pair<int32_t, int32_t>> intervalPairs(const std::vector<int32_t>& starts, int32_t length);

std::wstring lotCountText(std::size_t counter, std::size_t lots);

}  // namespace static_routing_detail

// Replaces the intervals of the static-route interval set by
// `intervalStarts` (simulation s), then makes every vehicle class of the
// assignment's vehicle-type sets `sets` (stopping at a set numbered 0) and,
// for each class, one decision at every origin lot with a path set and a
// zone; the decisions go to `decisions` in creation order. The starts and
// the evaluation interval give the interval pairs. False when the intervals
// cannot be made or an insertion is refused.
template <class PathSetOf>
bool createRouteDecisions(CNetworkBase& network, const std::vector<int32_t>& intervalStarts,
                          std::vector<CVehicleRoutingDecisionStatic*>& decisions, PathSetOf pathSetOf,
                          const std::vector<TFahrzeugtypmenge>& sets = AlleFahrzeugtypmengen(),
                          const StaticRoutingStatus& status = {}) {
  using namespace static_routing_detail;
  if (!network.GetTimeIntervalSetManager()
           .GetOrInsert(TimeIntervalSetNoVehicleRouteStatic)
           .CreateTimeIntervalsFromVector(intervalStarts))
    return false;
  const auto pairs = intervalPairs(intervalStarts, network.GetDynamicAssignment().evalInt);
  if (status.show) status.show(L"Create routing decisions...", kStatusField);
  std::size_t typeCount = 0;
  for (const TFahrzeugtypmenge& set : sets) typeCount += set.vehicleTypes.size();
  const std::size_t lotCount = network.GetManager<CParkingLot>().Size();
  std::size_t classesDone = 0;
  for (const TFahrzeugtypmenge& set : sets) {
    if (set.number == 0) break;
    for (const std::vector<uint32_t>& members : VehicleClassMembers(network, set)) {
      CVehicleClass* vehicleClass = FindOrCreateVehicleClass(network, members);
      if (!vehicleClass) return false;
      std::size_t counter = 0;
      for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
        const auto* paths = pathSetOf(lot);
        if (!paths || paths->destinations.empty() || !lot.HasZone()) continue;
        if (lotCount > kLotsBeforeCounting && ++counter % kLotsPerCount == 0 && status.show)
          status.show(lotCountText(counter, lotCount), kStatusField);
        if (!createOneDecisionAndRoutes(network, set.number, lot, paths, *vehicleClass, pairs, decisions))
          return false;
      }
      ++classesDone;
      if (status.clear) status.clear(kStatusField);
      if (status.progress && typeCount > 0)
        status.progress(kProgressStart + static_cast<int>(kProgressSpan * classesDone / typeCount));
    }
  }
  if (status.clear) status.clear(kStatusField);
  return true;
}

}  // namespace zolvan::assignment
