#include "kernel/step/structure_update.h"

#include "core/message_log.h"
#include "kernel/conflicts/conflict_area_update.h"
#include "kernel/conflicts/priority_rules.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/routes/route_operations.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "kernel/step/parallel.h"
#include "kernel/step/pending_sub_steps.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/link_chain.h"
#include "platform/zutils/post_assert.h"
#include "simdata/conflict_area_sim_data_handler.h"
#include "simdata/lane_sim_data.h"
#include "simdata/sim_data_handler.h"

#include <oneapi/tbb/spin_mutex.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "struktur";
// Lanes (or decision markers) per task of a parallel look.
constexpr std::size_t kItemsPerTask = 16;
constexpr int kLineNegativeExitPosition = 2632;
constexpr int kLineRouteCheckWithoutRecord = 2697;
constexpr int kLineUnknownPathOrigin = 2775;
constexpr const char* kRouteCheckSignature = "void pruefe_route(TFahrzeug*, CNetwork*)";

constexpr int32_t kTypeParkingLot = 10410;
constexpr int32_t kTypeLineStop = 11147;
constexpr int32_t kTypeLineStopPartial = 11370;
// Origins of a path of the assignment.
constexpr int32_t kPathFromParkingLot = 10410;
constexpr int32_t kPathFromDynamicDecision = 11170;
constexpr int32_t kPathOfRouteGuidance = 11270;

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// Lanes whose lists the exit registration's look walks side by side.
constexpr std::size_t kLanesWalkedTogether = 4;

// The lanes the exit registration took from the active-lanes list and, with
// more than one thread, which of them its look found out of order; kept for
// the structure update of the same step with the number of lanes added to
// the list by then.
struct ExitRegistrationLanes {
  std::vector<simdata::CLaneSimData*> lanes;
  std::vector<uint8_t> unsorted;
  uint64_t additions = 0;
  double second = 0.0;
  bool kept = false;
};
ExitRegistrationLanes gExitRegistrationLanes;

bool isLineStop(int32_t type) { return type == kTypeLineStop || type == kTypeLineStopPartial; }

std::wstring numberText(uint32_t number) { return std::to_wstring(number); }

std::wstring linkText(const CLink* link) { return numberText(link ? link->GetNo() : 0u); }

std::wstring objectText(const CNetObjectRef& ref) {
  const auto* keyed = dynamic_cast<const CKeyedNetObject*>(ref.GetObject());
  return numberText(keyed ? keyed->GetNo() : 0u);
}

// Whether the route leaves `link` within the two elements after `element`.
bool leavesLinkWithinTwo(const TStreckenfolge& element, const CLink* link) {
  const TStreckenfolge* first = element.next;
  if (!first) return false;
  if (first->link != link) return true;
  return first->next && first->next->link != link;
}

// A route-check warning about the vehicle, in the run's message context.
template <class... Args>
void warnAboutRoute(CNetwork& network, const TFahrzeug& vehicle, const std::wstring& format, Args... args) {
  const CNetObjectKey key(kNetObjectTypeVehicle, {static_cast<uint32_t>(vehicle.number)});
  if (INetworkSimDataHandler* registry = network.GetNetworkSimDataHandler()) {
    LogWarningForObjectInContext(registry->GetMessageContext(), key, format, std::move(args)...);
    return;
  }
  LogWarningForObject(key, format, std::move(args)...);
}

double linkLengthOf(const simdata::CLaneSimData& lane) {
  const CLane* networkLane = lane.GetLane();
  const CLink* link = networkLane ? networkLane->GetLink() : nullptr;
  return link ? link->GetLength() : kTailSentinelPosition;
}

// A vehicle parked in its lot stays (out of every list) while its trip goes
// on or parking holds it. Only the vehicle its number names is kept, not
// the copy a transfer left behind, which carries the same parking state.
bool keptForParking(const TFahrzeug& vehicle) {
  const TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !record->parking.view().parkingRoute || FindVehicleByNumber(vehicle.number) != &vehicle)
    return false;
  if (record->parking.view().parkingHold != 0) return true;
  const VehicleCalls& calls = GetVehicleCalls();
  return calls.tripContinuesAfterParking && calls.tripContinuesAfterParking(vehicle.tripData);
}

// Unlinks and releases (or keeps) the vehicles of the lane's exit list in
// list order, handing each node to the spare chain `spare`. False when the
// run aborts: the vehicles not yet handled stay in the list, still
// registered, for a later update.
bool releaseExitList(simdata::CLaneSimData& lane, CNetwork& network, TListeFahrzeuge*& spare) {
  TListeFahrzeuge*& list = lane.exitList();
  while (TListeFahrzeuge* node = list) {
    list = node->next;
    TFahrzeug* vehicle = node->element;
    node->element = nullptr;
    node->next = spare;
    spare = node;
    // An element listed twice was released at its first entry (its record
    // is gone then); releasing it again would pool it twice.
    if (!vehicle || !vehicle->simVehicle) continue;
    pruefe_route(vehicle, network);
    vehicle->Unlink();
    if (!keptForParking(*vehicle)) VehicleLifetimeManager::Freigeben(vehicle, true);
    if (aborted()) return false;
  }
  return true;
}

// Insertion sort by position; the list is almost sorted after one step, so
// this is linear when nothing overtook. Equal positions keep their order.
void sortLane(simdata::CLaneSimData& lane) {
  TFahrzeug* head = lane.head();
  TFahrzeug* element = head->next;
  while (!element->isSentinel()) {
    TFahrzeug* following = element->next;
    TFahrzeug* stop = element->previous;
    while (stop != head && element->position < stop->position) stop = stop->previous;
    if (stop != element->previous) {
      element->Unlink();
      stop->InsertAfter(element);
    }
    element = following;
  }
}

// Whether sortLane would move an element: some element stands before one
// with a smaller position. Only reads.
bool needsSorting(const simdata::CLaneSimData& lane) {
  const TFahrzeug* previous = lane.head()->next;
  if (previous->isSentinel()) return false;
  for (const TFahrzeug* e = previous->next; !e->isSentinel(); previous = e, e = e->next)
    if (e->position < previous->position) return true;
  return false;
}

// For each of the `count` lanes from `first` (at most kLanesWalkedTogether):
// whether a vehicle stands beyond its link's end (`beyond`) and whether some
// element stands before one with a smaller position (`unsorted`, as
// needsSorting). One walk gives both, and the lists are walked side by side,
// an element of each in turn, so that the loads of the lists, which mostly
// miss the cache, overlap instead of waiting one for the other.
void lookAtLanesTogether(simdata::CLaneSimData* const* first, std::size_t count, uint8_t* beyond,
                         uint8_t* unsorted) {
  const TFahrzeug* at[kLanesWalkedTogether];
  double length[kLanesWalkedTogether];
  double before[kLanesWalkedTogether];
  for (std::size_t k = 0; k < count; ++k) {
    at[k] = first[k]->head()->next;
    length[k] = linkLengthOf(*first[k]);
    // The first element is compared with nothing.
    before[k] = -std::numeric_limits<double>::infinity();
    beyond[k] = 0;
    unsorted[k] = 0;
  }
  for (bool walking = true; walking;) {
    walking = false;
    for (std::size_t k = 0; k < count; ++k) {
      const TFahrzeug* e = at[k];
      if (!e || e->isSentinel()) continue;
      walking = true;
      const double position = e->position;
      if (position < before[k]) unsorted[k] = 1;
      if (e->isVehicle() && length[k] < position) beyond[k] = 1;
      // The routing decisions' look reads these parts of the vehicle's
      // record right after, on the same thread.
      if (const TSimFahrzeug* record = e->simVehicle; record && e->isVehicle()) {
        __builtin_prefetch(&record->routeObject);
        __builtin_prefetch(&record->route);
        __builtin_prefetch(&record->previousRoute);
      }
      before[k] = position;
      at[k] = e->next;
    }
  }
}

// The vehicle left the network at the end of `current` on a path that was to
// take it to a parking lot; the text names the path by its origin.
void warnPathEndedShortOfItsLot(CNetwork& network, const TFahrzeug& vehicle, const TWeg& path, const CLink* current) {
  const double now = run::SimulationSecond();
  const long number = static_cast<long>(vehicle.number);
  const auto pathNumber = static_cast<unsigned long>(path.number);
  const auto originNumber = static_cast<unsigned long>(path.originNumber);
  const auto destinationNumber = static_cast<unsigned long>(path.destinationLotNumber);
  const std::wstring destination = numberText(path.destinationLotNumber);
  const std::wstring link = linkText(current);
  // Each text whole, as the translator looks it up.
  switch (path.originType) {
    case kPathFromParkingLot:
      warnAboutRoute(network, vehicle,
                     L"Simulationszeit %.1f: Fahrzeug %li (auf Weg %lu vom Parkplatz %lu zum Parkplatz %s) hat am "
                     L"Ende der Strecke %s das Netz verlassen und seinen Zielparkplatz nicht erreicht.",
                     now, number, pathNumber, originNumber, destination, link);
      return;
    case kPathFromDynamicDecision:
      warnAboutRoute(network, vehicle,
                     L"Simulationszeit %.1f: Fahrzeug %li (auf Weg %lu von der dynamischen Route %s zum Parkplatz "
                     L"%s) hat am Ende der Strecke %s das Netz verlassen und seinen Zielparkplatz nicht erreicht.",
                     now, number, pathNumber, numberText(path.originNumber), destination, link);
      return;
    case kPathOfRouteGuidance:
      warnAboutRoute(network, vehicle,
                     L"Simulationszeit %.1f: Fahrzeug %li (auf eigenem Zielführungsweg zum Parkplatz %lu) hat am "
                     L"Ende der Strecke %s das Netz verlassen und seinen Zielparkplatz nicht erreicht.",
                     now, number, destinationNumber, link);
      return;
    default:
      ZUtils::PostAssert(kModule, kLineUnknownPathOrigin, kRouteCheckSignature);
      return;
  }
}

}  // namespace

void AussetzAnmeldung(TFahrzeug* vehicle, double exitPosition, TListeFahrzeuge*& spareChain) {
  if (exitPosition < 0.0)
    ZUtils::PostAssert(kModule, kLineNegativeExitPosition,
                       "void AussetzAnmeldung(TFahrzeug*, double, TListeFahrzeuge*&)");
  tbb::spin_mutex::scoped_lock lock(exitRegistrationLock());
  if (aborted() || !vehicle || !vehicle->simVehicle || !vehicle->lane) return;
  if (vehicle->simVehicle->exitPosition >= 0.0) return;
  vehicle->simVehicle->exitPosition = exitPosition;
  VehicleList_Push(vehicle->lane->exitList(), vehicle, spareChain);
}

void RegisterExitingVehicles(RoutingDecisionLook* routingLook) {
  // The lanes with a vehicle beyond the link's end are found in parallel;
  // the registrations stay one after the other in list order.
  gExitRegistrationLanes.kept = false;
  std::vector<simdata::CLaneSimData*>& lanes = gExitRegistrationLanes.lanes;
  lanes = ActiveLanesInOrder();
  auto beyondItsEnd = [](const simdata::CLaneSimData& lane) {
    const double length = linkLengthOf(lane);
    for (const TFahrzeug* e = lane.tail()->previous; e && !e->isSentinel(); e = e->previous)
      if (e->isVehicle() && length < e->position) return true;
    return false;
  };
  std::vector<uint8_t> marked;
  if (ParallelDispatchActive()) {
    // The routing decisions' look goes in the same region: the registrations
    // and the evaluations between here and there only write exit positions,
    // exit lists and evaluation records, none of which it reads. So does the
    // structure update's look for lanes out of order: up to the structure update nothing moves a vehicle or puts one into a
    // list, and the releases there only take vehicles out, which leaves no
    // lane out of order that was in order.
    marked.assign(lanes.size(), 0);
    std::vector<uint8_t>& unsorted = gExitRegistrationLanes.unsorted;
    unsorted.assign(lanes.size(), 0);
    const std::size_t lookItems = routingLook ? routingLook->Prepare(lanes) : 0;
    // An item is a group of lanes walked together, with the routing look at
    // those lanes on the same thread right after (it finds their elements
    // in the cache), or one of the routing look's other items.
    const std::size_t n = lanes.size();
    const std::size_t groups = (n + kLanesWalkedTogether - 1) / kLanesWalkedTogether;
    const std::size_t otherItems = lookItems > n ? lookItems - n : 0;
    ForEachIndexParallel("RegisterExitingVehicles", groups + otherItems, kItemsPerTask / kLanesWalkedTogether,
                         [&](std::size_t j) {
                           if (j >= groups) {
                             routingLook->LookAt(n + (j - groups));
                             return;
                           }
                           const std::size_t first = j * kLanesWalkedTogether;
                           const std::size_t count = std::min(kLanesWalkedTogether, n - first);
                           lookAtLanesTogether(&lanes[first], count, &marked[first], &unsorted[first]);
                           if (lookItems > 0)
                             for (std::size_t k = 0; k < count; ++k) routingLook->LookAt(first + k);
                         });
    if (lookItems > 0) routingLook->Taken();
  } else {
    marked = LanesMarkedParallel("RegisterExitingVehicles", lanes, beyondItsEnd);
  }
  VehicleListReserveGuard guard;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!marked[i]) continue;
    simdata::CLaneSimData* lane = lanes[i];
    const double length = linkLengthOf(*lane);
    for (TFahrzeug* e = lane->tail()->previous; e && !e->isSentinel(); e = e->previous) {
      if (!e->isVehicle() || !(length < e->position)) continue;
      AussetzAnmeldung(e, length, guard.chain());
      if (aborted()) return;
    }
  }
  if (!ParallelDispatchActive()) return;
  gExitRegistrationLanes.additions = activeLaneAdditions();
  gExitRegistrationLanes.second = run::SimulationSecond();
  gExitRegistrationLanes.kept = true;
}

void AktualisiereStruktur(CNetwork& network, const std::function<void()>& walksAlongside) {
  // The lanes are taken from the active-lanes list before any is handled:
  // releasing a lane's last vehicle takes its node out of the list (and may
  // hand it on), so walking the nodes while releasing is not safe.
  static std::vector<simdata::CLaneSimData*> lanes;
  auto snapshot = [] {
    lanes.clear();
    for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next)
      if (node->lane) lanes.push_back(node->lane);
  };
  const bool parallel = ParallelDispatchActive();
  ExitRegistrationLanes& taken = gExitRegistrationLanes;
  // No lane was put into the list since the exit registration of this step
  // took it (and, the list not being empty, the run is the same): it holds
  // the lanes of then that are still in it, in that order, and the look's
  // marks stand for them. Their records are read side by side instead of
  // waiting for node after node.
  const bool lookTaken = parallel && taken.kept && taken.second == run::SimulationSecond() &&
                         taken.additions == activeLaneAdditions() && activeLanesHead();
  taken.kept = false;
  static std::vector<uint8_t> unsorted;
  if (lookTaken) {
    lanes.clear();
    unsorted.clear();
    for (std::size_t i = 0; i < taken.lanes.size(); ++i) {
      if (!taken.lanes[i]->activeLaneNode()) continue;
      lanes.push_back(taken.lanes[i]);
      unsorted.push_back(taken.unsorted[i]);
    }
  } else {
    snapshot();
  }
  {
    // One spare chain takes the nodes of every lane's exit list: taking one
    // from the shared queue and giving it back per lane cost more than the
    // releases.
    VehicleListReserveGuard guard;
    for (simdata::CLaneSimData* lane : lanes)
      if (!releaseExitList(*lane, network, guard.chain())) return;
  }
  // The sorting stays in list order, since a move can take a lane out of the
  // active-lanes list and put it back at the front.
  if (lookTaken && taken.additions == activeLaneAdditions()) {
    // The releases only took lanes out of the list.
    std::size_t still = 0;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      if (!lanes[i]->activeLaneNode()) continue;
      lanes[still] = lanes[i];
      unsorted[still] = unsorted[i];
      ++still;
    }
    lanes.resize(still);
    unsorted.resize(still);
  } else {
    // Without the look of this step (one thread, or a step that did not take
    // it), the lanes are looked at here, in parallel.
    snapshot();
    unsorted = LanesMarkedParallel("AktualisiereStruktur", lanes, needsSorting);
  }
  if (parallel) {
    // The few lanes to sort, whose elements other cores moved, are walked
    // side by side first, a few at a time, so that the sorting finds their
    // elements in the cache.
    static std::vector<simdata::CLaneSimData*> toSort;
    toSort.clear();
    for (std::size_t i = 0; i < lanes.size(); ++i)
      if (unsorted[i]) toSort.push_back(lanes[i]);
    for (std::size_t first = 0; first < toSort.size(); first += kLanesWalkedTogether) {
      const std::size_t count = std::min(kLanesWalkedTogether, toSort.size() - first);
      uint8_t ignored[2][kLanesWalkedTogether];
      lookAtLanesTogether(&toSort[first], count, ignored[0], ignored[1]);
      for (std::size_t k = 0; k < count; ++k) sortLane(*toSort[first + k]);
    }
  } else {
    // One thread marks every lane: each is walked by the sorting alone.
    for (std::size_t i = 0; i < lanes.size(); ++i)
      if (unsorted[i]) sortLane(*lanes[i]);
  }
  HandlePriorityRules(network);
  if (aborted()) return;
  // The walks alongside share the region of the gap lists' update (or have
  // one of their own when there is no lane conflict).
  std::optional<ActiveLaneWalksInOneRegion> together;
  if (walksAlongside && parallel) {
    together.emplace();
    walksAlongside();
  }
  if (simdata::CConflictAreaSimDataHandlerImpl* conflicts = simdata::ConflictAreaHandlerOf(network)) {
    UpdateLaneConflicts(*conflicts);
    UpdateCrossings(*conflicts);
  }
  if (together && !aborted()) together->Run();
}

void pruefe_route(TFahrzeug* vehicle, CNetwork& network) {
  if (!vehicle || !vehicle->simVehicle) {
    ZUtils::PostAssert(kModule, kLineRouteCheckWithoutRecord, kRouteCheckSignature);
    return;
  }
  if (!vehicle->object.IsValid() || !vehicle->simVehicle->checkRoute) return;
  TSimFahrzeug& record = *vehicle->simVehicle;
  const TStreckenfolge* next = NextRouteElementOfVehicle(vehicle, record.routePosition);
  const CLink* current = vehicle->lane && vehicle->lane->GetLane() ? vehicle->lane->GetLane()->GetLink() : nullptr;
  const double now = run::SimulationSecond();
  const long number = static_cast<long>(vehicle->number);
  if (!next) {
    if (record.routeChoice.view().parkingPath)
      warnPathEndedShortOfItsLot(network, *vehicle, *record.routeChoice.view().parkingPath, current);
    return;
  }
  if (record.ptLine) {
    const std::wstring line = numberText(ptLineNumber(record.ptLine));
    if (next->link == current) {
      if (isLineStop(next->objectRef.GetTypeNumber()) && leavesLinkWithinTwo(*next, current))
        warnAboutRoute(network, *vehicle,
                       L"Simulationszeit %.1f: Fahrzeug %li (Linie %s) verließ Strecke %s, ohne an Haltestelle %s "
                       L"angehalten zu haben.",
                       now, number, line, linkText(current), objectText(next->objectRef));
    } else {
      warnAboutRoute(network, *vehicle,
                     L"Simulationszeit %.1f: Fahrzeug %li (Linie %s) erreichte das Ende von Strecke %s, ohne die "
                     L"nächste Strecke (%s) der Linie zu finden.",
                     now, number, line, linkText(current), linkText(next->link));
    }
  } else if (next->objectRef.GetTypeNumber() == kTypeParkingLot) {
    warnAboutRoute(network, *vehicle,
                   L"Simulationszeit %.1f: Fahrzeug %li verließ Strecke %s, ohne an Parkplatz %s angehalten zu haben.",
                   now, number, linkText(current), objectText(next->objectRef));
  } else if (record.routeObject.IsValid()) {
    // The decision's display text comes from an object editor, which this
    // program does not have: the text is left out.
    warnAboutRoute(network, *vehicle,
                   L"Simulationszeit %.1f: Fahrzeug %li%s erreichte das Ende von Strecke %s, ohne die nächste "
                   L"Strecke (%s) der Route zu finden.",
                   now, number, std::wstring(), linkText(current), linkText(next->link));
  } else {
    warnAboutRoute(network, *vehicle,
                   L"Simulationszeit %.1f: Fahrzeug %li (auf einem Weg der dyn. Umlegung) erreichte das Ende von "
                   L"Strecke %s, ohne die nächste Strecke (%s) des Weges zu finden.",
                   now, number, linkText(current), linkText(next->link));
  }
}

}  // namespace zolvan::kernel
